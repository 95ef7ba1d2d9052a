// The generated camera data files qv_link reads beside the test program.
#pragma once

#include "testkit/ExeDir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace qvtest {

// Runs gen_camera_data into the program's folder once, unless colormap.bin is there already.
// False when the generator failed.
inline bool EnsureCameraData() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        const auto dir = ExeDir();
        ok = std::filesystem::exists(dir / "colormap.bin");
        if (!ok) {
            const std::string cmd = "\"" + (dir / "gen_camera_data").string() + "\" \"" + dir.string() + "\"";
            ok = std::system(cmd.c_str()) == 0;
        }
    });
    return ok;
}

} // namespace qvtest
