// The output list manager on a fixed clock and a synthetic frame source: tables, names, due frames,
// queues, stops, drive states and closing.
#include "mireluxkit/OutputTestKit.h"

#include <gtest/gtest.h>

#include "common/ThreadPoolEx.h"
#include "common/tests/TraceCapture.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <QFileInfo>

#include <memory>

using namespace outputtest;
namespace fs = std::filesystem;

namespace {

// One screen's output manager over a temporary folder whose drive the watch measures through its
// free-space hook.
class OutputRig {
public:
    // A screen index from kPlayerSlotBase up makes a player's manager, fed from a recording; a
    // lower one makes a camera's. The hooks below capture the rig itself, so a rig has to stay
    // where it was built for as long as its watch and manager live.
    explicit OutputRig(int screenIdx = 0, int width = 4, int height = 3)
        : source(width, height),
          manager(screenIdx, screenIdx >= kPlayerSlotBase ? FrameSource::Recording : FrameSource::Camera),
          m_screenIdx(screenIdx), m_width(width), m_height(height) {
        folder = dir.Path() / "out";
        fs::create_directories(folder);
        source.settings.m_strOutputPath = QString::fromStdString(folder.string());
        CFreeSpaceWatch::Hooks hooks;
        // Free space is set in megabytes and handed over in bytes: 100 becomes 100 << 20 =
        // 104,857,600. A negative value stands for a drive whose free space cannot be read, which
        // is a different answer from zero bytes free.
        hooks.freeBytes = [this](const QString&) -> std::optional<std::uint64_t> {
            const long long mb = freeMB.load();
            if (mb < 0)
                return std::nullopt;
            return std::uint64_t(mb) << 20;
        };
        hooks.systemDrive = [] { return QStringLiteral("no system drive"); };
        hooks.outputPath = [this](int) -> std::optional<QString> { return source.settings.m_strOutputPath; };
        // Only the text is kept, and the caller gets an empty pointer in place of a notice. The
        // lock is the one the readers below take, so a hook may run on another thread than the
        // test's.
        hooks.addNotify = [this](int, const QString& text, QWidget*, const QString&, COLORREF) {
            std::lock_guard lock(m_lock);
            driveNotices.push_back(text.toStdString());
            return std::shared_ptr<_cam_notify_>();
        };
        hooks.showBox = [this](std::unique_ptr<_msgbox_info_>) { ++boxes; };
        watch = std::make_unique<CFreeSpaceWatch>(hooks);
        services.clock = &clock;
        services.watch = watch.get();
        services.pool = &pool;
        services.requestDriveCheck = [this] { ++checkRequests; };
        // Text, kind and colour go in under one lock, so the same index in the three vectors
        // belongs to the same notice. They are fed here only; the drive watch's own notices go to
        // driveNotices.
        services.notify = [this](const QString& text, const QString&, const QString&, std::uint32_t colour,
                                 NoticeKind kind) {
            std::lock_guard lock(m_lock);
            notices.push_back(text.toStdString());
            kinds.push_back(kind);
            colours.push_back(colour);
        };
        // Holds a writer just before its file is written. A test sets gated before it adds the
        // job, lets the frames pile up, then clears gated and sets the gate.
        services.beforeWrite = [this](const _output_data_info_&) {
            if (gated)
                gate.wait();
        };
        // Bind comes last because it hands services to the manager: a field filled in after this
        // call would have to reach the manager by another Bind.
        Bind();
    }
    // Binds the manager to the rig's camera and services, as a screen's connect does.
    void Bind() {
        // The first text is the camera's address and the second its alias. Together they open the
        // automatic file names of a camera screen, in the form address(alias)_, which the expected
        // names in the tests spell out.
        manager.Initialize(QStringLiteral("192.168.0.20"), QStringLiteral("Kiln"), 0, nullptr, &source, services);
    }
    // The gate opens before Close, so no writer is still held at it while the manager shuts down.
    // Close has to run here and not be left to the members' destruction: the lock and the notice
    // vectors are declared after the manager and so are destroyed before it, while a late notice
    // would still use them.
    ~OutputRig() {
        gated = false;
        gate.set();
        manager.Close();
    }

    // Watched and measured with the current free space.
    void Measure() {
        watch->AddWatchDrive(CFreeSpaceWatch::DriveRootOf(source.settings.m_strOutputPath));
        watch->GetFreeSpaceofDrive();
    }
    // The job is a bare pointer that the manager owns once AddOutput has returned true; after a
    // refusal it is still the caller's to delete. The two -1 say that it belongs to no alarm and
    // to no position in the alarm list.
    _output_data_info_* Add(int kind) { return new _output_data_info_(m_screenIdx, kind, m_width, m_height, -1, -1); }
    std::vector<fs::path> Files() const { return FilesIn(folder); }
    // Returns a copy made under the lock, so a test can walk it while writers go on adding
    // notices.
    std::vector<std::string> Notices() {
        std::lock_guard lock(m_lock);
        return notices;
    }
    std::vector<NoticeKind> NoticeKinds() {
        std::lock_guard lock(m_lock);
        return kinds;
    }
    std::vector<std::uint32_t> NoticeColours() {
        std::lock_guard lock(m_lock);
        return colours;
    }
    std::vector<std::string> DriveNotices() {
        std::lock_guard lock(m_lock);
        return driveNotices;
    }
    // The whole text has to match, path included. Tests that know only the beginning of a notice
    // search the copy from Notices themselves.
    bool HasNotice(const std::string& text) {
        const auto all = Notices();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    qvtest::TempDir dir;
    fs::path folder;
    FakeClock clock;
    FakeSource source;
    CThreadPoolEx pool{50};
    std::unique_ptr<CFreeSpaceWatch> watch;
    COutputListManager::Services services;
    // Declared after the source, clock, pool, watch and services it is given, so it is destroyed
    // before them and its pointers stay valid to its end.
    COutputListManager manager;
    // 1 << 20 megabytes are 2^40 bytes, far above the values at which the drive tests expect a
    // notice: 1000 gives the short-drive warning and 100 counts as full.
    std::atomic<long long> freeMB{1 << 20};
    std::atomic<int> checkRequests{0};
    std::atomic<int> boxes{0};
    std::atomic<bool> gated{false};
    // Manual reset keeps the gate open once it is set, so one call lets the waiting writer and all
    // later ones through. An event that reset itself would release a single wait.
    platform::Event gate{platform::Event::Reset::Manual};

private:
    int m_screenIdx, m_width, m_height;
    // Guards the four vectors below, which the hooks fill and the getters copy.
    std::mutex m_lock;
    std::vector<std::string> notices;
    std::vector<NoticeKind> kinds;
    std::vector<std::uint32_t> colours;
    std::vector<std::string> driveNotices;
};

// Builds the expected file apart from the writer: cells joined by commas, no comma after the last,
// and CR LF after every row including the final one. It reads the source's present temperatures,
// so it has to be called while the source still holds the base of the frame in question.
std::string Csv(const FakeSource& s, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out += PrintfFixed2(double(s.TempAt(x, y)));
            if (x + 1 < w)
                out += ',';
        }
        out += "\r\n";
    }
    return out;
}

// Looks for part of a line, because a trace line may carry more around the words a test knows.
bool HasTrace(const TraceCapture& trace, const std::string& part) {
    const auto lines = trace.Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace

// ---- the kind table ---------------------------------------------------------------------------

TEST(OutputKinds, NamesExtensionsNamePartsAndStopCodes) {
    // One row per kind and one-shot flag. display is the job's own name, typeName the name found
    // from the kind alone, part the middle of the file name, and stop the code that ends such a
    // job, or -1 where there is none. Where a stop code exists it is the kind plus one, as 7 and 8
    // for Record CSV.
    struct Case {
        int kind;
        bool oneShot;
        const char* display;
        const char* typeName;
        const char* ext;
        const char* part;
        int stop;
    };
    // Kind 16 stands here twice: the one-shot flag turns "Record" into "Export" in the display
    // name and leaves the rest alone. Kinds 18 and 20 have an empty part because they make one
    // name per ROI, kept in the job. The last two rows, 8 and 23, are stop codes and not kinds of
    // job, so they must yield no name, no extension and no stop code.
    const Case cases[] = {
        {0, false, "Export CSV", "Export CSV", ".csv", "Export", -1},
        {1, false, "Export Isotherm[2]", "Export Isotherm[2]", ".csv", "Export_Isotherm(2)", -1},
        {2, false, "Export BMP", "Export BMP", ".bmp", "Export", -1},
        {3, false, "Export PNG", "Export PNG", ".png", "Export", -1},
        {4, false, "Export JPEG", "Export JPEG", ".jpg", "Export", -1},
        {5, false, "Export ROI(Door) CSV", "Export ROI(Door) CSV", ".csv", "Export_ROI(Door)", -1},
        {6, false, "Export SingleFrame", "Export SingleFrame", ".tsq", "Export_SingleFrame", -1},
        {7, false, "Record CSV", "Record CSV", ".csv", "Record", 8},
        {9, false, "Record ROI(Door) CSV", "Record ROI(Door) CSV", ".csv", "Record_ROI(Door)", 10},
        {11, false, "Record StatROI(Door) CSV", "Record StatROI(Door) CSV", ".csv", "Record_StatROI(Door)", 12},
        {13, false, "Record Image", "Record Image", ".jpg", "Record", 14},
        {15, true, "Export Alarm[3] SingleFrame", "", ".tsq", "Alarm[3]SingleFrame(North)", -1},
        {16, true, "Export Alarm[3] CSV", "Record Alarm[3] CSV", ".csv", "Alarm[3]CSV(North)", 17},
        {16, false, "Record Alarm[3] CSV", "Record Alarm[3] CSV", ".csv", "Alarm[3]CSV(North)", 17},
        {18, false, "Record Alarm[3] ROIs CSV", "Record Alarm[3] ROIs CSV", ".csv", "", 19},
        {20, true, "Export Alarm[3] Stat ROIs CSV", "Record Alarm[3] Stat ROIs CSV", ".csv", "", 21},
        {22, false, "Record Alarm[3] Image", "Record Alarm[3] Image", ".jpg", "Alarm[3]IMG(North)", 23},
        {8, false, "", "", "", "", -1},
        {23, false, "", "", "", "", -1},
    };
    OutputRig rig;
    _output_alarm_info_ north;
    north.m_strAlias = "North";
    // Two blank alarms put North at position 2, which the names show counted from one, as
    // Alarm[3]. The isotherm index 1 becomes Isotherm[2] in the same way.
    rig.source.alarms = {_output_alarm_info_{}, _output_alarm_info_{}, north};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const bool alarm = c.kind >= 15;
        // The alarm's number 5 and its position 2 differ on purpose: the expected Alarm[3] can
        // come only from the position.
        _output_data_info_ job(0, c.kind, 4, 3, alarm ? 5 : -1, alarm ? 2 : -1);
        job.m_bAlarmJob = alarm;
        job.m_bOneShot = c.oneShot;
        job.m_nIsoIdx = 1;
        job.m_strROIName = QStringLiteral("Door");
        EXPECT_EQ(rig.manager.GetOutputName(job).toStdString(), c.display);
        EXPECT_EQ(job.GetTypeName(c.kind).toStdString(), c.typeName);
        EXPECT_EQ(OutputFileExtension(std::uint32_t(c.kind)).toStdString(), c.ext);
        EXPECT_EQ(rig.manager.GetFileNamePart(job, *job.m_snapshots[0], rig.source.alarms).toStdString(), c.part);
        EXPECT_EQ(OutputStopCode(std::uint32_t(c.kind)), c.stop);
    }
}

TEST(OutputKinds, AlarmRoiPartsSkipMissingAndRepeatedRois) {
    OutputRig rig(0, 6, 4);
    rig.source.AddROI(2, "Door", {0, 0, 2, 1}, {});
    // Box corners are left, top, right and bottom, all inclusive, so on the 6 x 4 image the
    // largest right and bottom are 5 and 3. In the name, both slashes and the first dot turn into
    // underscores: a/../b gives a__._b.
    rig.source.AddROI(5, "a/../b", {1, 1, 9, 9}, {});
    _output_alarm_info_ alarm;
    alarm.m_strAlias = "North";
    // A ROI outside 0-19, one not in use and a repeat are skipped.
    alarm.m_conditionRois = {2, 25, 7, 2, 5, -1};
    rig.source.alarms = {alarm};
    _output_data_info_ job(0, kAlarmROIsCSV, 6, 4, 0, 0);
    _output_frame_info_& s = *job.m_snapshots[0];
    (void)rig.manager.GetFileNamePart(job, s, rig.source.alarms);
    // Of the six condition entries, 2 and 5 remain, in the order they were listed. Name parts and
    // boxes are filled by position in this shortened list, so index 1 below is ROI 5. A wrong
    // count stops the test before it reads unfilled slots.
    ASSERT_EQ(job.m_nConditionCount, 2);
    EXPECT_EQ(job.m_strROINameParts[0].Text(), "Alarm[1]ROI(North-Door)");
    EXPECT_EQ(job.m_strROINameParts[1].Text(), "Alarm[1]ROI(North-a__._b)");
    // The box beyond the image is clamped.
    EXPECT_EQ(s.m_conditionBox[1], (std::array<int, 4>{1, 1, 5, 3}));
    // A vanished alarm position names nothing and collects nothing.
    _output_data_info_ gone(0, kAlarmStatROIsCSV, 6, 4, 0, 7);
    EXPECT_TRUE(rig.manager.GetFileNamePart(gone, *gone.m_snapshots[0], rig.source.alarms).isEmpty());
    EXPECT_EQ(gone.m_nConditionCount, 0);
}

TEST(OutputKinds, MemoryPerJob) {
    // Five snapshots of seven 4-byte planes and the raw frame; no per-ROI temperature buffers.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{384, 288}, {640, 480}, {1024, 768}}) {
        const double mb = double(OutputJobBytes(w, h)) / (1 << 20);
        std::printf("[ output job ] %d x %d: %.1f MB\n", w, h, mb);
        // The bound for 640 x 480: 5 snapshots of 30 bytes a pixel over 481 rows, the extra one
        // for the trailer, are 46,176,000 bytes or about 44.0 MB, and one more megabyte is allowed
        // for the rest of the job.
        EXPECT_LT(mb, 5 * (7 * 4 + 2) * double(w) * (h + 1) / (1 << 20) + 1);
    }
}

TEST(OutputKinds, TimeElapsedIsStrictlyAboveTheIntervalAcrossTheWrap) {
    struct Case {
        std::uint32_t stamp, interval, now;
        bool due;
    };
    // The difference is taken in unsigned 32-bit arithmetic, so it survives the counter's wrap:
    // 0x100 - 0xFFFFFF00 is 0x200, or 512 ms. That is above 500 and therefore due, but not above
    // 512. With an interval of 0 a frame is due once at least one millisecond has passed.
    for (const Case& c :
         {Case{1000, 1000, 2000, false}, Case{1000, 1000, 2001, true}, Case{0xFFFFFF00u, 500, 0x100, true},
          Case{0xFFFFFF00u, 512, 0x100, false}, Case{5, 0, 5, false}, Case{5, 0, 6, true}}) {
        // The stamp is passed by reference and moves to now only when the answer is true. A
        // refused check must leave it alone, or frequent frames would keep pushing the next due
        // time away.
        std::uint32_t stamp = c.stamp;
        EXPECT_EQ(COutputListManager::IsTimeElapsed(stamp, c.interval, c.now), c.due);
        EXPECT_EQ(stamp, c.due ? c.now : c.stamp);
    }
}

// ---- names ------------------------------------------------------------------------------------

TEST(OutputNames, AutomaticManualAndPlayerNames) {
    {
        OutputRig rig;
        rig.Measure();
        auto* record = rig.Add(kRecordCSV);
        ASSERT_TRUE(rig.manager.AddOutput(record));
        // Each call stands for one arriving frame. It hands the work to the pool and returns,
        // which is why the test then waits for the file to appear.
        rig.manager.StartOutputWork();
        ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 1; }));
        EXPECT_EQ(rig.Files()[0].filename().string(), "192.168.0.20(Kiln)_Record_20240105_143012345.csv");
        EXPECT_TRUE(rig.HasNotice("Record CSV Start - " + rig.Files()[0].string()));
    }
    {
        // A ROI named with a right-to-left override: its name in the notice is isolated, so it
        // cannot turn the words after it around.
        OutputRig rig;
        rig.Measure();
        const QString name = QStringLiteral("Door") + QChar(0x202E);
        rig.source.AddROI(2, name.toStdString(), {0, 0, 1, 1}, {{0, 0}});
        auto* record = rig.Add(kRecordROICSV);
        record->m_nROIIdx = 2;
        record->m_strROIName = name;
        ASSERT_TRUE(rig.manager.AddOutput(record));
        rig.manager.StartOutputWork();
        ASSERT_TRUE(qvtest::WaitFor([&] { return !rig.Notices().empty(); }));
        // U+2068 opens an isolate around the name. U+202C ends the override the name itself
        // brought in, and U+2069 closes the isolate, so the words after it read in their normal
        // direction. The comparison stops before the path, which this case does not check.
        const QString expected = QStringLiteral("Record ROI(") + QChar(0x2068) + name + QChar(0x202C) + QChar(0x2069) +
                                 QStringLiteral(") CSV Start - ");
        EXPECT_EQ(QString::fromStdString(rig.Notices()[0]).left(expected.size()), expected);
    }
    {
        // The second player screen; a one-shot export shows no start notice.
        OutputRig rig(1001);
        rig.Measure();
        ASSERT_TRUE(rig.manager.AddOutput(rig.Add(kExportCSV)));
        rig.manager.StartOutputWork();
        ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 1; }));
        // A player screen's files carry its number in place of address and alias: index 1001 is
        // the second player.
        EXPECT_EQ(rig.Files()[0].filename().string(), "TSQPlayer2_Export_20240105_143012345.csv");
        // The file can be seen before its finish notice has come, so an empty list is accepted
        // too; what must not appear is a start.
        EXPECT_TRUE(rig.Notices().empty() || rig.Notices()[0].find("Start") == std::string::npos);
    }
    {
        // An alias with separators stays a name inside the folder.
        OutputRig rig;
        rig.Measure();
        // Binds the same manager again under another alias. These services hold just the clock,
        // the watch and the pool, since the case looks at nothing but the file's place and name.
        rig.manager.Initialize(QStringLiteral("10.0.0.1"), QStringLiteral("a/../b"), 0, nullptr, &rig.source, [&] {
            COutputListManager::Services s;
            s.clock = &rig.clock;
            s.watch = rig.watch.get();
            s.pool = &rig.pool;
            return s;
        }());
        ASSERT_TRUE(rig.manager.AddOutput(rig.Add(kExportCSV)));
        rig.manager.StartOutputWork();
        ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 1; }));
        EXPECT_EQ(rig.Files()[0].parent_path(), rig.folder);
        EXPECT_EQ(rig.Files()[0].filename().string().find('/'), std::string::npos);
    }
}

TEST(OutputNames, ManualClashesCountUpAndNeverReplace) {
    OutputRig rig;
    rig.Measure();
    rig.source.settings.m_bAutomaticFileName = false;
    // Takes the chosen name before any export, so the first job has to move on to title(1) and the
    // second to title(2).
    qvtest::TempDir::Write(rig.folder / "title.csv", "chosen");
    for (int n = 1; n <= 2; ++n) {
        auto* job = rig.Add(kExportCSV);
        // With automatic names off, the name comes from the job. The full path and its three
        // pieces have to agree, and the folder keeps its closing slash because the title follows
        // it directly.
        job->m_strFullPath = QString::fromStdString((rig.folder / "title.csv").string());
        job->m_strFileTitle = QStringLiteral("title");
        job->m_strExt = QStringLiteral("csv");
        job->m_strFolder = QString::fromStdString(rig.folder.string()) + QLatin1Char('/');
        ASSERT_TRUE(rig.manager.AddOutput(job));
        rig.manager.StartOutputWork();
        ASSERT_TRUE(job->m_endedEvent.wait(20000));
        EXPECT_TRUE(fs::exists(rig.folder / ("title(" + std::to_string(n) + ").csv")));
        // This second frame deletes the job that has ended. Until then the job pointer is still
        // good, which is why its event may be waited on above.
        rig.manager.StartOutputWork();
    }
    EXPECT_EQ(ReadFile(rig.folder / "title.csv"), "chosen");
    EXPECT_EQ(rig.Files().size(), 3u);
}

// ---- jobs and frames --------------------------------------------------------------------------

TEST(OutputJobs, AOneShotExportWritesTheFirstFrameAfterItWasAddedAndIsDeletedAtTheNext) {
    OutputRig rig;
    rig.Measure();
    rig.source.SetBase(1.5f);
    // The job does not exist yet, so the frame with base 1.5 must not turn up in its file.
    rig.manager.StartOutputWork(); // no job yet: nothing taken
    auto* job = rig.Add(kExportCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    rig.source.SetBase(-3.25f);
    const std::string expected = Csv(rig.source, 4, 3);
    rig.manager.StartOutputWork();
    // The writer may still be at work when the source changes. The file must hold the -3.25 frame
    // all the same, because the job copied it inside StartOutputWork.
    rig.source.SetBase(7.0f);
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    // An ended job stays in the list until the next frame finds and deletes it, so the manager
    // still reports work here.
    EXPECT_TRUE(rig.manager.HasWork());
    rig.manager.StartOutputWork();
    EXPECT_FALSE(rig.manager.HasWork());
    const auto files = rig.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadFile(files[0]), expected);
    EXPECT_TRUE(rig.HasNotice("Export CSV Finish - " + files[0].string()));
}

TEST(OutputJobs, APeriodicRecordTakesFramesOnlyAfterTheWholeInterval) {
    OutputRig rig;
    rig.Measure();
    rig.source.settings.m_nCSVInterval = 1000;
    auto* job = rig.Add(kRecordCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    // Advance moves only the tick the interval is measured with; SetMillisecond changes only the
    // stamp in the file name. That is why the expected names all keep the same second although
    // three seconds of ticks go by.
    const auto frame = [&](std::uint32_t advance, int ms) {
        rig.clock.Advance(advance);
        rig.clock.SetMillisecond(ms); // distinct names
        rig.manager.StartOutputWork();
    };
    frame(0, 1);
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 1; }));
    frame(1000, 2); // exactly the interval: not yet
    frame(1, 3);    // past it
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 2; }));
    // The interval runs from the last frame taken, not the last one offered. In ticks from the
    // start the frames come at 0, 1000, 1001, 2000 and 3000; those at 0, 1001 and 3000 are taken,
    // and so the names end in 001, 003 and 005.
    frame(999, 4);
    frame(1000, 5); // 1999 ms after the last taken frame
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 3; }));
    // 8 is the stop code of Record CSV, and -1 says that no ROI is meant.
    rig.manager.StopOutputs(8, -1);
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    rig.manager.StartOutputWork();
    EXPECT_FALSE(rig.manager.HasWork());
    const auto files = rig.Files();
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"192.168.0.20(Kiln)_Record_20240105_143012001.csv",
                                               "192.168.0.20(Kiln)_Record_20240105_143012003.csv",
                                               "192.168.0.20(Kiln)_Record_20240105_143012005.csv"}));
    EXPECT_TRUE(rig.HasNotice("Record CSV Finish - " + files.back().string()));
}

TEST(OutputJobs, ABlockedWriterDropsFramesWithoutLosingQueuedFiles) {
    TraceCapture trace;
    OutputRig rig;
    rig.Measure();
    rig.source.settings.m_nCSVInterval = 0;
    // Has to be set before the first frame, or the writer could get past the gate and free a
    // snapshot.
    rig.gated = true;
    auto* job = rig.Add(kRecordCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    // The job has five snapshots and the writer is held at the first. Five frames fill them and
    // the last two find none free, hence "write <0>, read <5>" in the trace. With an interval of
    // 0, the one-tick advance is what makes each frame due.
    for (int i = 0; i < 7; ++i) {
        rig.clock.Advance(1);
        rig.manager.StartOutputWork();
    }
    EXPECT_TRUE(HasTrace(trace, "[ Record CSV ] Queue is Full. write <0>, read <5>"));
    rig.gated = false;
    rig.gate.set();
    // All five files ask for the same name, since only the tick moved and not the stamp. They
    // still come out as five because a name already taken gets a number instead of being
    // overwritten.
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 5; }));
    // The queue drained: the job takes frames again.
    rig.clock.Advance(1);
    rig.manager.StartOutputWork();
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 6; }));
    rig.manager.StopOutputs(8, -1);
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    EXPECT_TRUE(HasTrace(trace, "Record CSV ---- Stop Signal. Break!"));
}

TEST(OutputJobs, StopOutputsStopsOnlyTheMatchingRecord) {
    OutputRig rig;
    rig.Measure();
    // The box covers 2 x 2 pixels but the mask holds only its first one. A cell inside the box and
    // outside the mask is written empty, so the file shows both the box's size and the ROI's
    // shape.
    rig.source.AddROI(3, "Three", {0, 0, 1, 1}, {{0, 0}});
    rig.source.AddROI(4, "Four", {0, 0, 1, 1}, {{1, 1}});
    auto* three = rig.Add(kRecordROICSV);
    three->m_nROIIdx = 3;
    three->m_strROIName = QStringLiteral("Three");
    auto* four = rig.Add(kRecordROICSV);
    four->m_nROIIdx = 4;
    four->m_strROIName = QStringLiteral("Four");
    auto* csv = rig.Add(kRecordCSV);
    ASSERT_TRUE(rig.manager.AddOutput(three));
    ASSERT_TRUE(rig.manager.AddOutput(four));
    ASSERT_TRUE(rig.manager.AddOutput(csv));
    rig.manager.StartOutputWork();
    // A stop wins over a queued frame, so the first files are awaited before it.
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 3; }));
    // 10 stops ROI records, and the second value picks the ROI by its number. Without it being
    // matched, the record of ROI 4 would end as well.
    rig.manager.StopOutputs(10, 3);
    ASSERT_TRUE(three->m_endedEvent.wait(20000));
    EXPECT_FALSE(four->m_endedEvent.isSet());
    EXPECT_FALSE(csv->m_endedEvent.isSet());
    // Takes the ended job out of the list; the two that are left keep the order they were added
    // in.
    rig.manager.StartOutputWork();
    EXPECT_EQ(rig.manager.JobKinds(), (std::vector<std::uint32_t>{kRecordROICSV, kRecordCSV}));
    EXPECT_TRUE(rig.manager.HasJob(kRecordROICSV, 4));
    EXPECT_FALSE(rig.manager.HasJob(kRecordROICSV, 3));
    for (const auto& f : rig.Files()) {
        if (f.filename().string().find("Record_ROI(Three)") != std::string::npos) {
            // The first row is the cell "0.25," and a lone comma for the pixel outside the mask;
            // the row's last comma then becomes CR LF. The second row has two empty cells and so
            // leaves one comma.
            EXPECT_EQ(ReadFile(f), "0.25,\r\n,\r\n");
        }
    }
    bool finished = false;
    for (const auto& n : rig.Notices())
        finished = finished || n.rfind("Record ROI(Three) CSV Finish - ", 0) == 0;
    EXPECT_TRUE(finished);
}

TEST(OutputJobs, ARecordStoppedBeforeItsFirstFrameWritesNothingAndLeaves) {
    OutputRig rig;
    rig.Measure();
    auto* job = rig.Add(kRecordCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    EXPECT_TRUE(rig.manager.HasJob(kRecordCSV));
    rig.manager.StopOutputs(8, -1); // before any frame took it from the pending list
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    // HasJob already says no to a job that has ended, although the object itself waits for the
    // next frame to be deleted.
    EXPECT_FALSE(rig.manager.HasJob(kRecordCSV));
    rig.manager.StartOutputWork();
    rig.manager.StartOutputWork();
    EXPECT_FALSE(rig.manager.HasWork());
    EXPECT_TRUE(rig.Files().empty());
    // Nothing was written, so nothing is told as finished.
    EXPECT_TRUE(rig.Notices().empty()) << ::testing::PrintToString(rig.Notices());
}

// A one-shot alarm job takes one frame: it writes its one file, tells it as finished with the file's
// path, and ends. An alarm job stopped before its first frame (a one-shot one when its alarm is
// removed, a record of a repeating alarm when it goes off) writes nothing and tells nothing.
TEST(OutputJobs, AOneShotAlarmJobWritesItsFileAndAJobStoppedBeforeItsFrameWritesNothing) {
    struct Case {
        std::uint32_t kind;
        bool oneShot, stopped;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {{kAlarmImage, true, false, "Export Alarm[10] Image", ".jpg"},
                          {kAlarmCSV, true, false, "Export Alarm[10] CSV", ".csv"},
                          {kAlarmImage, true, true, "Export Alarm[10] Image", ""},
                          {kAlarmImage, false, true, "Record Alarm[10] Image", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.stopped ? " stopped" : ""));
        OutputRig rig;
        rig.Measure();
        _output_alarm_info_ hot;
        hot.m_strAlias = "Hot";
        rig.source.alarms.assign(10, _output_alarm_info_{});
        rig.source.alarms[9] = hot;
        // 7 is the alarm's own number and 9 its position in the list. The position gives the name
        // Alarm[10], while the stop below has to match the number.
        auto* job = new _output_data_info_(0, int(c.kind), 4, 3, 7, 9);
        job->m_bAlarmJob = 1;
        job->m_bOneShot = c.oneShot ? 1 : 0;
        ASSERT_TRUE(rig.manager.AddOutput(job));
        if (c.stopped)
            rig.manager.StopOutputs(int(c.kind) + 1, 7);
        // A job left running waits for its frame; a stopped one ends without one (and a frame after
        // its end deletes it).
        if (!c.stopped)
            rig.manager.StartOutputWork();
        ASSERT_TRUE(job->m_endedEvent.wait(20000));
        rig.manager.StartOutputWork();
        rig.manager.StartOutputWork();
        EXPECT_FALSE(rig.manager.HasWork());
        const auto files = rig.Files();
        const auto notices = rig.Notices();
        if (c.stopped) {
            EXPECT_TRUE(files.empty());
            EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension().string(), c.ext);
        EXPECT_NE(files[0].filename().string().find("(Hot)"), std::string::npos) << files[0];
        EXPECT_GT(fs::file_size(files[0]), 0u);
        // One notice in all: a one-shot job tells its finish and no start. The list can be
        // compared whole because the job has ended by now.
        EXPECT_EQ(notices, std::vector<std::string>{std::string(c.name) + " Finish - " + files[0].string()});
    }
}

// A folder whose parent is a regular file cannot be written, not even by root. An export or a record
// into it ends at its first write with the failure notice, as a raw recording does; a record does not
// go on failing until the user stops it.
TEST(OutputJobs, AnUnwritableFolderEndsTheJobAtItsFirstWriteWithCannotCreate) {
    const struct {
        std::uint32_t kind;
        const char* name;
    } cases[] = {{kExportCSV, "Export CSV"},
                 {kRecordCSV, "Record CSV"},
                 {kRecordImage, "Record Image"},
                 {kRecordStatROICSV, "Record StatROI(Door) CSV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputRig rig;
        qvtest::TempDir::Write(rig.folder / "not a folder", "x");
        rig.source.settings.m_strOutputPath = QString::fromStdString((rig.folder / "not a folder" / "out").string());
        // The intervals are 0 so that a record which wrongly went on would fail again at the next
        // frame instead of waiting out its period.
        rig.source.settings.m_nCSVInterval = rig.source.settings.m_nImgInterval = 0;
        rig.source.settings.m_nROIStatCSVInterval = 0;
        rig.source.AddROI(2, "Door", {0, 0, 1, 1}, {{0, 0}});
        rig.Measure();
        auto* job = rig.Add(int(c.kind));
        job->m_nROIIdx = 2;
        job->m_strROIName = QStringLiteral("Door");
        ASSERT_TRUE(rig.manager.AddOutput(job));
        rig.manager.StartOutputWork();
        ASSERT_TRUE(job->m_endedEvent.wait(20000));
        EXPECT_FALSE(rig.manager.HasJob(c.kind));
        const auto notices = rig.Notices();
        // The reason is the system's text for ENOTDIR, followed by "Cannot create" because the
        // file never opened. A write that fails after the file did open is told with the reason
        // and the path alone.
        const std::string fail = std::string(c.name) + " Fail. - Not a directory. Cannot create " +
                                 rig.source.settings.m_strOutputPath.toStdString();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().rfind(fail, 0), 0u) << ::testing::PrintToString(notices);
        EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                [](const std::string& n) { return n.find(" Fail. - ") != std::string::npos; }),
                  1);
        // A record whose file never opened never started: the failure, a warning, is all it tells.
        EXPECT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
        EXPECT_EQ(rig.NoticeKinds(), std::vector<NoticeKind>{NoticeKind::Warning});
        // The next frames find the job ended and delete it.
        rig.clock.Advance(10);
        rig.manager.StartOutputWork();
        EXPECT_FALSE(rig.manager.HasWork());
    }
}

// The drive fills while a record writes a frame of 640 x 480 temperatures (here no file may grow
// beyond 614,400 bytes, a third of the frame's): the cut file is removed, the frame written before
// stays whole under its name, and the notice says the record failed.
TEST(OutputJobs, AFrameCutShortByAFullDiskLeavesNoCutFileUnderANormalName) {
    OutputRig rig(0, 640, 480);
    rig.Measure();
    rig.source.settings.m_nCSVInterval = 0;
    const std::string whole = Csv(rig.source, 640, 480);
    // Makes sure the limit falls inside the frame. The shortest cell is four characters and a
    // comma, so 307,200 cells take at least 1,536,000 bytes. The writer sends blocks of a little
    // over 262,144 bytes: two fit below the limit and the third is cut.
    ASSERT_GT(whole.size(), 2u * 614400u);
    auto* job = rig.Add(kRecordCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    rig.clock.SetMillisecond(1);
    rig.manager.StartOutputWork();
    // Waits for the full size and not just for the name: the limit set next would otherwise cut
    // this first file too.
    ASSERT_TRUE(qvtest::WaitFor([&] {
        const auto files = rig.Files();
        return files.size() == 1 && fs::file_size(files[0]) == whole.size();
    }));
    const fs::path first = rig.Files()[0];
    {
        // The limit is tied to this block. The job has ended before the block closes, so the whole
        // second write happens under it.
        FileSizeLimit full(614400);
        ASSERT_TRUE(full.Ok());
        rig.clock.Advance(1);
        rig.clock.SetMillisecond(2);
        rig.manager.StartOutputWork();
        ASSERT_TRUE(job->m_endedEvent.wait(20000));
    }
    EXPECT_EQ(rig.Files(), std::vector<fs::path>{first});
    EXPECT_EQ(ReadFile(first), whole);
    const fs::path cut = rig.folder / "192.168.0.20(Kiln)_Record_20240105_143012002.csv";
    EXPECT_FALSE(fs::exists(cut));
    const auto notices = rig.Notices();
    ASSERT_FALSE(notices.empty());
    // The reason is the writer's own failure (the size limit), told before the path.
    EXPECT_EQ(notices.back(), "Record CSV Fail. - File too large. " + cut.string())
        << ::testing::PrintToString(notices);
    EXPECT_EQ(rig.NoticeKinds().back(), NoticeKind::Warning);
}

// A statistics record whose file turns into the full device between two rows: its start was told
// when its file first opened; the refused row ends it with the system's reason, not a guess from
// the folder.
TEST(OutputJobs, AWriteRefusedAfterTheStartTellsTheSystemsReason) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    OutputRig rig;
    rig.Measure();
    rig.source.settings.m_nROIStatCSVInterval = 0;
    rig.source.AddROI(2, "Door", {0, 0, 1, 1}, {{0, 0}});
    auto* job = rig.Add(kRecordStatROICSV);
    job->m_nROIIdx = 2;
    job->m_strROIName = QStringLiteral("Door");
    ASSERT_TRUE(rig.manager.AddOutput(job));
    rig.manager.StartOutputWork();
    // A size above zero shows that the first row has gone out, so the file can be swapped without
    // catching the writer in the middle of it.
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 1 && fs::file_size(rig.Files()[0]) > 0; }));
    const fs::path file = rig.Files()[0];
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Notices().size() == 1; }));
    EXPECT_EQ(rig.Notices()[0], "Record StatROI(Door) CSV Start - " + file.string());
    // This works because the writer opens the file by name again for each row. It finds the link
    // in place, takes the file as existing and adds no heading, and the row itself is refused with
    // ENOSPC.
    fs::remove(file);
    fs::create_symlink("/dev/full", file);
    rig.clock.Advance(10);
    rig.manager.StartOutputWork();
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    const auto notices = rig.Notices();
    // Just two notices: opening the file again for the second row must not tell the start a second
    // time.
    ASSERT_EQ(notices.size(), 2u) << ::testing::PrintToString(notices);
    EXPECT_EQ(notices[1], "Record StatROI(Door) CSV Fail. - No space left on device. " + file.string());
    EXPECT_EQ(rig.NoticeKinds(), (std::vector<NoticeKind>{NoticeKind::Information, NoticeKind::Warning}));
}

TEST(OutputJobs, ClosingWithAPendingJobReturns) {
    OutputRig rig;
    auto* job = rig.Add(kRecordImage);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    EXPECT_TRUE(rig.manager.HasWork());
    rig.manager.Close();
    EXPECT_FALSE(rig.manager.HasWork());
    // A closed manager takes no job until it is bound again (a screen reconnects).
    std::unique_ptr<_output_data_info_> refused(rig.Add(kExportCSV));
    // A refused job is not taken over, so the unique_ptr above still owns it and deletes it.
    EXPECT_FALSE(rig.manager.AddOutput(refused.get()));
    rig.Bind();
    auto* next = rig.Add(kExportCSV);
    ASSERT_TRUE(rig.manager.AddOutput(next));
    // The rig's destructor closes the manager once more, so a second Close has to be harmless.
    rig.manager.Close();
}

// ---- drive states -----------------------------------------------------------------------------

TEST(OutputDrive, AnUnwatchedDriveIsAddedAndTheJobsGoOn) {
    OutputRig rig;
    auto* job = rig.Add(kExportCSV);
    ASSERT_TRUE(rig.manager.AddOutput(job));
    // Measure was not called, so this frame is the first to meet the drive. It adds it to the
    // watch, asks once for a check and lets the job take its frame without waiting for the answer.
    rig.manager.StartOutputWork();
    EXPECT_TRUE(rig.watch->FindWatchDrive(CFreeSpaceWatch::DriveRootOf(rig.source.settings.m_strOutputPath)));
    EXPECT_EQ(rig.checkRequests.load(), 1);
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    EXPECT_EQ(rig.Files().size(), 1u);
}

TEST(OutputDrive, UnreadableFreeSpaceShowsTheNoticeOnceAndTheJobsGoOn) {
    OutputRig rig;
    rig.freeMB = -1;
    rig.Measure();
    auto* job = rig.Add(kRecordCSV);
    rig.source.settings.m_nCSVInterval = 0;
    ASSERT_TRUE(rig.manager.AddOutput(job));
    for (int i = 0; i < 3; ++i) {
        rig.clock.Advance(1);
        // Gives each frame a name of its own, so three files mean three frames taken although the
        // free space stays unknown.
        rig.clock.SetMillisecond(i);
        rig.manager.StartOutputWork();
    }
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 3; }));
    const auto notices = rig.DriveNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("cannot be read"), std::string::npos);
    EXPECT_EQ(rig.boxes.load(), 1);
}

TEST(OutputDrive, AShortDriveWarnsOnceAndAFullDriveEndsEveryJob) {
    OutputRig rig;
    rig.freeMB = 1000;
    rig.Measure();
    auto* job = rig.Add(kRecordCSV);
    rig.source.settings.m_nCSVInterval = 0;
    ASSERT_TRUE(rig.manager.AddOutput(job));
    for (int i = 0; i < 2; ++i) {
        rig.clock.Advance(1);
        rig.clock.SetMillisecond(i);
        rig.manager.StartOutputWork();
    }
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Files().size() == 2; }));
    EXPECT_EQ(rig.DriveNotices().size(), 1u);
    EXPECT_EQ(rig.boxes.load(), 1);

    rig.freeMB = 100;
    // The lower value counts only once the watch has measured again; the next frame then finds the
    // drive full.
    rig.Measure();
    rig.manager.StartOutputWork();
    // Ended and deleted in the same frame, saying why, with the last file it wrote.
    EXPECT_FALSE(rig.manager.HasWork());
    bool failed = false;
    // Only the beginning is compared: the reason, then a path inside the output folder. The path
    // is there because this record had already written files.
    for (const auto& n : rig.Notices())
        failed = failed || n.rfind("Record CSV Fail. - No free hard disk space. " + rig.folder.string() + "/", 0) == 0;
    EXPECT_TRUE(failed);
    // One notice for the short drive and one for the full one: the earlier warning does not
    // silence the more serious state.
    EXPECT_EQ(rig.DriveNotices().size(), 2u);
}

// Jobs added while the drive is full take no frame: each ends at once with a failure of its own
// that says why, in the failure's colour, and no file is made.
TEST(OutputDrive, EveryJobRefusedForAFullDriveSaysWhy) {
    OutputRig rig;
    rig.freeMB = 100;
    rig.Measure();
    // AddOutput accepts jobs on a full drive; the refusal comes with the next frame, which is
    // where the drive's state is looked at.
    for (int kind : {kExportCSV, kExportBMP, kRecordCSV, kRecordImage})
        ASSERT_TRUE(rig.manager.AddOutput(rig.Add(kind)));
    rig.manager.StartOutputWork();
    EXPECT_FALSE(rig.manager.HasWork());
    std::vector<std::string> notices = rig.Notices();
    // Sorted because the order in which the four jobs fail is not part of what is checked. None of
    // the texts ends in a path, as no file was ever made.
    std::sort(notices.begin(), notices.end());
    EXPECT_EQ(notices, (std::vector<std::string>{"Export BMP Fail. - No free hard disk space",
                                                 "Export CSV Fail. - No free hard disk space",
                                                 "Record CSV Fail. - No free hard disk space",
                                                 "Record Image Fail. - No free hard disk space"}));
    EXPECT_EQ(rig.NoticeColours(), std::vector<std::uint32_t>(4, 0x007FFF));
    EXPECT_EQ(rig.NoticeKinds(), std::vector<NoticeKind>(4, NoticeKind::Warning));
    EXPECT_TRUE(rig.Files().empty());
    // Beside the drive's own notice, shown once.
    const auto drive = rig.DriveNotices();
    // Four jobs meet the full drive in one frame, yet the drive itself is reported once and not
    // once per job.
    ASSERT_EQ(drive.size(), 1u);
    EXPECT_NE(drive[0].find(" ] No free hard disk space !"), std::string::npos) << drive[0];
}
