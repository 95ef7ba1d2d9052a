// libFuzzer entry for what DNS-SD hands the discovery: a TXT record and a service's full name.
// A record taken as well-formed holds only valid UTF-8 text and no impossible port.
#include "framework/discovery/ServiceDNSMan.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsValidUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    _camera_info_ camera;
    if (CServiceDNSMan::ParseTxtRecord(data, size, camera)) {
        for (const std::string* text :
             {&camera.strModel, &camera.strName, &camera.strIP, &camera.strNetmask, &camera.strGateway, &camera.strMAC,
              &camera.strFWVer, &camera.strBuildDate, &camera.strBuildTime, &camera.strFPGAVer, &camera.strSerial})
            if (!IsValidUtf8(*text))
                std::abort();
        if (camera.nPort < 0 || camera.nPort > 65535)
            std::abort();
    }
    const std::string name(reinterpret_cast<const char*>(data), size);
    (void)CServiceDNSMan::IsValidFullName(name.c_str());
    return 0;
}
