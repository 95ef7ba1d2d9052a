// The generated camera data files qv_link reads beside the test program.
#pragma once

#include "testkit/ExeDir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace qvtest {

// Makes sure the camera data files are beside the program: the build writes them there; a test program
// built on its own runs gen_camera_data once into a folder of its own and moves each file into place, so
// programs doing this at the same time never read a half-written file. False when the generator failed.
inline bool EnsureCameraData() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        namespace fs = std::filesystem;
        const auto dir = ExeDir();
        const char* const files[] = {"colormap.bin", "TempMapTable_L.bin", "TempMapTable_M.bin"};
        ok = true;
        for (const char* f : files)
            ok = ok && fs::exists(dir / f);
        if (ok)
            return;
        const fs::path work = dir / (".camera_data." + std::to_string(::getpid()));
        const std::string cmd = "\"" + (dir / "gen_camera_data").string() + "\" \"" + work.string() + "\"";
        ok = std::system(cmd.c_str()) == 0;
        std::error_code ec;
        for (const char* f : files) {
            if (ok)
                fs::rename(work / f, dir / f, ec);
            ok = ok && !ec;
        }
        fs::remove_all(work, ec);
    });
    return ok;
}

} // namespace qvtest
