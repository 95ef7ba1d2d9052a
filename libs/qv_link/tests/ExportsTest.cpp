// The shared library exports its interface under the plain names and nothing of its internals.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks the symbols of the built libqv_link.so in two ways. The first test loads the library and
// looks up a sample of its functions by plain name, then expects two internal names to be absent.
// The second does not load it: it reads the dynamic symbol table through nm and compares it in
// both directions with kInterface, so a lost export and a leaked one both fail. Both tests take
// the library from the current working directory, so they have to be run from the directory that
// holds it.
TEST(Exports, InterfaceFunctionsAreExportedByName) {
    const auto path = std::filesystem::current_path() / "libqv_link.so";
    // RTLD_NOW binds the library's undefined functions at load, so one that cannot be resolved
    // fails here and not at its first call. RTLD_LOCAL keeps its symbols out of the global scope;
    // the lookups below go through the handle and do not need them there.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    // EXPECT records a failure and carries on, so one run names all the missing functions and
    // still reaches dlclose.
    for (const char* name : {"OpenConnect",
                             "CloseConnect",
                             "QVSDK_Connect",
                             "QVSDK_Connect2",
                             "QVSDK_Disconnect",
                             "SendCameraMessage",
                             "SendMessageToCamera",
                             "QVSDK_SendCommand",
                             "QVSDK_SendCameraConfig",
                             "SendPaletteMessage",
                             "SendFirmwareMessage",
                             "SendMacMessage",
                             "SendTempOffsetTableMessage",
                             "SendUpdateMessage",
                             "SendFpgaRegMessage",
                             "SendSetEEPROM",
                             "SendGetEEPROM",
                             "GetIRImages",
                             "QVSDK_GetIRImages",
                             "GetCamSysData",
                             "GetCamTempTable",
                             "GetUpdateData",
                             "GetFpgaRegData",
                             "RecvEEPROM",
                             "CreateIRCamDataRV",
                             "CloseIRCamDataRV",
                             "LoadIRCamDataRV",
                             "QVSDK_GetTempRangeValue",
                             "GetTempMapTableRV",
                             "ConvertRawToTempRV",
                             "ConvertTempToRawRV",
                             "GetTempMapTable",
                             "GetImageLUT",
                             "QVSDK_GetImageLUT",
                             "GetError"})
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    // A C++ function stands in the symbol table under its mangled name, which encodes the
    // parameter types, so a changed signature also changes the spelling needed here. dlsym
    // searches the library's dependencies too: null means that none of them supplies the name
    // either.
    for (const char* hidden : {"_ZN6qvlink8TakeSlotEmRK17IRF_CAMERA_INFO_T", "GetIRImages2"})
        EXPECT_EQ(nullptr, dlsym(lib, hidden)) << hidden;
    dlclose(lib);
}

// The whole interface: 45 functions of the main program's set and 80 of the older set.
const char* const kInterface[] = {
    // main program's set
    "QVSDK_Connect2",
    "QVSDK_Connect",
    "QVSDK_Disconnect",
    "QVSDK_SendCommand",
    "QVSDK_SendCameraConfig",
    "QVSDK_GetIRImages",
    "QVSDK_GetTempRangeValue",
    "QVSDK_GetImageLUT",
    "QVSDK_CreateTSQ",
    "QVSDK_Write",
    "QVSDK_OpenTSQ",
    "QVSDK_GetIRHeaders",
    "QVSDK_ReadForward",
    "QVSDK_ReadBackword",
    "QVSDK_CloseTSQ",
    "QVSDK_CreateObject",
    "QVSDK_DeleteObject",
    "QVSDK_GetInitCfg",
    "QVSDK_InitOpenCLContext",
    "QVSDK_DestroyOpenCLContext",
    "QVSDK_GetCLDeviceCounts",
    "QVSDK_GetCLDeviceInfoList",
    "QVSDK_GetROI",
    "QVSDK_SetROI",
    "QVSDK_GetIsotherm",
    "QVSDK_SetIsotherm",
    "QVSDK_GetPalette",
    "QVSDK_SetPalette",
    "QVSDK_GetPaletteBuf",
    "QVSDK_GetVersion",
    "QVSDK_MirrorFlip",
    "QVSDK_Raw2Temp",
    "QVSDK_Raw2TempSingle",
    "QVSDK_Temp2RawSingle",
    "QVSDK_TempCorr",
    "QVSDK_TempCorr2",
    "QVSDK_BoxBlur",
    "QVSDK_SharpeningFilter",
    "QVSDK_GetGreyImage",
    "QVSDK_GetPalettedImage",
    "QVSDK_GetIsoImage",
    "QVSDK_GetROIStats",
    "QVSDK_GetROIMask",
    "QVSDK_GetHistogram",
    "QVSDK_GetProfilePlot",
    // older set
    "OpenConnect",
    "CloseConnect",
    "SendCameraMessage",
    "SendMessageToCamera",
    "SendPaletteMessage",
    "GetIRImages",
    "GetImageLUT",
    "GetTempMapTable",
    "GetTempMapTableRV",
    "ConvertRawToTempRV",
    "ConvertCelsToFah",
    "ConvertFahToCels",
    "GetImage",
    "GetImageRV",
    "GetGrayToPaletteImage",
    "SendFirmwareMessage",
    "SendMacMessage",
    "SendTempOffsetTableMessage",
    "SendUpdateMessage",
    "SendFpgaRegMessage",
    "SendSetEEPROM",
    "SendGetEEPROM",
    "GetCamSysData",
    "GetCamTempTable",
    "GetUpdateData",
    "GetFpgaRegData",
    "RecvEEPROM",
    "CreateIRCamDataRV",
    "CloseIRCamDataRV",
    "LoadIRCamDataRV",
    "ConvertTempToRawRV",
    "LoadIRImage",
    "GetIRHeader",
    "GetIRHeaders",
    "SaveIRImage",
    "SaveIRHeader",
    "SetIRImageToStream",
    "SetIRImageToStream_v2",
    "GetIRImageFromStream",
    "GetIRImageFromStream_n",
    "GetIRImageFromStream_v2",
    "GetRevIRImageFromStream",
    "GetRevIRImageFromStream_n",
    "GetRevIRImageFromStream_v2",
    "TSQFileOpen",
    "AppendNewFrame",
    "QueryFrame",
    "CloseIRStream",
    "GetPointTemp",
    "GetPointTempRV",
    "GetNeighborPointTemp",
    "GetNeighborPointTempRV",
    "GetROITemp",
    "GetROITempRV",
    "GetRawToTemp",
    "GetRawToTempRV",
    "GetIRdataToTemp",
    "GetCorrectedTemp",
    "GetTempRangeValue",
    "GetCameraTempRangeValue",
    "GetTempRangeValueRV",
    "GetIRHistogram",
    "GetFaceTemp",
    "GetThermistorEnvVal",
    "ConvertKelvToCels",
    "ConvertKelvToFah",
    "ConvertCelToKel",
    "ConvertFahToKel",
    "GetCorrectedImage",
    "GetCorrectedImageRV",
    "ApplyImageFilter",
    "ApplyColorImageFilter",
    "BilateralFilter",
    "BoxBlur",
    "FastStackBlur",
    "GetGaussianKernel",
    "FastGaussianBlur",
    "DrawColorBar",
    "DrawMinMaxPos",
    "GetError",
};

TEST(Exports, DynamicSymbolTableHoldsExactlyTheInterface) {
    const std::set<std::string> expected(std::begin(kInterface), std::end(kInterface));
    // The set folds repeated names, so 45 + 80 = 125 holds only while no name is listed twice,
    // within a group or across both. A new export has to change this number together with the
    // list.
    ASSERT_EQ(125u, expected.size());

    const auto path = std::filesystem::current_path() / "libqv_link.so";
    // -D reads the table the loader uses, and --defined-only drops the functions the library
    // merely imports. The quotes keep a path with spaces together as one shell argument.
    const std::string command = "nm -D --defined-only '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // The type letter is read only to get past it, so an exported variable or a weak template
        // instance counts as an export just like a function. Lines with fewer than three fields
        // are skipped.
        if (!(fields >> address >> type >> name))
            continue;
        // Markers the linker adds to every shared object.
        if (name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start")
            continue;
        exported.insert(name);
    }
    // popen succeeds once the shell has started, even if nm cannot run; that failure shows only in
    // the exit status collected here. Without this check it would look like 125 missing exports.
    ASSERT_EQ(0, pclose(pipe));

    for (const auto& name : expected)
        EXPECT_TRUE(exported.count(name)) << "missing export " << name;
    for (const auto& name : exported)
        EXPECT_TRUE(expected.count(name)) << "unexpected export " << name;
}

} // namespace
