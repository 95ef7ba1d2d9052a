// The player tests' rig: fixture recordings from qv_link's writer, one player window as the screen
// host opens it, and the waits and folders the tests share.
#pragma once

#include "player/TSQPlayerDlg.h"

#include "camdata/ImageDataInfo.h"
#include "config/ScrOptionInfo.h"
#include "msgbox/MSGBox.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/CameraData.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace playerrig {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

constexpr int kW = 640, kH = 480; // the writer's geometry for model 0x21

// Interval recorded in frame f's trailer (ms).
inline std::uint32_t IntervalOf(int f) {
    return 5 + std::uint32_t(f % 3);
}

// A recording from qv_link's writer: every pixel of frame f (1-based) holds 1000 + f.
inline std::filesystem::path WriteRecording(const std::filesystem::path& dir, const std::string& name, int frames) {
    qvtest::TsqContent content;
    content.width = kW;
    content.height = kH;
    content.frames = frames;
    content.fill = [](int f, std::uint16_t* px) { std::fill(px, px + kW * kH, std::uint16_t(1000 + f)); };
    content.interval = IntervalOf;
    content.intervalOffset = kTrailerInterval;
    EXPECT_TRUE(qvtest::WriteTsq(dir / name, content));
    return dir / name;
}

inline std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// Closes the program's message boxes as they come up (they run their own event loop) and keeps
// what they said.
class BoxCloser {
public:
    BoxCloser() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                    texts.push_back(box->windowTitle() + QLatin1Char('|') + box->ContentsAsText());
                    box->OnCommand(IDOK);
                }
        });
        m_timer.start();
    }
    std::vector<QString> texts;

private:
    QTimer m_timer;
};

// One player window on slot 1000 + slot, opened as the screen host does.
struct Player {
    explicit Player(const std::filesystem::path& file, int slot = 0, PlayerScreenServices services = {})
        : dlg(new CTSQPlayerDlg(1000 + slot, QString::fromStdString(file.string()), {}, &option, std::move(services))) {
        dlg->resize(640, 600);
        dlg->OnInitDialog();
        dlg->show();
    }
    ~Player() {
        QPointer<CTSQPlayerDlg> p = dlg;
        if (p) // a test may have closed it
            p->close();
        EXPECT_TRUE(PumpUntil([&] { return p.isNull(); }, 20s, qvtest::DeferredDeletes::Run));
    }
    // The frame whose pixels the newest published frame holds (from the numbered pixel), 0 without.
    int Shown() {
        std::shared_lock lock(dlg->Camera().FrameLock());
        if (!dlg->Camera().m_pStreamData || dlg->Camera().FramesProcessed() == 0)
            return 0;
        return int(dlg->Camera().m_pStreamData->m_raw[0]) - 1000;
    }
    // Waits until the player holds with frame `frame` shown.
    bool SettlesAt(int frame) {
        return PumpUntil([&] { return dlg->PlayMode() == 2 && Shown() == frame && dlg->CurrentFrame() == frame; }, 20s);
    }
    void Click(int control) { dlg->Button(control)->click(); }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dlg, &press);
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent ev(type, QPointF(p), dlg->mapToGlobal(QPointF(p)),
                       type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QApplication::sendEvent(dlg, &ev);
    }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseMove, from);
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }

    _scr_option_info_ option;
    CTSQPlayerDlg* dlg;
};

class PlayerScreen : public ::testing::Test {
protected:
    void SetUp() override { qvtest::EnsureProgramFiles(); } // as the program has them
    qvtest::TempDir dir{"player_"};
};

// Every file that begins with `prefix` in `folder`.
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& folder,
                                                            const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            out.push_back(entry.path());
    return out;
}

// The player's recordings go to `folder` with automatic names.
inline void RecordInto(Player& pl, const std::filesystem::path& folder) {
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(folder.string()) + QLatin1Char('/');
    env.m_bAutomaticFileName = true;
    pl.option.SetEnvInfo(env);
}

// Waits until the stream thread has processed `more` frames beyond now.
inline bool ProcessesMore(Player& pl, int more) {
    const auto start = pl.dlg->Camera().FramesProcessed();
    return PumpUntil([&] { return pl.dlg->Camera().FramesProcessed() >= start + std::uint64_t(more); }, 20s);
}
// One row of an enable table: the command's state without a file, with one frame and with 500 frames.
struct EnableRow {
    int id;
    bool none, oneFrame, frames500;
};

// Three players side by side: without a file, on one frame and on 500 frames (a sparse file).
struct ThreePlayers {
    explicit ThreePlayers(const std::filesystem::path& dir)
        : none(dir / "absent.tsq"), single(WriteRecording(dir, "one.tsq", 1), 1), big(Sparse(dir, 500), 2) {}
    // The command states of every row in the three players.
    void ExpectEnabled(const std::vector<EnableRow>& rows) const {
        for (const EnableRow& r : rows) {
            SCOPED_TRACE(r.id);
            EXPECT_EQ(none.dlg->Commands().State(r.id).enabled, r.none);
            EXPECT_EQ(single.dlg->Commands().State(r.id).enabled, r.oneFrame);
            EXPECT_EQ(big.dlg->Commands().State(r.id).enabled, r.frames500);
        }
    }
    static std::filesystem::path Sparse(const std::filesystem::path& dir, int frames) {
        auto file = WriteRecording(dir, "many.tsq", 1);
        EXPECT_TRUE(qvtest::ExtendSparse(file, qvtest::TsqContent{}, frames));
        return file;
    }

    BoxCloser boxes; // first: the player without a file says so in a box
    Player none, single, big;
};

// The commands a menu and its sub-menus offer.
inline std::set<int> OfferedCommands(QMenu* menu) {
    std::set<int> offered;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            offered.merge(OfferedCommands(action->menu()));
        else
            offered.insert(action->data().toInt());
    }
    return offered;
}

} // namespace playerrig
