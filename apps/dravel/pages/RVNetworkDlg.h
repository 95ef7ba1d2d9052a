// The RV Network page: DHCP and the camera's IPv4 address, subnet mask and gateway.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class CIPAddressCtrl;
class QComboBox;

class CRVNetworkDlg : public CStandInPage {
public:
    explicit CRVNetworkDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void UpdateControls() override;
    void OnSetNetwork();

    std::uint8_t m_nDHCP = 0;
    // First dotted field in the most significant byte.
    std::uint32_t m_dwIPAddress = 0, m_dwSubnetMask = 0, m_dwGateway = 0;

private:
    void EnableAddresses();

    QComboBox* m_listDhcp = nullptr;
    std::array<CIPAddressCtrl*, 3> m_addresses{}; // 1213, 1214, 1215
};
