// Stand-in of the RV NUC page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVNucDlg : public CStandInPage {
public:
    explicit CRVNucDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVNucDlg", orderLog) {}

    std::uint8_t m_nNucMode = 0, m_nNucTime = 0, m_nNucThreshold = 0;
};
