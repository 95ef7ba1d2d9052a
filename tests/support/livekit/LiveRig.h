// A screen manager with its own database, a group of simulated cameras and the live screens on
// them, with the mouse helpers the live screen tests drive it with.
#pragma once

#include "camsim/CamSim.h"
#include "screens/live/CameraViewDlg.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "livekit/SimGroup.h"
#include "platform/ui/Message.h"
#include "qttestkit/MouseClicks.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/CameraData.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {

using namespace std::chrono_literals;

inline void EnsureProgramFiles() {
    EXPECT_TRUE(qvtest::EnsureCameraData());
    static std::once_flag once;
    std::call_once(once, [] {
        CUtilManager::GetInstance().LoadResourceDLL(ExeDir() / "ResourceDLL_x64.so");
        CUtilManager::GetInstance().LoadLanguageDLL(ExeDir() / "Language_eng_x64.so");
    });
}
inline std::unique_ptr<camsim::Simulator> StartSim(std::uint16_t port, camsim::Options o = {}) {
    o.address = "127.0.0.1";
    o.port = port;
    if (o.prerender == 0)
        o.prerender = 2;
    auto sim = std::make_unique<camsim::Simulator>(o);
    std::string error;
    if (!sim->Start(error))
        return nullptr;
    return sim;
}

// The watchdog of a rig's screens. By default it never calls a streaming camera silent, however
// slowly the sanitizers and a busy machine let frames through: a screen that went quiet closes its
// alarm list and hides its panels, which no test expects unless it is about silence. Tests of
// silence and of the automatic reconnection, which the watchdog paces, ask for the fast one.
inline constexpr std::uint32_t kQuietWatchdogMs = 120000;
inline LiveScreenServices FastWatchdog(LiveScreenServices services = {}) {
    services.watchdogMs = 600;
    if (services.slowRetryMs == LiveScreenServices{}.slowRetryMs)
        services.slowRetryMs = 1500;
    return services;
}

// A screen manager with its own database, a group of simulated cameras and the live screens.
class LiveRig {
public:
    explicit LiveRig(std::vector<std::uint16_t> ports, LiveScreenServices services = {}) : m_ports(std::move(ports)) {
        EnsureProgramFiles();
        EXPECT_EQ(m_db.SetDBInfo(m_dir.Path() / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            m_db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
        m_manager.SetDatabase(&m_db);
        m_manager.m_rcScreenArea = QRect(0, 0, 1282, 962);
        if (services.watchdogMs == LiveScreenServices{}.watchdogMs)
            services.watchdogMs = kQuietWatchdogMs;
        services.settleMs = 20;
        if (services.reconnectTry < 0)
            services.reconnectTry = 1;
        qvtest::InstallSimLiveScreens(m_manager, m_db, m_ports, services);
    }
    ~LiveRig() {
        if (m_open) {
            EXPECT_TRUE(Close(60s));
        }
        platform::ui::DrainPosted();
    }

    void Open() {
        m_manager.ResetScreenStartEvt(-1);
        m_manager.ResetScreenCloseEvt(-1);
        ASSERT_EQ(m_manager.AddScreen(0, {}), 1);
        m_open = true;
        platform::ui::DrainPosted();
        m_manager.ArrangeScreens();
        m_manager.ShowScreens();
    }
    CCameraViewDlg* Screen(int i) const {
        _scr_option_info_* option = m_manager.GetOption(i);
        return option ? qobject_cast<CCameraViewDlg*>(option->m_pScreenWnd) : nullptr;
    }
    // Closes the group as the group pane does: every window gets its close, the close events are
    // awaited with the bound while the GUI thread keeps running, then the hosts are ended.
    bool Close(std::chrono::milliseconds bound) {
        const unsigned live = m_manager.LiveCount();
        m_manager.HideScreens();
        for (unsigned i = 0; i < live; ++i)
            if (QWidget* w = m_manager.GetOption(int(i))->m_pScreenWnd)
                w->close();
        const bool closed = PumpUntil(
            [&] {
                for (unsigned i = 0; i < live; ++i)
                    if (!m_manager.ScreenCloseEvent(int(i)).isSet())
                        return false;
                return true;
            },
            bound);
        if (!closed)
            return false;
        for (int slot = 0; slot < CConfigMan::kLiveSlots; ++slot)
            if (m_manager.LiveThread(slot))
                m_manager.EraseUIThread(slot);
        m_manager.ClearLiveScreens();
        platform::ui::DrainPosted();
        m_open = false;
        return true;
    }
    // Streaming also waits for the screen's connector to finish: the state turns to streaming before
    // the connector starts the screen's alarms, outputs and ROI worker, and an alarm added in between
    // is dropped (no alarm host yet) or ended by the alarms' start.
    bool WaitState(int screen, LiveScreenState state, std::chrono::milliseconds limit = 30s) {
        return PumpUntil(
            [&] {
                return Screen(screen) && Screen(screen)->ScreenState() == state &&
                       (state != LiveScreenState::Streaming || m_manager.ScreenStartEvent(screen).isSet());
            },
            limit);
    }
    // Waits until the screen streams and its camera has published a first frame. The state turns to
    // streaming when the connection is made; until the first frame a paint draws the disconnected
    // scene. What the screen's table posted on the way (its panels hidden at open) has run after.
    bool WaitPicture(int screen, std::chrono::milliseconds limit = 30s) {
        if (!WaitState(screen, LiveScreenState::Streaming, limit) ||
            !PumpUntil([&] { return Screen(screen)->Camera().NewestFrame() != nullptr; }, limit))
            return false;
        platform::ui::DrainPosted();
        return true;
    }

    CConfigMan& Manager() { return m_manager; }
    CDBManager& Db() { return m_db; }

private:
    TempDir m_dir;
    CDBManager m_db;
    CConfigMan m_manager;
    std::vector<std::uint16_t> m_ports;
    bool m_open = false;
};

// A live rig on a simulated camera of its own.
struct OwnCamera {
    OwnCamera() = default;
    explicit OwnCamera(camsim::Options scene) : sim(StartSim(0, std::move(scene))) {}
    std::unique_ptr<camsim::Simulator> sim = StartSim(0);
};
class OneCameraRig : public OwnCamera, public LiveRig {
public:
    explicit OneCameraRig(LiveScreenServices services = {})
        : LiveRig({sim ? sim->Port() : std::uint16_t(0)}, std::move(services)) {}
    // Opens the group and waits until screen 0 streams; false when the camera did not start or
    // the screen did not stream.
    bool OpenStreaming() {
        if (!sim)
            return false;
        Open();
        return WaitPicture(0);
    }
};
inline QImage GrabAny(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A grab whose paint composed a new scene (the stream thread may hold the frame at that moment).
inline QImage Grab(CCameraViewDlg* w) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const std::uint64_t before = w->ScenesComposed();
        QImage shot = GrabAny(w);
        if (w->ScenesComposed() != before)
            return shot;
        std::this_thread::sleep_for(3ms);
    }
    ADD_FAILURE() << "no paint composed a scene";
    return {};
}

} // namespace qvtest
