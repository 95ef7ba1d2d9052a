// The program's resource and language libraries beside the test program, loaded once.
#pragma once

#include "framework/util/UtilManager.h"

#include <QCoreApplication>

#include <mutex>

namespace charttest {

inline void LoadProgramLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string dir = QCoreApplication::applicationDirPath().toStdString();
        CUtilManager::GetInstance().LoadLanguageDLL(dir + "/Language_eng_x64.so");
        CUtilManager::GetInstance().LoadResourceDLL(dir + "/ResourceDLL_x64.so");
    });
}

} // namespace charttest
