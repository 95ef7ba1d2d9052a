/*
 * Collects the camera's network settings in members and sends them as one command. UpdateControls
 * copies the members into the DHCP list and the three address controls; edits flow back into the
 * members through the connections made in the constructor. Nothing goes to the camera until the
 * Set Network button calls OnSetNetwork.
 */
#include "pages/RVNetworkDlg.h"

#include "IpAddressCtrl.h"
#include "pages/RVPageParts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdNetwork = setting::kNetwork;
} // namespace

CRVNetworkDlg::CRVNetworkDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVNetworkDlg", orderLog, false) {
    auto* form = new QFormLayout(this);
    m_listDhcp = rvpage::List(this, "1212", {" Off", " On"});
    form->addRow(QStringLiteral("DHCP"), m_listDhcp);
    const char* ids[3] = {"1213", "1214", "1215"};
    const char* labels[3] = {"IP Address", "Subnet Mask", "Gateway"};
    std::uint32_t* members[3] = {&m_dwIPAddress, &m_dwSubnetMask, &m_dwGateway};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* ctrl = new CIPAddressCtrl(this);
        ctrl->setObjectName(QString::fromLatin1(ids[i]));
        m_addresses[i] = ctrl;
        form->addRow(QString::fromLatin1(labels[i]), ctrl);
        // A field the user changes, or that corrects itself as the focus leaves it, reads the whole
        // address into its member.
        std::uint32_t* member = members[i];
        for (int f = 0; f < 4; ++f) {
            // textEdited does not report text set by code, such as a field's own correction, so
            // editingFinished reads the address again.
            connect(ctrl->Field(f), &QLineEdit::textEdited, this, [ctrl, member] { *member = ctrl->Address(); });
            connect(ctrl->Field(f), &QLineEdit::editingFinished, this, [ctrl, member] { *member = ctrl->Address(); });
        }
    }
    auto* set = new QPushButton(QStringLiteral("Set Network"), this);
    set->setObjectName(QStringLiteral("1216"));
    form->addRow(QString(), set);
    connect(m_listDhcp, &QComboBox::activated, this, [this] {
        const int selection = m_listDhcp->currentIndex();
        if (selection < 0)
            return;
        m_nDHCP = static_cast<std::uint8_t>(selection);
        EnableAddresses();
    });
    connect(set, &QPushButton::clicked, this, [this] { OnSetNetwork(); });
}

void CRVNetworkDlg::EnableAddresses() {
    // Only 1 turns the fields off: a value such as 2 leaves them usable while the list shows no
    // selection.
    for (CIPAddressCtrl* ctrl : m_addresses)
        ctrl->setEnabled(m_nDHCP != 1);
}

void CRVNetworkDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    rvpage::Select(m_listDhcp, m_nDHCP);
    m_addresses[0]->SetAddress(m_dwIPAddress);
    m_addresses[1]->SetAddress(m_dwSubnetMask);
    m_addresses[2]->SetAddress(m_dwGateway);
    EnableAddresses();
}

void CRVNetworkDlg::OnSetNetwork() {
    m_host.SendCommand(kCmdNetwork, m_nDHCP, m_dwIPAddress, m_dwSubnetMask, m_dwGateway);
}
