// Stand-in of the WZ Isotherm page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabIsothermDlg : public CStandInPage {
public:
    explicit CTabIsothermDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabIsothermDlg", orderLog) {}
};
