// Records of one camera group and one camera, as the group store and camera discovery hold them.
#pragma once

#include "common/SharedPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One camera as a group holds it; discovery fills the same record from a camera's announcement.
struct _camera_info_ {
    std::string strExtra1;       // not stored; the store leaves it empty
    std::string strGroupName;    // GROUP_NAME of the owning group
    std::string strGroupId;      // GROUP_ID
    std::string strCameraId;     // CAMERA_ID
    std::string strModel;        // CAMERA_MODEL, "model"
    std::string strName;         // CAMERA_NAME, "name"
    std::int32_t nOEM = 0;       // CAMERA_OEM, "oem"
    std::int32_t nType = 0;      // CAMERA_TYPE, "type"
    std::int32_t nRomMask = 0;   // CAMERA_ROM_MASK, "rtemp"
    std::int32_t nEngMask = 0;   // CAMERA_ENG_MASK, "stemp"
    std::int32_t nTempMode = 0;  // CAMERA_TEMPMODE, "ctemp"
    std::int32_t nDHCP = 0;      // "dhcp"
    std::string strIP;           // CAMERA_IP, "ip"
    std::int32_t nPort = 0;      // CAMERA_PORT, "port"
    std::string strNetmask;      // "netmask"
    std::string strGateway;      // "gw"
    std::string strMAC;          // CAMERA_MAC, "mac"
    std::string strFWVer;        // CAMERA_SWVER, "fwver"
    std::string strBuildDate;    // "build_date"
    std::string strBuildTime;    // "build_time"
    std::string strFPGAVer;      // CAMERA_FPGAVER, "fpgaver"
    std::string strSerial;       // CAMERA_SERIAL, "sn"
    std::string strAlias;        // CAMERA_ALIAS of CAMERA_GROUP
    std::int32_t nReachable = 0; // ping state, set by the group pane
    std::string strExtra2;       // not stored; the store leaves it empty
    std::string strExtra3;       // not stored; the store leaves it empty

    // A new record owned by the caller: every field but the three extra texts, which stay empty.
    std::unique_ptr<_camera_info_> Clone() const;
};

using CameraInfoPtr = CSharedPtr<_camera_info_>;
using CameraInfoList = std::vector<CameraInfoPtr>;

// One camera group.
struct _group_info_ {
    std::string strName;           // GROUP_NAME
    std::string strId;             // GROUP_ID
    std::string strRegDate;        // REG_DATE
    std::int32_t nCameraCount = 0; // cameras loaded with the group
    std::int32_t nColor = -1;      // GROUP_COLOR; -1 until the wizard sets it
    CameraInfoList cameras;
};

using GroupInfoPtr = CSharedPtr<_group_info_>;
