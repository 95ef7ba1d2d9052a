// Test fixture: a loopback FTP server (Debian's pyftpdlib) with a temporary home folder and one user.
#pragma once

#include "testkit/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct FtpServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0; // 0: any free port
    std::string user = "tester";
    std::string password = "s3cret-Pw";
    std::string reject{};            // when set, every connection gets this reply and is closed
    int throttle = 0;                // bytes per second on data connections, 0 unlimited
    long long breakAfter = -1;       // every download breaks after this many bytes
    long long stallAfter = -1;       // the server stops answering after this many bytes of a download
    bool silent = false;             // connections are accepted but never greeted
    std::filesystem::path tlsCert{}; // PEM certificate (and key) for AUTH TLS
    std::filesystem::path tlsKey{};
    bool tlsRequired = false;
    bool noMachineListing = false;      // refuse MLSD
    std::filesystem::path commandLog{}; // every command line the server receives is appended here
    std::string endless{};              // a file below the home whose download never ends
    std::string overlong{};             // a file below the home whose download goes on past its listed size
    std::uint16_t dataPort = 0;         // the port EPSV and PASV give, when set (nothing need listen there)
    bool badPassive = false;            // EPSV refused, PASV answered without an address
    bool badDataTls = false;            // the TLS handshake of every data connection fails
};

class FtpTestServer {
public:
    // The home folder is created at once, so files can be put in before Start.
    explicit FtpTestServer(FtpServerOptions options = {});
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and waits until it listens; false (with Error()) when it could not.
    bool Start();
    void Stop();
    bool Running() const { return m_pid > 0; }

    const std::string& Host() const { return m_options.host; }
    std::uint16_t Port() const { return m_port; }
    const std::string& User() const { return m_options.user; }
    const std::string& Password() const { return m_options.password; }
    const std::filesystem::path& Root() const { return m_root; }
    // A scratch folder of the test beside the server's home (removed with the fixture).
    const std::filesystem::path& Scratch() const { return m_scratch; }
    const std::string& Error() const { return m_error; }

    // Writes a file below the home folder (relative path, folders made as needed).
    void PutFile(const std::string& relativePath, const std::string& bytes) const;

private:
    FtpServerOptions m_options;
    qvtest::TempDir m_base{"qv-ftpserver-"};
    std::filesystem::path m_root;
    std::filesystem::path m_scratch;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::string m_error;
};

// Bytes of a given length with a recognisable pattern.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

// Writes a self-signed certificate and its key (openssl) for `name` (a subjectAltName such as
// "IP:127.0.0.1" or "DNS:other.example"); false when openssl failed.
bool MakeSelfSignedCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                               const std::string& name = "IP:127.0.0.1");

// Runs a program with arguments (no shell) and waits; the exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv);

} // namespace testsupport
