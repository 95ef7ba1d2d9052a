#include "framework/freespace/CamNotify.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/freespace/NotifyList.h"

#include "framework/msgbox/MsgBoxInfo.h"
#include "framework/util/ShownName.h"
#include "platform/ui/Message.h"
#include "testkit/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include <map>
#include <mutex>

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// Drives are plain names; a path's drive is the part before its first '/'.
class Rig {
public:
    Rig() {
        CFreeSpaceWatch::Hooks hooks;
        hooks.freeBytes = [this](const QString& drive) -> std::optional<std::uint64_t> {
            std::lock_guard lock(m_lock);
            return m_free.at(drive);
        };
        hooks.driveOf = [](const QString& path) { return path.section(QLatin1Char('/'), 0, 0); };
        hooks.systemDrive = [] { return QStringLiteral("sys"); };
        hooks.outputPath = [this](int idx) -> std::optional<QString> {
            auto it = m_paths.find(idx);
            if (it == m_paths.end())
                return std::nullopt;
            return it->second;
        };
        hooks.addNotify = [this](int idx, const QString& text, QWidget* window, const QString& key, COLORREF colour) {
            auto notice = std::make_shared<_cam_notify_>(idx, text, window, false, false, platform::kInfinite, key,
                                                         colour, NotifyTiming{{}, [](const QPointer<QWidget>&) {}});
            notice->Start();
            m_notices[idx].push_back(notice);
            return notice;
        };
        hooks.showBox = [this](std::unique_ptr<_msgbox_info_> info) { m_boxes.push_back(*info); };
        watch = std::make_unique<CFreeSpaceWatch>(std::move(hooks));
        watch->AddWatchDrive(QStringLiteral("sys"));
        watch->AddWatchDrive(QStringLiteral("data"));
        watch->AddWatchDrive(QStringLiteral("data")); // once only
        SetFree(QStringLiteral("sys"), 50000);
        SetFree(QStringLiteral("data"), 50000);
    }

    void SetFree(const QString& drive, std::optional<std::uint64_t> mib) {
        std::lock_guard lock(m_lock);
        m_free[drive] = mib ? std::optional<std::uint64_t>(*mib * kMiB + 4321) : std::nullopt;
    }
    void Check(const QString& drive, std::optional<std::uint64_t> mib) {
        SetFree(drive, mib);
        watch->GetFreeSpaceofDrive();
    }
    std::size_t NoticeCount(int idx) { return m_notices[idx].size(); }
    std::shared_ptr<_cam_notify_> Notice(int idx, std::size_t n) { return m_notices[idx].at(n); }
    // The screen closes: its notices are released.
    void CloseScreen(int idx) {
        for (auto& n : m_notices[idx])
            n->Stop();
        m_notices.erase(idx);
    }

    std::unique_ptr<CFreeSpaceWatch> watch;
    std::map<int, QString> m_paths{{0, "data/cam0"}, {1, "data/cam1"}, {2, "sys/cam2"}, {1000, "data/player"}};
    std::vector<_msgbox_info_> m_boxes;

private:
    std::mutex m_lock;
    std::map<QString, std::optional<std::uint64_t>> m_free;
    std::map<int, std::vector<std::shared_ptr<_cam_notify_>>> m_notices;
};

// Ending a notice makes it fade out; its thread then ends by itself.
bool Ended(const std::shared_ptr<_cam_notify_>& notice) {
    return notice->m_hDone.wait(5000) && !notice->m_bVisible.load();
}

TEST(FreeSpaceWatch, EveryFreeSpaceHasAState) {
    struct Case {
        const char* drive;
        std::optional<std::uint64_t> mib;
        int state;
    };
    const Case cases[] = {
        {"sys", 10541, 1},
        {"sys", 16239, 1},
        {"sys", 16240, 0},
        {"sys", 10539, 2},
        {"sys", 10540, 2},
        {"sys", 1, 2},
        {"sys", 0, 2},
        {"sys", 900000, 0},
        {"sys", std::nullopt, -1},
        {"data", 301, 1},
        {"data", 6000, 0},
        {"data", 5999, 1},
        {"data", 299, 2},
        {"data", 300, 2},
        {"data", 0, 2},
        {"data", std::nullopt, -1},
        // Beyond what 32 bits of MiB hold.
        {"data", std::uint64_t(1) << 33, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        const QString drive = QString::fromLatin1(c.drive);
        rig.Check(drive, c.mib);
        const auto snapshot = rig.watch->FindWatchDrive(drive);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->state, c.state) << c.drive << " " << c.mib.value_or(~0ull);
        EXPECT_EQ(rig.watch->GetDriveState(drive + QStringLiteral("/out/file")), c.state);
        if (c.mib && *c.mib < 0xFFFFFFFFu) {
            EXPECT_EQ(snapshot->freeMB, *c.mib) << "bytes shifted down to MiB";
        }
    }
    Rig rig;
    EXPECT_EQ(rig.watch->GetDriveState(QStringLiteral("elsewhere/file")), -1) << "not watched";
}

TEST(FreeSpaceWatch, WarningEpisodeGivesOneNoticePerScreenAndOneBoxPerDrive) {
    Rig rig;
    rig.Check("data", 1000);
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(1, nullptr));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(1000, nullptr));
    ASSERT_EQ(rig.NoticeCount(0), 1u);
    ASSERT_EQ(rig.NoticeCount(1), 1u);
    ASSERT_EQ(rig.NoticeCount(1000), 1u) << "a player screen counts on its own";
    EXPECT_EQ(rig.Notice(0, 0)->m_strText, QStringLiteral("[ data ] Insufficient hard disk space !"));
    EXPECT_EQ(rig.Notice(0, 0)->m_strKey, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_WAR"));
    EXPECT_EQ(rig.Notice(0, 0)->m_clrColor, 32767u);
    EXPECT_FALSE(rig.Notice(0, 0)->m_bTimed);
    ASSERT_EQ(rig.m_boxes.size(), 1u);
    EXPECT_EQ(rig.m_boxes[0].type, 48);
    EXPECT_EQ(rig.m_boxes[0].caption, QStringLiteral("Insufficient hard disk space !"));
    EXPECT_TRUE(rig.m_boxes[0].text.startsWith(QStringLiteral("[ WARNING ] data drive has insufficient disk space.")));

    // Another drive's screen is unaffected.
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(2, nullptr));
    EXPECT_EQ(rig.NoticeCount(2), 0u);

    // Good again: every notice fades out and a new episode starts over.
    rig.Check("data", 6000);
    EXPECT_TRUE(Ended(rig.Notice(0, 0)));
    EXPECT_TRUE(Ended(rig.Notice(1, 0)));
    EXPECT_TRUE(Ended(rig.Notice(1000, 0)));
    rig.Check("data", 6000); // good to good changes nothing
    rig.Check("data", 500);
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_EQ(rig.NoticeCount(0), 2u);
    EXPECT_EQ(rig.m_boxes.size(), 2u);
}

// A drive whose name holds a direction override is isolated in the notice and the box, so it cannot
// reorder the program's own words around it.
TEST(FreeSpaceWatch, ADriveNamedWithADirectionOverrideKeepsTheNoticeInOrder) {
    Rig rig;
    const QString drive = QStringLiteral("d\u202Eata");
    rig.watch->AddWatchDrive(drive);
    rig.m_paths[3] = drive + QStringLiteral("/cam3");
    rig.Check(drive, 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(3, nullptr));
    ASSERT_EQ(rig.NoticeCount(3), 1u);
    const QString shown = shownname::Isolated(drive);
    EXPECT_EQ(rig.Notice(3, 0)->m_strText,
              QStringLiteral("[ ") + shown + QStringLiteral(" ] No free hard disk space !"));
    ASSERT_FALSE(rig.m_boxes.empty());
    EXPECT_TRUE(rig.m_boxes.back().text.startsWith(QStringLiteral("[ ERROR ] ") + shown + QStringLiteral(" Drive")));
}

TEST(FreeSpaceWatch, ErrorStopsWritingAndReplacesWarnings) {
    Rig rig;
    rig.Check("data", 1000);
    rig.Check("sys", 12000);
    rig.watch->CheckBeforeWrite(0, nullptr);
    rig.watch->CheckBeforeWrite(2, nullptr);
    rig.Check("data", 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    ASSERT_EQ(rig.NoticeCount(1), 1u);
    EXPECT_EQ(rig.Notice(1, 0)->m_strText, QStringLiteral("[ data ] No free hard disk space !"));
    EXPECT_EQ(rig.Notice(1, 0)->m_clrColor, 255u);
    EXPECT_TRUE(Ended(rig.Notice(0, 0)));
    EXPECT_TRUE(Ended(rig.Notice(2, 0))) << "an error notice ends every warning notice, of every drive";
    ASSERT_EQ(rig.m_boxes.size(), 3u) << "a warning box for each drive, then the error box";
    rig.m_boxes.erase(rig.m_boxes.begin() + 1); // the system drive's
    EXPECT_EQ(rig.m_boxes[1].type, 16);
    EXPECT_EQ(rig.m_boxes[1].caption, QStringLiteral("No free hard disk space !"));

    // Back to warning: the error notices end, the warning episode goes on.
    rig.Check("data", 1000);
    EXPECT_TRUE(Ended(rig.Notice(1, 0)));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_EQ(rig.NoticeCount(0), 2u)
        << "screen 0 already had its warning notice in this episode (and the error notice of the check)";
    EXPECT_EQ(rig.m_boxes.size(), 2u) << "and the drive its warning box";
    rig.Check("data", 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    EXPECT_EQ(rig.NoticeCount(1), 2u) << "a new error episode";
    EXPECT_EQ(rig.m_boxes.size(), 3u);
}

// The drive fills after its writers stopped: the screens that were warned are told it is full, at
// once, each once; the others hear nothing until they write. Back at warning the error notices go.
TEST(FreeSpaceWatch, AFullDriveIsToldWhereItsWarningStandsWithoutAWriterAsking) {
    Rig rig;
    rig.Check("data", 1000);
    rig.watch->CheckBeforeWrite(0, nullptr);
    rig.watch->CheckBeforeWrite(1000, nullptr);
    rig.watch->CheckBeforeWrite(2, nullptr); // another drive
    ASSERT_EQ(rig.m_boxes.size(), 1u);
    rig.Check("data", 100); // no writer asks during the error
    for (int screen : {0, 1000}) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(rig.NoticeCount(screen), 2u);
        EXPECT_TRUE(Ended(rig.Notice(screen, 0))) << "the warning gives way";
        const auto error = rig.Notice(screen, 1);
        EXPECT_EQ(error->m_strText, QStringLiteral("[ data ] No free hard disk space !"));
        EXPECT_EQ(error->m_strKey, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_ERR"));
        EXPECT_EQ(error->m_clrColor, 255u);
        EXPECT_FALSE(error->m_bFading.load());
    }
    EXPECT_EQ(rig.NoticeCount(1), 0u) << "never warned";
    EXPECT_EQ(rig.NoticeCount(2), 0u);
    EXPECT_EQ(rig.m_boxes.size(), 1u) << "the box waits for a writer";

    // Still full, and a writer asks: no second notice, the error box once.
    rig.Check("data", 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    EXPECT_EQ(rig.NoticeCount(0), 2u);
    EXPECT_EQ(rig.NoticeCount(1), 1u);
    ASSERT_EQ(rig.m_boxes.size(), 2u);
    EXPECT_EQ(rig.m_boxes[1].type, 16);

    // Space for a warning again: the error notices end, and the warning episode goes on.
    rig.Check("data", 1000);
    EXPECT_TRUE(Ended(rig.Notice(0, 1)));
    EXPECT_TRUE(Ended(rig.Notice(1000, 1)));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_EQ(rig.NoticeCount(0), 2u);
}

// A full drive's notice stays only while it concerns the screen: once the screen's output folder
// lies on another drive, the next check ends it (the other screens keep theirs); back on the full
// drive, the next check tells it again without a write; room on the drive ends the rest.
TEST(FreeSpaceWatch, ADiskNoticeEndsOnceTheOutputFolderLeavesTheDriveOrItHasRoom) {
    Rig rig;
    rig.Check("data", 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1000, nullptr));
    ASSERT_EQ(rig.NoticeCount(0), 1u);
    ASSERT_EQ(rig.NoticeCount(1000), 1u);

    rig.m_paths[1000] = QStringLiteral("sys/elsewhere");
    rig.Check("data", 100);
    EXPECT_TRUE(Ended(rig.Notice(1000, 0))) << "the player writes elsewhere now";
    EXPECT_FALSE(rig.Notice(0, 0)->m_bFading.load()) << "screen 0 still writes to the full drive";
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(1000, nullptr));
    EXPECT_EQ(rig.NoticeCount(1000), 1u) << "nothing to tell of the good drive";

    rig.m_paths[1000] = QStringLiteral("data/player");
    rig.Check("data", 100);
    ASSERT_EQ(rig.NoticeCount(1000), 2u) << "back on the full drive: told afresh at the check";
    EXPECT_EQ(rig.Notice(1000, 1)->m_strText, QStringLiteral("[ data ] No free hard disk space !"));
    EXPECT_EQ(rig.Notice(1000, 1)->m_clrColor, 255u);
    EXPECT_FALSE(rig.Notice(1000, 1)->m_bFading.load());
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1000, nullptr));
    rig.Check("data", 100);
    EXPECT_EQ(rig.NoticeCount(1000), 2u) << "told once, also when a writer asks and the drive stays full";
    EXPECT_EQ(rig.m_boxes.size(), 1u) << "the drive's box is not shown again";

    rig.Check("data", 50000);
    EXPECT_TRUE(Ended(rig.Notice(0, 0)));
    EXPECT_TRUE(Ended(rig.Notice(1000, 1)));
}

// The return is told for the episode the screen was told of: still short it hears the drive's
// present state; after the drive had room meanwhile, only a write tells it again.
TEST(FreeSpaceWatch, AReturnToTheDriveIsToldOnlyWhileItsEpisodeLasts) {
    Rig rig;
    rig.Check("data", 100);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    rig.m_paths[0] = QStringLiteral("sys/away");
    rig.m_paths[1] = QStringLiteral("sys/away");
    rig.Check("data", 100);
    ASSERT_TRUE(Ended(rig.Notice(0, 0)));
    ASSERT_TRUE(Ended(rig.Notice(1, 0)));

    // Screen 0 comes back once the drive is only short: the warning, not the error.
    rig.Check("data", 1000);
    rig.m_paths[0] = QStringLiteral("data/cam0");
    rig.Check("data", 1000);
    ASSERT_EQ(rig.NoticeCount(0), 2u);
    EXPECT_EQ(rig.Notice(0, 1)->m_strText, QStringLiteral("[ data ] Insufficient hard disk space !"));
    EXPECT_EQ(rig.Notice(0, 1)->m_clrColor, 32767u);

    // Screen 1 comes back after the drive had room and filled again: a new episode it has not met.
    rig.Check("data", 50000);
    rig.Check("data", 100);
    rig.m_paths[1] = QStringLiteral("data/cam1");
    rig.Check("data", 100);
    EXPECT_EQ(rig.NoticeCount(1), 1u);
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(1, nullptr));
    EXPECT_EQ(rig.NoticeCount(1), 2u) << "its write tells it";

    // A screen that closes while away forgets it: the one opened in its slot later hears nothing
    // until it writes.
    rig.m_paths[2] = QStringLiteral("data/cam2");
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(2, nullptr));
    rig.m_paths[2] = QStringLiteral("sys/cam2");
    rig.Check("data", 100);
    rig.m_paths.erase(2);
    rig.CloseScreen(2);
    rig.Check("data", 100);
    rig.m_paths[2] = QStringLiteral("data/cam2");
    rig.Check("data", 100);
    EXPECT_EQ(rig.NoticeCount(2), 0u);
}

TEST(FreeSpaceWatch, UnreadableDriveWarnsAndWritesOn) {
    Rig rig;
    rig.Check("data", std::nullopt);
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(1, nullptr));
    ASSERT_EQ(rig.NoticeCount(0), 1u);
    EXPECT_EQ(rig.Notice(0, 0)->m_strKey, QStringLiteral("DISK_FREESPACE_UNKNOWN_WAR"));
    ASSERT_EQ(rig.m_boxes.size(), 1u);
    EXPECT_EQ(rig.m_boxes[0].type, 48);

    // A reading that comes back as short starts a warning episode with its own texts.
    rig.Check("data", 1000);
    EXPECT_TRUE(Ended(rig.Notice(0, 0)));
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(0, nullptr));
    ASSERT_EQ(rig.NoticeCount(0), 2u);
    EXPECT_EQ(rig.Notice(0, 1)->m_strKey, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_WAR"));
    EXPECT_EQ(rig.m_boxes.size(), 2u);
}

TEST(FreeSpaceWatch, ScreensWithoutRecordOrWatchedDriveCountNothing) {
    Rig rig;
    rig.m_paths[3] = "usb/cam3";
    rig.Check("data", 1000);
    EXPECT_FALSE(rig.watch->CountDriveWarningNotice(7)) << "no record";
    EXPECT_FALSE(rig.watch->CountDriveWarningBox(7));
    EXPECT_FALSE(rig.watch->CountDriveWarningNotice(3)) << "drive not watched";
    EXPECT_FALSE(rig.watch->CheckBeforeWrite(7, nullptr)) << "no screen, nothing to write";
    EXPECT_TRUE(rig.watch->CheckBeforeWrite(3, nullptr)) << "nothing known against writing";
    EXPECT_EQ(rig.NoticeCount(3), 0u);
}

TEST(FreeSpaceWatch, NoticesOfClosedScreensAreForgottenSafely) {
    Rig rig;
    rig.Check("data", 1000);
    rig.watch->CheckBeforeWrite(0, nullptr);
    rig.watch->CheckBeforeWrite(1, nullptr);
    // Screen 0 closes while the watch still knows its notice; screen 1's notice is fading as its
    // screen closes.
    rig.CloseScreen(0);
    rig.Notice(1, 0)->End();
    rig.CloseScreen(1);
    rig.Check("data", 6000); // ends what is left: nothing
    SUCCEED();

    // A group opens: recorded notices are forgotten, not ended, and the counts start over.
    rig.Check("data", 1000);
    rig.watch->CheckBeforeWrite(0, nullptr);
    auto kept = rig.Notice(0, 0);
    rig.watch->ResetDriveNotices();
    rig.Check("data", 6000);
    EXPECT_FALSE(kept->m_bFading.load());
    rig.Check("data", 1000);
    rig.watch->CheckBeforeWrite(0, nullptr);
    EXPECT_EQ(rig.NoticeCount(0), 2u);
    EXPECT_EQ(rig.m_boxes.size(), 3u);
}

TEST(FreeSpaceWatch, RealFileSystems) {
    const qvtest::TempDir dir{"free_space_"};
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(std::filesystem::create_directories(dir / "a/b"));
    ASSERT_TRUE(std::filesystem::create_directories(dir / "c"));
    const QString ab = QString::fromStdString((dir / "a/b").string());
    const QString c = QString::fromStdString((dir / "c").string());
    CFreeSpaceWatch::Hooks hooks;
    hooks.systemDrive = [] { return QStringLiteral("none"); };
    hooks.outputPath = [](int) { return std::optional<QString>(); };
    CFreeSpaceWatch watch(std::move(hooks));

    // Two folders on one file system are one drive.
    const QString drive = CFreeSpaceWatch::DriveRootOf(ab);
    EXPECT_EQ(drive, CFreeSpaceWatch::DriveRootOf(c));
    watch.AddWatchDrive(drive);
    watch.AddWatchDrive(QStringLiteral("/no/such/folder/anywhere"));
    watch.GetFreeSpaceofDrive();
    EXPECT_NE(watch.GetDriveState(ab), -1);
    const auto missing = watch.FindWatchDrive(QStringLiteral("/no/such/folder/anywhere"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->state, -1) << "a failed query is unknown, not a number";
}

// A clock of the test's own: time-outs pass at once and move the clock on.
class FakeClock {
public:
    NotifyTiming Timing() {
        NotifyTiming t;
        t.wait = [this](platform::Event& stop, platform::Event& end, std::uint32_t timeoutMs) {
            if (timeoutMs == platform::kInfinite)
                return platform::Event::waitAny({&stop, &end}, platform::kInfinite);
            const int which = platform::Event::waitAny({&stop, &end}, 0);
            if (which >= 0)
                return which;
            now += timeoutMs;
            return -1;
        };
        t.repaint = [this](const QPointer<QWidget>&) {
            std::lock_guard lock(m_lock);
            _cam_notify_* n = target.load();
            frames.push_back({now.load(), n->m_fAlpha.load(), n->m_bVisible.load()});
        };
        return t;
    }

    struct Frame {
        std::uint64_t time;
        float alpha;
        bool visible;
    };
    std::atomic<std::uint64_t> now{0};
    std::atomic<_cam_notify_*> target{nullptr};
    std::mutex m_lock;
    std::vector<Frame> frames;
};

TEST(CamNotify, TimedNoticeStandsForItsLifetimeThenFadesInTenSteps) {
    FakeClock clock;
    auto notice = std::make_shared<_cam_notify_>(0, QStringLiteral("Recording"), nullptr, true, false, 5000,
                                                 QStringLiteral("REC"), 14326108, clock.Timing());
    clock.target = notice.get();
    notice->Start();
    ASSERT_TRUE(notice->m_hDone.wait(5000));
    std::lock_guard lock(clock.m_lock);
    ASSERT_GE(clock.frames.size(), 2u);
    EXPECT_EQ(clock.frames.front().time, 5000u) << "full opacity until the lifetime ends";
    EXPECT_NEAR(clock.frames.front().alpha, 0.9f, 1e-4);
    EXPECT_EQ(clock.frames.back().time, 5270u) << "gone 270 ms later";
    EXPECT_FALSE(clock.frames.back().visible);
    EXPECT_EQ(clock.frames.size(), 11u) << "ten steps and a last repaint";
    EXPECT_TRUE(notice->m_bFading.load());
}

TEST(CamNotify, UntimedNoticeFadesFromItsEndEvent) {
    FakeClock clock;
    auto notice = std::make_shared<_cam_notify_>(1000, QStringLiteral("Disk"), nullptr, false, false, 1234,
                                                 QStringLiteral("K"), 255, clock.Timing());
    EXPECT_EQ(notice->m_nWaitTime.load(), platform::kInfinite) << "an untimed notice ignores the lifetime";
    clock.target = notice.get();
    notice->Start();
    clock.now = 777;
    notice->End();
    ASSERT_TRUE(notice->m_hDone.wait(5000));
    std::lock_guard lock(clock.m_lock);
    EXPECT_EQ(clock.frames.front().time, 777u);
    EXPECT_FLOAT_EQ(clock.frames.front().alpha, 1.0f) << "the end event itself takes no step";
    EXPECT_EQ(clock.frames.back().time, 777u + 300u);
    EXPECT_FALSE(clock.frames.back().visible);
}

TEST(CamNotify, StopEndsAtOnceWithoutFading) {
    FakeClock clock;
    auto notice = std::make_shared<_cam_notify_>(2, QStringLiteral("Export"), nullptr, true, false, 5000,
                                                 QStringLiteral("K"), 255, clock.Timing());
    clock.target = notice.get();
    notice->Stop();
    notice->Start();
    ASSERT_TRUE(notice->m_hDone.wait(5000));
    EXPECT_FLOAT_EQ(notice->m_fAlpha.load(), 1.0f);
    EXPECT_TRUE(notice->m_bVisible.load());
    EXPECT_FALSE(notice->m_bFading.load());
    std::lock_guard lock(clock.m_lock);
    EXPECT_TRUE(clock.frames.empty());
}

TEST(NotifyList, AddNotifyNumbersNoticesOfAScreenAndOwnsThem) {
    CNotifyList list;
    auto first = list.AddNotify(0, 0, "one", "sub", nullptr, false, true, 100, "K1", 1, NoticeKind::Warning);
    auto second = list.AddNotify(1, 0, "two", "", nullptr, true, false, 100000, "K2", 2, NoticeKind::Information);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_nID, 0);
    EXPECT_EQ(second->m_nID, 1);
    EXPECT_EQ(first->m_strSubText, QStringLiteral("sub"));
    EXPECT_EQ(first->m_kind, NoticeKind::Warning);
    EXPECT_EQ(second->m_kind, NoticeKind::Information);
    EXPECT_EQ(first->m_nWaitTime.load(), platform::kInfinite) << "untimed";
    EXPECT_EQ(second->m_nWaitTime.load(), 100000u);
    EXPECT_EQ(list.Count(), 2u);

    // A faded notice is dropped; closing the screen stops the others.
    first->End();
    ASSERT_TRUE(first->m_hDone.wait(5000));
    list.RemoveInvisible();
    EXPECT_EQ(list.Count(), 1u);
    std::weak_ptr<_cam_notify_> weak = second;
    second.reset();
    first.reset();
    list.StopAll();
    EXPECT_TRUE(weak.expired());
}

} // namespace
