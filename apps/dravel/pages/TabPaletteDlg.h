// Stand-in of the WZ Palette page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabPaletteDlg : public CStandInPage {
public:
    explicit CTabPaletteDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CTabPaletteDlg", orderLog) {}
};
