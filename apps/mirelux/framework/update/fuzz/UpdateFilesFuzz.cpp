// libFuzzer entry for the files an update check reads: the version file from the server, the signature
// file beside an installer, the configured public key and the update settings file.
// Input: [reader] then the file's bytes; reader % 4: 0 version file, 1 signature, 2 public key, 3 settings.
#include "framework/update/UpdaterHelper.h"

#include "common/LoggerEx.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateSettings.h"
#include "common/ftp/UpdateSignature.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A real Ed25519 public key (its private half was thrown away), so the signature reader is reached;
// 64 bytes have the shape of a signature.
const std::string kKey = "CtCnraJTjcTCjDQjL6M16HbOdsPYK3VhmHlqMRnIorU=";
const std::string kSignature(64, 'S');

std::filesystem::path g_dir;

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    ::chmod(path.c_str(), 0600);
}

CUpdaterHelper& Helper() {
    static CFTPMan ftp;
    static CUpdaterHelper helper(ftp);
    return helper;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = std::filesystem::temp_directory_path() / ("qv-update-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    std::atexit(RemoveFolder);
    Helper().SetPauseForTesting([](std::chrono::milliseconds) {});
    const std::uint8_t installer[] = "#!/bin/sh\n";
    Write(g_dir / "setup.run", installer, sizeof installer - 1);
    Write(g_dir / "fixed.sig", reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t reader = data[0] % 4;
    ++data;
    --size;
    switch (reader) {
    case 0: {
        const auto file = g_dir / "MLX";
        Write(file, data, size);
        if (Helper().ReadVersionFile(file))
            (void)Helper().CompareVersion("1.2.3.4", Helper().GetNewVersion());
        break;
    }
    case 1: {
        const auto sig = g_dir / "setup.run.sig";
        Write(sig, data, size);
        (void)ftp::VerifyDetachedSignature(g_dir / "setup.run", sig, kKey);
        break;
    }
    case 2:
        (void)ftp::VerifyDetachedSignature(g_dir / "setup.run", g_dir / "fixed.sig",
                                           std::string(reinterpret_cast<const char*>(data), size));
        break;
    default: {
        const auto file = g_dir / "update.ini";
        Write(file, data, size);
        (void)ftp::LoadUpdateSettings(file);
        break;
    }
    }
    // Lines logged for this input are dropped, so memory held after it means a leak.
    CLoggerEx::GetInstance().Clear();
    return 0;
}
