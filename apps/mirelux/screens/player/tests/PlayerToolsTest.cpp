// The player's caption buttons and its measuring tools, driven through the menus a user opens: the
// menus of its eight caption buttons, the filter, correction, alarm-list and statistics items, ROI copy
// and properties from a ROI's own menu, and the ROI keys.
#include "screens/player/TSQPlayerDlg.h"
#include "livekit/PlayerRig.h"
#include "mireluxkit/ViewerCells.h"

#include "analysis/charts/StatisticsViewerDlg.h"
#include "analysis/dialogs/ROIPropertiesDlg.h"
#include "analysis/dialogs/TempCorrectionDlg.h"
#include "analysis/dialogs/TempFilterDlg.h"
#include "testkit/TempDir.h"

#include "common/Observer.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <QMessageBox>
#include <QTimer>

#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using namespace qvtest::player;
using qvtest::PumpUntil;

class PlayerTools : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureProgramFiles()); }
    // Waits until the player shows frames (its image size and scales are known then).
    static bool Playing(Player& pl) {
        return PumpUntil([&] { return pl.dlg->Camera().FramesProcessed() > 0 && pl.dlg->Camera().IsStartComplete(); },
                         20s);
    }
    qvtest::TempDir dir{"player_tools_"};
};

// What the player tells its observers (the statistics viewer is one).
struct Notices : IObserver {
    void Update(CSubject*, int code, WPARAM wParam, LPARAM) override {
        if (code != 0)
            seen.emplace_back(code, int(wParam));
    }
    std::vector<std::pair<int, int>> seen;
};

// The used users of the player's ROI table other than the whole-frame ROI.
std::vector<int> UserSlots(CTSQPlayerDlg& dlg) {
    std::vector<int> out;
    CVantorROI& roi = dlg.ROISet();
    for (int slot = 0; slot < kRoiCount; ++slot)
        if (slot != roi.GetFrameROIIdx() && (*dlg.Camera().Records().StreamROI(slot)).m_bUsed)
            out.push_back(slot);
    return out;
}

const _roi_stats_info_& Rec(CTSQPlayerDlg& dlg, int slot) {
    return (*dlg.Camera().Records().StreamROI(slot));
}

// Runs `answer` on the next modal dialog once it is up.
void AnswerModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

TEST_F(PlayerTools, ToolCommandsFollowTheFileTheSelectionAndTheLimit) {
    FileStates players(dir.Path());
    players.ExpectInMenus({
        {kDisplayMenu, "Temperature filter", false, true, true},
        {kDisplayMenu, "Temperature correction", false, true, true},
        {kDisplayMenu, "Alarm list", false, true, true},
        {kChartsMenu, "Statistics", true, true, true}, // even without a file
    });
    EXPECT_FALSE(players.none.Choose(kDisplayMenu, QStringLiteral("Alarm list")));
    EXPECT_EQ(players.none.dlg->AlarmListDialog(), nullptr);

    // A ROI's menu offers its copy and its properties, a polygon's as any other's; copy stops at 19
    // ROIs (a live screen's at 18) and with two selected, properties with two selected.
    Player& big = players.big;
    ASSERT_TRUE(Playing(big));
    CVantorROI& roi = big.dlg->ROISet();
    ASSERT_GE(roi.AddPolygonPoints({{40, 40}, {90, 45}, {85, 80}, {45, 75}}, false, {}, 0xFF), 0);
    for (int i = 1; roi.GetROICount() < CVantorROI::kPlayerROILimit - 1; ++i) {
        const int x = 40 + 90 * (i % 6), y = 40 + 90 * (i / 6);
        ASSERT_GE(roi.AddRect({x, y}, {x + 50, y + 40}, false, {}, 0xFF), 0) << i;
    }
    const std::vector<int> users = UserSlots(*big.dlg);
    const int polygon = users[0], rect = users[1];
    const auto item = [&](int slot, const char* text) {
        return ItemOf(big.OpenROIMenu(slot), QString::fromUtf8(text));
    };
    struct Case {
        const char* what;
        int slot;
    };
    for (const Case c : {Case{"polygon", polygon}, Case{"rectangle", rect}}) {
        SCOPED_TRACE(c.what);
        roi.SelectROI(c.slot, true);
        EXPECT_TRUE(item(c.slot, "Duplicate").enabled);
        EXPECT_TRUE(item(c.slot, "Properties...").enabled);
        roi.SelectROI(c.slot == rect ? polygon : rect, false);
        EXPECT_FALSE(item(c.slot, "Duplicate").enabled);
        EXPECT_FALSE(item(c.slot, "Properties...").enabled);
        roi.ClearMultiSelect();
    }
    roi.SelectROI(rect, true);
    ASSERT_TRUE(big.OpenROIMenu(rect));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Duplicate")));
    EXPECT_EQ(roi.GetROICount(), CVantorROI::kPlayerROILimit);
    const QPoint drop(big.dlg->width() / 2, big.dlg->height() / 2);
    big.Mouse(QEvent::MouseMove, drop);
    big.Mouse(QEvent::MouseButtonPress, drop);
    big.Mouse(QEvent::MouseButtonRelease, drop);
    ASSERT_FALSE(roi.IsPlacing());
    roi.ClearMultiSelect();
    for (const Case c : {Case{"polygon", polygon}, Case{"rectangle", rect}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(item(c.slot, "Duplicate").enabled);
    }
    EXPECT_EQ(roi.GetROICount(), CVantorROI::kPlayerROILimit);
}

TEST_F(PlayerTools, EightCaptionButtonsWithThePlayersMenus) {
    const auto file = WriteRecording(dir.Path(), "caption.tsq", 5);
    auto owner = std::make_shared<platform::ui::MessageInbox>();
    std::vector<int> closeAsked;
    owner->on(CTSQPlayerDlg::kMsgUIThreadNotify, [&](WPARAM w, LPARAM) {
        closeAsked.push_back(int(w));
        return LPARAM(0);
    });
    Player pl(file, 1, {}, owner);
    ASSERT_TRUE(Playing(pl));
    CCaptionImageButtons& buttons = pl.dlg->CaptionButtons();
    ASSERT_EQ(buttons.GetCount(), CTSQPlayerDlg::kCaptionButtons);
    EXPECT_EQ(buttons.GetButton(7)->m_rect.right() + 1, pl.dlg->width() - 2);
    for (int i = 0; i < buttons.GetCount(); ++i)
        EXPECT_FALSE(buttons.GetButton(i)->m_pImage[0].isNull()) << i;

    // Buttons 1 to 5 open the player's menus: the player's AVI items stay, the current-time and
    // min/max-temperature items are gone.
    struct Offer {
        int button;
        std::vector<const char*> present, absent;
    };
    const Offer offers[] = {
        {kOutputMenu, {"Camera environment", "Record raw frames", "Record AVI", "Stop AVI recording"}, {}},
        {kROIMenu, {"Spot", "Save ROI"}, {}},
        {kDisplayMenu,
         {"Mirror", "Temperature filter", "Temperature correction", "Full rate"},
         {"Show current time", "Show minimum and maximum temperatures"}},
        {kChartsMenu, {"Statistics", "Time plot"}, {}},
        {kIsothermMenu, {"Isotherm: interval"}, {}},
    };
    for (const Offer& o : offers) {
        SCOPED_TRACE(o.button);
        QMenu* menu = pl.OpenMenu(o.button);
        ASSERT_TRUE(menu);
        for (const char* text : o.present)
            EXPECT_TRUE(menutest::ItemNamed(menu, QString::fromUtf8(text))) << text;
        for (const char* text : o.absent)
            EXPECT_FALSE(menutest::ItemNamed(menu, QString::fromUtf8(text))) << text;
        menutest::CloseMenus();
    }
    // A choice runs the player's command, and the menu shows it checked next time.
    EXPECT_FALSE(ItemOf(pl.OpenMenu(kDisplayMenu), QStringLiteral("Mirror")).checked);
    ASSERT_TRUE(pl.Choose(kDisplayMenu, QStringLiteral("Mirror")));
    EXPECT_EQ(pl.option.m_bMirror.load(), 1);
    QMenu* display = pl.OpenMenu(kDisplayMenu);
    ASSERT_TRUE(display);
    display->grab().save(QString::fromStdString((ArtifactDir() / "player_display_menu.png").string()));
    EXPECT_TRUE(ItemOf(display, QStringLiteral("Mirror")).checked);

    // Alarm tool, full screen and close act at once, without a menu.
    const auto click = [&](int index) {
        qvtest::Click(pl.dlg, buttons.GetButton(index)->m_rect.center());
        EXPECT_EQ(menutest::ShownMenu(), nullptr) << index;
    };
    click(CTSQPlayerDlg::kBtnAlarm);
    EXPECT_EQ(pl.option.m_bAlarm.load(), 1);
    click(CTSQPlayerDlg::kBtnAlarm);
    EXPECT_EQ(pl.option.m_bAlarm.load(), 0);
    click(CTSQPlayerDlg::kBtnFullScreen);
    EXPECT_EQ(pl.option.m_bEnlarged.load(), 1);
    click(CTSQPlayerDlg::kBtnFullScreen);
    EXPECT_EQ(pl.option.m_bEnlarged.load(), 0);
    click(CTSQPlayerDlg::kBtnClose);
    ASSERT_TRUE(PumpUntil([&] { return !closeAsked.empty(); }, 20s));
    EXPECT_EQ(closeAsked, std::vector<int>{1001});
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_caption_buttons.png").string()));
}

TEST_F(PlayerTools, ACaptionButtonClosesAPlayerWithoutAFile) {
    auto owner = std::make_shared<platform::ui::MessageInbox>();
    bool closeAsked = false;
    owner->on(CTSQPlayerDlg::kMsgUIThreadNotify, [&](WPARAM, LPARAM) {
        closeAsked = true;
        return LPARAM(0);
    });
    BoxCloser boxes;
    Player pl(dir / "absent.tsq", 0, {}, owner);
    const QPoint c = pl.dlg->CaptionButtons().GetButton(CTSQPlayerDlg::kBtnClose)->m_rect.center();
    pl.Mouse(QEvent::MouseMove, c);
    pl.Mouse(QEvent::MouseButtonPress, c);
    pl.Mouse(QEvent::MouseButtonRelease, c);
    EXPECT_TRUE(PumpUntil([&] { return closeAsked; }, 20s));
}

TEST_F(PlayerTools, DialogsAlarmListAndStatisticsViewerRunOnThePlayer) {
    const auto file = WriteRecording(dir.Path(), "tools.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    const auto enabled = [&](int button, const char* text) {
        return ItemOf(pl.OpenMenu(button), QString::fromUtf8(text)).enabled;
    };

    // The filter and correction dialogs run modally over the player.
    for (const bool filterItem : {true, false}) {
        SCOPED_TRACE(filterItem);
        // The dialog lives on the command's stack: what it was is noted before it closes.
        bool shown = false, overPlayer = false, filter = false, correction = false;
        AnswerModal([&](QWidget* modal) {
            shown = true;
            overPlayer = modal->parentWidget() == pl.dlg;
            filter = dynamic_cast<CTempFilterDlg*>(modal) != nullptr;
            correction = dynamic_cast<CTempCorrectionDlg*>(modal) != nullptr;
            modal->close();
        });
        ASSERT_TRUE(pl.Choose(kDisplayMenu, filterItem ? QStringLiteral("Temperature filter")
                                                       : QStringLiteral("Temperature correction")));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(overPlayer);
        EXPECT_EQ(filterItem, filter);
        EXPECT_EQ(!filterItem, correction);
    }

    // One alarm list; its close enables the item again.
    ASSERT_TRUE(pl.Choose(kDisplayMenu, QStringLiteral("Alarm list")));
    ASSERT_TRUE(pl.dlg->AlarmListDialog());
    EXPECT_FALSE(enabled(kDisplayMenu, "Alarm list"));
    pl.dlg->AlarmListDialog()->close();
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->AlarmListDialog(); }, 20s));
    EXPECT_TRUE(enabled(kDisplayMenu, "Alarm list"));

    // One statistics viewer; its close enables the item again; one left open ends with the player.
    ASSERT_TRUE(pl.Choose(kChartsMenu, QStringLiteral("Statistics")));
    EXPECT_FALSE(enabled(kChartsMenu, "Statistics"));
    CStatisticsViewerDlg* viewer = charttest::ShownViewer();
    ASSERT_TRUE(viewer);
    QPointer<CStatisticsViewerDlg> closing = viewer;
    viewer->OnBtnClose();
    ASSERT_TRUE(PumpUntil([&] { return closing.isNull() || !closing->isVisible(); }, 20s));
    EXPECT_TRUE(enabled(kChartsMenu, "Statistics"));
    ASSERT_TRUE(pl.Choose(kChartsMenu, QStringLiteral("Statistics")));
    ASSERT_TRUE(pl.Choose(kDisplayMenu, QStringLiteral("Alarm list")));
}

TEST_F(PlayerTools, StatisticsViewerGetsAColumnForEachROIDrawnOnThePlayer) {
    const auto file = WriteRecording(dir.Path(), "columns.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    ASSERT_TRUE(pl.Choose(kChartsMenu, QStringLiteral("Statistics")));
    CStatisticsViewerDlg* viewer = charttest::ShownViewer();
    ASSERT_TRUE(viewer);
    const auto hasColumn = [&](int slot) {
        for (int k = 0; k < viewer->ColumnCount(); ++k)
            if (viewer->Column(k) && viewer->Column(k)->nROIIndex == slot)
                return true;
        return false;
    };

    // Two rectangles drawn from the ROI menu: the ROI set tells the player the slot of each, and the
    // viewer's columns follow the slots.
    for (const int x : {100, 250}) {
        ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Rectangle")));
        pl.Drag({x, 150}, {x + 80, 210});
    }
    const std::vector<int> drawn = UserSlots(*pl.dlg);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return hasColumn(drawn[0]) && hasColumn(drawn[1]); }, 20s));
}

TEST_F(PlayerTools, CopiedROIFollowsTheMouseUntilAClickOrGoesWithEscape) {
    const auto file = WriteRecording(dir.Path(), "copy.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    CVantorROI& roi = pl.dlg->ROISet();
    const int rect = roi.AddRect({100, 100}, {160, 140}, false, {}, 0xFF);
    const int poly = roi.AddPolygonPoints({{300, 100}, {360, 120}, {340, 200}, {290, 180}}, false, {}, 0xFF);
    ASSERT_GE(rect, 0);
    ASSERT_GE(poly, 0);
    const int count = roi.GetROICount();

    struct Case {
        const char* what;
        int source;
    };
    for (const Case c : {Case{"rectangle", rect}, Case{"polygon", poly}}) {
        SCOPED_TRACE(c.what);
        const std::vector<int> before = UserSlots(*pl.dlg);
        ASSERT_TRUE(pl.OpenROIMenu(c.source));
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Duplicate")));
        ASSERT_EQ(roi.GetROICount(), count + 1);
        int copy = -1;
        for (int slot : UserSlots(*pl.dlg))
            if (std::find(before.begin(), before.end(), slot) == before.end())
                copy = slot;
        ASSERT_GE(copy, 0);
        const _roi_stats_info_& src = Rec(*pl.dlg, c.source);
        const _roi_stats_info_& dup = Rec(*pl.dlg, copy);
        EXPECT_EQ(dup.ROI_TYPE, src.ROI_TYPE);
        EXPECT_EQ(dup.POINT_CNT, src.POINT_CNT);
        for (std::size_t i = 0; i < std::size_t(src.POINT_CNT); ++i) {
            EXPECT_EQ(dup.m_pImagePoints[i].x, src.m_pImagePoints[i].x) << i;
            EXPECT_EQ(dup.m_pImagePoints[i].y, src.m_pImagePoints[i].y) << i;
        }
        EXPECT_NE(dup.ROI_NAME, src.ROI_NAME); // a default name of the kind
        EXPECT_EQ(roi.GetSelectedROI(), copy);
        EXPECT_TRUE(roi.IsPlacing());

        // It follows the mouse without a button; the source stays.
        const _rect_ bound = dup.m_rcBound;
        pl.Mouse(QEvent::MouseMove, QPoint(200, 200));
        const _rect_ first = dup.m_rcBound;
        pl.Mouse(QEvent::MouseMove, QPoint(240, 220));
        EXPECT_GT(dup.m_rcBound.left, first.left);
        EXPECT_GT(dup.m_rcBound.top, first.top);
        EXPECT_EQ(dup.m_rcBound.right - dup.m_rcBound.left, bound.right - bound.left);
        if (c.source == rect) {
            // A click drops it where it is.
            pl.Mouse(QEvent::MouseButtonPress, QPoint(240, 220));
            pl.Mouse(QEvent::MouseButtonRelease, QPoint(240, 220));
            EXPECT_FALSE(roi.IsPlacing());
            EXPECT_FALSE(roi.IsDragging());
            EXPECT_TRUE(Rec(*pl.dlg, copy).m_bUsed);
            EXPECT_EQ(roi.GetROICount(), count + 1);
            roi.ClearMultiSelect();
            roi.DeleteROI(copy, false);
        } else {
            // Escape takes it away again, and the player stays open.
            pl.Key(Qt::Key_Escape);
            EXPECT_FALSE(roi.IsPlacing());
            EXPECT_FALSE(Rec(*pl.dlg, copy).m_bUsed);
            EXPECT_EQ(roi.GetROICount(), count);
            EXPECT_EQ(roi.GetSelectedCount(), 0);
            EXPECT_TRUE(pl.dlg->isVisible());
        }
    }
}

TEST_F(PlayerTools, PropertiesDeleteKeyAndCtrlReachTheObservers) {
    const auto file = WriteRecording(dir.Path(), "props.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    Notices notices;
    pl.dlg->Attach(&notices, "PlayerToolsTest");
    CVantorROI& roi = pl.dlg->ROISet();
    const int a = roi.AddRect({100, 100}, {160, 140}, false, {}, 0xFF);
    const int b = roi.AddSpot({300, 300}, false, {}, 0xFF);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    // Properties of the ROI under the mouse: OK tells the observers (code 3) without a changed name;
    // Cancel tells nothing.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        notices.seen.clear();
        ASSERT_TRUE(pl.OpenROIMenu(a));
        AnswerModal([ok](QWidget* modal) {
            auto* dlg = dynamic_cast<CROIPropertiesDlg*>(modal);
            ASSERT_TRUE(dlg);
            if (ok)
                dlg->OnBtnOK();
            else
                dlg->OnBtnCancel();
        });
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Properties...")));
        EXPECT_FALSE(roi.IsMenuOpen());
        if (ok)
            EXPECT_EQ(notices.seen, (std::vector<std::pair<int, int>>{{3, a}}));
        else
            EXPECT_TRUE(notices.seen.empty());
    }

    // Delete without a selection removes nothing; with two selected it removes both (code 2 each).
    notices.seen.clear();
    roi.ClearMultiSelect();
    roi.SetHoverROI(-1);
    pl.Key(Qt::Key_Delete);
    EXPECT_TRUE(Rec(*pl.dlg, a).m_bUsed);
    roi.SelectROI(a, true);
    roi.SelectROI(b, false);
    pl.Key(Qt::Key_Delete);
    EXPECT_FALSE(Rec(*pl.dlg, a).m_bUsed);
    EXPECT_FALSE(Rec(*pl.dlg, b).m_bUsed);
    EXPECT_EQ(roi.GetSelectedCount(), 0);
    EXPECT_FALSE(pl.dlg->DeletingROIs());
    EXPECT_EQ(notices.seen, (std::vector<std::pair<int, int>>{{2, a}, {2, b}}));

    // The Ctrl key's state comes with the key messages.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(pl.dlg, &press);
    EXPECT_TRUE(pl.dlg->CtrlDown());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(pl.dlg, &release);
    EXPECT_FALSE(pl.dlg->CtrlDown());
    pl.dlg->Detach(&notices);
}

// The properties window opened over a playing recording reads the ROI's record while the stream
// thread writes its statistics each frame; the window shows the record's settings and Cancel leaves
// them as they were, and the statistics go on.
TEST_F(PlayerTools, PropertiesOpenedWhileFramesPlayShowTheRecord) {
    const auto file = WriteRecording(dir.Path(), "props_playing.tsq", 12);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    CVantorROI& roi = pl.dlg->ROISet();
    CCameraDataInfo& camera = pl.dlg->Camera();
    const int a = roi.AddRect({100, 100}, {160, 140}, true, "Kiln", 0xFF);
    ASSERT_GE(a, 0);
    const auto mean = [&] { // each frame of the recording has its own level
        qv::ReadLock lock(camera.FrameLock());
        return Rec(*pl.dlg, a).m_fAvg;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Frames play on while the GUI thread is busy elsewhere, as between a user's clicks.
        const std::uint64_t frames = camera.FramesProcessed();
        ASSERT_TRUE(PumpUntil([&] { return camera.FramesProcessed() >= frames + 2; }, 20s));
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(pl.OpenROIMenu(a));
        QString shownName;
        AnswerModal([&](QWidget* modal) {
            auto* dlg = dynamic_cast<CROIPropertiesDlg*>(modal);
            ASSERT_TRUE(dlg);
            if (auto* name = dlg->findChild<CEditEx*>(QStringLiteral("5017")))
                shownName = name->text();
            dlg->OnBtnCancel();
        });
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Properties...")));
        EXPECT_EQ(shownName, QStringLiteral("Kiln"));
        EXPECT_EQ(Rec(*pl.dlg, a).ROI_NAME, "Kiln");
    }
    const float before = mean();
    EXPECT_TRUE(PumpUntil([&] { return mean() != before; }, 20s)) << "the statistics stopped";
}

// Deleting a ROI that an alarm or a ROI record uses, and loading a ROI file over it, ask first; No
// keeps all, Yes takes the alarm and the record along.
TEST_F(PlayerTools, RemovingAROIInUseAsksAndYesTakesItsAlarmAndRecordAlong) {
    const auto file = WriteRecording(dir.Path(), "inuse.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    RecordInto(pl, dir.Path());
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_strOutputROIFilePath = QString::fromStdString(dir.Path().string());
    pl.option.SetEnvInfo(env);
    CVantorROI& roi = pl.dlg->ROISet();
    CCameraDataInfo& camera = pl.dlg->Camera();
    const int spot = roi.AddRect({100, 100}, {160, 140}, true, "Spot", 0xFF);
    ASSERT_GE(spot, 0);
    const auto alarmCount = [&] {
        std::lock_guard lock(camera.m_alarmListLock);
        return camera.m_alarms.size();
    };
    // An alarm with a condition on the spot and, from the ROI menu, its CSV record.
    const auto addUses = [&] {
        auto alarm = std::make_shared<_alarm_schedule_info_>(1000, camera.Lists().GetIdx(1000, 0), 0);
        alarm->ALARM_ALIAS = "On spot";
        alarm->ALARM_ROI_COMBAINATION = "[C1]";
        auto cond = NewAlarmROICondition();
        cond->ROI_INDEX = spot;
        cond->m_pROIInfo = camera.StreamROISlotAddress(spot);
        alarm->m_vecCondition.push_back(cond);
        pl.dlg->Alarms().AddAlarm(alarm);
        ASSERT_TRUE(pl.OpenROIMenu(spot));
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Record values to CSV")));
        roi.SelectROI(spot, true);
        ASSERT_EQ(alarmCount(), 1u);
        ASSERT_TRUE(pl.dlg->Outputs().HasJob(kRecordROICSV, spot));
    };
    const auto expectKept = [&] {
        EXPECT_TRUE(Rec(*pl.dlg, spot).m_bUsed);
        EXPECT_EQ(alarmCount(), 1u);
        EXPECT_TRUE(pl.dlg->Outputs().HasJob(kRecordROICSV, spot));
    };
    const auto expectReleased = [&] {
        EXPECT_EQ(alarmCount(), 0u);
        EXPECT_EQ(camera.Lists().alarmIdxMask.load(), 0);
        EXPECT_TRUE(PumpUntil([&] { return !pl.dlg->Outputs().HasJob(kRecordROICSV, spot); }, 10s));
    };
    addUses();
    ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Save ROI")));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("spot.roi")));

    // Delete key: No keeps everything, Yes removes the ROI with its alarm and record.
    {
        qvtest::BoxAnswerer no(IDNO);
        pl.Key(Qt::Key_Delete);
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_TRUE(no.texts[0].contains(CUtilManager::GetInstance().LoadLangString(50033)));
        no.lastShot.save(QString::fromStdString((ArtifactDir() / "player_roi_in_use_question.png").string()));
    }
    expectKept();
    roi.SelectROI(spot, true);
    {
        qvtest::BoxAnswerer yes(IDYES);
        pl.Key(Qt::Key_Delete);
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_FALSE(Rec(*pl.dlg, spot).m_bUsed);
    expectReleased();

    // Load over a used slot: No opens no dialog; Yes loads and takes the uses along.
    ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Load ROI")));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("spot.roi")));
    ASSERT_TRUE(Rec(*pl.dlg, spot).m_bUsed);
    addUses();
    {
        qvtest::BoxAnswerer no(IDNO);
        ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Load ROI")));
        EXPECT_EQ(no.texts.size(), 1u);
    }
    EXPECT_FALSE(pl.dlg->IsFileDialogRunning());
    expectKept();
    {
        qvtest::BoxAnswerer yes(IDYES);
        ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Load ROI")));
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("spot.roi")));
    expectReleased();
    EXPECT_TRUE(Rec(*pl.dlg, spot).m_bUsed) << "the file's ROI took the slot";
    EXPECT_FALSE(pl.dlg->Alarms().IsROIUsed(spot));
}

} // namespace

namespace {

// A .roi file of `count` rectangles at the given corners.
void WriteRoiFile(const std::filesystem::path& path, int count, int x1, int y1, int x2, int y2) {
    std::ofstream out(path);
    out << "[INFO]\nDepth=" << count << "\n";
    for (int n = 1; n <= count; ++n)
        out << "[ROI " << n << "]\nName=R" << n << "\nColor=255\nType=2\nPOINT1_X=" << x1 << "\nPOINT1_Y=" << y1
            << "\nPOINT2_X=" << x2 << "\nPOINT2_Y=" << y2 << "\n";
}

// Closes the warning boxes (QMessageBox) that come up and keeps their texts and a picture of the last.
struct WarningCatcher {
    WarningCatcher() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    texts.push_back(box->text());
                    shot = box->grab().toImage();
                    box->accept();
                }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<QString> texts;
    QImage shot;
};

long PeakRssOfProcessKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

// .roi files a user opens from the ROI menu: ten thousand ROIs are refused with the reason and leave
// the ROIs shown as they were; coordinates far outside the image land on its edges.
TEST_F(PlayerTools, HostileRoiFilesAreRefusedWithTheReasonOrClampedToTheImage) {
    const auto file = WriteRecording(dir.Path(), "roi.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    CVantorROI& roi = pl.dlg->ROISet();
    const int mine = roi.AddRect({100, 100}, {160, 140}, true, "Mine", 0xFF);
    ASSERT_GE(mine, 0);
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_strOutputROIFilePath = QString::fromStdString(dir.Path().string());
    pl.option.SetEnvInfo(env);
    WriteRoiFile(dir / "many.roi", 10000, 10, 10, 20, 20);
    WriteRoiFile(dir / "far.roi", 2, -2000000000, -5, 2000000000, 99999999);
    const long rss = PeakRssOfProcessKiB();
    for (const char* menu : {"Load ROI", "Merge and load ROI"}) {
        SCOPED_TRACE(menu);
        WarningCatcher box;
        ASSERT_TRUE(pl.Choose(kROIMenu, QString::fromLatin1(menu)));
        ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("many.roi")));
        ASSERT_TRUE(PumpUntil([&] { return !box.texts.empty(); }, 10s));
        EXPECT_TRUE(box.texts[0].contains(CUtilManager::GetInstance().LoadLangString(50041)))
            << box.texts[0].toStdString();
        box.shot.save(QString::fromStdString((ArtifactDir() / "player_roi_file_refused.png").string()));
        EXPECT_EQ(UserSlots(*pl.dlg), std::vector<int>{mine});
        EXPECT_EQ(Rec(*pl.dlg, mine).ROI_NAME, "Mine");
    }
    // The file's text is read whole (about a megabyte here); the sanitizers keep freed blocks resident
    // a while, so the bound is loose. A slot table grown by the file's count would pass it by far.
    EXPECT_LT(PeakRssOfProcessKiB() - rss, 256 * 1024);

    ASSERT_TRUE(pl.Choose(kROIMenu, QStringLiteral("Load ROI")));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("far.roi")));
    ASSERT_TRUE(PumpUntil([&] { return UserSlots(*pl.dlg).size() == 2; }, 10s));
    for (int slot : UserSlots(*pl.dlg)) {
        const _roi_stats_info_& r = Rec(*pl.dlg, slot);
        EXPECT_EQ(r.LEFT, 0);
        EXPECT_EQ(r.TOP, 0);
        EXPECT_EQ(r.RIGHT, kW - 1);
        EXPECT_EQ(r.BOTTOM, kH - 1);
    }
}
