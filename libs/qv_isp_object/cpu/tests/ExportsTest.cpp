// The CPU engine library exports exactly its interface and nothing else.
#include "testkit/ExeDir.h"
#include "testkit/Symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

TEST(Exports, CpuEngineExportsItsInterfaceOnly) {
    // The sets are compared for equality, so a missing function and an extra symbol both fail.
    // Adding or removing an export means changing this list and the count below.
    const std::set<std::string> expected = {
        "QISPCPUSDK_CreateObject",     "QISPCPUSDK_DeleteObject",     "QISPCPUSDK_GetInitCfg",
        "QISPCPUSDK_GetROI",           "QISPCPUSDK_SetROI",           "QISPCPUSDK_GetIsotherm",
        "QISPCPUSDK_SetIsotherm",      "QISPCPUSDK_GetPalette",       "QISPCPUSDK_SetPalette",
        "QISPCPUSDK_GetPaletteBuf",    "QISPCPUSDK_MirrorFlip",       "QISPCPUSDK_Raw2Temp",
        "QISPCPUSDK_Raw2TempSingle",   "QISPCPUSDK_Temp2RawSingle",   "QISPCPUSDK_TempCorr",
        "QISPCPUSDK_BoxBlur",          "QISPCPUSDK_SharpeningFilter", "QISPCPUSDK_GetGreyImage",
        "QISPCPUSDK_GetPalettedImage", "QISPCPUSDK_GetIsoImage",      "QISPCPUSDK_GetROIStats",
        "QISPCPUSDK_GetROIMask",       "QISPCPUSDK_GetHistogram",     "QISPCPUSDK_GetProfilePlot",
        "QISPCPUSDK_GetVersion",
    };
    // A set silently drops duplicates, so a name typed twice in place of another would shorten the
    // list. The count catches that before the library is examined.
    ASSERT_EQ(expected.size(), 25u);
    // The library is looked up in the directory given by ExeDir, so it has to be placed there
    // before the test runs.
    EXPECT_EQ(qvtest::DefinedDynamicSymbols(qvtest::ExeDir() / "libqv_isp_object_cpu.so"), expected);
}

} // namespace
