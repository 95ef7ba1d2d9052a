// Stand-in of the WZ Video page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabOneDlg : public CStandInPage {
public:
    explicit CTabOneDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabOneDlg", orderLog) {}
};
