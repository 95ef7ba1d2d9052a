/*
 * Checks CLoggerEx by writing lines under a clock the test sets and comparing the resulting files
 * byte for byte. The fixture gives its loggers a temporary folder and one shared, locked clock.
 * Write and WriteFormat stamp and queue a line, and the day file changes when LoggerThread takes a
 * batch. Some tests call LoggerThread directly to control when a batch starts, while others let
 * Run start a thread for it. Those destroy the logger before reading the file, because destruction
 * is what writes the rest of the queue. The echo tests add a TraceCapture to compare debugger
 * output with the file.
 */
#include "common/LoggerEx.h"

#include "platform/sys/ExeDir.h"
#include "platform/sys/LocalTime.h"

#include "testkit/TempDir.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

using qvtest::TempDir;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint Local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return platform::FromLocalTime({y, mo, d, h, mi, s, ms, 0}).value();
}

// A logger in a temporary folder whose clock the test sets.
class LoggerFixture : public ::testing::Test {
protected:
    // Takes the same lock as the clock lambda in MakeLogger, so the time can change while a logger
    // on another thread is reading it.
    void SetNow(TimePoint t) {
        std::lock_guard lock(m_clockLock);
        m_now = t;
    }
    // The clock lambda captures the fixture itself, so a logger must not outlive it; loggers held
    // as locals of a test body are destroyed first. A test can call SetFolder again to replace the
    // temporary folder set here.
    std::unique_ptr<CLoggerEx> MakeLogger() {
        auto logger = std::make_unique<CLoggerEx>([this] {
            std::lock_guard lock(m_clockLock);
            return m_now;
        });
        logger->SetFolder(m_dir.Path());
        return logger;
    }
    std::string Day(const char* name) { return TempDir::Read(m_dir.Path() / name); }

    TempDir m_dir;
    std::mutex m_clockLock;
    // This default gives the name 20261215Log.txt and the stamp "[08:05:09] " that most
    // expectations spell out. Changing it breaks them.
    TimePoint m_now = Local(2026, 12, 15, 8, 5, 9);
};

} // namespace

TEST_F(LoggerFixture, DayFileNameAndLineFormat) {
    auto logger = MakeLogger();
    EXPECT_EQ(logger->GetFileName(), m_dir.Path() / "20261215Log.txt");
    logger->Write("[ INIT ] Start.");
    logger->WriteFormat("[ %d ] [ %s ] %.2f", 3, "CCameraDataInfo::Start", 1.5);
    EXPECT_FALSE(std::filesystem::exists(logger->GetFileName())); // only the writer touches the file
    // Called directly, LoggerThread writes what is queued on the test's own thread and returns, so
    // the file can be read on the next line.
    logger->LoggerThread();
    EXPECT_EQ(Day("20261215Log.txt"),
              "[08:05:09] [ INIT ] Start.\r\n[08:05:09] [ 3 ] [ CCameraDataInfo::Start ] 1.50\r\n");
    EXPECT_EQ(logger->GetQueuedCount(), 0u);

    // A second batch appends.
    logger->Write("again");
    logger->LoggerThread();
    // rfind("[08") finds the start of the last stamped line, so the comparison covers just the
    // newly appended text and its CRLF.
    EXPECT_EQ(Day("20261215Log.txt").substr(Day("20261215Log.txt").rfind("[08")), "[08:05:09] again\r\n");
}

TEST_F(LoggerFixture, NothingQueuedLeavesTheFileAlone) {
    auto logger = MakeLogger();
    logger->LoggerThread();
    EXPECT_FALSE(std::filesystem::exists(logger->GetFileName()));
}

// Two times matter for a line: the stamp is taken when it is written, but the file is chosen when
// the batch starts. A line queued at 23:59:59 and flushed at 00:00:01 therefore keeps its old
// stamp and lands in the file of the 16th.
TEST_F(LoggerFixture, DayChangesAtMidnightWhenTheBatchStarts) {
    SetNow(Local(2026, 12, 15, 23, 59, 58));
    auto logger = MakeLogger();
    logger->Write("before");
    logger->LoggerThread();
    // The 900 ms are cut off, not rounded: the stamp stays 23:59:59 and does not become 00:00:00.
    SetNow(Local(2026, 12, 15, 23, 59, 59, 900));
    logger->Write("queued before midnight");
    SetNow(Local(2026, 12, 16, 0, 0, 1));
    logger->LoggerThread();
    logger->Write("after");
    logger->LoggerThread();

    EXPECT_EQ(Day("20261215Log.txt"), "[23:59:58] before\r\n");
    EXPECT_EQ(Day("20261216Log.txt"), "[23:59:59] queued before midnight\r\n[00:00:01] after\r\n");
    EXPECT_EQ(logger->GetFileName(), m_dir.Path() / "20261216Log.txt");

    // Month and year roll over the same way.
    SetNow(Local(2027, 1, 1, 0, 0, 0));
    logger->Write("new year");
    logger->LoggerThread();
    EXPECT_EQ(Day("20270101Log.txt"), "[00:00:00] new year\r\n");
}

// A server reply or a downloaded value written into a line stays in that line.
TEST_F(LoggerFixture, LineBreaksAndControlCharactersInTheTextCannotForgeALine) {
    // CR and LF each become one space, so "\r\n" turns into two, including the pair at the end of
    // the text. Other control characters such as ESC and DEL become '?', while a tab is kept. The
    // one real line end is the CRLF the logger adds itself.
    auto logger = MakeLogger();
    logger->Write("ErrMsg : 530-first\r\n[08:05:09] /rel/setup download success.\r\n530 end\r\n");
    logger->WriteFormat("Update[%s]", "9.9.9.9\r[08:05:09] fake\x1b[2J\x7f\tend");
    logger->LoggerThread();
    EXPECT_EQ(Day("20261215Log.txt"),
              "[08:05:09] ErrMsg : 530-first  [08:05:09] /rel/setup download success.  530 end  \r\n"
              "[08:05:09] Update[9.9.9.9 [08:05:09] fake?[2J?\tend]\r\n");
}

// The limit counts the stamp but not the closing CRLF. "[08:05:09] " takes 11 bytes, so 1012 of
// the 2000 'a' characters remain in the first line.
TEST_F(LoggerFixture, LongLinesAreCutAt1023Bytes) {
    auto logger = MakeLogger();
    std::string text(2000, 'a');
    logger->Write(text);
    // A two-byte character straddling byte 1023 is left out whole.
    std::string utf8 = std::string(1011, 'b') + "\xC3\xA9" + std::string(100, 'c');
    // The stamp and 1011 'b' characters fill 1022 bytes, which puts the first byte of the UTF-8
    // pair at 1023 and the second at 1024. Cutting at 1023 would leave half a character, so the
    // line ends at 1022.
    logger->Write(utf8);
    logger->LoggerThread();
    std::string stamped = "[08:05:09] " + text;
    std::string expected = stamped.substr(0, 1023) + "\r\n" + ("[08:05:09] " + utf8).substr(0, 1022) + "\r\n";
    EXPECT_EQ(Day("20261215Log.txt"), expected);
}

TEST_F(LoggerFixture, LinesWaitForAMissingFolderInsteadOfBeingDropped) {
    auto logger = MakeLogger();
    auto folder = m_dir.Path() / "Log";
    // Replaces the folder MakeLogger set with one that does not exist yet, so the first batch has
    // nowhere to write and must leave both lines queued.
    logger->SetFolder(folder);
    logger->Write("one");
    logger->Write("two");
    logger->LoggerThread();
    EXPECT_FALSE(std::filesystem::exists(folder)); // the logger does not create it
    EXPECT_EQ(logger->GetQueuedCount(), 2u);

    std::filesystem::create_directory(folder);
    // The retry keeps the original order and stamps, and each line appears once.
    logger->LoggerThread();
    EXPECT_EQ(TempDir::Read(folder / "20261215Log.txt"), "[08:05:09] one\r\n[08:05:09] two\r\n");
}

TEST_F(LoggerFixture, QueueLimitDropsTheOldestAndSaysSo) {
    auto logger = MakeLogger();
    auto folder = m_dir.Path() / "Log";
    logger->SetFolder(folder);
    // Writing five lines more than the limit pushes out "0" to "4"; "5" is the oldest one left.
    // The missing folder plays no part in the dropping, which happens as lines are queued.
    for (std::size_t i = 0; i < CLoggerEx::kMaxQueued + 5; ++i)
        logger->Write(std::to_string(i));
    EXPECT_EQ(logger->GetQueuedCount(), CLoggerEx::kMaxQueued);
    std::filesystem::create_directory(folder);
    logger->LoggerThread();
    std::string content = TempDir::Read(folder / "20261215Log.txt");
    // rfind with position 0 can match only at the start, so this checks that the notice about
    // dropped lines comes before the surviving ones.
    EXPECT_EQ(content.rfind("[08:05:09] >>> [ E ] [ CLoggerEx ] 5 log lines were dropped", 0), 0u);
    EXPECT_NE(content.find("\r\n[08:05:09] 5\r\n"), std::string::npos);
    EXPECT_EQ(content.find("\r\n[08:05:09] 4\r\n"), std::string::npos);
}

TEST_F(LoggerFixture, ExitWritesEverythingStillQueued) {
    {
        // The inner scope destroys the logger while lines may still be queued. Reading the file
        // inside it would race with the writer thread.
        auto logger = MakeLogger();
        logger->Run();
        for (int i = 0; i < 2000; ++i)
            logger->Write(std::string("line ").append(std::to_string(i)));
    }
    std::string content = Day("20261215Log.txt");
    // An exact count of line ends rules out both lost lines and an extra notice about dropped
    // ones.
    EXPECT_EQ(static_cast<int>(std::count(content.begin(), content.end(), '\n')), 2000);
    EXPECT_NE(content.find("[08:05:09] line 1999\r\n"), std::string::npos);
}

TEST_F(LoggerFixture, ManyWritersWhileTheThreadRuns) {
    {
        auto logger = MakeLogger();
        logger->Run("LoggerThread");
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i)
                    logger->Write(std::string("w").append(std::to_string(t)).append("-").append(std::to_string(i)));
            });
        for (auto& w : writers)
            w.join();
    }
    std::string content = Day("20261215Log.txt");
    std::set<std::string> lines;
    // Walks the file one CRLF at a time and fails if the last line has no ending. The set then
    // holds 4 x 500 = 2000 different texts; two writers' lines running into each other would
    // change that number.
    for (std::size_t pos = 0; pos < content.size();) {
        auto end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        lines.insert(content.substr(pos, end - pos));
        pos = end + 2;
    }
    EXPECT_EQ(lines.size(), 2000u);
    EXPECT_TRUE(lines.count("[08:05:09] w3-499"));
}

// Echo needs both the logger-wide switch and, for Write, a nonzero second or third argument.
// WriteFormat echoes here with the switch alone. Find returns -1 when the trace has no such line.
TEST_F(LoggerFixture, EchoSendsTheLogFilesOwnLineToTheDebugger) {
    TraceCapture trace;
    auto logger = MakeLogger();
    logger->Write("quiet", 1); // echo flag not set yet
    logger->SetEcho(true);
    logger->Write("not asked", 0);
    logger->Write("asked", 1);
    logger->Write("asked too", 0, 1);
    logger->WriteFormat("formatted %d", 5);
    EXPECT_EQ(trace.Find("[08:05:09] quiet"), -1);
    EXPECT_EQ(trace.Find("[08:05:09] not asked"), -1);
    EXPECT_GE(trace.Find("[08:05:09] asked"), 0);
    EXPECT_GE(trace.Find("[08:05:09] asked too"), 0);
    EXPECT_GE(trace.Find("[08:05:09] formatted 5"), 0);
    // Lines that were not echoed are queued all the same: echo adds an output and does not replace
    // the file.
    EXPECT_EQ(logger->GetQueuedCount(), 5u);
}

// Text from outside (a server's multi-line reply, a version number with a CR in it) can forge no line in
// the echo: every line echoed is one the file got, and each text gives one line in both.
TEST_F(LoggerFixture, EchoIsTheFilesLineForTextFromOutside) {
    const std::string forged = "[09:00:00] [ FTPThread ] FTP Connect OK.";
    const std::string reply = "421-Busy\r\n" + forged + "\r\n421 There are too many connected users.\r\n";
    const std::string version = "1.2.3.5\r" + forged;
    // The x's alone exceed the line limit, so the cut falls before the newline and the forged text
    // after it appears in neither output.
    const std::string wide = std::string(1500, 'x') + "\n" + forged;
    TraceCapture trace;
    auto logger = MakeLogger();
    logger->SetEcho(true);
    logger->WriteFormat(">>> [ E ][ FTPThread ] FTPServer ErrMsg : %s", reply.c_str());
    logger->WriteFormat("[ FTPThread ] CompareVersion, Curr[%s], Update[%s]", "1.2.3.4", version.c_str());
    logger->Write(">>> [ E ] " + wide, 1);
    logger->Write("\x1b]0;title\x07 bell and escape", 0, 1);
    logger->LoggerThread();

    std::vector<std::string> fileLines;
    const std::string content = Day("20261215Log.txt");
    for (std::size_t pos = 0; pos < content.size();) {
        const auto end = content.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        fileLines.push_back(content.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(fileLines.size(), 4u) << content;
    // Compares the whole lists, so order, stamps, replaced characters and the cut must agree. The
    // file lines were split without their CRLF, which the captured lines do not have either.
    EXPECT_EQ(trace.Lines(), fileLines);
    for (const auto& line : trace.Lines()) {
        EXPECT_EQ(line.rfind("[08:05:09] ", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n\x1b\x07"), std::string::npos) << line;
        EXPECT_LE(line.size(), CLoggerEx::kMaxLineBytes);
    }
    EXPECT_EQ(fileLines[0], "[08:05:09] >>> [ E ][ FTPThread ] FTPServer ErrMsg : 421-Busy  " + forged +
                                "  421 There are too many connected users.  ");
    EXPECT_EQ(fileLines[1], "[08:05:09] [ FTPThread ] CompareVersion, Curr[1.2.3.4], Update[1.2.3.5 " + forged + "]");
}

TEST(CLoggerEx, StartsInTheProgramFolder) {
    CLoggerEx logger;
    // Until SetFolder is called, the file lies directly beside the program, not in the "Log"
    // folder that ProgramLogFolder names.
    EXPECT_EQ(logger.GetFileName().parent_path(), platform::ExecutableDir());
    EXPECT_EQ(CLoggerEx::ProgramLogFolder(), platform::ExecutableDir() / "Log");
    logger.Clear();
}
