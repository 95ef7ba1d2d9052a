// The player's caption buttons and its measuring tools: the menus of its eight caption buttons, the
// filter, correction, alarm-list and statistics commands, ROI copy and properties, and the ROI keys.
#include "player/TSQPlayerDlg.h"
#include "player/tests/PlayerRig.h"

#include "charts/StatisticsViewerDlg.h"
#include "dialogs/ROIPropertiesDlg.h"
#include "dialogs/TempCorrectionDlg.h"
#include "dialogs/TempFilterDlg.h"
#include "testkit/TempDir.h"

#include "common/Observer.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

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
        if (slot != roi.GetFrameROIIdx() && dlg.Camera().m_pStreamData->m_roi[std::size_t(slot)].m_bUsed)
            out.push_back(slot);
    return out;
}

const _roi_stats_info_& Rec(CTSQPlayerDlg& dlg, int slot) {
    return dlg.Camera().m_pStreamData->m_roi[std::size_t(slot)];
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
    players.Expect({
        {40030, false, true, true}, // temperature filter
        {40032, false, true, true}, // temperature correction
        {40033, false, true, true}, // alarm list
        {40035, true, true, true},  // statistics viewer, even without a file
        {40057, true, true, true},  // copy ROI: nothing selected, no ROI of the user
        {40062, true, true, true},  // copy ROI from a polygon's menu
        {40059, true, true, true},  // ROI properties
        {40064, true, true, true},  // ROI properties from a polygon's menu
    });
    EXPECT_FALSE(players.none.dlg->OnCommand(40033));
    EXPECT_EQ(players.none.dlg->AlarmListDialog(), nullptr);

    // Copy stops at 19 ROIs (a live screen's at 18) and with two selected; properties with two selected.
    ASSERT_TRUE(Playing(players.big));
    CVantorROI& roi = players.big.dlg->ROISet();
    const auto copyOn = [&] { return players.big.dlg->Commands().State(40057).enabled; };
    for (int i = 0; roi.GetROICount() < CVantorROI::kPlayerROILimit - 1; ++i)
        ASSERT_GE(roi.AddRect({10 + i, 10}, {20 + i, 20}, false, {}, 0xFF), 0) << i;
    const std::vector<int> users = UserSlots(*players.big.dlg);
    roi.SelectROI(users[0], true);
    EXPECT_TRUE(copyOn());
    roi.SelectROI(users[1], false);
    EXPECT_FALSE(copyOn());
    EXPECT_FALSE(players.big.dlg->Commands().State(40059).enabled);
    EXPECT_FALSE(players.big.dlg->Commands().State(40064).enabled);
    roi.SelectROI(users[0], true);
    ASSERT_TRUE(players.big.dlg->OnCommand(40057));
    EXPECT_EQ(roi.GetROICount(), CVantorROI::kPlayerROILimit);
    EXPECT_FALSE(copyOn());
    EXPECT_FALSE(players.big.dlg->OnCommand(40062));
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
    // Menus on buttons 1 to 5, actions on the others; every button has its images.
    std::set<int> offered;
    for (int i = 0; i < buttons.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const auto button = buttons.GetButton(i);
        const bool menu = i >= CTSQPlayerDlg::kBtnFirstMenu && i <= CTSQPlayerDlg::kBtnLastMenu;
        EXPECT_EQ(button->m_bHasMenu != 0, menu);
        EXPECT_EQ(button->GetPopupMenu() != nullptr, menu);
        EXPECT_FALSE(button->m_pImage[0].isNull());
        if (menu) {
            const std::set<int> commands = MenuCommands(button->GetPopupMenu());
            offered.insert(commands.begin(), commands.end());
        }
    }
    for (int id : {40009, 40011, 40030, 40032, 40035, 40039, 40067, 40075, 40077, 40092, 40100})
        EXPECT_EQ(offered.count(id), 1u) << id;

    // A click on a menu button shows its menu without the current-time and min/max-temperature items;
    // a choice from it runs the player's command.
    const auto click = [&](int index) {
        const QPoint c = buttons.GetButton(index)->m_rect.center();
        pl.Mouse(QEvent::MouseMove, c);
        pl.Mouse(QEvent::MouseButtonPress, c);
        pl.Mouse(QEvent::MouseButtonRelease, c);
    };
    QMenu* display = buttons.GetButton(3)->GetPopupMenu();
    click(3);
    ASSERT_TRUE(PumpUntil([&] { return display->isVisible(); }, 20s));
    offered = MenuCommands(display);
    EXPECT_EQ(offered.count(40022) + offered.count(40023), 0u);
    QAction* mirror = nullptr;
    for (QAction* a : display->actions())
        if (CCaptionImageButtons::CommandOf(a) == 40027)
            mirror = a;
    ASSERT_TRUE(mirror);
    mirror->trigger();
    display->hide();
    EXPECT_EQ(pl.option.m_bMirror.load(), 1);
    QMenu* output = buttons.GetButton(1)->GetPopupMenu();
    click(1);
    ASSERT_TRUE(PumpUntil([&] { return output->isVisible(); }, 20s));
    output->hide();
    EXPECT_EQ(MenuCommands(output).count(40077), 1u); // the player's AVI items stay

    // Alarm tool, full screen and close.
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
    const auto enabled = [&](int id) { return pl.dlg->Commands().State(id).enabled; };

    // The filter and correction dialogs run modally over the player.
    for (const int id : {40030, 40032}) {
        SCOPED_TRACE(id);
        // The dialog lives on the command's stack: what it was is noted before it closes.
        bool shown = false, overPlayer = false, filter = false, correction = false;
        AnswerModal([&](QWidget* modal) {
            shown = true;
            overPlayer = modal->parentWidget() == pl.dlg;
            filter = dynamic_cast<CTempFilterDlg*>(modal) != nullptr;
            correction = dynamic_cast<CTempCorrectionDlg*>(modal) != nullptr;
            modal->close();
        });
        ASSERT_TRUE(pl.dlg->OnCommand(id));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(overPlayer);
        EXPECT_EQ(id == 40030, filter);
        EXPECT_EQ(id == 40032, correction);
    }

    // One alarm list; its close enables the command again.
    ASSERT_TRUE(pl.dlg->OnCommand(40033));
    ASSERT_TRUE(pl.dlg->AlarmListDialog());
    EXPECT_FALSE(enabled(40033));
    EXPECT_FALSE(pl.dlg->OnCommand(40033));
    pl.dlg->AlarmListDialog()->close();
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->AlarmListDialog() && enabled(40033); }, 20s));

    // One statistics viewer; its close enables the command again; one left open ends with the player.
    ASSERT_TRUE(pl.dlg->OnCommand(40035));
    EXPECT_FALSE(enabled(40035));
    EXPECT_FALSE(pl.dlg->OnCommand(40035));
    CStatisticsViewerDlg* viewer = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<CStatisticsViewerDlg*>(w); v && v->isVisible())
                    viewer = v;
            return viewer != nullptr;
        },
        20s));
    viewer->OnBtnClose();
    ASSERT_TRUE(PumpUntil([&] { return enabled(40035); }, 20s));
    ASSERT_TRUE(pl.dlg->OnCommand(40035));
    ASSERT_TRUE(pl.dlg->OnCommand(40033));
}

TEST_F(PlayerTools, StatisticsViewerGetsAColumnForEachROIDrawnOnThePlayer) {
    const auto file = WriteRecording(dir.Path(), "columns.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(Playing(pl));
    ASSERT_TRUE(pl.dlg->OnCommand(40035));
    CStatisticsViewerDlg* viewer = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<CStatisticsViewerDlg*>(w); v && v->isVisible())
                    viewer = v;
            return viewer != nullptr;
        },
        20s));
    const auto hasColumn = [&](int slot) {
        for (int k = 0; k < viewer->ColumnCount(); ++k)
            if (viewer->Column(k) && viewer->Column(k)->nROIIndex == slot)
                return true;
        return false;
    };

    // The ROI set tells the player the slot of each ROI it adds; the viewer's columns follow the slots.
    CVantorROI& roi = pl.dlg->ROISet();
    const int first = roi.AddRect({100, 100}, {160, 140}, true, "Oven", 0xFF);
    const int second = roi.AddRect({200, 100}, {260, 140}, true, "Belt", 0xFF00);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);
    EXPECT_TRUE(PumpUntil([&] { return hasColumn(first) && hasColumn(second); }, 20s));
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
        int command;
    };
    for (const Case c : {Case{"rectangle", rect, 40057}, Case{"polygon", poly, 40062}}) {
        SCOPED_TRACE(c.what);
        roi.SelectROI(c.source, true);
        const std::vector<int> before = UserSlots(*pl.dlg);
        ASSERT_TRUE(pl.dlg->OnCommand(c.command));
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
        roi.SetHoverROI(a);
        AnswerModal([ok](QWidget* modal) {
            auto* dlg = dynamic_cast<CROIPropertiesDlg*>(modal);
            ASSERT_TRUE(dlg);
            if (ok)
                dlg->OnBtnOK();
            else
                dlg->OnBtnCancel();
        });
        ASSERT_TRUE(pl.dlg->OnCommand(40064));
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
        auto alarm = std::make_shared<_alarm_schedule_info_>(1000, camera.m_pStreamData->GetIdx(1000, 0), 0);
        alarm->ALARM_ALIAS = "On spot";
        alarm->ALARM_ROI_COMBAINATION = "[C1]";
        auto cond = NewAlarmROICondition();
        cond->ROI_INDEX = spot;
        cond->m_pROIInfo = &camera.m_pStreamData->m_roi[std::size_t(spot)];
        alarm->m_vecCondition.push_back(cond);
        pl.dlg->Alarms().AddAlarm(alarm);
        roi.SelectROI(spot, true);
        ASSERT_TRUE(pl.dlg->OnCommand(40084));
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
        EXPECT_EQ(camera.m_pStreamData->m_dwAlarmIdxMask.load(), 0);
        EXPECT_TRUE(PumpUntil([&] { return !pl.dlg->Outputs().HasJob(kRecordROICSV, spot); }, 10s));
    };
    addUses();
    ASSERT_TRUE(pl.dlg->OnCommand(40019));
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
    ASSERT_TRUE(pl.dlg->OnCommand(40017));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("spot.roi")));
    ASSERT_TRUE(Rec(*pl.dlg, spot).m_bUsed);
    addUses();
    {
        qvtest::BoxAnswerer no(IDNO);
        ASSERT_TRUE(pl.dlg->OnCommand(40017));
        EXPECT_EQ(no.texts.size(), 1u);
    }
    EXPECT_FALSE(pl.dlg->IsFileDialogRunning());
    expectKept();
    {
        qvtest::BoxAnswerer yes(IDYES);
        ASSERT_TRUE(pl.dlg->OnCommand(40017));
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, dir.Path(), QStringLiteral("spot.roi")));
    expectReleased();
    EXPECT_TRUE(Rec(*pl.dlg, spot).m_bUsed) << "the file's ROI took the slot";
    EXPECT_FALSE(pl.dlg->Alarms().IsROIUsed(spot));
}

} // namespace
