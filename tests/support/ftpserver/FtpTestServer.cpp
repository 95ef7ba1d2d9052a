/*
 * Runs a Python FTP server script as a child process for a test and offers helpers that make test
 * data and certificates. The constructor makes the home and scratch folders, so files can be put
 * in before Start turns the options into arguments and launches the script. Start then reads the
 * chosen port from the child's output, while the child's error output goes to a log that becomes
 * the error text if no port arrives. Stop ends and reaps the child, and the destructor calls it.
 * Spawn serves both the server and RunProgram.
 */
#include "ftpserver/FtpTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

// A negative descriptor leaves that stream as inherited. The dup2 copies lose the close-on-exec
// flag, so the child keeps its standard streams while the flagged originals close. argv[0] must be
// a path, because posix_spawn does not search PATH. Returns -1 when the start fails.
pid_t Spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, int stderrFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stderrFd, 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Polls every 20 ms until the limit. A waitpid error also counts as gone, since there is no child
// left to wait for; status is then not filled in.
bool WaitExit(pid_t pid, std::chrono::milliseconds limit, int* status) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid || r < 0)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

FtpTestServer::FtpTestServer(FtpServerOptions options) : m_options(std::move(options)) {
    if (m_base.Path().empty())
        throw std::runtime_error("mkdtemp failed");
    m_root = m_base / "home";
    m_scratch = m_base / "scratch";
    std::filesystem::create_directories(m_root);
    std::filesystem::create_directories(m_scratch);
}

FtpTestServer::~FtpTestServer() {
    Stop();
}

bool FtpTestServer::Start() {
    // A second Start on a running server keeps the child and its port.
    if (m_pid > 0)
        return true;
    std::vector<std::string> argv = {
        "/usr/bin/python3", QV_FTPSERVER_SCRIPT, "--host", m_options.host, "--port",     std::to_string(m_options.port),
        "--root",           m_root.string(),     "--user", m_options.user, "--password", m_options.password};
    if (!m_options.reject.empty())
        argv.insert(argv.end(), {"--reject", m_options.reject});
    if (m_options.throttle > 0)
        argv.insert(argv.end(), {"--throttle", std::to_string(m_options.throttle)});
    // Zero is a real value here, a break before the first byte, so off is -1 and the test is >= 0;
    // for throttle above, zero means off.
    if (m_options.breakAfter >= 0)
        argv.insert(argv.end(), {"--break-after", std::to_string(m_options.breakAfter)});
    if (m_options.stallAfter >= 0)
        argv.insert(argv.end(), {"--stall-after", std::to_string(m_options.stallAfter)});
    if (m_options.silent)
        argv.push_back("--silent");
    // The key and the TLS-required switch are passed only along with a certificate; without one
    // they have no effect.
    if (!m_options.tlsCert.empty()) {
        argv.insert(argv.end(), {"--tls-cert", m_options.tlsCert.string()});
        if (!m_options.tlsKey.empty())
            argv.insert(argv.end(), {"--tls-key", m_options.tlsKey.string()});
        if (m_options.tlsRequired)
            argv.push_back("--tls-required");
    }
    if (m_options.noMachineListing)
        argv.push_back("--no-mlsd");
    if (!m_options.commandLog.empty())
        argv.insert(argv.end(), {"--command-log", m_options.commandLog.string()});
    if (!m_options.endless.empty())
        argv.insert(argv.end(), {"--endless", m_options.endless});
    if (!m_options.overlong.empty())
        argv.insert(argv.end(), {"--overlong", m_options.overlong});
    if (m_options.dataPort > 0)
        argv.insert(argv.end(), {"--data-port", std::to_string(m_options.dataPort)});
    if (m_options.badPassive)
        argv.push_back("--bad-passive");
    if (m_options.badDataTls)
        argv.push_back("--bad-data-tls");

    // in feeds the child's stdin and out carries its stdout. Close-on-exec keeps this process's
    // ends out of the child, which would otherwise hold its own stdin open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return m_error = "pipe failed", false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return m_error = "pipe failed", false;
    }
    const std::string logPath = (m_base / "server.log").string();
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The child's ends are closed here right after the spawn. With no writer left in this process,
    // a server that dies early gives end of file below instead of a 20 second wait.
    m_pid = Spawn(argv, in[0], out[1], log);
    ::close(in[0]);
    ::close(out[1]);
    if (log >= 0)
        ::close(log);
    // Kept open while the server runs; Stop closes it, which the child sees as end of input.
    m_stdin = in[1];
    if (m_pid <= 0) {
        ::close(out[0]);
        m_pid = -1;
        m_error = "could not start /usr/bin/python3";
        return false;
    }

    // The server prints "PORT <n>" once it listens.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The line may come in pieces, so reads are joined until a newline. Each poll lasts at most
    // 200 ms, so the deadline is checked even when nothing arrives.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buf[128];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    // A prefix test: rfind from position 0 can match only at the start.
    if (line.rfind("PORT ", 0) != 0) {
        std::ifstream f(logPath);
        m_error = "server did not start: " + std::string(std::istreambuf_iterator<char>(f), {});
        // The child may still be running, for instance after the timeout, so it is ended and
        // reaped, and Running() turns false.
        Stop();
        return false;
    }
    // Skips the five characters of "PORT "; atoi stops at the newline, so "PORT 2121\n" gives
    // 2121.
    m_port = static_cast<std::uint16_t>(std::atoi(line.c_str() + 5));
    return true;
}

// Can be called repeatedly, and before Start. Input is closed first, then SIGTERM gets 10 seconds
// before SIGKILL; the second wait reaps the killed child so no zombie stays.
void FtpTestServer::Stop() {
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid <= 0)
        return;
    int status = 0;
    ::kill(m_pid, SIGTERM);
    if (!WaitExit(m_pid, std::chrono::seconds(10), &status)) {
        ::kill(m_pid, SIGKILL);
        WaitExit(m_pid, std::chrono::seconds(10), &status);
    }
    m_pid = -1;
}

// Replaces an existing file whole; the bytes are written unchanged.
void FtpTestServer::PutFile(const std::string& relativePath, const std::string& bytes) const {
    const std::filesystem::path p = m_root / relativePath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same seed gives the same bytes, and a shorter result is the start of a longer one. The top
// byte of each step is used because the low bits of such a generator repeat after short cycles.
std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The program's streams all go to /dev/null and the wait has no time limit. A program ended by a
// signal also gives -1.
int RunProgram(const std::vector<std::string>& argv) {
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = Spawn(argv, devnull, devnull, devnull);
    if (devnull >= 0)
        ::close(devnull);
    if (pid <= 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeSelfSignedCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                               const std::string& name) {
    const std::string commonName = name.substr(name.find(':') + 1);
    return RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=" + commonName, "-addext", "subjectAltName=" + name,
                       "-keyout", keyFile.string(), "-out", certFile.string()}) == 0;
}

} // namespace testsupport
