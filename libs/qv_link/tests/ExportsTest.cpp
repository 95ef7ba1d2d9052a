// The shared library exports its interface under the plain names and nothing of its internals.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {

TEST(Exports, InterfaceFunctionsAreExportedByName)
{
    const auto path = std::filesystem::current_path() / "libqv_link.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    for (const char* name :
         {"OpenConnect", "CloseConnect", "QVSDK_Connect", "QVSDK_Connect2", "QVSDK_Disconnect", "SendCameraMessage",
          "SendMessageToCamera", "QVSDK_SendCommand", "QVSDK_SendCameraConfig", "SendPaletteMessage",
          "SendFirmwareMessage", "SendMacMessage", "SendTempOffsetTableMessage", "SendUpdateMessage",
          "SendFpgaRegMessage", "SendSetEEPROM", "SendGetEEPROM", "GetIRImages", "QVSDK_GetIRImages", "GetCamSysData",
          "GetCamTempTable", "GetUpdateData", "GetFpgaRegData", "RecvEEPROM", "CreateIRCamDataRV", "CloseIRCamDataRV",
          "LoadIRCamDataRV", "QVSDK_GetTempRangeValue", "GetTempMapTableRV", "ConvertRawToTempRV",
          "ConvertTempToRawRV", "GetTempMapTable", "GetImageLUT", "QVSDK_GetImageLUT", "GetError"})
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    for (const char* hidden : {"_ZN6qvlink8TakeSlotEmRK17IRF_CAMERA_INFO_T", "GetIRImages2"})
        EXPECT_EQ(nullptr, dlsym(lib, hidden)) << hidden;
    dlclose(lib);
}

} // namespace
