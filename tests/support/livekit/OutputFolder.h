// A screen's output (exports, alarm images, recordings) sent to a test's folder with names made
// automatically, as the environment dialog sets it, and the folder's drive watched as the program does.
#pragma once

#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/FreeSpaceWatch.h"

#include <QString>

#include <filesystem>

namespace qvtest {

// False when the folder's drive is short of space, so a test that writes there cannot run.
inline bool SendOutputTo(CConfigMan& manager, int screen, const std::filesystem::path& folder) {
    _scr_option_info_* option = manager.GetOption(screen);
    if (!option)
        return false;
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(folder.string() + "/");
    env.m_bAutomaticFileName = true;
    option->SetEnvInfo(env);
    CFreeSpaceWatch& watch = manager.FreeSpaceWatch();
    watch.AddWatchDrive(CFreeSpaceWatch::DriveRootOf(env.m_strOutputPath));
    watch.GetFreeSpaceofDrive();
    return manager.GetDriveState(env.m_strOutputPath) == 0;
}

} // namespace qvtest
