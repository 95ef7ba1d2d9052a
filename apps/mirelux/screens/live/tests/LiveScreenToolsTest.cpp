// The live screen against simulated cameras on loopback: mouse and keys, alarm sounds, exports,
// full screen, isotherms, chart windows and the group pane.
#include "screens/live/CameraViewDlg.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/grouppane/GroupInformationDlg.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/db/SqlStatement.h"
#include "framework/freespace/NotifyList.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/ExeDir.h"
#include "platform/ui/UiThreadHost.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/util/UtilManager.h"
#include "screens/scene/ScreenScene.h"
#include "livekit/LiveRig.h"
#include "livekit/SimGroup.h"
#include "livekit/LiveTestSupport.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/CameraData.h"
#include "testkit/FrameCounter.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace livetest;

// ---- mouse and keys -----------------------------------------------------------------------

TEST(LiveScreen, PanelsToggleByRightClickAndCaptionIconAndCursorFollowsTheZone) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    const QPoint middle(screen->width() / 3, screen->height() / 2);
    Click(screen, middle, Qt::RightButton);
    EXPECT_EQ(screen->PanelsShown(), 0);
    Click(screen, middle, Qt::RightButton);
    EXPECT_EQ(screen->PanelsShown(), 1);
    // A right click on the panels themselves does not toggle them.
    Click(screen, screen->LayoutRect(CCameraViewDlg::kRcColorColumn).center(), Qt::RightButton);
    EXPECT_EQ(screen->PanelsShown(), 1);
    // The caption icon.
    Click(screen, CScreenDlgBase::CaptionIconRect().center());
    EXPECT_EQ(screen->PanelsShown(), 0);
    Click(screen, CScreenDlgBase::CaptionIconRect().center());
    EXPECT_EQ(screen->PanelsShown(), 1);

    struct ZoneCase {
        int zone;
        Qt::CursorShape shape;
    };
    const ZoneCase cases[] = {{0, Qt::ArrowCursor},     {1, Qt::SizeHorCursor},   {2, Qt::SizeVerCursor},
                              {3, Qt::SizeHorCursor},   {4, Qt::SizeVerCursor},   {5, Qt::SizeFDiagCursor},
                              {6, Qt::SizeBDiagCursor}, {7, Qt::SizeBDiagCursor}, {8, Qt::SizeFDiagCursor},
                              {9, Qt::CrossCursor},     {10, Qt::IBeamCursor},    {11, Qt::ArrowCursor}};
    for (const ZoneCase& c : cases) {
        rig.Manager().GetOption(0)->m_nCursorZone = c.zone;
        SendMouse(screen, QEvent::MouseMove, middle, Qt::NoButton);
        EXPECT_EQ(screen->cursor().shape(), c.shape) << "zone " << c.zone;
    }
    rig.Manager().GetOption(0)->m_nCursorZone = 0;
    EXPECT_TRUE(rig.Close(30s));
}

// Where the pointer's readout is drawn with the pointer at `at`, and the screen as drawn then. The pointer
// goes there through the window system, so the screen knows it is under it.
void ReadoutAt(CCameraViewDlg* screen, QPoint at, QRect& box, QImage& shot) {
    QCursor::setPos(screen->mapToGlobal(at));
    QTest::mouseMove(screen, at);
    ASSERT_TRUE(PumpUntil([&] { return screen->underMouse(); }, 5s));
    screen->repaint();
    shot = screen->grab().toImage();
    box = screen->Scene().Render().GetReadoutText().rcArea;
}

// The pointer's readout near the picture's edges, with the panels shown: it stays in the picture, clear
// of the level and span panel and the colour bar, where its white letters show.
TEST(LiveScreen, PointerReadoutStaysInThePictureThePanelsLeave) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    const QRect picture = rig.Manager().GetOption(0)->m_rcView;
    const QRect bottomPanel = screen->LayoutRect(CCameraViewDlg::kRcBottomPanel);
    const QRect colourColumn = screen->LayoutRect(CCameraViewDlg::kRcColorColumn);
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_FALSE(bottomPanel.isEmpty());
    const QPoint points[] = {{picture.left() + 20, picture.bottom() - 2},
                             {picture.right() - 2, picture.bottom() - 2},
                             {picture.right() - 2, picture.top() + 2}};
    for (const QPoint& at : points) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        QRect box;
        QImage shot;
        ASSERT_NO_FATAL_FAILURE(ReadoutAt(screen, at, box, shot));
        EXPECT_TRUE(picture.contains(box)) << box.x() << "," << box.y();
        EXPECT_FALSE(box.intersects(bottomPanel));
        EXPECT_FALSE(box.intersects(colourColumn));
        // Its white letters show on the dark picture, over nothing else.
        int white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                white += qGray(shot.pixel(x, y)) > 180 ? 1 : 0;
        EXPECT_GT(white, 20);
        if (&at == &points[1])
            shot.save(QString::fromStdString((ArtifactDir() / "readout_bottom_right.png").string()));
    }
    EXPECT_TRUE(rig.Close(30s));
}

// A screen too narrow for its title beside the caption buttons draws the title over the picture's
// bottom left: the pointer's readout just above it moves clear of it, above or below, never over it.
TEST(LiveScreen, PointerReadoutKeepsClearOfATitleOverThePicture) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    screen->resize(440, 400);
    QApplication::processEvents();
    const CScreenScene::CaptionTitle title = screen->CaptionTitleShown();
    const QRect caption = screen->LayoutRect(CCameraViewDlg::kRcCaption);
    ASSERT_FALSE(caption.contains(title.rect)) << "the title found room in the caption";
    const QRect picture = rig.Manager().GetOption(0)->m_rcView;
    for (const int dy : {-30, -12, 5}) {
        const QPoint at(title.rect.left() + 60, title.rect.top() + dy);
        SCOPED_TRACE(dy);
        QRect box;
        QImage shot;
        ASSERT_NO_FATAL_FAILURE(ReadoutAt(screen, at, box, shot));
        EXPECT_FALSE(box.intersects(title.rect))
            << box.x() << "," << box.y() << " over the title at " << title.rect.x() << "," << title.rect.y();
        EXPECT_TRUE(picture.contains(box)) << box.x() << "," << box.y();
        if (dy == -12)
            shot.save(QString::fromStdString((ArtifactDir() / "readout_clear_of_title.png").string()));
    }
    // A spot just under the title: its name, drawn above a spot, goes above the title too, and none
    // of its green outline shows between the title's letters (beside the spot's own cross).
    const QPoint spotAt(title.rect.left() + 60, title.rect.bottom() + 4);
    const QPointF image = rig.Manager().GetOption(0)->ViewToImage(QPointF(spotAt), false);
    ASSERT_GE(screen->ROISet().AddSpot({int(image.x()), int(image.y())}, true, "Spot", 0x00FF00), 0);
    const QPoint away = caption.center();
    QCursor::setPos(screen->mapToGlobal(away));
    QTest::mouseMove(screen, away);
    screen->repaint();
    const QImage shot = screen->grab().toImage();
    shot.save(QString::fromStdString((ArtifactDir() / "roi_label_clear_of_title.png").string()));
    const auto greenIn = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                if (std::abs(x - spotAt.x()) <= 12)
                    continue; // the spot's own cross
                const QColor c = shot.pixelColor(x, y);
                n += c.green() > 150 && c.red() < 100 && c.blue() < 100 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(greenIn(title.rect), 0);
    EXPECT_GT(greenIn(title.rect.translated(0, -title.rect.height())), 0) << "the name is not drawn above the title";
    EXPECT_TRUE(rig.Close(30s));
}

// The free-space warning of a drive with a long name, on a screen: its lines as drawn end with the
// warning's "!" after the cut, never a line of "!" alone, and a name of one long word starts on the
// first line with its "[", never a line of "[" alone.
TEST(LiveScreen, AFreeSpaceNoticeKeepsItsMarkOnItsLine) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    const struct {
        const char* name;
        QString drive;
    } cases[] = {
        {"notice_free_space_cut", QStringLiteral("/media/operator/Seagate Expansion Drive 2 north plant archive")},
        {"notice_free_space_one_word", QStringLiteral("/media/operator/camera-archive-north-plant-line-2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(c.drive);
        screen->AddNotice(text, 60000, 0x00A5FF, NoticeKind::Warning, QString::fromLatin1(c.name));
        screen->repaint();
        const auto notices = screen->Notices().Snapshot();
        ASSERT_EQ(notices.size(), 1u);
        const QRect area = notices[0]->m_rcArea[3];
        ASSERT_FALSE(area.isEmpty());
        const QFontMetrics metrics(
            CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, notices[0]->m_bTimed ? 400 : 700));
        const QStringList lines =
            CScreenScene::NoticeLines(text, {}, metrics, area.width(), area.height() / metrics.lineSpacing());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QChar(0x2026))) << "the text fits whole";
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" !"))) << lines.join(QLatin1Char('|')).toStdString();
        for (const QString& line : lines) {
            EXPECT_NE(line.trimmed(), QStringLiteral("!"));
            EXPECT_NE(line.trimmed(), QStringLiteral("["));
        }
        // The first row of letters as drawn: white on the notice's orange, wider than a bracket.
        const QImage shot = screen->grab(area).toImage();
        int firstTop = -1, firstBottom = -1;
        for (int y = 0; y < shot.height() && (firstBottom < 0 || firstBottom == y - 1); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).blue() > 100) {
                    firstTop = firstTop < 0 ? y : firstTop;
                    firstBottom = y;
                    break;
                }
        ASSERT_GE(firstTop, 0) << "no text drawn";
        int left = shot.width(), right = -1;
        for (int y = firstTop; y <= firstBottom; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).blue() > 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(right - left, area.width() / 2) << "the first line is " << right - left << " px wide";
        screen->grab(notices[0]->m_rcArea[0].adjusted(-10, -10, 10, 10))
            .save(QString::fromStdString((ArtifactDir() / (std::string(c.name) + ".png")).string()));
        screen->Notices().RemoveKey(QString::fromLatin1(c.name));
    }
    EXPECT_TRUE(rig.Close(30s));
}

// A crowded live screen, as a tile of a 2x2 group and as a 1024 x 768 window, with its panels hidden
// (the picture under the caption bar) and shown: every ROI label the paint places stands by its ROI,
// none under the caption bar or over the title, and the labels keep apart where they have room.
TEST(LiveScreen, CrowdedROILabelsStayByTheirROIsAndOffTheCaption) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    _scr_option_info_& option = *rig.Manager().GetOption(0);
    const int w = option.m_nImageWidth, h = option.m_nImageHeight;
    ASSERT_GT(w, 0);
    CVantorROI& rois = screen->ROISet();
    // Nine ROIs, two under the caption bar, and a row of spots near the bottom.
    const auto at = [&](double fx, double fy) { return _int_point_{int(fx * (w - 1)), int(fy * (h - 1))}; };
    ASSERT_GE(rois.AddRect(at(0.02, 0.01), at(0.2, 0.15), true, "Kiln door", 0x0000FF), 0);
    ASSERT_GE(rois.AddSpot(at(0.25, 0.03), true, "Spot top", 0x00FFFF), 0);
    ASSERT_GE(rois.AddEllipse(at(0.3, 0.3), at(0.5, 0.45), true, "Burner", 0xFF00FF), 0);
    ASSERT_GE(rois.AddRect(at(0.33, 0.33), at(0.47, 0.42), true, "Nozzle", 0x00FF00), 0);
    ASSERT_GE(rois.AddLine(at(0.6, 0.5), at(0.9, 0.52), true, "Belt", 0xFFFF00), 0);
    ASSERT_GE(rois.Add3x3Spot(at(0.7, 0.45), true, "3x3 Spot 1", 0x0080FF), 0);
    for (int i = 0; i < 6; ++i)
        ASSERT_GE(rois.AddSpot(at(0.1 + 0.15 * i, i % 2 ? 0.9 : 0.95), true, "Spot " + std::to_string(i + 1), 0x0000FF),
                  0);
    option.m_bShowMinMax = 1;
    struct Size {
        const char* name;
        QSize size;
    } sizes[] = {{"tile", {480, 360}}, {"1024", {1024, 768}}};
    for (const Size& size : sizes)
        for (const bool panels : {false, true}) {
            SCOPED_TRACE(std::string(size.name) + (panels ? " panels" : ""));
            screen->resize(size.size);
            QApplication::processEvents();
            if (panels) {
                ASSERT_TRUE(ShowPanels(screen));
            } else if (screen->PanelsShown()) {
                Click(screen, QPoint(screen->width() / 3, screen->height() / 2), Qt::RightButton);
                ASSERT_EQ(screen->PanelsShown(), 0);
            }
            const QImage shot = Grab(screen);
            shot.save(QString::fromStdString(
                (ArtifactDir() / (std::string("roi_labels_live_") + size.name + (panels ? "_panels" : "") + ".png"))
                    .string()));
            const CScreenScene::CaptionTitle title = screen->CaptionTitleShown();
            const QRect caption = screen->LayoutRect(CCameraViewDlg::kRcCaption);
            const auto& labels = rois.PlacedLabels();
            ASSERT_EQ(labels.size(), 12u);
            int apart = 0;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const _roi_placed_label_& l = labels[i];
                SCOPED_TRACE(l.m_pROI->ROI_NAME);
                EXPECT_FALSE(l.m_rcBox.intersects(caption)) << l.m_rcBox.y();
                EXPECT_FALSE(l.m_rcBox.intersects(title.rect));
                EXPECT_TRUE(option.m_rcView.contains(l.m_rcBox));
                // By its ROI: its box within two of its heights of the ROI's box in the window.
                const _roi_stats_info_& r = *l.m_pROI;
                const QRect shape =
                    QRectF(option.ImageToView(QPointF(r.LEFT, r.TOP), false),
                           option.ImageToView(QPointF(std::max(r.RIGHT, r.LEFT) + 1, std::max(r.BOTTOM, r.TOP) + 1),
                                              false))
                        .toAlignedRect()
                        .adjusted(-12, -12, 12, 12);
                EXPECT_TRUE(l.m_rcBox.intersects(shape.adjusted(0, -2 * l.m_rcBox.height(), 0, 2 * l.m_rcBox.height())))
                    << l.m_rcBox.x() << "," << l.m_rcBox.y() << " from " << shape.x() << "," << shape.y();
                bool clear = true;
                for (std::size_t j = 0; j < labels.size(); ++j)
                    clear = clear && (j == i || !l.m_rcText.intersects(labels[j].m_rcText));
                apart += clear ? 1 : 0;
            }
            // The 1024 x 768 window has room for every label apart.
            if (size.size.width() == 1024) {
                EXPECT_EQ(apart, int(labels.size()));
            }
        }
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, EnterAndEscapeNeverCloseTheScreen) {
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(screen, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(screen, &release);
    }
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(rig.Screen(0), screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(rig.Manager().ScreenCloseEvent(0).isSet());
    EXPECT_TRUE(rig.Close(30s));
}

// ---- alarm sounds, exports, full screen, isotherms ------------------------------------------

class FakeSound : public ISoundService {
public:
    SoundId Open(const QString& path, const QString&, const QString&) override {
        std::lock_guard lock(m);
        opened.push_back(path);
        return ++next;
    }
    bool Play(SoundId id, std::function<void()> ended) override {
        std::lock_guard lock(m);
        playing[id] = std::move(ended);
        return true;
    }
    bool Close(SoundId id) override {
        std::lock_guard lock(m);
        closed.push_back(id);
        playing.erase(id);
        return true;
    }
    // The sound of device `id` reached its end.
    void Finish(SoundId id) {
        std::function<void()> ended;
        {
            std::lock_guard lock(m);
            auto it = playing.find(id);
            if (it == playing.end())
                return;
            ended = it->second;
        }
        ended();
    }
    std::mutex m;
    SoundId next = 0;
    std::vector<QString> opened;
    std::vector<SoundId> closed;
    std::map<SoundId, std::function<void()>> playing;
};

TEST(LiveScreen, AlarmSoundsPlayOnceOrRepeatUntilTheAlarmGoesOff) {
    auto sound = std::make_shared<FakeSound>();
    CUtilManager::GetInstance().SetSoundService(sound);
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);

    // What an alarm thread posts: values, not the record.
    auto post = [&](int alarmIdx, const char* path, bool once, bool play) {
        AlarmSoundRequest request;
        request.screenIdx = 0;
        request.alarmIdx = alarmIdx;
        request.path = path;
        request.alias = "Alarm" + std::to_string(alarmIdx);
        request.once = once;
        platform::ui::PostValue(screen->Handle(), CCameraViewDlg::kMsgAlarmSound, std::move(request), play ? 1 : 0);
    };
    post(0, "/tmp/once.wav", true, true);
    post(1, "/tmp/loop.mp3", false, true);
    platform::ui::DrainPosted();
    ASSERT_EQ(sound->opened.size(), 2u);

    // The one-shot sound is closed when it ends.
    sound->Finish(1);
    platform::ui::DrainPosted();
    EXPECT_EQ(sound->closed, std::vector<SoundId>{1});
    // The repeating one starts again.
    sound->Finish(2);
    platform::ui::DrainPosted();
    ASSERT_EQ(sound->opened.size(), 3u);
    EXPECT_EQ(sound->opened[2], "/tmp/loop.mp3");
    EXPECT_EQ(sound->playing.count(3), 1u);
    // The alarm goes off: the stop names the alarm, so the replay's device stops, and nothing plays again.
    post(1, "", false, false);
    platform::ui::DrainPosted();
    EXPECT_EQ(sound->playing.size(), 0u);
    sound->Finish(3);
    platform::ui::DrainPosted();
    EXPECT_EQ(sound->opened.size(), 3u);
    EXPECT_TRUE(rig.Close(30s));
    CUtilManager::GetInstance().SetSoundService(nullptr);
}

TEST(LiveScreen, OnlyOneFileDialogPerScreen) {
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    rig.Manager().GetOption(0)->m_envInfo.m_bAutomaticFileName = false;
    auto* first = new _output_data_info_(0, 2, 640, 480, -1, -1);
    EXPECT_TRUE(screen->InitOutput(first)); // the dialog owns it now
    EXPECT_TRUE(screen->IsFileDialogRunning());
    auto second = std::make_unique<_output_data_info_>(0, 3, 640, 480, -1, -1);
    EXPECT_FALSE(screen->InitOutput(second.get())); // refused; the caller deletes it
    // Cancelling the dialog frees its job and lets the next request through.
    QDialog* dialog = screen->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    platform::ui::DrainPosted();
    EXPECT_FALSE(screen->IsFileDialogRunning());
    // Jobs that need no file name go to the output manager at once, which owns them from then on.
    EXPECT_TRUE(screen->InitOutput(new _output_data_info_(0, 11, 640, 480, -1, -1)));
    EXPECT_FALSE(screen->IsFileDialogRunning());
    // A screen closed while its dialog is open frees the waiting job (the leak check sees it).
    EXPECT_TRUE(screen->InitOutput(new _output_data_info_(0, 4, 640, 480, -1, -1)));
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, FullScreenTwiceRestoresTheGroup) {
    LiveRig rig({UnusedPort(), UnusedPort(), UnusedPort()});
    rig.Open();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.Screen(i));
    PumpUntil(
        [&] {
            for (int i = 0; i < 3; ++i)
                if (!rig.Screen(i)->isVisible() || rig.Screen(i)->geometry() != rig.Manager().ScreenRect(i))
                    return false;
            return true;
        },
        20s);
    rig.Screen(1)->MenuBtnFullScreen();
    EXPECT_EQ(rig.Manager().m_nEnlargedScreen.load(), 1);
    EXPECT_FALSE(rig.Screen(0)->isVisible());
    EXPECT_TRUE(rig.Screen(1)->isVisible());
    EXPECT_FALSE(rig.Screen(2)->isVisible());
    EXPECT_EQ(rig.Screen(1)->geometry(), rig.Manager().ScreenRect(1));
    rig.Screen(1)->MenuBtnFullScreen();
    EXPECT_EQ(rig.Manager().m_nEnlargedScreen.load(), -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.Screen(i)->isVisible()) << i;
        EXPECT_EQ(rig.Screen(i)->geometry(), rig.Manager().ScreenRect(i)) << i;
    }
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, IsothermsOfTheCameraLoadWhenItHasStarted) {
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    LiveRig rig({sim->Port()});
    // Two isotherms of this camera and one of another camera of the group.
    int index = 0;
    for (const char* camera : {"CA1", "CA1", "CA9"}) {
        const std::vector<SqlValue> values{std::string("GR0000000001"), std::string(camera), std::to_string(index++)};
        ASSERT_GE(rig.Db().ExecuteQuery(
                      SqlStatement("INSERT INTO ISOTHERM_INFO (GROUP_ID, CAMERA_ID, ISO_INDEX, ISO_COLOR, ISO_TRACKBY, "
                                   "ISO_TYPE, ISO_MIN_TEMP, ISO_MAX_TEMP, ISO_MIN_VAL, ISO_MAX_VAL) VALUES (?, ?, ?, "
                                   "255, 1, 0, '30.5', '40.0', 10, 20)",
                                   values),
                      true),
                  0);
    }
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    ASSERT_TRUE(PumpUntil([&] { return rig.Screen(0)->ColorBar().IsothermCount() == 2; }, 10s));
    const _isotherm_info_ iso = rig.Screen(0)->ColorBar().Isotherms()[0];
    EXPECT_EQ(iso.m_bEnable, 1);
    EXPECT_FLOAT_EQ(iso.m_fLowTemp, 30.5f);
    EXPECT_FLOAT_EQ(iso.m_fHighTemp, 40.0f);
    EXPECT_EQ(iso.m_nLowGrey, 10);
    EXPECT_EQ(iso.m_color, 255u);
    // With isotherms the screen paints the isotherm image.
    (void)Grab(rig.Screen(0));
    EXPECT_FALSE(rig.Screen(0)->LastImageSize().isEmpty());
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, IsothermsAndTheLevelSpanStripFollowTheMouse) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    CColorBarCtrl& bar = screen->ColorBar();
    ASSERT_TRUE(PumpUntil([&] { return bar.HasScaleTable(); }, 10s));
    const QRect r = screen->LayoutRect(CCameraViewDlg::kRcColorBar);
    const int x = r.left() + 4;
    // One isotherm of each kind and a second interval, each pressed into the bar and dragged.
    const int types[] = {1, 2, 3, 1};
    const double spans[][2] = {{0.15, 0.3}, {0.4, 0.45}, {0.85, 0.75}, {0.55, 0.65}};
    for (int i = 0; i < 4; ++i) {
        bar.SetAddType(types[i]);
        const QPoint from(x, r.top() + int(r.height() * spans[i][0])), to(x, r.top() + int(r.height() * spans[i][1]));
        SendMouse(screen, QEvent::MouseMove, from, Qt::NoButton);
        SendMouse(screen, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouse(screen, QEvent::MouseMove, to, Qt::LeftButton);
        SendMouse(screen, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    }
    EXPECT_EQ(bar.IsothermCount(), 4);
    EXPECT_FALSE(bar.IsBusy());
    EXPECT_EQ(screen->PanelsShown(), 1); // presses in add mode never toggled the panels
    const std::vector<SqlValue> keys{std::string("GR0000000001"), std::string("CA1")};
    CSqlite3QueryPtr rows = rig.Db().SelectQuery(SqlStatement(
        "SELECT ISO_TYPE FROM ISOTHERM_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ISO_INDEX", keys));
    std::vector<std::string> stored;
    for (bool more = rows && rows->HasRow(); more; more = rows->Next())
        stored.push_back(rows->GetField("ISO_TYPE"));
    EXPECT_EQ(stored, (std::vector<std::string>{"1", "2", "3", "1"}));

    // A span drag on the strip switches the screen to the manual range it shows.
    CLevelSpanTool& strip = screen->LevelSpan();
    ASSERT_TRUE(PumpUntil([&] { return (void)Grab(screen), strip.SpanRect().width() > 2; }, 10s));
    const QPoint mid = strip.SpanRect().center().toPoint();
    SendMouse(screen, QEvent::MouseMove, mid, Qt::NoButton);
    SendMouse(screen, QEvent::MouseButtonPress, mid, Qt::LeftButton);
    SendMouse(screen, QEvent::MouseMove, mid + QPoint(25, 0), Qt::LeftButton);
    SendMouse(screen, QEvent::MouseButtonRelease, mid + QPoint(25, 0), Qt::LeftButton);
    _scr_option_info_* option = rig.Manager().GetOption(0);
    EXPECT_EQ(option->m_nAGCMode.load(), 0);
    EXPECT_FALSE(strip.IsDragging());

    const QImage shot = Grab(screen);
    shot.save(QString::fromStdString((ArtifactDir() / "live_isotherms.png").string()));
    shot.copy(screen->LayoutRect(CCameraViewDlg::kRcBottomPanel))
        .save(QString::fromStdString((ArtifactDir() / "live_level_span.png").string()));
    // The newest markers, which nothing covers, are painted in their slots' colours at the bar's left edge.
    for (int slot : {2, 3}) {
        const int top = bar.YFromTemp(bar.Slot(slot).m_fHighTemp), bottom = bar.YFromTemp(bar.Slot(slot).m_fLowTemp);
        if (bottom - top < 6)
            continue;
        const QColor seen = shot.pixelColor(r.left() + 5, (top + bottom) / 2);
        EXPECT_EQ(seen, ColorFromRef(bar.Slot(slot).m_color)) << slot;
    }
    EXPECT_TRUE(rig.Close(30s));
}

// The strip's value boxes as the user meets them: a limit typed into one box holds, whatever its relation to
// the camera's range, while the other box is clicked open and left and the picture is clicked.
TEST(LiveScreen, ALimitTypedIntoTheStripChangesOnlyWhenTyped) {
    OneCameraRig rig;
    const std::vector<SqlValue> keys{std::string("GR0000000001"), std::string("CA1")};
    ASSERT_GE(
        rig.Db().ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", keys), true),
        0);
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    CLevelSpanTool& strip = screen->LevelSpan();
    CColorBarCtrl& bar = screen->ColorBar();
    ASSERT_TRUE(
        PumpUntil([&] { return (void)Grab(screen), strip.SpanRect().width() > 2 && bar.HasScaleTable(); }, 10s));
    _scr_option_info_* option = rig.Manager().GetOption(0);
    const auto stored = [&](const char* column) {
        CSqlite3QueryPtr rows = rig.Db().SelectQuery(SqlStatement(
            std::string("SELECT ") + column + " FROM CONFIG_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", keys));
        return rows && rows->HasRow() ? rows->GetField(column) : std::string("no row");
    };
    const auto typeInto = [&](bool high, const char* text) {
        Click(screen, (high ? strip.HighBox() : strip.LowBox()).center().toPoint());
        CEditEx* edit = strip.Edit(high);
        EXPECT_TRUE(edit->isVisible() && edit->hasFocus());
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    const QPoint picture(screen->width() / 3, screen->height() / 3);
    const auto waitApplied = [&](float low, float high) {
        return PumpUntil(
            [&] {
                (void)Grab(screen);
                return option->m_fAppliedLow.load() == low && option->m_fAppliedHigh.load() == high &&
                       bar.ScaleTable()[0] == low && bar.ScaleTable()[256] == high;
            },
            10s);
    };
    ASSERT_GT(screen->Camera().GetRangeMaxTemp(), 100.0f);
    ASSERT_LT(screen->Camera().GetRangeMaxTemp(), 200.0f);
    ASSERT_GT(screen->Camera().GetRangeMinTemp(), -50.0f);

    typeInto(true, "200");
    const float low = option->m_fAGCMinTemp.load();
    // The other box clicked open, nothing typed, then the picture clicked.
    Click(screen, strip.LowBox().center().toPoint());
    EXPECT_TRUE(strip.Edit(false)->isVisible());
    Click(screen, picture);
    ASSERT_TRUE(waitApplied(low, 200.0f));
    EXPECT_EQ(option->m_fAGCMaxTemp.load(), 200.0f);
    EXPECT_EQ(strip.Edit(true)->text(), "200.0"); // what the box shows
    EXPECT_EQ(stored("AGC_MAX_TEMP"), "200.00");
    EXPECT_EQ(stored("AGC_MIN_TEMP"), SqlRealText(low, 2));

    // The mirror: a low limit below the range, the high box clicked open and left.
    typeInto(false, "-50");
    Click(screen, strip.HighBox().center().toPoint());
    Click(screen, picture);
    ASSERT_TRUE(waitApplied(-50.0f, 200.0f))
        << option->m_fAppliedLow.load() << " " << option->m_fAppliedHigh.load() << " " << bar.ScaleTable()[0] << " "
        << bar.ScaleTable()[256] << " " << option->m_fAGCMinTemp.load();
    EXPECT_EQ(strip.Edit(false)->text(), "-50.0");
    EXPECT_EQ(stored("AGC_MIN_TEMP"), "-50.00");
    EXPECT_EQ(stored("AGC_MAX_TEMP"), "200.00");
    EXPECT_EQ(option->m_nAGCMode.load(), 0);

    const QImage shot = Grab(screen);
    shot.save(QString::fromStdString((ArtifactDir() / "live_level_span_typed.png").string()));
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, SilentCameraShowsNoPictureThenRecovers) {
    OneCameraRig rig(qvtest::FastWatchdog());
    ASSERT_TRUE(rig.OpenStreaming());
    rig.sim->SetSilent(true);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::NoFrames, 20s));
    const QImage shot = Grab(rig.Screen(0));
    shot.save(QString::fromStdString((ArtifactDir() / "live_no_picture.png").string()));
    EXPECT_TRUE(HasPicture(shot)); // the last picture stays, dimmed, under the state text
    rig.sim->SetSilent(false);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming, 20s));
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, NoticesThatDoNotFitEndInOneOverflowBox) {
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed));
    screen->resize(400, 200); // room for four notices of 35 px
    for (int i = 0; i < 8; ++i)
        screen->AddNotice(QStringLiteral("Notice %1").arg(i), 60000, 0xDA995C, NoticeKind::Information);
    (void)Grab(screen);
    const auto notices = screen->Notices().Snapshot();
    ASSERT_EQ(notices.size(), 8u);
    int overflow = -1;
    for (int i = 0; i < 8 && overflow < 0; ++i)
        if (notices[std::size_t(i)]->m_bExtra.load())
            overflow = i;
    ASSERT_GE(overflow, 1);
    EXPECT_LT(overflow, 7);
    EXPECT_EQ(notices[std::size_t(overflow)]->m_rcArea[0].width(), 100);
    EXPECT_LE(notices[std::size_t(overflow)]->m_rcArea[0].bottom(), 200);
    EXPECT_EQ(notices[0]->m_rcArea[0].width(), 150);
    EXPECT_EQ(notices[0]->m_rcArea[0].right(), 400 - 10 - 1);
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, AlarmButtonSwitchesTheAlarmTool) {
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    _scr_option_info_* option = rig.Manager().GetOption(0);
    ASSERT_EQ(option->m_bAlarm.load(), 0);
    screen->MenuBtnAlarmSked();
    EXPECT_EQ(option->m_bAlarm.load(), 1);
    EXPECT_TRUE(rig.Manager().IsAlarmOn(0));
    screen->MenuBtnAlarmSked();
    EXPECT_EQ(option->m_bAlarm.load(), 0);
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, ProgramEndWaitsForStreamingScreensToClose) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraDataInfo* camera = &rig.Screen(0)->Camera();
    EXPECT_FALSE(camera->m_endedEvent.isSet()); // the stream runs
    EXPECT_TRUE(CCameraViewDlg::WaitAllClosed(30000));
    EXPECT_EQ(rig.Screen(0), nullptr);
    EXPECT_TRUE(rig.Manager().ScreenCloseEvent(0).isSet());
    EXPECT_TRUE(rig.Close(30s));
}

// ---- chart windows ------------------------------------------------------------------------

// A chart window's host, as the chart UI threads are.
class FakeChartHost : public platform::ui::UiThreadHost {
protected:
    bool InitInstance() override { return true; }
};

std::shared_ptr<_chart_wnd_info_> AddFakeChart(CCameraViewDlg& screen, int seq, QPointer<QWidget>& window) {
    auto* host = new FakeChartHost;
    auto chart = std::make_shared<_chart_wnd_info_>();
    chart->m_nChartKind = 1;
    chart->m_hThread = host->Handle();
    chart->m_hEnded = host->EndedEvent();
    window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    chart->m_pDlg = window;
    chart->m_nSeq = seq;
    host->Resume();
    std::lock_guard lock(screen.ROISet().ChartLock());
    screen.ROISet().m_listChart.push_back(chart);
    return chart;
}

TEST(LiveScreen, ChartWindowsCloseWithoutBlockingTheScreen) {
    LiveRig rig({UnusedPort()});
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed));

    // A chart telling its screen that it closes: the message is handled queued, the host ends.
    QPointer<QWidget> first;
    auto chart = AddFakeChart(*screen, 1, first);
    platform::ui::PostValue(screen->Handle(), CCameraViewDlg::kMsgDialogCloseNotify, first, 0);
    ASSERT_TRUE(PumpUntil([&] { return chart->m_hEnded->isSet() && !first; }, 10s));
    {
        std::lock_guard lock(screen->ROISet().ChartLock());
        EXPECT_TRUE(screen->ROISet().m_listChart.empty());
    }

    // A paint only draws: a chart on a screen without a camera stays open however often it paints
    // (what closes charts is the state the screen moves to, never a repaint).
    QPointer<QWidget> second;
    auto secondChart = AddFakeChart(*screen, 2, second);
    for (int i = 0; i < 3; ++i)
        (void)Grab(screen);
    platform::ui::DrainPosted();
    EXPECT_TRUE(second);
    EXPECT_FALSE(secondChart->m_hEnded->isSet());

    // And closing the screen ends the charts still open.
    QPointer<QWidget> third;
    chart = AddFakeChart(*screen, 3, third);
    EXPECT_TRUE(rig.Close(30s));
    EXPECT_TRUE(chart->m_hEnded->isSet());
    EXPECT_TRUE(secondChart->m_hEnded->isSet());
    EXPECT_FALSE(third);
    EXPECT_FALSE(second);
}

// ---- the group pane ----------------------------------------------------------------------

// A group of cameras in a store on disk, its live screens reaching the simulators at `ports`, and the
// group pane that opens it.
struct PaneRig {
    PaneRig(const std::vector<std::uint16_t>& ports, std::vector<std::unique_ptr<_camera_info_>> cameras) {
        EXPECT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        EXPECT_TRUE(store.CreateDBTable());
        manager.SetDatabase(&db);
        manager.SetGroupStore(&store);
        manager.m_rcScreenArea = QRect(0, 0, 1282, 962);
        _group_info_* group = store.CreatePendingGroup();
        group->strName = "Demo";
        for (auto& camera : cameras)
            store.AddPendingCamera(std::move(camera));
        EXPECT_TRUE(store.AddGroup());
        store.InitLoadDB();

        LiveScreenServices services;
        services.manager = &manager;
        services.db = &db;
        services.watchdogMs = 600;
        services.settleMs = 20;
        services.prepareCamera = [ports](CCameraDataInfo& camera) {
            camera.SetConnectPort(ports[std::size_t(camera.m_nScreenIdx)]);
        };
        InstallLiveScreens(services, nullptr);

        CGroupListDlg::Services paneServices;
        paneServices.manager = &manager;
        paneServices.store = &store;
        paneServices.db = &db;
        paneServices.connectDb = false;
        pane = new CGroupListDlg(nullptr, inbox, paneServices);
        pane->m_fnAsk = [](QWidget*, const QString&, const QString&, unsigned) { return IDYES; };
        pane->m_fnScreenPing = [this](int screenIdx, int state) { PostScreenPing(manager, screenIdx, state); };
    }
    ~PaneRig() {
        delete pane;
        PumpUntil([] { return false; }, 50ms);
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
    }
    CCameraViewDlg* Screen(int i) {
        _scr_option_info_* option = manager.GetOption(i);
        return option ? qobject_cast<CCameraViewDlg*>(option->m_pScreenWnd) : nullptr;
    }
    // The pane lists the group and opens it; every screen streams and the open has ended (until then
    // the pane takes no close, as for a user).
    bool OpenStreaming(int screens) {
        if (!pane->OnInitDialog() || !PumpUntil([&] { return pane->List()->count() == 1; }, 20s))
            return false;
        pane->List()->setCurrentRow(0);
        pane->OnGroupConnect();
        return PumpUntil(
            [&] {
                for (int i = 0; i < screens; ++i)
                    if (!Screen(i) || Screen(i)->ScreenState() != LiveScreenState::Streaming)
                        return false;
                return manager.CameraExitEvent().isSet() && manager.m_bGroupOpen.load() != 0;
            },
            30s);
    }
    bool CloseGroup(int screens) {
        pane->OnGroupDisconnect();
        return PumpUntil(
            [&] {
                for (int i = 0; i < screens; ++i)
                    if (Screen(i) || manager.LiveThread(i))
                        return false;
                return manager.m_bGroupOpen.load() == 0;
            },
            60s);
    }

    TempDir dir;
    CDBManager db;
    CGroupManager store{db};
    CConfigMan manager;
    std::shared_ptr<platform::ui::MessageInbox> inbox = std::make_shared<platform::ui::MessageInbox>();
    CGroupListDlg* pane = nullptr;
};

std::unique_ptr<_camera_info_> PaneCamera(const std::string& alias, const std::string& model, int port) {
    auto camera = std::make_unique<_camera_info_>();
    camera->strIP = "127.0.0.1";
    camera->strAlias = alias;
    camera->strModel = model;
    camera->nPort = port;
    return camera;
}

TEST(LiveScreen, GroupPaneOpensAndClosesTheLiveScreens) {
    EnsureProgramFiles();
    auto a = StartSim(0), b = StartSim(0);
    ASSERT_TRUE(a && b);
    std::vector<std::unique_ptr<_camera_info_>> cameras;
    cameras.push_back(PaneCamera("Sim 1", "RV", 15001));
    cameras.push_back(PaneCamera("Sim 2", "RV", 15001));
    PaneRig rig({a->Port(), b->Port()}, std::move(cameras));
    ASSERT_TRUE(rig.OpenStreaming(2));
    EXPECT_TRUE(rig.Screen(0)->isVisible());
    EXPECT_EQ(rig.Screen(1)->Title(), "[No.2] Sim 2 : 127.0.0.1");

    rig.pane->m_fnScreenPing(1, 1);
    ASSERT_TRUE(PumpUntil([&] { return rig.Screen(1)->PingState() == 1; }, 5s));
    ASSERT_TRUE(rig.CloseGroup(2));
}

// A group's close has one deadline, which reaches every screen's close steps down to its recorders:
// a movie whose drive stopped answering (its path a pipe nobody opens; the screen's recorder driven
// directly, as the live screen offers no movie command) is given up in time for the screen to finish
// its close, and the group's close ends within its bound with every screen closed.
TEST(LiveScreen, AGroupsCloseEndsWithinItsBoundWhileAMovieWaitsForADriveThatStoppedAnswering) {
    std::signal(SIGPIPE, SIG_IGN);
    EnsureProgramFiles();
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    std::vector<std::unique_ptr<_camera_info_>> cameras;
    cameras.push_back(PaneCamera("Sim 1", "RV", 15001));
    PaneRig rig({sim->Port()}, std::move(cameras));
    CGroupListDlg::WaitBounds bounds;
    bounds.closeMs = 6000;
    rig.pane->SetWaitBounds(bounds);
    ASSERT_TRUE(rig.OpenStreaming(1));
    const std::string movie = (rig.dir.Path() / "stalled.avi").string();
    ASSERT_EQ(::mkfifo(movie.c_str(), 0600), 0);
    CCameraViewDlg* screen = rig.Screen(0);
    screen->Recorders().Avi().StartAVIRecord(movie);
    const auto frames = screen->Camera().FramesProcessed();
    ASSERT_TRUE(PumpUntil([&] { return screen->Camera().FramesProcessed() > frames + 20; }, 30s));

    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.CloseGroup(1));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(bounds.closeMs) + 10s);
    EXPECT_TRUE(rig.manager.ScreenCloseEvent(0).isSet()) << "the screen finished its close, not the pane's wait";

    // The drive answers: the movie's finish lets go of it.
    const int reader = ::open(movie.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    char buf[65536];
    while (::read(reader, buf, sizeof buf) > 0) {}
    ::close(reader);
    EXPECT_TRUE(PumpUntil([] { return AviRecorder::FinishesLeftRunning() == 0; }, 30s));
}

// A camera announced with no port and another family's model: once its screen has connected, the
// group's information box shows the port it was reached on and the model it reported, and the row
// keeps that port; the announced model stays the one the wizard knows the camera by.
TEST(LiveScreen, GroupInformationShowsThePortInUseAndTheModelReportedAtConnect) {
    EnsureProgramFiles();
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    const std::uint16_t port = sim->Port();
    std::vector<std::unique_ptr<_camera_info_>> cameras;
    cameras.push_back(PaneCamera("Gate", "WZ320", 0)); // as announced: another model, no "port"
    PaneRig rig({port}, std::move(cameras));
    ASSERT_TRUE(rig.OpenStreaming(1));
    CGroupManager& store = rig.store;
    ASSERT_TRUE(PumpUntil([&] { return store.GetGroup(0) && store.GetGroup(0)->cameras.at(0)->nPort == port; }, 10s));

    // The pane's Group information, as its command opens it.
    QString model, shownPort;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CGroupInformationDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        model = box->CellText(0, 4);
        shownPort = box->CellText(0, 8);
        box->grab().save(QString::fromStdString((ArtifactDir() / "group_information_connected.png").string()));
        box->reject();
    });
    rig.pane->OnGroupInformation();
    EXPECT_EQ(model, QStringLiteral("RV 640x480 (0x21)"));
    EXPECT_EQ(shownPort, QString::number(port));

    rig.db.Flush();
    CSqlite3QueryPtr row = rig.db.SelectQuery(SqlStatement("SELECT CAMERA_MODEL, CAMERA_PORT FROM CAMERA_INFO"));
    ASSERT_TRUE(row && row->HasRow());
    EXPECT_EQ(row->GetField("CAMERA_PORT"), std::to_string(port));
    EXPECT_EQ(row->GetField("CAMERA_MODEL"), "WZ320");
    ASSERT_TRUE(rig.CloseGroup(1));
}

// Keeps the temperatures of the frames the camera published, as each frame's notice comes (after
// the screen's own update, which hands output jobs the newest published frame). The stream record's
// own buffer is no sample: publishing swaps it for a recycled one of an older frame.
class RecentTemperatures : public IObserver {
public:
    explicit RecentTemperatures(CCameraDataInfo& camera) : m_camera(&camera) { camera.Attach(this, "test"); }
    ~RecentTemperatures() override { Stop(); }
    void Stop() {
        if (m_camera)
            m_camera->Detach(this);
        m_camera = nullptr;
    }
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        const auto frame = m_camera && code == CCameraDataInfo::kFrame ? m_camera->NewestFrame() : nullptr;
        if (!frame || !frame->HasImage())
            return;
        std::lock_guard lock(m_lock);
        m_width = frame->width;
        m_height = frame->height;
        m_frames.emplace_back(frame->temp.begin(), frame->temp.begin() + std::ptrdiff_t(m_width) * m_height);
        // A slow machine may pass some frames between the export and the test's look.
        if (m_frames.size() > 64)
            m_frames.erase(m_frames.begin());
    }
    // The frames as temperature CSV text.
    std::vector<std::string> AsCsv() {
        std::lock_guard lock(m_lock);
        std::vector<std::string> out;
        char cell[32];
        for (const auto& f : m_frames) {
            std::string text;
            for (int y = 0; y < m_height; ++y) {
                for (int x = 0; x < m_width; ++x) {
                    std::snprintf(cell, sizeof cell, x + 1 < m_width ? "%.2f," : "%.2f",
                                  double(f[std::size_t(y) * m_width + x]));
                    text += cell;
                }
                text += "\r\n";
            }
            out.push_back(std::move(text));
        }
        return out;
    }

private:
    CCameraDataInfo* m_camera;
    std::mutex m_lock;
    int m_width = 0, m_height = 0;
    std::vector<std::vector<float>> m_frames;
};

TEST(LiveScreen, ExportCsvWritesTheTemperaturesOfOneFrame) {
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    LiveRig rig({sim->Port()});
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    CCameraViewDlg* screen = rig.Screen(0);
    qvtest::TempDir out;
    _scr_option_info_* option = rig.Manager().GetOption(0);
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(out.Path().string());
    env.m_bAutomaticFileName = true;
    option->SetEnvInfo(env);
    RecentTemperatures recent(screen->Camera());
    const int width = screen->Camera().ImageWidth(), height = screen->Camera().ImageHeight();
    ASSERT_TRUE(screen->InitOutput(new _output_data_info_(0, kExportCSV, width, height, -1, -1)));
    // The job is deleted at the frame after its file was written.
    ASSERT_TRUE(PumpUntil([&] { return !screen->Outputs().HasWork(); }, 30s));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(out.Path()))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("127.0.0.1(Camera 1)_Export_", 0), 0u) << files[0];
    const std::string written = qvtest::TempDir::Read(files[0]);
    const auto frames = recent.AsCsv();
    EXPECT_NE(std::find(frames.begin(), frames.end(), written), frames.end());
    recent.Stop();
    EXPECT_TRUE(rig.Close(30s));
}

} // namespace
