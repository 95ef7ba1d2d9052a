// gen_camera_data [--only NAME]... OUTPUT_DIR
// Runs every registered generator (or the named ones) into OUTPUT_DIR.
#include "Generator.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace gencam {
// The list is created on the first call, so Register objects in other source files can add to it
// before main starts, whatever order those files are initialised in.
std::vector<Generator>& Registry() {
    static std::vector<Generator> registry;
    return registry;
}
} // namespace gencam

int main(int argc, char** argv) {
    std::set<std::string> only;
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            // Steps over the name so the loop does not take it for the output folder.
            only.insert(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: gen_camera_data [--only NAME]... OUTPUT_DIR\n");
            for (const auto& g : gencam::Registry())
                std::printf("  %-12s %s\n", g.name.c_str(), g.description.c_str());
            return 0;
        } else if (out.empty()) {
            out = argv[i];
        } else {
            std::fprintf(stderr, "gen_camera_data: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "gen_camera_data: no output folder given (see --help)\n");
        return 2;
    }
    std::error_code ec;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "gen_camera_data: cannot create '%s': %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    int failures = 0;
    // Registry order across source files is not fixed, so no generator may rely on another's
    // output. A failure is counted and the rest still run.
    for (const auto& g : gencam::Registry()) {
        if (!only.empty() && !only.count(g.name))
            continue;
        std::string error;
        if (!g.write(out, error)) {
            std::fprintf(stderr, "gen_camera_data: %s: %s\n", g.name.c_str(), error.c_str());
            ++failures;
        }
    }
    // Exit code 1 means a folder or generator failure; 2 is kept for bad arguments.
    return failures == 0 ? 0 : 1;
}
