// Stand-in of the WZ Alarm page (shows the live image): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabAlarmDlg : public CStandInImagePage {
public:
    explicit CTabAlarmDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInImagePage(host, "CTabAlarmDlg", orderLog) {}
};
