/*
 * Sets the camera's TV mode, NUC period and temperature range, sending a command as soon as the
 * user chooses rather than through an apply button. SetCameraInfo loads the controls from the
 * camera's block without sending anything. A TV mode change is confirmed first, and a range change
 * is also passed on to other pages of the main dialog.
 */
#include "pages/TabFourDlg.h"

#include "DravelDlg.h"
#include "pages/WzPageParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdTvMode = setting::kTvMode;
constexpr std::uint16_t kCmdNuc = setting::wz::kNuc;
constexpr std::uint16_t kCmdRange = setting::kTempRange;
namespace field = qvlink::wire::info;
// Shares its command code with the period, whose values are the list indexes 0 to 5, so this
// number must stay outside them.
constexpr int kNucNow = 7;
} // namespace

CTabFourDlg::CTabFourDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabFourDlg", orderLog, false) {
    auto* page = new QVBoxLayout(this);
    page->addWidget(
        wzpage::RadioGroup(this, QStringLiteral("TV Mode"), {{"1031", "NTSC"}, {"1032", "PAL"}}, m_radTvMode));

    auto* nuc = new QGroupBox(QStringLiteral("NUC(Non-Uniformity Correction)"), this);
    auto* nucRow = new QHBoxLayout(nuc);
    m_listNucPeriod = new QComboBox(nuc);
    m_listNucPeriod->setObjectName(QStringLiteral("1053"));
    for (const char* item : {"1 min", "5 min", "10 min", "30 min", "60 min", "off"})
        m_listNucPeriod->addItem(QString::fromLatin1(item));
    auto* nucButton = new QPushButton(QStringLiteral("NUC"), nuc);
    nucButton->setObjectName(QStringLiteral("1054"));
    nucButton->setAutoDefault(false);
    nucRow->addWidget(new QLabel(QStringLiteral("NUC Period"), nuc));
    nucRow->addWidget(m_listNucPeriod);
    nucRow->addWidget(nucButton);
    nucRow->addStretch(1);
    page->addWidget(nuc);

    m_groupRange = wzpage::RadioGroup(this, QStringLiteral("Temperature Range"),
                                      {{"1080", "Normal Mode"}, {"1081", "High Mode"}}, m_radRange);
    m_groupRange->setObjectName(QStringLiteral("1115"));
    page->addWidget(m_groupRange);
    page->addWidget(new QLabel(QStringLiteral("HX4-PN310: -20'C ~ 120'C"), this));
    page->addWidget(new QLabel(QStringLiteral("HX4-PN320: 0'C ~ 650'C"), this));
    page->addStretch(1);

    // These signals come from user actions only. Setting the radios or the list from code, as
    // SetCameraInfo does, therefore sends no command back to the camera.
    connect(m_radTvMode[0], &QRadioButton::clicked, this, [this] { OnNtsc(); });
    connect(m_radTvMode[1], &QRadioButton::clicked, this, [this] { OnPal(); });
    connect(m_listNucPeriod, &QComboBox::activated, this, [this] { OnSelchangeNucPeriod(); });
    connect(nucButton, &QPushButton::clicked, this, [this] { OnNuc(); });
    connect(m_radRange[0], &QRadioButton::clicked, this, [this] { OnNormalMode(); });
    connect(m_radRange[1], &QRadioButton::clicked, this, [this] { OnHighMode(); });

    // OnInitDialog.
    m_nTvMode = 1;
    m_listNucPeriod->setCurrentIndex(0);
    SetTempUnit(0);
}

void CTabFourDlg::UpdateData(bool save) {
    pagekit::DdxRadio(save, m_radTvMode, m_nTvMode);
    pagekit::DdxRadio(save, m_radRange, m_nRangeMode);
}

void CTabFourDlg::Send(std::uint16_t code, int value) {
    wzpage::SendValue(m_host, code, value);
}

// The range texts are the same in both units, so the argument is ignored; the call still refreshes
// the radios from the members.
void CTabFourDlg::SetTempUnit(int) {
    m_radRange[0]->setText(QStringLiteral("Normal Mode"));
    m_radRange[1]->setText(QStringLiteral("High Mode"));
    UpdateData(false);
}

void CTabFourDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    // m_nTvMode follows the radios while m_nTvModeCamera remembers what the camera has; OnTvMode
    // compares the two and falls back on the second.
    m_nTvMode = m_nTvModeCamera = wzpage::Byte(info, field::kTvSystem);
    const std::uint16_t nuc = wzpage::U16(info, field::kNucPeriod);
    // A period beyond the list leaves no entry selected: 3 shows "30 min", 6 shows nothing.
    m_listNucPeriod->setCurrentIndex(nuc < m_listNucPeriod->count() ? nuc : -1);
    m_nRangeMode = wzpage::Byte(info, field::kDynamicRange);
    SetTempUnit(wzpage::Byte(info, field::kTempUnit));
    // Up to model 10 the library fills the high-range word with a fixed value: no high range there.
    const std::uint8_t model = wzpage::Byte(info, field::kModelCode);
    // Model 10 never gets the range group; model 11 gets it if the second byte of the word isn't
    // zero. InitDefaults uses the same flag to decide whether to send a range.
    m_bHighRange = model > 10 && wzpage::Byte(info, field::kWzHighRange + 1) != 0 ? 1 : 0;
    m_groupRange->setVisible(m_bHighRange != 0);
    UpdateData(false);
}

void CTabFourDlg::OnNtsc() {
    OnTvMode();
}

void CTabFourDlg::OnPal() {
    OnTvMode();
}

void CTabFourDlg::OnTvMode() {
    UpdateData(true);
    // Clicking the mode the camera already has asks nothing and sends nothing.
    if (m_nTvMode == m_nTvModeCamera)
        return;
    if (pagekit::Box(this,
                     QStringLiteral("Do you want to really change TV mode. \t\n(Mode change need to camera reboot)"),
                     QStringLiteral("Information"), pagekit::BoxIcon::Question,
                     pagekit::BoxButtons::OkCancel) == pagekit::IDOK) {
        Send(kCmdTvMode, m_nTvMode);
        m_nTvModeCamera = m_nTvMode;
    } else {
        // On refusal the member goes back to the camera's mode, and UpdateData below moves the
        // radio back with it.
        m_nTvMode = m_nTvModeCamera;
    }
    UpdateData(false);
}

void CTabFourDlg::OnSelchangeNucPeriod() {
    // The list index itself is the value sent, so "10 min" goes out as 2; reordering the entries
    // would change their meaning for the camera.
    Send(kCmdNuc, m_listNucPeriod->currentIndex());
}

void CTabFourDlg::OnNuc() {
    Send(kCmdNuc, kNucNow);
}

void CTabFourDlg::OnNormalMode() {
    OnRange(0);
}

void CTabFourDlg::OnHighMode() {
    OnRange(1);
}

// Sends the range, then keeps the pages that depend on it in step; on the Alarm page, code 1
// raises the upper limit to 650 C or 1202 F. For model codes from 0x20 up only the command is
// sent.
void CTabFourDlg::OnRange(int code) {
    m_nRangeMode = code;
    Send(kCmdRange, code);
    if (m_host.CameraInfo().modelCode >= 0x20)
        return;
    // The host is known only by its interface. If it isn't the main dialog, the cast gives null
    // and there are no other pages to update.
    auto* dlg = dynamic_cast<CDravelDlg*>(&m_host);
    if (!dlg)
        return;
    dlg->m_tabOne.m_nRange = code;
    dlg->m_tabOne.SetTempUnit(dlg->m_tabOne.m_nUnit);
    dlg->m_tabAlarm.SetRange(code);
    dlg->m_tabIsotherm.SetRange(code);
}

void CTabFourDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_listNucPeriod->setCurrentIndex(1);
    m_nRangeMode = 0;
    UpdateData(false);
    // Changing the list from code doesn't emit activated, so the period is sent explicitly; 1 must
    // match the index set above, "5 min".
    Send(kCmdNuc, 1);
    if (m_bHighRange)
        Send(kCmdRange, 0);
}
