// The CPU engine library exports exactly its interface and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path TestDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& library)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const auto space = s.rfind(' ');
        if (space != std::string::npos)
            names.insert(s.substr(space + 1));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(Exports, CpuEngineExportsItsInterfaceOnly)
{
    const std::set<std::string> expected = {
        "QISPCPUSDK_CreateObject",    "QISPCPUSDK_DeleteObject",   "QISPCPUSDK_GetInitCfg",
        "QISPCPUSDK_GetROI",          "QISPCPUSDK_SetROI",         "QISPCPUSDK_GetIsotherm",
        "QISPCPUSDK_SetIsotherm",     "QISPCPUSDK_GetPalette",     "QISPCPUSDK_SetPalette",
        "QISPCPUSDK_GetPaletteBuf",   "QISPCPUSDK_MirrorFlip",     "QISPCPUSDK_Raw2Temp",
        "QISPCPUSDK_Raw2TempSingle",  "QISPCPUSDK_Temp2RawSingle", "QISPCPUSDK_TempCorr",
        "QISPCPUSDK_BoxBlur",         "QISPCPUSDK_SharpeningFilter", "QISPCPUSDK_GetGreyImage",
        "QISPCPUSDK_GetPalettedImage", "QISPCPUSDK_GetIsoImage",   "QISPCPUSDK_GetROIStats",
        "QISPCPUSDK_GetROIMask",      "QISPCPUSDK_GetHistogram",   "QISPCPUSDK_GetProfilePlot",
        "QISPCPUSDK_GetVersion",
    };
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(DefinedDynamicSymbols(TestDir() / "libqv_isp_object_cpu.so"), expected);
}

}  // namespace
