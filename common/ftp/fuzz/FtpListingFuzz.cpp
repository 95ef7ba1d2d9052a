// libFuzzer entry for a server's folder listing, read once as a machine listing and once as a plain
// (Unix or DOS style) one. Every entry taken must sit directly below the listed folder, keyed by its
// own name.
#include "common/ftp/FTPMan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const std::string kFolder = "/update";

void Check(const FtpFileMap& map) {
    for (const auto& [path, info] : map) {
        if (path != info.path || path.size() >= CFTPMan::kMaxPath || CFTPMan::NormalizePath(path) != path)
            std::abort();
        if (CFTPMan::GetParentPath(path) != kFolder || CFTPMan::GetFileName(path) != info.name)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CFTPMan ftp;
    ftp.SetUTF8Names(1);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool machine : {true, false}) {
        FtpFileMap map;
        if (!ftp.AddListing(text, machine, kFolder, 2026, map))
            std::abort(); // nothing asked for a stop
        Check(map);
    }
    return 0;
}
