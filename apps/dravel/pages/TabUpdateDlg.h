// Stand-in of the firmware file page (constructed, never shown): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabUpdateDlg : public CStandInPage {
public:
    explicit CTabUpdateDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabUpdateDlg", orderLog) {}
};
