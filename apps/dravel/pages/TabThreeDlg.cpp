/*
 * Edits the camera's ID, baud rate and network address, and sends them in two independent groups,
 * each with its own Set button. SetCameraInfo fills the members from the information block and
 * UpdateData carries them to the controls and back. The baud rate has no member: the list's
 * current index is its only store. m_bDhcp decides whether the address fields can be edited and
 * which form of the address command OnSetIp sends.
 */
#include "pages/TabThreeDlg.h"

#include "IpAddressCtrl.h"
#include "pages/WzPageParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdAddress = setting::kNetwork;
constexpr std::uint16_t kCmdCameraId = setting::kCameraId;
constexpr std::uint16_t kCmdBaud = setting::kBaudRate;
namespace field = qvlink::wire::info;
} // namespace

CTabThreeDlg::CTabThreeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabThreeDlg", orderLog, false) {
    auto* page = new QVBoxLayout(this);

    auto* comm = new QGroupBox(QStringLiteral("Communication Setting"), this);
    auto* commForm = new QFormLayout(comm);
    commForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_editCameraId = new QLineEdit(comm);
    m_editCameraId->setObjectName(QStringLiteral("1028"));
    m_editCameraId->setMaximumWidth(80);
    m_listBaud = new QComboBox(comm);
    m_listBaud->setObjectName(QStringLiteral("1030"));
    // The position in this list is itself the value exchanged with the camera, so the order
    // matters: 9600 is index 2.
    for (const char* item : {"2400", "4800", "9600", "19200", "38400"})
        m_listBaud->addItem(QString::fromLatin1(item));
    auto* setComm = new QPushButton(QStringLiteral("Set"), comm);
    setComm->setObjectName(QStringLiteral("1029"));
    // Keeps Enter in an edit field from pressing this button when the page sits inside a dialog.
    setComm->setAutoDefault(false);
    commForm->addRow(QStringLiteral("Camera ID (1~255)"), m_editCameraId);
    commForm->addRow(QStringLiteral("Baud Rate"), m_listBaud);
    commForm->addRow(QString(), setComm);
    page->addWidget(comm);

    auto* ip = new QGroupBox(QStringLiteral("Camera IP Setting"), this);
    auto* ipForm = new QFormLayout(ip);
    ipForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_checkDhcp = new QCheckBox(QStringLiteral("DHCP"), ip);
    m_checkDhcp->setObjectName(QStringLiteral("1052"));
    auto address = [ip](const char* id) {
        auto* ctrl = new CIPAddressCtrl(ip);
        ctrl->setObjectName(QString::fromLatin1(id));
        return ctrl;
    };
    m_ipAddress = address("1057");
    m_ipNetMask = address("1058");
    m_ipGateway = address("1059");
    auto* setIp = new QPushButton(QStringLiteral("Set"), ip);
    setIp->setObjectName(QStringLiteral("1031"));
    setIp->setAutoDefault(false);
    ipForm->addRow(QString(), m_checkDhcp);
    ipForm->addRow(QStringLiteral("IP Address"), m_ipAddress);
    ipForm->addRow(QStringLiteral("Net Mask"), m_ipNetMask);
    ipForm->addRow(QStringLiteral("Gateway"), m_ipGateway);
    ipForm->addRow(QString(), setIp);
    page->addWidget(ip);
    page->addStretch(1);

    connect(setComm, &QPushButton::clicked, this, [this] { OnSetComm(); });
    connect(setIp, &QPushButton::clicked, this, [this] { OnSetIp(); });
    connect(m_checkDhcp, &QCheckBox::clicked, this, [this] { OnDhcp(); });

    m_listBaud->setCurrentIndex(0);
    m_ipAddress->ClearAddress();
    m_ipNetMask->ClearAddress();
    m_ipGateway->ClearAddress();
    m_editCameraId->setText(QStringLiteral("0"));
    m_checkDhcp->setChecked(false);
}

// The baud list is left out in both directions. Both Set handlers save through here, so an
// unreadable camera ID also stops the address from being sent.
bool CTabThreeDlg::UpdateData(bool save) {
    if (!save) {
        m_editCameraId->setText(QString::number(m_nCameraId));
        m_checkDhcp->setChecked(m_bDhcp != 0);
        m_ipAddress->SetAddress(m_dwIpAddress);
        m_ipNetMask->SetAddress(m_dwNetMask);
        m_ipGateway->SetAddress(m_dwGateway);
        return true;
    }
    // The ID goes into a local first, so a failed read or a value outside 0 to 255 leaves all
    // members as they were.
    int id = 0;
    if (!pagekit::DdxInt(true, m_editCameraId, id) || !pagekit::DdvMinMaxInt(m_editCameraId, id, 0, 255))
        return false;
    m_nCameraId = static_cast<std::uint32_t>(id);
    m_bDhcp = m_checkDhcp->isChecked() ? 1 : 0;
    m_dwIpAddress = m_ipAddress->Address();
    m_dwNetMask = m_ipNetMask->Address();
    m_dwGateway = m_ipGateway->Address();
    return true;
}

// Only the controls are switched; the three address members keep their values while DHCP is on.
void CTabThreeDlg::EnableAddresses() {
    for (CIPAddressCtrl* ctrl : {m_ipAddress, m_ipNetMask, m_ipGateway})
        ctrl->setEnabled(m_bDhcp == 0);
}

void CTabThreeDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    m_nCameraId = wzpage::Byte(info, field::kCameraId);
    // An index the list cannot show leaves it without a selection.
    const std::uint8_t baud = wzpage::Byte(info, field::kBaudRate);
    m_listBaud->setCurrentIndex(baud < m_listBaud->count() ? baud : -1);
    m_dwIpAddress = wzpage::U32(info, field::kIpAddress);
    m_dwNetMask = wzpage::U32(info, field::kSubnetMask);
    m_dwGateway = wzpage::U32(info, field::kGateway);
    const std::uint8_t dhcp = wzpage::Byte(info, field::kDhcp);
    // Only 1 counts as on. A byte of 2 or more is taken as off, which leaves the address fields
    // editable.
    m_bDhcp = dhcp > 1 ? 0 : dhcp;
    EnableAddresses();
    UpdateData(false);
}

void CTabThreeDlg::OnDhcp() {
    // The member follows the box, so the page and what "Set" sends always agree.
    m_bDhcp = m_checkDhcp->isChecked() ? 1 : 0;
    EnableAddresses();
}

// With DHCP on, the command carries 1 and three zeros; otherwise it carries 0 and the address,
// mask and gateway. BeginAnswers comes before the command, and TellAnswers after it with the
// result of the send.
void CTabThreeDlg::OnSetIp() {
    if (!UpdateData(true))
        return;
    m_host.BeginAnswers();
    bool sent;
    if (m_bDhcp == 1)
        sent = m_host.SendCommand(kCmdAddress, 1, 0, 0, 0);
    else
        sent = m_host.SendCommand(kCmdAddress, 0, m_dwIpAddress, m_dwNetMask, m_dwGateway);
    pagekit::TellAnswers(this, m_host, sent, QStringLiteral("Completed IP setting."));
}

void CTabThreeDlg::OnSetComm() {
    if (!UpdateData(true))
        return;
    m_host.BeginAnswers();
    // A failure here does not hold back the baud rate: its call stands to the left of && and so
    // runs regardless. sent ends up true only if each command issued succeeded.
    bool sent = m_host.SendCommand(kCmdCameraId, static_cast<std::int16_t>(m_nCameraId), 0, 0, 0);
    // A list without a selection has nothing to send.
    if (m_listBaud->currentIndex() >= 0)
        sent = m_host.SendCommand(kCmdBaud, static_cast<std::int16_t>(m_listBaud->currentIndex()), 0, 0, 0) && sent;
    pagekit::TellAnswers(this, m_host, sent, QStringLiteral("Completed RS-485 setting."));
}

// Sets DHCP on, ID 1 and baud index 2 (9600), shows them and sends the same values directly. It
// bypasses the Set handlers, so no control is read back and TellAnswers is not called. The address
// members are kept.
void CTabThreeDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_bDhcp = 1;
    EnableAddresses();
    m_nCameraId = 1;
    m_listBaud->setCurrentIndex(2);
    UpdateData(false);
    m_host.SendCommand(kCmdAddress, 1, 0, 0, 0);
    m_host.SendCommand(kCmdCameraId, 1, 0, 0, 0);
    m_host.SendCommand(kCmdBaud, 2, 0, 0, 0);
}
