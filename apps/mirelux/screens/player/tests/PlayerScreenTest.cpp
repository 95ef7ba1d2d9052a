#include "screens/player/TSQPlayerDlg.h"

#include "screens/player/PlayerTimeline.h"
#include "livekit/PlayerRig.h"

#include "model/camdata/ImageDataInfo.h"
#include "camsim/CamSim.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/NotifyList.h"
#include "framework/msgbox/MSGBox.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "model/recording/camera/CameraRecorders.h"
#include "screens/scene/ScreenScene.h"
#include "framework/util/UtilManager.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/ExeDir.h"
#include "testkit/MoviePlayback.h"
#include "testkit/NotAFile.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "resources/abi/CommandIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <iterator>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using namespace qvtest::player;
using qvtest::PumpUntil;

TEST_F(PlayerScreen, OpensPlayingForwardWithItsTitle) {
    const auto file = WriteRecording(dir.Path(), "name.tsq", 5);
    Player pl(file);
    EXPECT_EQ(pl.dlg->Title(), QStringLiteral("[ TSQ Player 1 ] name.tsq"));
    EXPECT_EQ(pl.dlg->windowTitle(), pl.dlg->Title());
    EXPECT_EQ(pl.dlg->FrameCount(), 5);
    EXPECT_EQ(pl.dlg->RangeFirst(), 1);
    EXPECT_EQ(pl.dlg->RangeLast(), 5);
    EXPECT_TRUE(pl.dlg->Button(CTSQPlayerDlg::kChkLoop)->isChecked());
    EXPECT_EQ(pl.option.m_pScreenWnd, pl.dlg);
    // Plays at once; with loop it keeps going past the end.
    std::set<int> seen;
    ASSERT_TRUE(PumpUntil(
        [&] {
            seen.insert(pl.Shown());
            return seen.count(5) && pl.Shown() == 1;
        },
        20s));
    EXPECT_FALSE(pl.dlg->Button(CTSQPlayerDlg::kBtnForward)->isEnabled());
    EXPECT_TRUE(pl.dlg->Button(CTSQPlayerDlg::kBtnHold)->isEnabled());
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_playing_panels.png").string()));
    pl.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton);
    EXPECT_FALSE(pl.dlg->PanelsShown());
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_playing_no_panels.png").string()));
    // A click on the caption icon brings them back.
    pl.Mouse(QEvent::MouseButtonPress, CScreenDlgBase::CaptionIconRect().center());
    pl.Mouse(QEvent::MouseButtonRelease, QPoint(300, 300));
    EXPECT_TRUE(pl.dlg->PanelsShown());
}

// A title's text in the player's title font, filled without outline, alone on black in a picture of
// `size`: where its ink lies.
void DrawTitleAlone(const QString& text, const QRect& area, QSize size, QImage& out) {
    _d2d_text_info_ info;
    info.strText = text;
    info.fFontSize = 13.0f;
    info.nTextAlign = 0;
    info.nFontWeight = 800;
    info.bOutline = 0;
    info.rcArea = area;
    out = QImage(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    ASSERT_TRUE(CUtilManager::D2DDrawText(p, info));
}

// The title of a file whose name has underscores: each underscore is as bright in the title as the same
// text drawn without its outline would show it; the outline around the letters does not cover it.
TEST_F(PlayerScreen, TitleShowsTheUnderscoresOfTheFileName) {
    const auto file = WriteRecording(dir.Path(), "Kiln_Record_20261224_174651072.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() >= 1; }, 20s));
    pl.Mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton); // the title's whole width
    ASSERT_FALSE(pl.dlg->PanelsShown());
    pl.dlg->repaint();
    const QImage shot = pl.dlg->grab().toImage();
    shot.save(QString::fromStdString((ArtifactDir() / "player_title_underscores.png").string()));

    // Where the underscores' ink lies: the title as the player lays it out, filled without outline,
    // on black.
    const QRect title = pl.dlg->Layout()[CScreenScene::kRcTitle];
    const QString text = pl.dlg->Title();
    QImage reference;
    ASSERT_NO_FATAL_FAILURE(DrawTitleAlone(text, title, shot.size(), reference));
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 800));
    int underscores = 0;
    for (qsizetype at = text.indexOf('_'); at >= 0; at = text.indexOf('_', at + 1)) {
        ++underscores;
        const int left = title.left() + int(std::ceil(metrics.horizontalAdvance(text.left(at)))) + 1;
        const int right = title.left() + int(metrics.horizontalAdvance(text.left(at + 1))) - 1;
        int inked = 0, dimmed = 0;
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = left; x <= right; ++x) {
                const int ink = qGray(reference.pixel(x, y));
                if (ink < 100)
                    continue;
                ++inked;
                dimmed += qGray(shot.pixel(x, y)) < ink - 40 ? 1 : 0;
            }
        EXPECT_GT(inked, 2) << "underscore " << underscores << " at " << left << ".." << right;
        EXPECT_EQ(dimmed, 0) << "underscore " << underscores << ": " << dimmed << " of " << inked << " pixels dimmed";
    }
    EXPECT_EQ(underscores, 3);
}

// The panels shown again from the caption icon leave the title the room left of the caption buttons:
// a recording's name is cut before its time stamp, so the time of the recording stays on screen; when
// the buttons leave no room for the time the title takes a line over the picture, above the frame's
// own texts. What shows is just that text: its glyphs where the text drawn alone puts them, no "..."
// after it.
TEST_F(PlayerScreen, TitleKeepsTheRecordingTimeWhenThePanelsAreShown) {
    const std::string name = "Kiln east burner_Record_20261224_174651072.tsq";
    const QString stamp = QStringLiteral("20261224_174651072.tsq");
    const auto file = WriteRecording(dir.Path(), name, 5);
    Player pl(file);
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() >= 1; }, 20s));
    const QString whole = QStringLiteral("[ TSQ Player 1 ] ") + QString::fromStdString(name);
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 800));
    struct Case {
        int width;
        bool inCaption;
    };
    for (const Case c : {Case{1000, true}, Case{800, true}, Case{640, true}, Case{480, false}, Case{420, false}}) {
        SCOPED_TRACE(c.width);
        pl.dlg->resize(c.width, 600);
        QApplication::processEvents();
        pl.Mouse(QEvent::MouseButtonPress, QPoint(c.width / 3, 200), Qt::RightButton);
        ASSERT_FALSE(pl.dlg->PanelsShown());
        // Without the buttons the caption's width holds the whole title but at the narrowest.
        const QString wide = pl.dlg->CaptionTitleShown().text;
        EXPECT_TRUE(wide == whole || (c.width < 450 && wide.endsWith(QChar(0x2026) + stamp))) << wide.toStdString();
        pl.Mouse(QEvent::MouseButtonPress, CScreenDlgBase::CaptionIconRect().center());
        pl.Mouse(QEvent::MouseButtonRelease, CScreenDlgBase::CaptionIconRect().center());
        ASSERT_TRUE(pl.dlg->PanelsShown());

        const auto [room, shown] = pl.dlg->CaptionTitleShown();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("[ TSQ Player 1 ] K"))) << shown.toStdString();
        EXPECT_TRUE(shown == whole || shown.endsWith(QChar(0x2026) + stamp)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room.width()) << shown.toStdString();
        const QRect picture = CScreenScene::ImageArea(pl.dlg->ViewRect(), pl.dlg->Layout(), true);
        if (c.inCaption) {
            EXPECT_LT(room.bottom(), picture.top());
            EXPECT_LE(room.right(), pl.dlg->width() - 320) << "left of the buttons";
        } else {
            EXPECT_TRUE(picture.contains(room)) << "over the picture";
            EXPECT_LT(room.bottom(), picture.bottom() - 30) << "above the frame's time";
        }

        pl.dlg->repaint();
        const QImage shot = pl.dlg->grab().toImage();
        shot.save(QString::fromStdString(
            (ArtifactDir() / ("player_title_panels_" + std::to_string(c.width) + ".png")).string()));
        QImage reference;
        ASSERT_NO_FATAL_FAILURE(DrawTitleAlone(shown, room, shot.size(), reference));
        // Every bright pixel of the text drawn alone is bright on screen, and nothing bright follows
        // the text's end in its rectangle.
        int inked = 0, missing = 0, textRight = room.left(), after = 0;
        for (int y = room.top(); y <= room.bottom(); ++y)
            for (int x = room.left(); x <= room.right(); ++x)
                if (qGray(reference.pixel(x, y)) > 200) {
                    ++inked;
                    missing += qGray(shot.pixel(x, y)) < 150 ? 1 : 0;
                    textRight = std::max(textRight, x);
                }
        for (int y = room.top(); y <= room.bottom(); ++y)
            for (int x = textRight + 3; x <= room.right(); ++x)
                after += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
        EXPECT_GT(inked, 200);
        EXPECT_EQ(missing, 0) << missing << " of " << inked << " pixels of the title not drawn";
        EXPECT_EQ(after, 0) << after << " bright pixels after the title's end";
    }
}

TEST_F(PlayerScreen, ShowsItsTextsWhole) {
    const auto file = WriteRecording(dir.Path(), "a recording with a long name.tsq", 5);
    Player pl(file);
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() >= 1; }, 20s));
    QApplication::processEvents();
    EXPECT_EQ(qvtest::ClippedTexts(pl.dlg), "");
    pl.dlg->grab().save(QStringLiteral("/tmp/textfit-player.png"));
}

TEST_F(PlayerScreen, PlayControlsByButtonAndKey) {
    const auto file = WriteRecording(dir.Path(), "ctl.tsq", 5);
    Player pl(file);
    pl.Click(CTSQPlayerDlg::kBtnHold);
    auto* loop = static_cast<QCheckBox*>(pl.dlg->Button(CTSQPlayerDlg::kChkLoop));
    loop->click(); // loop off
    ASSERT_EQ(pl.dlg->Camera().Player().m_bLoop.load(), 0);
    struct Step {
        const char* what;
        int control; // or a key
        bool key;
        int frame;
    };
    const Step steps[] = {
        {"first", CTSQPlayerDlg::kBtnFirst, false, 1},
        {"step forward", CTSQPlayerDlg::kBtnStepForward, false, 2},
        {"F", Qt::Key_F, true, 3},
        {"step back", CTSQPlayerDlg::kBtnStepBack, false, 2},
        {"B", Qt::Key_B, true, 1},
        {"last", CTSQPlayerDlg::kBtnLast, false, 5},
        {"forward without loop stops at range last", CTSQPlayerDlg::kBtnForward, false, 5},
        {"first again", CTSQPlayerDlg::kBtnFirst, false, 1},
        {"forward plays to the end and holds", CTSQPlayerDlg::kBtnForward, false, 5},
        {"backward plays to the start and holds", CTSQPlayerDlg::kBtnBackward, false, 1},
    };
    for (const Step& s : steps) {
        if (s.key)
            pl.Key(s.control);
        else
            pl.Click(s.control);
        EXPECT_TRUE(pl.SettlesAt(s.frame)) << s.what << ": at " << pl.Shown();
        // Each read takes the recorded interval of its frame as the period.
        if (s.frame > 0 && pl.dlg->PlayMode() == 2) {
            EXPECT_TRUE(
                PumpUntil([&] { return pl.dlg->Camera().m_nStreamPeriod.load() == int(IntervalOf(s.frame)); }, 5s))
                << s.what;
        }
    }
    // Held at the start: the end's notice enables the buttons again (posted from the stream
    // thread); backward without loop then does nothing.
    ASSERT_TRUE(PumpUntil([&] { return pl.dlg->Button(CTSQPlayerDlg::kBtnBackward)->isEnabled(); }, 20s));
    pl.Click(CTSQPlayerDlg::kBtnBackward);
    EXPECT_EQ(pl.dlg->PlayMode(), 2);
    EXPECT_TRUE(pl.dlg->Button(CTSQPlayerDlg::kBtnForward)->isEnabled());
    EXPECT_TRUE(pl.dlg->Button(CTSQPlayerDlg::kBtnBackward)->isEnabled());
    EXPECT_FALSE(pl.dlg->Button(CTSQPlayerDlg::kBtnHold)->isEnabled());

    // With loop, playing wraps within the range 2..4.
    loop->click();
    pl.dlg->Camera().Player().m_nRangeFirst = 2;
    pl.dlg->Camera().Player().m_nRangeLast = 4;
    pl.Click(CTSQPlayerDlg::kBtnForward);
    std::vector<int> order;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const int s = pl.Shown();
            if (order.empty() || order.back() != s)
                order.push_back(s);
            return order.size() >= 8;
        },
        20s));
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_GE(order[i], 2) << i;
        EXPECT_LE(order[i], 4) << i;
    }
    pl.Click(CTSQPlayerDlg::kBtnHold);
}

TEST_F(PlayerScreen, SeekAndRangeEditsClamp) {
    const auto file = WriteRecording(dir.Path(), "seek.tsq", 8);
    Player pl(file);
    QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
    pl.Mouse(QEvent::MouseButtonPress, pl.dlg->CounterRect().center());
    pl.Mouse(QEvent::MouseButtonRelease, pl.dlg->CounterRect().center());
    ASSERT_TRUE(seek->isVisible());
    struct Case {
        const char* text;
        int frame;
    };
    for (const Case c : {Case{"0", 1}, Case{"-5", 1}, Case{"abc", 1}, Case{"99999999999", 8}, Case{"6", 6}}) {
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(seek, &first); // the first key holds playback
        seek->setText(QString::fromLatin1(c.text));
        EXPECT_TRUE(pl.SettlesAt(c.frame)) << c.text << ": at " << pl.Shown();
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(seek, &enter);
    EXPECT_FALSE(seek->isVisible());
    EXPECT_TRUE(pl.dlg->isVisible());

    struct RangeCase {
        int control;
        const char* text;
        int first, last;
    };
    const RangeCase ranges[] = {
        {CTSQPlayerDlg::kEditRangeLast, "5", 1, 5},   {CTSQPlayerDlg::kEditRangeFirst, "9", 4, 5},
        {CTSQPlayerDlg::kEditRangeFirst, "-3", 1, 5}, {CTSQPlayerDlg::kEditRangeLast, "0", 1, 2},
        {CTSQPlayerDlg::kEditRangeLast, "abc", 1, 2}, {CTSQPlayerDlg::kEditRangeLast, "100", 1, 8},
    };
    for (const RangeCase& r : ranges) {
        const QRect label =
            r.control == CTSQPlayerDlg::kEditRangeFirst ? pl.dlg->FirstLabelRect() : pl.dlg->LastLabelRect();
        pl.Mouse(QEvent::MouseButtonPress, label.center());
        pl.Mouse(QEvent::MouseButtonRelease, label.center());
        QLineEdit* e = pl.dlg->Edit(r.control);
        ASSERT_TRUE(e->isVisible()) << r.text;
        e->setText(QString::fromLatin1(r.text));
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e, &ret);
        EXPECT_FALSE(e->isVisible());
        EXPECT_EQ(pl.dlg->RangeFirst(), r.first) << r.text;
        EXPECT_EQ(pl.dlg->RangeLast(), r.last) << r.text;
        EXPECT_EQ(pl.dlg->Camera().Player().m_nRangeFirst.load(), r.first);
        EXPECT_EQ(pl.dlg->Camera().Player().m_nRangeLast.load(), r.last);
    }
}

// The seek box's typing state is the GUI thread's and the stream thread reads it each frame: the
// box opened and closed by the user (a click away, the Loop box, Escape after a key) while frames
// play leaves playback running, and a typed key holds it.
TEST_F(PlayerScreen, SeekBoxOpenedAndClosedWhileFramesPlay) {
    const auto file = WriteRecording(dir.Path(), "seek_playing.tsq", 12);
    Player pl(file);
    CCameraDataInfo& camera = pl.dlg->Camera();
    QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
    auto* loop = static_cast<QCheckBox*>(pl.dlg->Button(CTSQPlayerDlg::kChkLoop));
    const auto playOn = [&] {
        const std::uint64_t frames = camera.FramesProcessed();
        return PumpUntil([&] { return camera.FramesProcessed() >= frames + 2; }, 20s);
    };
    const auto openBox = [&] {
        pl.Mouse(QEvent::MouseButtonPress, pl.dlg->CounterRect().center());
        pl.Mouse(QEvent::MouseButtonRelease, pl.dlg->CounterRect().center());
        return seek->isVisible();
    };
    enum class Close { ClickAway, Loop, KeyThenEscape };
    for (const Close how :
         {Close::ClickAway, Close::Loop, Close::KeyThenEscape, Close::ClickAway, Close::KeyThenEscape}) {
        SCOPED_TRACE(int(how));
        ASSERT_TRUE(playOn());
        // Frames play on while the GUI thread is busy elsewhere, as between a user's clicks.
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(openBox());
        if (how == Close::KeyThenEscape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
            QApplication::sendEvent(seek, &key);
            EXPECT_EQ(pl.dlg->PlayMode(), 2) << "a typed key holds playback";
        }
        std::this_thread::sleep_for(30ms);
        switch (how) {
        case Close::ClickAway:
            pl.Mouse(QEvent::MouseButtonPress, QPoint(200, 200));
            pl.Mouse(QEvent::MouseButtonRelease, QPoint(200, 200));
            break;
        case Close::Loop:
            loop->click(); // off and on again: the recording keeps looping
            loop->click();
            break;
        case Close::KeyThenEscape: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(seek, &escape);
            break;
        }
        }
        EXPECT_FALSE(seek->isVisible());
        std::this_thread::sleep_for(70ms); // the stream thread goes on with frames (held: the same one)
        if (how == Close::KeyThenEscape)
            pl.Click(CTSQPlayerDlg::kBtnForward);
    }
    EXPECT_TRUE(loop->isChecked());
    EXPECT_EQ(camera.Player().m_bLoop.load(), 1);
    EXPECT_TRUE(playOn()) << "playback stopped";
    EXPECT_NE(pl.dlg->PlayMode(), 2);
}

TEST_F(PlayerScreen, TimelineDragsClampToTheFileAndRange) {
    // 60 frames on the narrowest window: under 5 pixels a frame, so neighbouring handles overlap.
    const auto file = WriteRecording(dir.Path(), "drag.tsq", 60);
    Player pl(file);
    pl.dlg->resize(CTSQPlayerDlg::kMinWidth, CTSQPlayerDlg::kMinHeight);
    pl.Click(CTSQPlayerDlg::kBtnHold);
    const QRect track = pl.dlg->TrackRect();
    auto xOf = [&](int frame) { return player::FrameX(track.left(), track.right() + 1, frame, 60); };
    const int y = pl.dlg->ThumbRect().center().y();
    // Thumb past either end.
    pl.Drag(pl.dlg->ThumbRect().center(), QPoint(track.left() - 40, y));
    EXPECT_TRUE(pl.SettlesAt(1));
    pl.Drag(pl.dlg->ThumbRect().center(), QPoint(track.right() + 40, y));
    EXPECT_TRUE(pl.SettlesAt(60));

    // First handle onto the last: one frame before it; the handles then overlap at the file's end
    // and a press takes the first handle.
    const int hy = pl.dlg->FirstHandleRect().center().y();
    pl.Drag(QPoint(xOf(1), hy), QPoint(track.right() + 40, hy));
    EXPECT_EQ(pl.dlg->RangeFirst(), 59);
    EXPECT_EQ(pl.dlg->RangeLast(), 60);
    ASSERT_TRUE(pl.dlg->FirstHandleRect().intersects(pl.dlg->LastHandleRect()));
    pl.Drag(QPoint(xOf(60) - 1, hy), QPoint(track.left(), hy));
    EXPECT_EQ(pl.dlg->RangeFirst(), 1);
    EXPECT_EQ(pl.dlg->RangeLast(), 60);

    // Last handle onto the first: one frame after it.
    pl.Drag(QPoint(xOf(60) - 1, hy), QPoint(track.left() - 40, hy));
    EXPECT_EQ(pl.dlg->RangeFirst(), 1);
    EXPECT_EQ(pl.dlg->RangeLast(), 2);
    const int to = xOf(30) + 3;
    pl.Drag(QPoint(xOf(2) - 1, hy), QPoint(to, hy));
    ASSERT_EQ(pl.dlg->RangeLast(), player::FrameAt(track.left(), track.right() + 1, to, 60));
    const int width = pl.dlg->RangeLast() - 1;

    // The band against either end keeps its width.
    const int by = pl.dlg->BandRect().center().y();
    pl.Drag(QPoint(xOf(15), by), QPoint(track.right() + 60, by));
    EXPECT_EQ(pl.dlg->RangeLast(), 60);
    EXPECT_EQ(pl.dlg->RangeLast() - pl.dlg->RangeFirst(), width);
    pl.Drag(QPoint(xOf(45), by), QPoint(track.left() - 60, by));
    EXPECT_EQ(pl.dlg->RangeFirst(), 1);
    EXPECT_EQ(pl.dlg->RangeLast() - pl.dlg->RangeFirst(), width);
}

TEST_F(PlayerScreen, StripMovesAndBorderResizesThroughTheWindowSystem) {
    const auto file = WriteRecording(dir.Path(), "win.tsq", 3);
    std::vector<int> calls; // edges, 0 for a move
    PlayerScreenServices services;
    services.startSystemDrag = [&calls](QWidget*, Qt::Edges edges) {
        calls.push_back(int(edges));
        return true;
    };
    Player pl(file, 0, services);
    const QRect strip(0, pl.dlg->height() - 120, pl.dlg->width(), 120);
    // The window system runs a move or resize from the first move of the held button: a click alone
    // (whose release the window system might never see) starts none.
    const auto drag = [&](QPoint from) {
        pl.Mouse(QEvent::MouseButtonPress, from);
        pl.Mouse(QEvent::MouseMove, from + QPoint(0, 20));
        pl.Mouse(QEvent::MouseButtonRelease, from + QPoint(0, 20));
    };
    const QPoint free(strip.center().x(), strip.bottom() - 10); // under the play buttons
    pl.Mouse(QEvent::MouseButtonPress, free);
    pl.Mouse(QEvent::MouseButtonRelease, free);
    EXPECT_TRUE(calls.empty());
    drag(free);
    drag(QPoint(2, 300));
    drag(QPoint(pl.dlg->width() - 3, pl.dlg->height() - 3));
    drag(QPoint(300, 300)); // the view: neither
    // Nor the strip's controls: the counter, a range label, the track, a play button.
    drag(pl.dlg->CounterRect().center());
    drag(pl.dlg->FirstLabelRect().center());
    drag(QPoint(pl.dlg->TrackRect().center().x(), pl.dlg->TrackRect().top()));
    drag(pl.dlg->Button(CTSQPlayerDlg::kBtnHold)->geometry().center());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], int(Qt::LeftEdge));
    EXPECT_EQ(calls[2], int(Qt::RightEdge | Qt::BottomEdge));

    // A double click on the play button that the mode disables does nothing; on the view it
    // toggles full screen and back.
    pl.Click(CTSQPlayerDlg::kBtnHold);
    const QRect normal = pl.dlg->geometry();
    const QPoint onHold = pl.dlg->Button(CTSQPlayerDlg::kBtnHold)->geometry().center();
    pl.Mouse(QEvent::MouseButtonDblClick, onHold);
    EXPECT_EQ(pl.dlg->geometry(), normal);
    pl.Mouse(QEvent::MouseButtonDblClick, QPoint(200, 200));
    EXPECT_EQ(pl.dlg->geometry(), pl.dlg->screen()->geometry());
    drag(QPoint(2, 300)); // no resizing in full screen
    EXPECT_EQ(calls.size(), 3u);
    pl.Mouse(QEvent::MouseButtonDblClick, QPoint(200, 200));
    EXPECT_EQ(pl.dlg->geometry(), normal);

    // The window stops at its minimum size; Enter and Escape leave it open.
    pl.dlg->resize(100, 100);
    EXPECT_EQ(pl.dlg->size(), QSize(384, 358));
    pl.Key(Qt::Key_Return);
    pl.Key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(pl.dlg->isVisible());
}

TEST_F(PlayerScreen, FilesWithoutAWholeFrameDoNotOpen) {
    // Headers only, and a file missing altogether.
    const auto whole = WriteRecording(dir.Path(), "one.tsq", 1);
    const auto headers = dir / "headers.tsq";
    {
        std::ifstream in(whole, std::ios::binary);
        std::vector<char> bytes(1022);
        in.read(bytes.data(), 1022);
        std::ofstream(headers, std::ios::binary).write(bytes.data(), 1022);
    }
    for (const auto& file : {headers, dir / "missing.tsq"}) {
        BoxCloser boxes;
        Player pl(file);
        EXPECT_FALSE(pl.dlg->IsOpen()) << file;
        EXPECT_EQ(pl.dlg->FrameCount(), -1);
        for (int c = CTSQPlayerDlg::kBtnFirst; c <= CTSQPlayerDlg::kBtnStepForward; ++c)
            EXPECT_FALSE(pl.dlg->Button(c)->isEnabled()) << c;
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 20s));
        EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("TSQ Player|"))) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("TSQ Open Fail."))) << boxes.texts[0].toStdString();
        pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_not_open.png").string()));
    }
}

// A recording deep in folders, its path past 1024 bytes, opens and plays as any other.
TEST_F(PlayerScreen, ARecordingWhosePathIsLongerThan1024BytesOpens) {
    std::filesystem::path deep = dir.Path();
    while (deep.string().size() < 1100)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const auto file = WriteRecording(deep, "deep.tsq", 3);
    ASSERT_GT(file.string().size(), 1100u);
    BoxCloser boxes;
    Player pl(file);
    ASSERT_TRUE(pl.dlg->IsOpen());
    EXPECT_EQ(pl.dlg->FrameCount(), 3);
    pl.Click(CTSQPlayerDlg::kBtnLast);
    EXPECT_TRUE(pl.SettlesAt(3));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(PlayerScreen, CutLastFrameIsNotCountedAndOneFrameShowsNoBand) {
    const auto five = WriteRecording(dir.Path(), "five.tsq", 5);
    std::filesystem::resize_file(five, std::filesystem::file_size(five) - 100);
    {
        Player pl(five);
        EXPECT_EQ(pl.dlg->FrameCount(), 4);
        pl.Click(CTSQPlayerDlg::kBtnLast);
        EXPECT_TRUE(pl.SettlesAt(4));
    }
    const auto one = WriteRecording(dir.Path(), "single.tsq", 1);
    Player pl(one);
    EXPECT_EQ(pl.dlg->FrameCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() == 1; }, 20s));
    pl.Key(Qt::Key_F);
    pl.Key(Qt::Key_B);
    EXPECT_EQ(pl.dlg->CurrentFrame(), 1);
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_one_frame.png").string()));
}

TEST_F(PlayerScreen, CommandsNeedAnOpenFileAndChangeOnlyThePlayersRecord) {
    const auto many = WriteRecording(dir.Path(), "cmd.tsq", 3);
    const int ids[] = {cmd::InvertPalette, cmd::Mirror,           cmd::Flip, cmd::PaletteGlowbow, cmd::PaletteYellow,
                       cmd::FrameRateFull, cmd::FrameRate5Seconds};
    {
        BoxCloser boxes;
        Player none(dir / "absent.tsq");
        for (int id : ids)
            EXPECT_FALSE(none.dlg->Commands().State(id).enabled) << id;
        EXPECT_FALSE(none.dlg->OnCommand(cmd::Mirror));
        EXPECT_EQ(none.option.m_bMirror.load(), 0);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 20s));
    }
    Player pl(many);
    for (int id : ids)
        EXPECT_TRUE(pl.dlg->Commands().State(id).enabled) << id;
    for (int id : {cmd::Freeze, cmd::Live, cmd::FocusZoom})
        EXPECT_FALSE(pl.dlg->Commands().State(id).enabled) << id;
    ASSERT_TRUE(pl.dlg->OnCommand(cmd::Mirror));
    EXPECT_EQ(pl.option.m_bMirror.load(), 1);
    EXPECT_EQ(pl.dlg->Commands().State(cmd::Mirror).checked, std::optional<bool>(true));
    ASSERT_TRUE(pl.dlg->OnCommand(cmd::FrameRate1Second));
    EXPECT_EQ(pl.option.m_nFrameRate.load(), 4);
    EXPECT_EQ(pl.dlg->Commands().State(cmd::FrameRate1Second).checked, std::optional<bool>(true));
    ASSERT_TRUE(pl.dlg->OnCommand(cmd::PaletteGrey10));
    EXPECT_EQ(pl.dlg->Camera().GetPaletteType(), 2);
    // The caption's display button opens the menu with these commands.
    const auto display = pl.dlg->CaptionButtons().GetButton(3);
    pl.Mouse(QEvent::MouseMove, display->m_rect.center());
    pl.Mouse(QEvent::MouseButtonPress, display->m_rect.center());
    pl.Mouse(QEvent::MouseButtonRelease, display->m_rect.center());
    ASSERT_TRUE(PumpUntil([&] { return display->GetPopupMenu()->isVisible(); }, 20s));
    display->GetPopupMenu()->hide();
}

TEST_F(PlayerScreen, FourPlayersAtOnceAndFiftyOpenCloseCycles) {
    const auto file = WriteRecording(dir.Path(), "many.tsq", 6);
    {
        std::vector<std::unique_ptr<Player>> players;
        for (int i = 0; i < 4; ++i)
            players.push_back(std::make_unique<Player>(file, i));
        for (auto& pl : players)
            EXPECT_TRUE(PumpUntil([&] { return pl->Shown() > 0; }, 20s));
        EXPECT_EQ(players[3]->dlg->Title(), QStringLiteral("[ TSQ Player 4 ] many.tsq"));
    }
    // Each close must finish: the Player's destructor fails on a hang (its pump has a bound).
    for (int i = 0; i < 50; ++i) {
        Player pl(file);
        ASSERT_TRUE(PumpUntil([&] { return pl.Shown() > 0; }, 20s)) << i;
    }
}

} // namespace

namespace {

TEST_F(PlayerScreen, CommandsFollowTheFileOpenAndItsFrameCount) {
    FileStates players(dir.Path());
    const std::vector<FileStates::Row> rows = {
        {cmd::Environment, false, true, true},      // output settings
        {cmd::RoiSpot, false, true, true},          // an ROI tool
        {cmd::RoiLoad, false, true, true},          // ROI file
        {cmd::Freeze, false, false, false},         // freeze: never on a player
        {cmd::InvertPalette, false, true, true},    // invert
        {cmd::ZoomView, false, true, true},         // zoom view
        {cmd::FocusZoom, false, false, false},      // focus and zoom: no camera
        {cmd::Statistics, true, true, true},        // statistics viewer, even without a file
        {cmd::ChartProfile, false, true, true},     // a chart
        {cmd::ChartTimePlot, false, false, true},   // time plot
        {cmd::IsothermInterval, false, true, true}, // isotherm
        {cmd::RecordRaw, false, false, true},       // recording raw
        {cmd::RecordAvi, false, false, true},       // recording AVI
        {cmd::RecordRawStop, false, false, false},  // stop raw: nothing records
        {cmd::RecordAviStop, false, false, false},  // stop AVI
        {cmd::FrameRateFull, false, true, true},    // frame rate
    };
    players.Expect(rows);
    // The caption menus offer them.
    const std::set<int> offered = CaptionCommands(*players.big.dlg);
    for (const FileStates::Row& r : rows)
        EXPECT_EQ(offered.count(r.id), 1u) << r.id;
    // A player's drawing tools stop at 19 ROIs (a live screen's at 18).
    CVantorROI& roi = players.big.dlg->ROISet();
    for (int i = 0; i < 30 && roi.BeginAddMode(2); ++i) {
        ASSERT_GE(roi.AddRect({10 + i, 10}, {20 + i, 20}, false, {}, 0xFF), 0) << i;
        roi.EndAddMode();
    }
    EXPECT_EQ(roi.GetROICount(), 19);
}

TEST_F(PlayerScreen, RawRecordingOfAPlayingThenHeldPlayerHasEachFrameOnce) {
    const int n = 12;
    const auto file = WriteRecording(dir.Path(), "src.tsq", n);
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    std::filesystem::path recorded;
    {
        Player pl(file);
        RecordInto(pl, out);
        pl.dlg->Button(CTSQPlayerDlg::kChkLoop)->click(); // no loop: forward stops and holds at the end
        pl.Click(CTSQPlayerDlg::kBtnHold);
        pl.Click(CTSQPlayerDlg::kBtnFirst);
        ASSERT_TRUE(pl.SettlesAt(1));
        ASSERT_TRUE(pl.dlg->OnCommand(cmd::RecordRaw));
        // Held on frame 1 while the recording starts: the frame is processed again and again.
        ASSERT_TRUE(ProcessesMore(pl, 5));
        pl.Click(CTSQPlayerDlg::kBtnForward);
        ASSERT_TRUE(pl.SettlesAt(n));
        ASSERT_TRUE(ProcessesMore(pl, 5)); // held on the last frame
        EXPECT_TRUE(pl.dlg->Commands().State(cmd::RecordRawStop).enabled);
        ASSERT_TRUE(pl.dlg->OnCommand(cmd::RecordRawStop));
        ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->Recorders().Raw().IsRecording(); }, 20s));
        const auto files = FilesStartingWith(out, "TSQPlayer_Record_");
        ASSERT_EQ(files.size(), 1u);
        recorded = files.front();
        EXPECT_EQ(recorded.extension(), ".tsq");
    }
    // A second player plays the recording: the frames in order, none twice.
    Player again(recorded, 1);
    ASSERT_EQ(again.dlg->FrameCount(), n);
    again.Click(CTSQPlayerDlg::kBtnHold);
    again.Click(CTSQPlayerDlg::kBtnFirst);
    ASSERT_TRUE(again.SettlesAt(1));
    for (int f = 2; f <= n; ++f) {
        again.Click(CTSQPlayerDlg::kBtnStepForward);
        ASSERT_TRUE(again.SettlesAt(f)) << f;
    }
}

TEST_F(PlayerScreen, AviOfThePlayerIsAMovieOfWhatItShows) {
    const auto file = WriteRecording(dir.Path(), "movie.tsq", 8);
    const auto out = dir / "avi";
    std::filesystem::create_directories(out);
    std::filesystem::path movie;
    {
        Player pl(file, 1);
        RecordInto(pl, out);
        ASSERT_TRUE(PumpUntil([&] { return pl.Shown() > 0; }, 20s));
        ASSERT_TRUE(pl.dlg->OnCommand(cmd::RecordAvi));
        EXPECT_FALSE(pl.dlg->Commands().State(cmd::RecordAvi).enabled);
        ASSERT_TRUE(ProcessesMore(pl, 10));
        ASSERT_TRUE(pl.dlg->OnCommand(cmd::RecordAviStop));
        ASSERT_TRUE(ProcessesMore(pl, 3)); // the stream thread closes it at its next frame
        const auto files = FilesStartingWith(out, "TSQPlayer2_Record_");
        ASSERT_EQ(files.size(), 1u);
        movie = files.front();
    }
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=width,height,nb_read_frames -of csv=p=0 '" +
                                movie.string() + "' > '" + (dir / "probe.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream probe(dir / "probe.txt");
    std::string line;
    std::getline(probe, line);
    int w = 0, h = 0, frames = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d", &w, &h, &frames), 3) << line;
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_GE(frames, 10);
}

// Closing a player that writes an AVI waits for the movie's last frames: the file is finished, its
// index counting every frame that decodes.
TEST_F(PlayerScreen, ClosingThePlayerWhileItWritesAnAviFinishesTheMovie) {
    const auto file = WriteRecording(dir.Path(), "closing.tsq", 8);
    const auto out = dir / "avi";
    std::filesystem::create_directories(out);
    {
        Player pl(file, 1);
        RecordInto(pl, out);
        ASSERT_TRUE(PumpUntil([&] { return pl.Shown() > 0; }, 20s));
        ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Record AVI"), QStringLiteral("Recording")));
        ASSERT_TRUE(ProcessesMore(pl, 30));
        pl.alive->close();
        ASSERT_TRUE(PumpUntil([&] { return pl.alive.isNull(); }, 20s, qvtest::DeferredDeletes::Run));
    }
    const auto files = FilesStartingWith(out, "TSQPlayer2_Record_");
    ASSERT_EQ(files.size(), 1u);
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_frames,nb_read_frames -of default=nw=1 '" +
                                files.front().string() + "' > '" + (dir / "probe.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream probe(dir / "probe.txt");
    std::map<std::string, std::string> info;
    for (std::string line; std::getline(probe, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    ASSERT_TRUE(info.count("nb_frames") && info.count("nb_read_frames"));
    EXPECT_EQ(info["nb_frames"], info["nb_read_frames"]) << "the index was written after the last frame";
    EXPECT_GE(std::atoi(info["nb_read_frames"].c_str()), 30);
}

// An AVI into a drive that fills up: the player tells the failure with its reason in the failure
// colour, and never as a stop; the frames written before it play to the end with their index, and
// Record AVI is offered again.
TEST_F(PlayerScreen, AnAviIntoADriveThatFillsUpIsToldAsFailedAndPlaysWhatItHolds) {
    qvtest::SmallFileSystem small(300 * 1024);
    if (small.Path().empty())
        GTEST_SKIP() << small.Why();
    const auto file = WriteRecording(dir.Path(), "filling.tsq", 8);
    Player pl(file, 1);
    RecordInto(pl, small.Path());
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() > 0; }, 20s));
    const auto noticeWith = [&](const QString& start) -> std::shared_ptr<_cam_notify_> {
        for (const auto& n : pl.dlg->Notices().Snapshot())
            if (n->m_strText.startsWith(start))
                return n;
        return nullptr;
    };
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Record AVI"), QStringLiteral("Recording")));
    // Told once the next frame has opened the file.
    EXPECT_TRUE(PumpUntil([&] { return noticeWith(QStringLiteral("Record AVI Start")) != nullptr; }, 20s));
    std::shared_ptr<_cam_notify_> failed;
    ASSERT_TRUE(PumpUntil([&] { return (failed = noticeWith(QStringLiteral("Record AVI Fail"))) != nullptr; }, 60s));
    const auto files = FilesStartingWith(small.Path(), "TSQPlayer2_Record_");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(failed->m_strText,
              QStringLiteral("Record AVI Fail: No space left on device - %1").arg(QString::fromStdString(files[0])));
    EXPECT_EQ(failed->m_clrColor, COLORREF(0x7FFF));
    EXPECT_FALSE(noticeWith(QStringLiteral("Record AVI Stop"))) << "a failed movie is not shown as stopped";
    EXPECT_FALSE(pl.dlg->Recorders().Avi().IsRecording());
    EXPECT_TRUE(pl.dlg->Commands().State(cmd::RecordAvi).enabled);
    pl.dlg->repaint();
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_avi_drive_full.png").string()));

    const qvtest::MoviePlayback movie = qvtest::PlayMovie(files[0]);
    EXPECT_EQ(movie.codec, "msvideo1");
    EXPECT_GT(movie.decodedFrames, 0);
    EXPECT_EQ(movie.indexedFrames, movie.decodedFrames) << "the index names every frame in the file";
    EXPECT_EQ(movie.decodeNotes, "");
}

// A damaged frame stops play on the last frame read, with a notice; the frames around it stay in
// reach of the controls, and playing into it again stops again there.
TEST_F(PlayerScreen, ADamagedFrameStopsPlayWithANoticeAndTheOtherFramesStayInReach) {
    const auto file = WriteDamagedRecording(dir.Path(), 6, 4);
    Player pl(file);
    ASSERT_EQ(pl.dlg->FrameCount(), 6);
    const auto readFails = [&] {
        const auto notices = pl.dlg->Notices().Snapshot();
        return std::count_if(notices.begin(), notices.end(), [](const std::shared_ptr<_cam_notify_>& n) {
            return n->m_strText == QStringLiteral("TSQ Frame 4 Read Fail. Play Stopped.");
        });
    };
    ASSERT_TRUE(PumpUntil([&] { return readFails() == 1; }, 20s));
    EXPECT_TRUE(pl.SettlesAt(3)) << "the counter and the picture show the last frame read";
    EXPECT_TRUE(pl.dlg->CanPlay());
    for (int control : {CTSQPlayerDlg::kBtnFirst, CTSQPlayerDlg::kBtnBackward, CTSQPlayerDlg::kBtnForward,
                        CTSQPlayerDlg::kBtnLast, CTSQPlayerDlg::kBtnStepBack, CTSQPlayerDlg::kBtnStepForward})
        EXPECT_TRUE(pl.dlg->Button(control)->isEnabled()) << control;
    QApplication::processEvents();
    pl.dlg->grab().save(QString::fromStdString((ArtifactDir() / "player_damaged_frame.png").string()));

    // The first frame, by its button; the frame past the damage, typed into the counter's seek box.
    pl.Click(CTSQPlayerDlg::kBtnFirst);
    EXPECT_TRUE(pl.SettlesAt(1));
    pl.Mouse(QEvent::MouseButtonPress, pl.dlg->CounterRect().center());
    pl.Mouse(QEvent::MouseButtonRelease, pl.dlg->CounterRect().center());
    QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
    ASSERT_TRUE(seek->isVisible());
    QTest::keyClick(seek, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(seek, QStringLiteral("5"));
    QTest::keyClick(seek, Qt::Key_Return);
    EXPECT_TRUE(pl.SettlesAt(5));
    // Back from 5 runs into frame 4 and stops on 5 again, told once more.
    pl.Click(CTSQPlayerDlg::kBtnBackward);
    ASSERT_TRUE(PumpUntil([&] { return readFails() == 2; }, 20s));
    EXPECT_TRUE(pl.SettlesAt(5));
    pl.Click(CTSQPlayerDlg::kBtnLast);
    EXPECT_TRUE(pl.SettlesAt(6));
    for (int id : {cmd::ExportPng, cmd::RecordRaw})
        EXPECT_TRUE(pl.dlg->Commands().State(id).enabled) << id;
}

// A recording cut short while the player plays backward above its new end: play stops with one
// notice that says the file was cut, on the last frame still in the file, and every frame left stays
// in reach of the controls, the counter and the timeline. Cut to its headers, nothing is left to play,
// and the stop is told once as well.
TEST_F(PlayerScreen, ARecordingCutWhilePlayingBackwardStopsOnceAndKeepsWhatIsLeft) {
    const std::uint64_t stride = std::uint64_t(kH + 2) * kW * 2;
    struct Case {
        int leftFrames;
        const char* notice;
    };
    for (const Case c :
         {Case{15, "TSQ File Cut to 15 Frames. Play Stopped."}, Case{0, "TSQ File Cut to 0 Frames. Play Stopped."}}) {
        SCOPED_TRACE(c.leftFrames);
        const auto file = WriteRecording(dir.Path(), "cut.tsq", 30);
        Player pl(file);
        pl.Click(CTSQPlayerDlg::kBtnLast);
        ASSERT_TRUE(pl.SettlesAt(30));
        std::filesystem::resize_file(file, 1022 + std::uint64_t(c.leftFrames) * stride);
        pl.Click(CTSQPlayerDlg::kBtnBackward);
        const auto stops = [&] {
            const auto notices = pl.dlg->Notices().Snapshot();
            std::vector<QString> texts;
            for (const auto& n : notices)
                if (n->m_strText.contains(QStringLiteral("Play Stopped")))
                    texts.push_back(n->m_strText);
            return texts;
        };
        ASSERT_TRUE(PumpUntil([&] { return !stops().empty(); }, 20s));
        // The hold reads its frame again many times over: no second notice comes of it.
        ASSERT_TRUE(c.leftFrames == 0 || ProcessesMore(pl, 10));
        std::this_thread::sleep_for(100ms);
        QApplication::processEvents();
        ASSERT_EQ(stops().size(), 1u) << stops().back().toStdString();
        EXPECT_EQ(stops().front().toStdString(), c.notice);
        pl.dlg->repaint();
        pl.dlg->grab().save(
            QString::fromStdString((ArtifactDir() / ("player_cut_" + std::to_string(c.leftFrames) + ".png")).string()));
        if (c.leftFrames == 0) {
            EXPECT_FALSE(pl.dlg->CanPlay());
            continue;
        }
        EXPECT_TRUE(pl.SettlesAt(15));
        EXPECT_EQ(pl.dlg->FrameCount(), 15);
        EXPECT_EQ(pl.dlg->RangeLast(), 15);
        EXPECT_TRUE(pl.dlg->CanPlay());
        for (int control : {CTSQPlayerDlg::kBtnFirst, CTSQPlayerDlg::kBtnBackward, CTSQPlayerDlg::kBtnForward,
                            CTSQPlayerDlg::kBtnLast, CTSQPlayerDlg::kBtnStepBack, CTSQPlayerDlg::kBtnStepForward})
            EXPECT_TRUE(pl.dlg->Button(control)->isEnabled()) << control;
        pl.Click(CTSQPlayerDlg::kBtnFirst);
        EXPECT_TRUE(pl.SettlesAt(1));
        pl.Click(CTSQPlayerDlg::kBtnStepForward);
        EXPECT_TRUE(pl.SettlesAt(2));
        // The frame typed into the counter; one past the new end shows the new end.
        QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
        for (const auto& [typed, frame] : {std::pair{"9", 9}, std::pair{"20", 15}}) {
            pl.Mouse(QEvent::MouseButtonPress, pl.dlg->CounterRect().center());
            pl.Mouse(QEvent::MouseButtonRelease, pl.dlg->CounterRect().center());
            ASSERT_TRUE(seek->isVisible());
            QTest::keyClicks(seek, QString::fromLatin1(typed));
            QTest::keyClick(seek, Qt::Key_Return);
            EXPECT_TRUE(pl.SettlesAt(frame)) << typed;
        }
        // Playing forward again without loop ends at the new end, with no read failure.
        static_cast<QCheckBox*>(pl.dlg->Button(CTSQPlayerDlg::kChkLoop))->click();
        pl.Click(CTSQPlayerDlg::kBtnFirst);
        ASSERT_TRUE(pl.SettlesAt(1));
        pl.Click(CTSQPlayerDlg::kBtnForward);
        EXPECT_TRUE(pl.SettlesAt(15));
        EXPECT_EQ(stops().size(), 1u);
    }
}

// A recording whose first frame cannot be read has nothing to show: the stream ends and nothing that
// would move to another frame is left to press.
TEST_F(PlayerScreen, AFirstFrameThatCannotBeReadLeavesNothingToPlay) {
    // Sound headers, then holes where the frames should be.
    const auto file = WriteRecording(dir.Path(), "holes.tsq", 1);
    std::filesystem::resize_file(file, 1022);
    std::filesystem::resize_file(file, 8ull << 20);
    Player pl(file);
    ASSERT_TRUE(pl.dlg->IsOpen());
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->CanPlay(); }, 20s));
    for (int control = CTSQPlayerDlg::kBtnFirst; control <= CTSQPlayerDlg::kBtnStepForward; ++control)
        EXPECT_FALSE(pl.dlg->Button(control)->isEnabled()) << control;
    pl.Key(Qt::Key_F);
    pl.dlg->SetPlayMode(CTSQPlayerDlg::kBtnLast);
    pl.Mouse(QEvent::MouseButtonPress, pl.dlg->CounterRect().center());
    EXPECT_FALSE(pl.dlg->Edit(CTSQPlayerDlg::kEditSeek)->isVisible());
    for (int id : {cmd::ExportPng, cmd::RecordRaw, cmd::RecordCsv, cmd::RecordAvi})
        EXPECT_FALSE(pl.dlg->Commands().State(id).enabled) << id;
}

// The play period follows the recorded intervals, but an interval of 0 (every recording's first
// frame) or a tiny one does not make the player spin.
TEST_F(PlayerScreen, RecordedIntervalsSetThePlayPeriodWithAFloor) {
    struct Case {
        std::uint32_t recorded;
        int period;
    };
    for (const Case c : {Case{0, int(CCameraDataInfo::kUnrecordedPlayPeriodMs)},
                         Case{2, int(CCameraDataInfo::kMinPlayPeriodMs)}, Case{20, 20}}) {
        SCOPED_TRACE(c.recorded);
        qvtest::TsqContent content;
        content.width = kW;
        content.height = kH;
        content.frames = 4;
        content.fill = [](int f, std::uint16_t* px) { std::fill(px, px + kW * kH, std::uint16_t(1000 + f)); };
        content.interval = [&c](int) { return c.recorded; };
        content.intervalOffset = kTrailerInterval;
        const auto file = dir / ("interval" + std::to_string(c.recorded) + ".tsq");
        ASSERT_TRUE(qvtest::WriteTsq(file, content));
        Player pl(file);
        ASSERT_TRUE(ProcessesMore(pl, 6));
        EXPECT_EQ(pl.dlg->PlayMode(), 3);
        EXPECT_EQ(pl.dlg->Camera().m_nStreamPeriod.load(), c.period);
    }
}

} // namespace

namespace {

// The peak resident size of the process so far, in KiB.
long PeakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::vector<char> FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

namespace qvtest::player {

// Recordings whose headers claim what the file cannot hold: each opens what is sound or is refused
// with the open-failure box, the player lives on, it takes no memory the file does not justify, and
// the file is left as it was.
TEST_F(PlayerScreen, HostileHeadersOpenWhatIsSoundOrAreRefused) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // File header (21 bytes: model, width, height, ...), then the data header whose camera
    // information block starts at byte 29 of it.
    const std::size_t info = 21 + 29;
    const Case cases[] = {
        {"65535 x 65535 in the file header", 1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zero size in the file header", 1, {0, 0, 0, 0}},
        {"unknown resolution code", info + 5, {0xFF}},
        {"unknown model code", info + 4, {0xFF}},
        {"a model without a data header", 0, {0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = WriteRecording(dir.Path(), "hostile.tsq", 3);
        {
            std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(c.offset));
            f.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        const std::vector<char> before = FileBytes(file);
        const long rss = PeakRssKiB();
        {
            BoxCloser boxes;
            Player pl(file);
            if (pl.dlg->IsOpen()) {
                EXPECT_GE(pl.dlg->FrameCount(), 1);
                PumpUntil([&] { return pl.dlg->Camera().FramesProcessed() > 0; }, 5s);
            } else {
                ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 20s));
                EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("TSQ Open Fail."))) << boxes.texts[0].toStdString();
            }
            QApplication::processEvents();
        }
        // A frame of 640 x 480 and its images come to a few MiB; 65535 x 65535 would be 8 GiB.
        EXPECT_LT(PeakRssKiB() - rss, 256 * 1024);
        EXPECT_EQ(FileBytes(file), before);
        std::filesystem::remove(file);
    }
}

// Files a user opens that the player cannot show: the refusal gives the reason the log has (a file whose
// headers no camera wrote is no recording, not one of an unknown model), "Not Open TSQ File." stays inside
// the picture, and no frame counter or band is drawn. A sparse file of 100 GB behind sound headers opens,
// breaks at its first frame and shows no counter either.
TEST_F(PlayerScreen, FilesItCannotShowSayWhyAndShowNoFrameCounter) {
    const std::vector<char> whole = FileBytes(WriteRecording(dir.Path(), "whole.tsq", 1));
    const auto write = [&](const char* name, std::string bytes) {
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return dir / name;
    };
    std::string unknownModel(whole.begin(), whole.end());
    unknownModel[21 + 29 + 4] = char(0x05);
    const char png[] = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x01\x00";
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* why;
    };
    std::vector<Case> cases = {
        {"empty", write("empty.tsq", ""), "The file is too short to hold a header."},
        {"500 bytes", write("short.tsq", std::string(whole.begin(), whole.begin() + 500)),
         "The file is too short to hold a header."},
        {"garbage", write("garbage.tsq", std::string(4096, 'g')), "Invalid Sensor Type."},
        {"headers only", write("headers.tsq", std::string(whole.begin(), whole.begin() + 1022)),
         "The file holds no whole frame."},
        {"unknown model code", write("model05.tsq", unknownModel), "Unsupported Model Type."},
        {"another format", write("picture.tsq", std::string(png, sizeof png - 1) + std::string(2000, '\0')),
         "The file is not a TSQ recording."},
        {"2 GiB of holes", write("holes.tsq", ""), "The file is not a TSQ recording."},
    };
    std::filesystem::resize_file(dir / "holes.tsq", std::uintmax_t(2) << 30);
    // A link to /dev/zero, a FIFO and a socket named .tsq: refused at once, nothing waits on the pipe.
    const auto notFiles = qvtest::MakeNotFiles(dir.Path(), "rec", ".tsq");
    ASSERT_EQ(notFiles.size(), 3u);
    for (const auto& n : notFiles)
        cases.push_back({n.kind, n.path, n.why});
    const qvtest::FifoWatch watch(notFiles);
    const auto noInkIn = [](const QImage& shot, const QRect& r, const QColor& ground) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixelColor(x, y) != ground)
                    return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCloser boxes;
        Player pl(c.file);
        pl.dlg->resize(384, 358); // the smallest player: the narrowest picture
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 20s));
        // The reason is the one the log gives for the same file.
        EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("TSQ Player|"))) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("TSQ Open Fail.\n") + QString::fromLatin1(c.why)))
            << boxes.texts[0].toStdString();
        EXPECT_FALSE(pl.dlg->IsOpen());
        QApplication::processEvents();
        const QImage shot = pl.dlg->grab().toImage();
        const QColor ground = pl.dlg->palette().window().color();
        EXPECT_TRUE(noInkIn(shot, pl.dlg->CounterRect().adjusted(-40, 0, 80, 0).intersected(shot.rect()), ground));
        // The overlay's light text lies on the black picture, clear of its sides and of the panels.
        const QRect v = pl.dlg->ViewRect();
        QRect picture;
        for (int y = v.top(); y <= v.bottom(); ++y)
            for (int x = v.left(); x <= v.right(); ++x)
                if (shot.pixelColor(x, y) == QColor(Qt::black))
                    picture |= QRect(x, y, 1, 1);
        ASSERT_FALSE(picture.isEmpty());
        int light = 0, outside = 0;
        for (int y = picture.top(); y <= v.bottom(); ++y)
            for (int x = v.left(); x <= v.right(); ++x)
                if (shot.pixelColor(x, y).lightness() > 200) {
                    ++light;
                    outside += !picture.adjusted(4, 0, -4, 0).contains(x, y);
                }
        EXPECT_GT(light, 100);
        EXPECT_EQ(outside, 0);
        shot.save(
            QString::fromStdString((ArtifactDir() / (std::string("player_refused_") + c.what + ".png")).string()));
        boxes.lastShot.save(
            QString::fromStdString((ArtifactDir() / (std::string("player_refused_box_") + c.what + ".png")).string()));
    }
    EXPECT_FALSE(watch.Freed());

    // Sound headers, then 100 GB of holes.
    const auto sparse = write("sparse.tsq", std::string(whole.begin(), whole.begin() + 1022));
    std::filesystem::resize_file(sparse, 100ull << 30);
    BoxCloser boxes;
    Player pl(sparse);
    ASSERT_TRUE(pl.dlg->IsOpen());
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->CanPlay(); }, 20s));
    QApplication::processEvents();
    const QImage shot = pl.dlg->grab().toImage();
    EXPECT_TRUE(noInkIn(shot, pl.dlg->CounterRect().adjusted(-40, 0, 80, 0).intersected(shot.rect()),
                        pl.dlg->palette().window().color()));
    shot.save(QString::fromStdString((ArtifactDir() / "player_refused_sparse.png").string()));
    std::filesystem::remove(sparse);
}

} // namespace qvtest::player
