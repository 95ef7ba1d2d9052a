// Stand-in of the WZ Display page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabTwoDlg : public CStandInPage {
public:
    explicit CTabTwoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabTwoDlg", orderLog) {}
};
