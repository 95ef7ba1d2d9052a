// Stand-in of the WZ Alarm page (shows the live image): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabAlarmDlg : public CStandInImagePage {
public:
    explicit CTabAlarmDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInImagePage(host, "CTabAlarmDlg", orderLog) {}

    // The unit of the Display page and the range of the System page.
    void SetTempUnit(int unit) {
        m_nUnit = unit;
        Note("SetTempUnit");
    }
    void SetRange(int code) {
        m_nRange = code;
        Note("SetRange");
    }
    int m_nUnit = 0;
    int m_nRange = 0;
};
