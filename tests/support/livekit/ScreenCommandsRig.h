// The rig of the live screen's command tests: a streaming screen on its own simulated camera, with
// its rows in the database, and the helpers the command tests share.
#pragma once

#include "screens/live/CameraViewDlg.h"

#include "framework/caption/CaptionImageButtons.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "screens/environment/CameraEnvironmentPropDlg.h"
#include "screens/environment/EnvOptionProp.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/freespace/NotifyList.h"
#include "livekit/LiveRig.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/propgrid/PropertyGrid.h"
#include "qttestkit/PumpUntil.h"
#include "qv_link/QvLinkTsq.h"
#include "model/recording/camera/CameraRecorders.h"
#include "testkit/ClosedPort.h"
#include "testkit/TempDir.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>
#include "livekit/LiveTestSupport.h"

namespace livetest {

inline const std::vector<SqlValue> kKeys{std::string("GR0000000001"), std::string("CA1")};

// The screen's rows, as the group's creation leaves them.
inline void InsertRows(CDBManager& db) {
    ASSERT_GE(db.ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", kKeys), true),
              0);
    ASSERT_GE(
        db.ExecuteQuery(SqlStatement("INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", kKeys), true),
        0);
}

// A column of the screen's row, after every queued statement ran.
inline std::string Column(CDBManager& db, const std::string& table, const std::string& column) {
    db.Flush();
    CSqlite3QueryPtr rows = db.SelectQuery(
        SqlStatement("SELECT " + column + " FROM " + table + " WHERE GROUP_ID = ? AND CAMERA_ID = ?", kKeys));
    if (!rows || !rows->HasRow())
        return "<no row>";
    return rows->GetField(column);
}

inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir, const std::string& ext) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext)
            out.push_back(e.path());
    return out;
}

inline void SetOutput(CCameraViewDlg& screen, CConfigMan& manager, const std::filesystem::path& folder,
                      bool automatic) {
    _scr_option_info_* option = manager.GetOption(screen.ScreenIndex());
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(folder.string() + "/");
    env.m_bAutomaticFileName = automatic;
    option->SetEnvInfo(env);
}

inline QFileDialog* OpenFileDialog(QWidget* screen) {
    QFileDialog* found = nullptr;
    PumpUntil(
        [&] {
            for (QFileDialog* d : screen->findChildren<QFileDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        10s);
    return found;
}

// An image processor whose palette calls can be made to fail.
class PaletteFaults : public CIspApi {
public:
    __qv_camera_isp_sdk_error_code__ GetPalette(void* h, __qv_camera_isp_sdk_palette_config_param__* p) override {
        return failGet ? INVALID_PARAM : CIspApi::GetPalette(h, p);
    }
    __qv_camera_isp_sdk_error_code__ SetPalette(void* h, const __qv_camera_isp_sdk_palette_config_param__* p) override {
        return refuseSet ? INVALID_PARAM : CIspApi::SetPalette(h, p);
    }
    std::atomic<bool> failGet{false}, refuseSet{false};
};

// The folder of a rig's output files; it goes after the screens.
struct OutputDir {
    TempDir out;
};

// A streaming screen on its own simulated camera of the given scene, with its rows in the database.
class CommandRig : public qvtest::OwnCamera, public OutputDir, public LiveRig {
public:
    explicit CommandRig(camsim::Options scene = {}, LiveScreenServices services = {})
        : OwnCamera(std::move(scene)), LiveRig({sim ? sim->Port() : std::uint16_t(0)}, std::move(services)) {
        InsertRows(Db());
    }
    bool OpenStreaming() {
        if (!sim)
            return false;
        Open();
        return WaitState(0, LiveScreenState::Streaming) &&
               PumpUntil([&] { return Screen(0)->Camera().FramesProcessed() > 2; }, 20s);
    }
    // The screen as a user meets it: streaming with its picture and its panels shown (the caption
    // buttons answer only then), output files named automatically into `out`.
    bool Start() {
        if (!sim)
            return false;
        Open();
        if (!WaitPicture(0) || !ShowPanels(Screen(0)))
            return false;
        Output(true);
        return true;
    }
    CCameraViewDlg& S() { return *Screen(0); }
    _scr_option_info_& Option() { return *Manager().GetOption(0); }
    // Output files go to `out`, named automatically or by the user.
    void Output(bool automatic) { SetOutput(S(), Manager(), out.Path(), automatic); }
};

} // namespace livetest
