/*
 * Checks that ExecutableDir finds the folder holding this test program, and that a test can
 * replace that folder for the whole process.
 */
#include "platform/sys/ExeDir.h"

#include <gtest/gtest.h>

TEST(ExeDir, IsTheFolderOfTheRunningProgram) {
    auto dir = platform::ExecutableDir();
    EXPECT_TRUE(std::filesystem::exists(dir / "platform_sys_tests"));
}

TEST(ExeDir, TestOverrideAndRestore) {
    platform::SetExecutableDirForTesting("/tmp/somewhere");
    EXPECT_EQ(platform::ExecutableDir(), std::filesystem::path("/tmp/somewhere"));
    // An empty path drops the override, so later calls see the real folder again.
    platform::SetExecutableDirForTesting({});
    EXPECT_NE(platform::ExecutableDir(), std::filesystem::path("/tmp/somewhere"));
}
