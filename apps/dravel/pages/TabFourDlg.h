// Stand-in of the WZ System page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabFourDlg : public CStandInPage {
public:
    explicit CTabFourDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabFourDlg", orderLog) {}
};
