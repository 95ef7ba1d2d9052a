// Stand-in of the RV Video page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVVideoDlg : public CStandInPage {
public:
    explicit CRVVideoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVVideoDlg", orderLog) {}

    std::int16_t m_nBrightness = 0, m_nContrast = 0;
    std::uint8_t m_nZoom = 0, m_nRotation = 0, m_nPalette = 0, m_nInvert = 0;
};
