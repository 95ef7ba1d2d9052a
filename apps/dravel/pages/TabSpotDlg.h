// Stand-in of the WZ Analysis page (shows the live image): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabSpotDlg : public CStandInImagePage {
public:
    explicit CTabSpotDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInImagePage(host, "CTabSpotDlg", orderLog) {}
};
