// Stand-in console viewer for tests: stores every record it receives, byte for byte, in
// $QV_STANDIN_OUT/<pipe file name>.bin. With QV_STANDIN_NOCONNECT set it never connects.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    if (std::getenv("QV_STANDIN_NOCONNECT")) {
        for (;;)
            pause();
    }
    const char* outDir = std::getenv("QV_STANDIN_OUT");
    if (!outDir)
        return 2;
    const std::string path = argv[1];
    const std::string base = path.substr(path.rfind('/') + 1);
    // Arguments first, one per line, so the test sees what the library started us with.
    {
        FILE* args = std::fopen((std::string(outDir) + "/" + base + ".args").c_str(), "w");
        if (!args)
            return 1;
        for (int i = 1; i < argc; ++i)
            std::fprintf(args, "%s\n", argv[i]);
        std::fclose(args);
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return 1;
    FILE* out = std::fopen((std::string(outDir) + "/" + base + ".bin").c_str(), "wb");
    if (!out)
        return 1;
    static unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
        std::fflush(out);
    }
    std::fclose(out);
    return 0;
}
