// Stand-in of the RV Video Size page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVVideoSizeDlg : public CStandInPage {
public:
    explicit CRVVideoSizeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVVideoSizeDlg", orderLog) {}
};
