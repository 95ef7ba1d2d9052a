// The player's picture after full screen and a resize: a paint while the stream thread makes the
// next frame shows the newest picture, not the text of a player without a file.
#include "screens/player/TSQPlayerDlg.h"
#include "livekit/PlayerRig.h"

#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "qttestkit/MouseClicks.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "testkit/WaitFor.h"
#include "framework/uithreads/UICameraThread.h"

#include "platform/ui/Message.h"

#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;
using qvtest::WaitFor;
using namespace qvtest::player;

// The hot square in the middle of every frame; the rest is a cool slope.
constexpr QRect kSquare(270, 190, 100, 100);

std::filesystem::path WriteSquareRecording(const std::filesystem::path& dir) {
    qvtest::TsqContent content;
    content.width = kW;
    content.height = kH;
    content.frames = 30;
    content.fill = [](int, std::uint16_t* px) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                px[y * kW + x] = std::uint16_t(kSquare.contains(x, y) ? 9000 : 3000 + x);
    };
    content.interval = IntervalOf;
    content.intervalOffset = kTrailerInterval;
    EXPECT_TRUE(qvtest::WriteTsq(dir / "square.tsq", content));
    return dir / "square.tsq";
}

// Holds the camera's frame lock, as the stream thread does while it makes a frame, until released
// (or a bound passes, so a broken run does not hang).
struct FrameBeingMade {
    explicit FrameBeingMade(CCameraDataInfo& cam)
        : holder([this, &cam] {
              qv::WriteLock lock(cam.FrameLock());
              held = true;
              WaitFor([this] { return release.load(); });
          }) {}
    ~FrameBeingMade() {
        release = true;
        holder.join();
    }
    std::atomic<bool> held{false}, release{false};
    std::thread holder;
};

class PlayerFullScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureProgramFiles()); }
    qvtest::TempDir dir{"player_fullscreen_"};
};

TEST_F(PlayerFullScreen, PictureShowsAfterFullScreenWhileTheNextFrameIsMade) {
    const auto file = WriteSquareRecording(dir.Path());
    enum class Way { CaptionButton, DoubleClick, WindowResize };
    struct Case {
        const char* name;
        Way way;
        bool held;
    };
    const Case cases[] = {
        {"full screen by its caption button, playing", Way::CaptionButton, false},
        {"full screen by its caption button, held", Way::CaptionButton, true},
        {"full screen by a double click on the picture, playing", Way::DoubleClick, false},
        {"full screen by a double click on the picture, held", Way::DoubleClick, true},
        {"a resize by the window system, playing", Way::WindowResize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPlayer player(file);
        ASSERT_TRUE(player.dlg);
        CTSQPlayerDlg* dlg = player.dlg;
        CCameraDataInfo& cam = dlg->Camera();
        ASSERT_TRUE(WaitFor([&] { return cam.FramesProcessed() > 0; }));
        if (c.held) {
            QAbstractButton* hold = dlg->Button(CTSQPlayerDlg::kBtnHold);
            qvtest::Click(hold, hold->rect().center());
            ASSERT_EQ(dlg->PlayMode(), 2);
        }
        const QSize normal = dlg->size();
        const auto toggle = [&] {
            if (c.way == Way::CaptionButton) {
                qvtest::Click(dlg, dlg->CaptionButtons().GetButton(CTSQPlayerDlg::kBtnFullScreen)->m_rect.center());
                return;
            }
            const QPoint at = dlg->ViewRect().center();
            qvtest::SendMouse(dlg, QEvent::MouseButtonPress, at, Qt::LeftButton);
            qvtest::SendMouse(dlg, QEvent::MouseButtonRelease, at, Qt::LeftButton);
            qvtest::SendMouse(dlg, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
            qvtest::SendMouse(dlg, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        };
        if (c.way == Way::WindowResize) {
            dlg->resize(normal + QSize(120, 80));
            dlg->resize(normal);
        } else {
            toggle();
            EXPECT_EQ(player.option->m_bEnlarged.load(), 1);
            toggle();
            EXPECT_EQ(player.option->m_bEnlarged.load(), 0);
        }
        EXPECT_EQ(dlg->size(), normal);

        QImage shot;
        {
            FrameBeingMade busy(cam);
            ASSERT_TRUE(WaitFor([&] { return busy.held.load(); }));
            shot = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        const std::string name = "player_fullscreen_" + std::to_string(&c - cases) + ".png";
        shot.save(QString::fromStdString((ArtifactDir() / name).string()));
        // The middle of the picture is the square in the colour the published frame gives it (the
        // smoothing of a few frames moves it a little); "Not Open TSQ File." leaves it black under
        // grey letters.
        const auto frame = cam.NewestFrame();
        ASSERT_TRUE(frame && frame->HasImage());
        const QRgb square =
            QImage(frame->paletted.data(), frame->width, frame->height, frame->width * 4, QImage::Format_RGB32)
                .pixel(kSquare.center());
        const QRect area = player.option->m_rcView;
        const QRgb seen = shot.pixel(area.left() + area.width() / 2, area.top() + area.height() / 2);
        EXPECT_NEAR(qRed(seen), qRed(square), 8);
        EXPECT_NEAR(qGreen(seen), qGreen(square), 8);
        EXPECT_NEAR(qBlue(seen), qBlue(square), 8);
        EXPECT_GE(dlg->ShownFrameIndex(), 0);
    }
}

} // namespace
