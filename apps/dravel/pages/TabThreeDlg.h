// Stand-in of the WZ Comm page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabThreeDlg : public CStandInPage {
public:
    explicit CTabThreeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabThreeDlg", orderLog) {}
};
