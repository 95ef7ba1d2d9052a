// Stand-in of the RV Correction page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVCorrectDlg : public CStandInPage {
public:
    explicit CRVCorrectDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVCorrectDlg", orderLog) {}
};
