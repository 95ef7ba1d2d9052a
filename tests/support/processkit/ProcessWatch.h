// Test helpers around child processes: find processes by command line, run a program to its end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace dbgtest {

// Pids of processes whose command line contains the text.
std::vector<int> ProcessesWithCommandLine(const std::string& text);
// Waits (generously) until no process's command line contains the text; true when none is left.
bool WaitNoProcessWith(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20));
// Waits until each process has ended (gone or a zombie, its files closed); true when all have.
bool WaitProcessesEnded(const std::vector<int>& pids, std::chrono::seconds limit = std::chrono::seconds(20));

struct RunResult {
    int pid = -1;
    bool finished = false; // standard output reached its end and the program exited
    int exitCode = -1;
    std::string output;
};
// Runs argv with standard output on a pipe and reads it to its end, bounded by limit. A process that
// leaves its standard output open (say, through a child) shows as not finished.
RunResult RunToEnd(const std::vector<std::string>& argv, std::chrono::seconds limit = std::chrono::seconds(30));

} // namespace dbgtest
