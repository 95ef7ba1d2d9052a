// Stand-in of the RV Display page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVDisplayDlg : public CStandInPage {
public:
    explicit CRVDisplayDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVDisplayDlg", orderLog) {}

    // Item indexes of combo boxes 1176..1184.
    std::uint32_t m_nDisplayIcon = 0, m_nCenter = 0, m_nIndicator = 0, m_nColorBar = 0, m_nTempInfo = 0, m_nROI = 0,
                  m_nCorrectionInfo = 0, m_nTransparency = 0, m_nTempUnit = 0;
};
