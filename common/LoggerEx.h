// Daily log file: any thread queues a time-stamped line, one background thread appends the
// queue to the file of the current day.
#pragma once

#include "common/Section.h"
#include "common/ThreadEx.h"
#include "common/ThreadSafety.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

class CLoggerEx {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Longest line text written, in bytes (the rest is cut), before CR LF.
    static constexpr std::size_t kMaxLineBytes = 1023;
    // Lines kept while the file cannot be written; beyond that the oldest are dropped (counted).
    static constexpr std::size_t kMaxQueued = 100000;

    static CLoggerEx& GetInstance();

    // The "Log" folder beside the program.
    static std::filesystem::path ProgramLogFolder();

    // The program uses GetInstance; tests make their own loggers with an injected clock.
    explicit CLoggerEx(Clock clock = {});
    // Stops the thread, then writes whatever is still queued.
    ~CLoggerEx();
    CLoggerEx(const CLoggerEx&) = delete;
    CLoggerEx& operator=(const CLoggerEx&) = delete;

    // The folder of the day files (not created here) and today's file in it.
    void SetFolder(const std::filesystem::path& folder);
    // Also send queued texts to the debugger output.
    void SetEcho(bool echo) { m_echo = echo; }
    // Starts the writer thread (loop, every 100 ms) under the given name.
    void Run(const std::string& name = "LoggerThread");

    // Queues "[hh:mm:ss] text"; with echo set here and on the logger, the text also goes to the
    // debugger output.
    void Write(const std::string& text, int echo = 0);
    // The same, in the three-value form some callers use; the middle value is not used.
    void Write(const std::string& text, int /*unused*/, int echo) { Write(text, echo); }
    void WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Forgets every queued line.
    void Clear();

    std::filesystem::path GetFileName() const;
    std::size_t GetQueuedCount();

    // One writer cycle (the thread's body): appends the queue to the day file. Lines stay queued
    // when the file cannot be opened and are tried again next cycle. Always returns 1.
    int LoggerThread();

private:
    struct Entry {
        std::chrono::system_clock::time_point time;
        std::string text;
    };
    void UpdateFileName();
    std::filesystem::path DayFile(const std::filesystem::path& folder, std::chrono::system_clock::time_point t) const;

    std::deque<Entry> m_queue QV_GUARDED_BY(m_queueLock);
    CSection m_queueLock;
    std::atomic<bool> m_echo{false};
    mutable qv::Mutex m_nameLock; // folder, file, day
    std::filesystem::path m_file QV_GUARDED_BY(m_nameLock);
    std::filesystem::path m_folder QV_GUARDED_BY(m_nameLock);
    int m_day QV_GUARDED_BY(m_nameLock) = 0;
    std::uint64_t m_dropped QV_GUARDED_BY(m_queueLock) = 0; // under m_queueLock
    qv::Mutex m_writerLock;                                 // one batch at a time
    Clock m_clock;
    CThreadEx<CLoggerEx> m_thread{"***** LoggerThread"};
};
