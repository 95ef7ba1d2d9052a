// Player screens for tests: recordings with numbered frames, a player opened as the screen host
// opens it, its menus opened by mouse as a user opens them, and a closer of the program's message boxes.
#pragma once

#include "screens/player/TSQPlayerDlg.h"

#include "mireluxkit/DialogAnswers.h"
#include "analysis/charts/ChartWindows.h"
#include "model/camdata/ImageDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "platform/ui/Message.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/config/ConfigMan.h"
#include "livekit/LiveRig.h"
#include "framework/msgbox/MSGBox.h"
#include "livekit/ScreenMenus.h"
#include "qttestkit/MenuClicks.h"
#include "qttestkit/PumpUntil.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qvtest::player {

using namespace std::chrono_literals;

// Camera data, the resource and language libraries that hold the menus, images and texts, and the
// chart windows' makers, as the program has them at start.
inline bool EnsureProgramFiles() {
    qvtest::EnsureProgramFiles();
    static std::once_flag once;
    std::call_once(once, [] { RegisterChartWindows(); });
    return qvtest::EnsureCameraData();
}

inline constexpr int kW = 640, kH = 480; // the writer's geometry for model 0x21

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

// A recording whose frame `damaged` (1-based) lost its frame marker.
inline std::filesystem::path WriteDamagedRecording(const std::filesystem::path& dir, int frames, int damaged) {
    auto file = WriteRecording(dir, "damaged.tsq", frames);
    const std::uint64_t stride = std::uint64_t(kH + 2) * kW * 2;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(std::uint64_t(damaged - 1) * stride + 1022));
    const char zeros[4] = {};
    f.write(zeros, sizeof zeros);
    return file;
}

inline std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// The caption buttons that open a menu, by the menu they open.
enum CaptionMenu { kOutputMenu = 1, kROIMenu = 2, kDisplayMenu = 3, kChartsMenu = 4, kIsothermMenu = 5 };

// An item as the opened menu shows it.
struct MenuItem {
    bool enabled = false, checked = false;
};

// The item `text` of `menu` (or of its sub-menus) as it shows now; the menus close then. A menu that
// did not open, or has no such item, fails the test.
inline MenuItem ItemOf(QMenu* menu, const QString& text) {
    MenuItem item;
    QAction* a = menu ? menutest::ItemNamed(menu, text) : nullptr;
    EXPECT_TRUE(a) << (menu ? "no item " : "no menu for ") << text.toStdString();
    if (a)
        item = {a->isEnabled(), a->isChecked()};
    menutest::CloseMenus();
    return item;
}

// Closes the program's message boxes as they come up with OK and keeps what they said.
using BoxCloser = qvtest::BoxAnswerer;

// One player window on slot 1000 + slot, opened as the screen host does.
struct Player {
    // `prepare` fills the option record before the player opens, as the screen manager does.
    explicit Player(const std::filesystem::path& file, int slot = 0, PlayerScreenServices services = {},
                    platform::ui::WindowHandle owner = {}, const std::function<void(_scr_option_info_&)>& prepare = {})
        : dlg((prepare ? prepare(option) : void(), new CTSQPlayerDlg(1000 + slot, QString::fromStdString(file.string()),
                                                                     std::move(owner), &option, std::move(services)))) {
        dlg->resize(640, 600);
        dlg->OnInitDialog();
        dlg->show();
    }
    ~Player() {
        if (alive) // a test may have closed it
            alive->close();
        EXPECT_TRUE(PumpUntil([&] { return alive.isNull(); }, 20s, qvtest::DeferredDeletes::Run));
    }
    // The frame whose pixels the newest published frame holds (from the numbered pixel), 0 without.
    int Shown() {
        const CCameraDataInfo::ReadRecords records(dlg->Camera());
        if (dlg->Camera().FramesProcessed() == 0)
            return 0;
        return int(records.Stream().m_raw[0]) - 1000;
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
    // Clicks caption button `button` and returns the menu it shows (null when none shows).
    QMenu* OpenMenu(int button) {
        menutest::CloseMenus();
        return menutest::OpenCaptionMenu(*dlg, button);
    }
    // Opens the caption menu and clicks its item `text`, in its sub-menu `sub` when one is named.
    // False when the item is not there or not enabled.
    bool Choose(int button, const QString& text, const QString& sub = {}) {
        if (!OpenMenu(button))
            return false;
        const bool chosen = sub.isEmpty() ? menutest::Choose(text) : menutest::ChooseFrom(sub, text);
        menutest::CloseMenus();
        return chosen;
    }
    QPoint DrawnCentre(int slot) { return menutest::DrawnCentre(*dlg, slot); }
    // Opens the menu of ROI `slot` with a right press on it and returns it (null when none shows).
    QMenu* OpenROIMenu(int slot) { return menutest::OpenROIMenu(*dlg, slot); }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseMove, from);
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }

    _scr_option_info_ option;
    CTSQPlayerDlg* dlg;
    // Follows the player from its making: a test that closed it leaves `dlg` dangling.
    QPointer<CTSQPlayerDlg> alive{dlg};
};

class PlayerScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureProgramFiles()); }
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

// A recording of `frames` frames whose first frame is numbered and the rest sparse (zeros).
inline std::filesystem::path WriteLongRecording(const std::filesystem::path& dir, const std::string& name, int frames) {
    auto file = WriteRecording(dir, name, 1);
    qvtest::TsqContent content;
    EXPECT_TRUE(qvtest::ExtendSparse(file, content, frames));
    return file;
}

// The commands of a menu and its sub-menus.
inline std::set<int> MenuCommands(QMenu* menu) {
    std::set<int> out;
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            const std::set<int> sub = MenuCommands(a->menu());
            out.insert(sub.begin(), sub.end());
        } else {
            out.insert(a->data().toInt());
        }
    }
    return out;
}

// The commands the player's caption button menus offer.
inline std::set<int> CaptionCommands(CTSQPlayerDlg& dlg) {
    std::set<int> offered;
    for (const auto& button : dlg.CaptionButtons().Buttons())
        if (button->m_bHasMenu) {
            const std::set<int> commands = MenuCommands(button->GetPopupMenu());
            offered.insert(commands.begin(), commands.end());
        }
    return offered;
}

// Three players for tables of command states: without a file, with one frame, with 500 frames.
struct FileStates {
    explicit FileStates(const std::filesystem::path& dir)
        : none(dir / "absent.tsq"), single(WriteRecording(dir, "one.tsq", 1), 1),
          big(WriteLongRecording(dir, "many.tsq", 500), 2) {}
    struct Row {
        int id;
        bool none, oneFrame, frames500;
    };
    void Expect(const std::vector<Row>& rows) const {
        ASSERT_EQ(big.dlg->FrameCount(), 500);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            EXPECT_EQ(none.dlg->Commands().State(r.id).enabled, r.none);
            EXPECT_EQ(single.dlg->Commands().State(r.id).enabled, r.oneFrame);
            EXPECT_EQ(big.dlg->Commands().State(r.id).enabled, r.frames500);
        }
    }

    // The same by the caption menus' items, as each player's opened menu shows them.
    struct ItemRow {
        int button;
        const char* item;
        bool none, oneFrame, frames500;
    };
    void ExpectInMenus(const std::vector<ItemRow>& rows) {
        ASSERT_EQ(big.dlg->FrameCount(), 500);
        for (const ItemRow& r : rows) {
            SCOPED_TRACE(r.item);
            const QString text = QString::fromUtf8(r.item);
            const MenuItem items[] = {ItemOf(none.OpenMenu(r.button), text), ItemOf(single.OpenMenu(r.button), text),
                                      ItemOf(big.OpenMenu(r.button), text)};
            EXPECT_EQ(items[0].enabled, r.none);
            EXPECT_EQ(items[1].enabled, r.oneFrame);
            EXPECT_EQ(items[2].enabled, r.frames500);
        }
    }

    BoxCloser boxes; // first: it answers the box of the player without a file
    Player none, single, big;
};

// A recording opened as the program opens one: a player slot (1000) of the screen manager, whose record
// the renderer reads (a `Player` has a record of its own, which the renderer does not draw). The GUI's
// event loop is not run while it opens: until a test pumps or grabs, no paint has taken a frame.
struct ProgramPlayer {
    explicit ProgramPlayer(const std::filesystem::path& file) {
        CUICameraThread::SetScreenFactories(nullptr,
                                            [](int index, const QString& path, const platform::ui::WindowHandle& owner,
                                               const std::shared_ptr<_scr_option_info_>& option) {
                                                return MakeTSQPlayerScreen(index, path, owner, option.get());
                                            });
        EXPECT_EQ(CConfigMan::GetInstance().AddTSQPlayScreen(QString::fromStdString(file.string()), {}), 1);
        platform::ui::DrainPosted();
        option = CConfigMan::GetInstance().GetPlayerOption(1000);
        if (option)
            dlg = qobject_cast<CTSQPlayerDlg*>(option->m_pScreenWnd);
    }
    ~ProgramPlayer() {
        if (dlg)
            dlg->close();
        EXPECT_TRUE(PumpUntil([&] { return dlg.isNull(); }, 20s, qvtest::DeferredDeletes::Run));
        // The manager waits for the player's host to end, which needs the GUI thread.
        std::atomic<bool> erased{false};
        std::thread eraser([&] {
            CConfigMan::GetInstance().EraseTSQPlayScreen(1000);
            erased = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return erased.load(); }, 20s));
        eraser.join();
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
    }
    std::shared_ptr<_scr_option_info_> option;
    QPointer<CTSQPlayerDlg> dlg;
};

} // namespace qvtest::player
