// Stand-in of the RV System page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVSystemDlg : public CStandInPage {
public:
    explicit CRVSystemDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVSystemDlg", orderLog) {}

    // Takes the block and whether the camera's system word is below 0x01000200.
    void SetCameraInfo(IRF_CAMERA_INFO_T info, bool olderSystem) {
        m_bOlderSystem = olderSystem;
        CStandInPage::SetCameraInfo(info);
    }

    std::uint8_t m_nTempRange = 0, m_nTempRangeIndex = 0, m_nTvMode = 0, m_nHdmiMode = 0, m_nProtocol = 0,
                 m_nCameraId = 0, m_nBaudRate = 0, m_nIsoMode = 0, m_nIsoTransparency = 0;
    std::int16_t m_nIsoMaxTemp = 0, m_nIsoMinTemp = 0;
    std::uint32_t m_clrBelow = 0, m_clrInterval = 0, m_clrAbove = 0;
    bool m_bOlderSystem = false;
    // The Motorized dialog the page owns; it takes the live image while open.
    CStandInImageDialog m_motorizedDlg;
    CStandInImageDialog* m_pMotorizedDlg = &m_motorizedDlg;
};
