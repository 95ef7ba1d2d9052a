/*
 * Queues time-stamped lines in memory and appends them to a log file named after the day. Write
 * stamps a line on the caller's thread and queues it under m_queueLock; LoggerThread, called by
 * the thread that Run starts and once more by the destructor, empties the queue into the file. It
 * holds m_writerLock throughout, so only one drain runs at a time, and takes the queue and name
 * locks inside it for short steps.
 */
#include "common/LoggerEx.h"

#include "common/DebugTrace.h"

#include "platform/sys/DebugOutput.h"
#include "platform/sys/ExeDir.h"
#include "platform/sys/LocalTime.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string Stamp(std::chrono::system_clock::time_point t, const std::string& text) {
    auto local = platform::ToLocalTime(t);
    // A time that cannot be converted shows as [-01:-01:-01], and the line is still logged.
    int h = local ? local->hour : -1;
    int m = local ? local->minute : -1;
    int s = local ? local->second : -1;
    return FormatString("[%.2d:%.2d:%.2d] %s", h, m, s, text.c_str());
}

// The text as written: at most kMaxLineBytes bytes, never cut inside a UTF-8 character.
std::string_view LineBytes(const std::string& text) {
    std::size_t n = text.size();
    // The limit covers the stamp too, since Write passes the stamped line.
    if (n > CLoggerEx::kMaxLineBytes) {
        n = CLoggerEx::kMaxLineBytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    return std::string_view(text.data(), n);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t w = ::write(fd, data.data(), data.size());
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

} // namespace

CLoggerEx& CLoggerEx::GetInstance() {
    static CLoggerEx instance;
    return instance;
}

std::filesystem::path CLoggerEx::ProgramLogFolder() {
    return platform::ExecutableDir() / "Log";
}

// An empty clock falls back to the system clock. m_clock has to be set before the body runs,
// because SetFolder calls it.
CLoggerEx::CLoggerEx(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&std::chrono::system_clock::now)) {
    SetFolder(platform::ExecutableDir());
}

CLoggerEx::~CLoggerEx() {
    DebugTrace("[ %s ] Start.", "CLoggerEx::~CLoggerEx");
    // The thread is stopped first, so the drain below is the last one. If the file cannot be
    // opened, the lines stay queued and are counted in the trace.
    if (m_thread.IsRunning())
        m_thread.Stop(INFINITE);
    // What was queued until now is written, not dropped.
    LoggerThread();
    std::size_t left = GetQueuedCount();
    if (left > 0)
        DebugTrace(">>> [ E ] [ CLoggerEx ] %zu log lines could not be written to %s.", left, GetFileName().c_str());
    DebugTrace("[ %s ] End.", "CLoggerEx::~CLoggerEx");
}

std::filesystem::path CLoggerEx::DayFile(const std::filesystem::path& folder,
                                         std::chrono::system_clock::time_point t) const {
    auto local = platform::ToLocalTime(t).value_or(platform::LocalTime{});
    return folder / FormatString("%.4d%.2d%.2dLog.txt", local.year, local.month, local.day);
}

void CLoggerEx::SetFolder(const std::filesystem::path& folder) {
    auto now = m_clock();
    auto local = platform::ToLocalTime(now).value_or(platform::LocalTime{});
    qv::MutexLock lock(m_nameLock);
    m_folder = folder;
    m_day = local.day;
    m_file = DayFile(folder, now);
}

void CLoggerEx::UpdateFileName() {
    // The clock and the time conversion run before m_nameLock is taken, which keeps the locked
    // part short.
    auto now = m_clock();
    auto local = platform::ToLocalTime(now).value_or(platform::LocalTime{});
    qv::MutexLock lock(m_nameLock);
    if (local.day != m_day) {
        m_day = local.day;
        m_file = DayFile(m_folder, now);
    }
}

std::filesystem::path CLoggerEx::GetFileName() const {
    qv::MutexLock lock(m_nameLock);
    return m_file;
}

void CLoggerEx::Run(const std::string& name) {
    m_thread.RunLoop(this, &CLoggerEx::LoggerThread, 100, name);
}

void CLoggerEx::Write(const std::string& text, int echo) {
    // The time is taken here, so the stamp shows when the line was logged, not when it reached the
    // disk.
    Entry e{m_clock(), {}};
    // The debugger copy is the file's own line: text from outside starts no line of its own in either.
    e.text = std::string(LineBytes(Stamp(e.time, OneLine(text))));
    const bool mirror = m_echo && echo;
    // Copied before the entry is moved into the queue; the debugger call then runs with the queue
    // lock released.
    const std::string copy = mirror ? e.text : std::string();
    {
        qv::MutexLock lock(m_queueLock);
        // A full queue gives up its oldest line, so memory stays bounded while the file cannot be
        // written, and the loss is counted for the note in LoggerThread.
        if (m_queue.size() >= kMaxQueued) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(std::move(e));
    }
    if (mirror)
        platform::DebugOutput(copy);
}

void CLoggerEx::WriteFormat(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    Write(text, 1);
}

void CLoggerEx::Clear() {
    qv::MutexLock lock(m_queueLock);
    // The count of dropped lines is kept, so the next batch still reports it.
    m_queue.clear();
}

std::size_t CLoggerEx::GetQueuedCount() {
    qv::MutexLock lock(m_queueLock);
    return m_queue.size();
}

int CLoggerEx::LoggerThread() {
    qv::MutexLock writer(m_writerLock);
    // An idle cycle ends before the file is opened, so no empty log file is created.
    if (GetQueuedCount() == 0)
        return 1;

    // The file is chosen when the batch starts: lines queued before midnight and written
    // after it go to the new day's file.
    UpdateFileName();
    std::filesystem::path file = GetFileName();
    if (file.empty())
        return 1;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1; // kept for the next cycle

    std::uint64_t dropped = 0;
    {
        qv::MutexLock lock(m_queueLock);
        // Takes the count and sets it to zero in one locked step; lines dropped after this belong
        // to the next batch's note.
        std::swap(dropped, m_dropped);
    }
    if (dropped > 0) {
        std::string note = Stamp(m_clock(), FormatString(">>> [ E ] [ CLoggerEx ] %llu log lines were dropped while "
                                                         "the log file could not be written.",
                                                         static_cast<unsigned long long>(dropped)));
        (void)WriteAll(fd, std::string(LineBytes(note)) + "\r\n");
    }

    for (;;) {
        Entry e;
        {
            // Held only while one entry is taken out, so callers of Write do not wait for the
            // disk.
            qv::MutexLock lock(m_queueLock);
            if (m_queue.empty())
                break;
            e = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const std::string line = e.text + "\r\n";
        if (!WriteAll(fd, line)) {
            // Disk full or the like: keep the line for the next cycle.
            qv::MutexLock lock(m_queueLock);
            // Back to the front, so the lines keep their order in the file.
            m_queue.push_front(std::move(e));
            break;
        }
    }
    ::close(fd);
    return 1;
}
