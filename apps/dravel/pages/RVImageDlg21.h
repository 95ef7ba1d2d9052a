// Stand-in of the RV Image Adjustments page (models above 0x20): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVImageDlg21 : public CStandInPage {
public:
    explicit CRVImageDlg21(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVImageDlg21", orderLog) {}

    std::uint32_t m_nAGCMode = 0;
    std::uint8_t m_nNoiseFilter = 0, m_nEdgeFilter = 0, m_nNR1Strength = 0, m_nNR2Strength = 0, m_nEEStrength = 0;
};
