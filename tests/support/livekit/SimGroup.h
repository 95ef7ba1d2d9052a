// The live screens on one group of simulated cameras on loopback: screen i talks to ports[i].
#pragma once

#include "model/camdata/CameraDataInfo.h"
#include "screens/live/CameraViewDlg.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// Gives `manager` the group and installs the live screens with `services`, pointed at `manager`, `db`
// and the simulators' ports; the player screens stay empty.
inline void InstallSimLiveScreens(CConfigMan& manager, CDBManager& db, const std::vector<std::uint16_t>& ports,
                                  LiveScreenServices services = {}) {
    ScreenGroup group;
    group.groupId = "GR0000000001";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto record = std::make_shared<_camera_info_>();
        record->strCameraId = "CA" + std::to_string(i + 1);
        record->strIP = "127.0.0.1";
        record->strModel = "SIM";
        record->strAlias = "Camera " + std::to_string(i + 1);
        record->nPort = ports[i];
        group.cameras.push_back({QString::fromStdString(record->strCameraId), "127.0.0.1", record});
    }
    manager.SetGroupSource([group](int) -> std::optional<ScreenGroup> { return group; });
    services.manager = &manager;
    services.db = &db;
    // The connect's closing pause is the same kind of fixed wait as the settle pause: a rig shortens
    // both, so a test that reconnects many times is not paced by them. A test's own preparation follows.
    services.prepareCamera = [ports, pause = services.settleMs,
                              own = std::move(services.prepareCamera)](CCameraDataInfo& camera) {
        camera.SetConnectPort(ports[std::size_t(camera.m_nScreenIdx)]);
        camera.SetConnectPauseMs(pause);
        if (own)
            own(camera);
    };
    InstallLiveScreens(services, [](int, const QString&, const platform::ui::WindowHandle&, _scr_option_info_*) {
        return static_cast<QWidget*>(nullptr);
    });
}

} // namespace qvtest
