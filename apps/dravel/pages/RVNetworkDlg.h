// Stand-in of the RV Network page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVNetworkDlg : public CStandInPage {
public:
    explicit CRVNetworkDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVNetworkDlg", orderLog) {}

    std::uint8_t m_nDHCP = 0;
    // First dotted field in the most significant byte.
    std::uint32_t m_dwIPAddress = 0, m_dwSubnetMask = 0, m_dwGateway = 0;
};
