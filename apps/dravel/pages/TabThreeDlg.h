// The WZ Comm page: RS-485 camera ID and baud rate, and the camera's network address.
#pragma once

#include "pages/StandInPage.h"

#include <cstdint>

class CIPAddressCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CTabThreeDlg : public CStandInPage {
public:
    explicit CTabThreeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;

    void OnDhcp();
    void OnSetIp();
    void OnSetComm();

    std::uint32_t m_nCameraId = 0;
    int m_bDhcp = 0;
    std::uint32_t m_dwIpAddress = 0;
    std::uint32_t m_dwNetMask = 0;
    std::uint32_t m_dwGateway = 0;

private:
    // False (after the framework's message) when a control does not read.
    bool UpdateData(bool save);
    void EnableAddresses();

    QLineEdit* m_editCameraId = nullptr;
    QComboBox* m_listBaud = nullptr;
    QCheckBox* m_checkDhcp = nullptr;
    CIPAddressCtrl* m_ipAddress = nullptr;
    CIPAddressCtrl* m_ipNetMask = nullptr;
    CIPAddressCtrl* m_ipGateway = nullptr;
};
