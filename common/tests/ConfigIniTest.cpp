/*
 * Checks how CConfigIni takes its settings from an INI file and adds the keys that are missing
 * there. Each test uses a temporary folder, creates the object, calls Load and then compares the
 * members and, where a file is written, its exact bytes. Construction alone does not read the
 * file, so values before Load can differ from the defaults that Load applies.
 */
#include "common/ConfigIni.h"

#include "common/IniFile.h"

#include "platform/sys/ExeDir.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

using qvtest::TempDir;

TEST(CConfigIni, MissingFileIsWrittenWithTheDefaults) {
    TempDir dir;
    // This folder applies to the whole process, and a CConfigIni made without a path looks for
    // Config.ini in it. It must be set before the object is made, and it is cleared again after
    // Load so that other tests are not affected.
    platform::SetExecutableDirForTesting(dir.Path());
    CConfigIni config;
    EXPECT_EQ(config.SDK_TYPE, 1); // before Load
    EXPECT_EQ(config.RECONNECT_TRY, 1);
    EXPECT_EQ(config.GetLanguage(), "");
    config.Load();
    platform::SetExecutableDirForTesting({});

    EXPECT_EQ(config.GetFilePath(), dir.Path() / "Config.ini");
    // The value was 1 before Load, so this 0 shows that the default was really applied.
    EXPECT_EQ(config.SDK_TYPE, 0);
    EXPECT_EQ(config.RECONNECT_TRY, 1);
    EXPECT_EQ(config.GetLanguage(), "eng");
    EXPECT_EQ(TempDir::Read(dir.Path() / "Config.ini"),
              "[GENERAL]\nSDK_TYPE=0\nRECONNECT_TRY=1\nLANGUAGE=eng\nUPDATETOOL_BACKGROUND=1\n");
}

TEST(CConfigIni, PresentValuesWinAndOnlyMissingKeysAreWrittenBack) {
    TempDir dir;
    auto file = dir.Path() / "Config.ini";
    TempDir::Write(file,
                   "[general]\nsdk_type=1\nLANGUAGE=\n[ENVIRONMENT]\nTEST_UPDATE_SERVER=1\nTEST_SERVER_IP=127.0.0.1\n");
    CConfigIni config(file);
    config.Load();
    EXPECT_EQ(config.SDK_TYPE, 1);
    EXPECT_EQ(config.RECONNECT_TRY, 1);
    EXPECT_EQ(config.GetLanguage(), ""); // an empty value stays empty
    // The names match regardless of case and keep their spelling. The two missing keys go to the
    // end of the existing [general] section, ahead of [ENVIRONMENT], and no second [GENERAL] is
    // added.
    EXPECT_EQ(TempDir::Read(file), "[general]\nsdk_type=1\nLANGUAGE=\nRECONNECT_TRY=1\nUPDATETOOL_BACKGROUND=1\n"
                                   "[ENVIRONMENT]\nTEST_UPDATE_SERVER=1\nTEST_SERVER_IP=127.0.0.1\n");
    // The update check reads its keys straight from the same file.
    EXPECT_EQ(ini::ReadInt(config.GetFilePath(), CConfigIni::kEnvironment, CConfigIni::kTestUpdateServer, 0), 1);
    EXPECT_EQ(ini::ReadString(config.GetFilePath(), CConfigIni::kEnvironment, CConfigIni::kTestServerIp), "127.0.0.1");
}

TEST(CConfigIni, NonNumericNumbersReadAsZeroAndLongValuesAreCut) {
    TempDir dir;
    auto file = dir.Path() / "Config.ini";
    std::string longLanguage(2000, 'l');
    TempDir::Write(file, "[GENERAL]\nSDK_TYPE=opencl\nRECONNECT_TRY=no\nLANGUAGE=" + longLanguage +
                             "\nUPDATETOOL_BACKGROUND=0\n");
    CConfigIni config(file);
    config.Load();
    EXPECT_EQ(config.SDK_TYPE, 0);
    // A key that is present but not a number gives 0, not the default of 1 that a missing key
    // would give.
    EXPECT_EQ(config.RECONNECT_TRY, 0);
    // Of the 2000 letters the first 1023 are kept.
    EXPECT_EQ(config.GetLanguage(), longLanguage.substr(0, 1023));
}

TEST(CConfigIni, UnwritableFolderLeavesTheDefaultsInUse) {
    TempDir dir;
    // The parent folder does not exist, so the file can be neither read nor written. Load must
    // then still apply the defaults, and it must not create the folder.
    CConfigIni config(dir.Path() / "missing" / "Config.ini");
    config.Load();
    EXPECT_EQ(config.SDK_TYPE, 0);
    EXPECT_EQ(config.RECONNECT_TRY, 1);
    EXPECT_EQ(config.GetLanguage(), "eng");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}
