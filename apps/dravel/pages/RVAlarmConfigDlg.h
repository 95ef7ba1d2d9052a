// Stand-in of the RV Alarm Config page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVAlarmConfigDlg : public CStandInPage {
public:
    explicit CRVAlarmConfigDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVAlarmConfigDlg", orderLog) {}

    // The 112 bytes of alarm and ROI settings (14 entries of 8 bytes).
    std::uint8_t m_alarms[14][8] = {};
    // The ROI Setup dialog the page owns; it takes the live image while open.
    CStandInImageDialog m_roiSetupDlg;
    CStandInImageDialog* m_pRoiSetupDlg = &m_roiSetupDlg;
};
