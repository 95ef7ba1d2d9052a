// qv_dbg_load_probe LIBRARY: loads and unloads a library the way a program does, then exits.
// Prints "loaded" and "unloaded" so a test can follow it through its standard output.
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    std::printf("loaded\n");
    std::fflush(stdout);
    dlclose(lib);
    std::printf("unloaded\n");
    return 0;
}
