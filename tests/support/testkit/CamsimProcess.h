// The camera simulator as a program of its own (camsim beside the test program), started with
// chosen options and ended with SIGTERM as its user ends it. Its error output goes to a file.
#pragma once

#include "testkit/ExeDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvtest {

class CamsimProcess {
public:
    // errorFile: where the program's error output goes.
    explicit CamsimProcess(std::filesystem::path errorFile) : m_errorFile(std::move(errorFile)) {}
    ~CamsimProcess() { Kill(); }
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    // Starts camsim with the options and waits, at most `limit`, for its "listening" line. False
    // when it ended first (see ExitCode) or did not say it within the limit.
    bool Start(const std::vector<std::string>& options, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        Kill();
        m_output.clear();
        m_status = -1;
        int out[2];
        if (::pipe(out) != 0)
            return false;
        std::vector<std::string> args{(ExeDir() / "camsim").string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            m_pid = -1;
            ::close(out[0]);
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        const std::string said = "camsim listening on ";
        bool listening = false;
        while (!listening && std::chrono::steady_clock::now() < end) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break; // the program ended
            m_output.append(buffer, static_cast<std::size_t>(n));
            const std::size_t at = m_output.find(said);
            const std::size_t eol = at == std::string::npos ? at : m_output.find('\n', at);
            if (eol != std::string::npos) {
                const std::string address = m_output.substr(at + said.size(), eol - at - said.size());
                m_port = static_cast<std::uint16_t>(
                    std::strtoul(address.substr(address.rfind(':') + 1).c_str(), nullptr, 10));
                listening = true;
            }
        }
        ::close(out[0]);
        if (!listening)
            Wait(end);
        return listening;
    }
    // Ends the program as its user does (SIGTERM) and waits for it; true when it ended with 0.
    bool Stop() {
        if (m_pid <= 0)
            return m_status == 0;
        ::kill(m_pid, SIGTERM);
        Wait(std::chrono::steady_clock::now() + std::chrono::seconds(20));
        return m_status == 0;
    }
    // Sends a signal to the running program (SIGUSR1 silences it, SIGUSR2 resumes); false when none runs.
    bool Signal(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }
    std::uint16_t Port() const { return m_port; }
    // The exit code once the program has ended by itself, -1 while it runs or when a signal ended it.
    int ExitCode() const { return m_status; }
    std::string Errors() const {
        std::ifstream in(m_errorFile);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Waits for the program to end until `end`; kills it after that.
    void Wait(std::chrono::steady_clock::time_point end) {
        if (m_pid <= 0)
            return;
        int status = 0;
        pid_t r = 0;
        while ((r = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            ::usleep(10 * 1000);
        if (r == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_status = r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
    }
    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = -1;
    }

    std::filesystem::path m_errorFile;
    pid_t m_pid = -1;
    int m_status = -1;
    std::uint16_t m_port = 0;
    std::string m_output;
};

} // namespace qvtest
