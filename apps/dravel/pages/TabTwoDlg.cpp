/*
 * Controls what the camera overlays on its picture and which temperature unit it uses, sending
 * each choice as soon as the user makes it. Radio groups are mirrored in int members, 0 for the
 * first button and 1 for the second, and UpdateData copies between the two. The unit and the spot
 * indicator also affect other pages, which are reached through the host when it is a CDravelDlg.
 * The model code from the information block decides whether the three additional groups are shown
 * and reset.
 */
#include "pages/TabTwoDlg.h"

#include "DravelDlg.h"
#include "pages/WzPageParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>

using wzpage::Byte;

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdColorBar = setting::kColorBar;
constexpr std::uint16_t kCmdTempInfo = setting::kTempInfo;
constexpr std::uint16_t kCmdMinMax = setting::kMinMaxIndicator;
constexpr std::uint16_t kCmdTempType = setting::kTempUnit;
constexpr std::uint16_t kCmdTransparency = setting::kTransparency;
constexpr std::uint16_t kCmdCenter = setting::kCenterIndicator;
constexpr std::uint16_t kCmdSpot = setting::kSpotIndicator;
constexpr std::uint16_t kCmdCorrection = setting::kCorrectionInfo;
namespace field = qvlink::wire::info;
} // namespace

CTabTwoDlg::CTabTwoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabTwoDlg", orderLog, false) {
    auto* grid = new QGridLayout(this);
    using wzpage::RadioGroup;
    grid->addWidget(RadioGroup(this, QStringLiteral("Color Bar"), {{"1023", "Off"}, {"1024", "On"}}, m_radColorBar), 0,
                    0);
    grid->addWidget(
        RadioGroup(this, QStringLiteral("Temperature Information"), {{"1025", "Off"}, {"1026", "On"}}, m_radTempInfo),
        0, 1);
    grid->addWidget(RadioGroup(this, QStringLiteral("Min/Max Temperature Indicator"), {{"1030", "Off"}, {"1031", "On"}},
                               m_radMinMax),
                    1, 0);
    grid->addWidget(RadioGroup(this, QStringLiteral("Temperature Type"), {{"1028", "Celsius"}, {"1029", "Fahrenheit"}},
                               m_radTempType),
                    1, 1);
    auto* transparency = new QGroupBox(QStringLiteral("Transparency"), this);
    auto* row = new QHBoxLayout(transparency);
    m_listTransparency = new QComboBox(transparency);
    m_listTransparency->setObjectName(QStringLiteral("1027"));
    for (const char* item : {"0", "20", "40", "60", "80"})
        m_listTransparency->addItem(QString::fromLatin1(item));
    row->addWidget(m_listTransparency);
    row->addStretch(1);
    grid->addWidget(transparency, 2, 0);
    m_modelGroups[0] =
        RadioGroup(this, QStringLiteral("Center Indicator"), {{"1032", "Off"}, {"1033", "On"}}, m_radCenter);
    m_modelGroups[1] = RadioGroup(this, QStringLiteral("Spot Indicator"), {{"1034", "Off"}, {"1035", "On"}}, m_radSpot);
    m_modelGroups[2] =
        RadioGroup(this, QStringLiteral("Correction Information"), {{"1036", "Off"}, {"1037", "On"}}, m_radCorrection);
    const char* groupIds[] = {"1114", "1115", "1116"};
    for (std::size_t i = 0; i < m_modelGroups.size(); ++i) {
        m_modelGroups[i]->setObjectName(QString::fromLatin1(groupIds[i]));
        // Continues the two-column grid after the transparency box at row 2, column 0: i = 0 goes
        // to (2, 1), i = 1 to (3, 0) and i = 2 to (3, 1).
        grid->addWidget(m_modelGroups[i], 2 + static_cast<int>(i + 1) / 2, static_cast<int>(i + 1) % 2);
    }
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(2, 1);

    m_listTransparency->setCurrentIndex(0);
    // activated is emitted for the user's choice and not by setCurrentIndex, so loading camera
    // values into the list sends nothing back.
    connect(m_listTransparency, &QComboBox::activated, this, [this] { OnSelchangeTransparency(); });
    // Wires a group whose click needs only a stored value and a command. The connected lambda
    // outlives this helper, so member must refer to a field of the page, never to a local
    // variable. The unit and spot groups have handlers of their own because they also change other
    // pages.
    auto plain = [this](const std::array<QRadioButton*, 2>& group, int& member, std::uint16_t code) {
        for (int i = 0; i < 2; ++i)
            connect(group[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, &member, code, i] {
                member = i;
                Send(code, i);
            });
    };
    plain(m_radColorBar, m_nColorBar, kCmdColorBar);
    plain(m_radTempInfo, m_nTempInfo, kCmdTempInfo);
    plain(m_radMinMax, m_nMinMax, kCmdMinMax);
    plain(m_radCenter, m_nCenter, kCmdCenter);
    plain(m_radCorrection, m_nCorrection, kCmdCorrection);
    connect(m_radTempType[0], &QRadioButton::clicked, this, [this] { OnCelsius(); });
    connect(m_radTempType[1], &QRadioButton::clicked, this, [this] { OnFahrenheit(); });
    connect(m_radSpot[0], &QRadioButton::clicked, this, [this] { OnSpotOff(); });
    connect(m_radSpot[1], &QRadioButton::clicked, this, [this] { OnSpotOn(); });
    UpdateData(false);
}

void CTabTwoDlg::UpdateData(bool save) {
    pagekit::DdxRadio(save, m_radColorBar, m_nColorBar);
    pagekit::DdxRadio(save, m_radTempInfo, m_nTempInfo);
    pagekit::DdxRadio(save, m_radTempType, m_nTempType);
    pagekit::DdxRadio(save, m_radMinMax, m_nMinMax);
    pagekit::DdxRadio(save, m_radCenter, m_nCenter);
    pagekit::DdxRadio(save, m_radSpot, m_nSpot);
    pagekit::DdxRadio(save, m_radCorrection, m_nCorrection);
}

void CTabTwoDlg::Send(std::uint16_t code, int value) {
    wzpage::SendValue(m_host, code, value);
}

// Asks the host for the current model code, whereas m_nModel holds the code from the last block
// given to SetCameraInfo.
bool CTabTwoDlg::IsWzCamera() const {
    return m_host.CameraInfo().modelCode < 0x20;
}

// Passes the unit on to the five pages that show temperatures. It does nothing for model codes of
// 0x20 and above, or when the host is not the main dialog. The false for the spot page says that
// its temperature is in the former unit and may need converting.
void CTabTwoDlg::SetUnitOfPages(int unit) {
    if (!IsWzCamera())
        return;
    auto* dlg = dynamic_cast<CDravelDlg*>(&m_host);
    if (!dlg)
        return;
    dlg->m_tabOne.SetTempUnit(unit);
    dlg->m_tabAlarm.SetTempUnit(unit);
    dlg->m_tabFour.SetTempUnit(unit);
    dlg->m_tabIsotherm.SetTempUnit(unit);
    dlg->m_tabSpot.SetTempUnit(unit, false);
}

void CTabTwoDlg::EnableSpotControls(bool enable) {
    if (!IsWzCamera())
        return;
    if (auto* dlg = dynamic_cast<CDravelDlg*>(&m_host))
        dlg->m_tabSpot.EnableSpotControls(enable);
}

// The limit of 11 must agree with the test in InitDefaults, where m_nModel > 10 selects the same
// models.
void CTabTwoDlg::ShowModelGroups(std::uint8_t model) {
    for (QGroupBox* group : m_modelGroups)
        group->setVisible(model >= 11);
}

void CTabTwoDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    m_nColorBar = Byte(info, field::kColorBar);
    m_nTempInfo = Byte(info, field::kTempInfo);
    m_nTempType = Byte(info, field::kTempUnit);
    m_nMinMax = Byte(info, field::kMinMaxIndicator);
    m_nCenter = Byte(info, field::kCenterIndicator);
    m_nSpot = Byte(info, field::kSpotIndicator);
    m_nCorrection = Byte(info, field::kCorrectionInfo);
    const std::uint8_t transparency = Byte(info, field::kTransparency);
    // The byte is a list index, so 3 shows "60". Values above 4 have no entry and fall back to the
    // first.
    m_listTransparency->setCurrentIndex(transparency > 4 ? 0 : transparency);
    // The spot page's controls follow the indicator: they can be used only while the camera shows
    // spots.
    EnableSpotControls(Byte(info, field::kSpotIndicator) != 0);
    m_nModel = Byte(info, field::kModelCode);
    ShowModelGroups(m_nModel);
    UpdateData(false);
}

// The camera is told first, then the other pages change their display. OnFahrenheit does the same
// with 1.
void CTabTwoDlg::OnCelsius() {
    m_nTempType = 0;
    Send(kCmdTempType, 0);
    SetUnitOfPages(0);
}

void CTabTwoDlg::OnFahrenheit() {
    m_nTempType = 1;
    Send(kCmdTempType, 1);
    SetUnitOfPages(1);
}

// Besides sending the command, this unlocks the controls of the spot page; OnSpotOff locks them
// again.
void CTabTwoDlg::OnSpotOn() {
    m_nSpot = 1;
    Send(kCmdSpot, 1);
    EnableSpotControls(true);
}

void CTabTwoDlg::OnSpotOff() {
    m_nSpot = 0;
    Send(kCmdSpot, 0);
    EnableSpotControls(false);
}

void CTabTwoDlg::OnSelchangeTransparency() {
    // The index is sent, not the percentage shown: "40" goes out as 2.
    Send(kCmdTransparency, m_listTransparency->currentIndex());
}

// Turns the settings off, selects Celsius and sends each value. Models up to 10 stop after the
// first four commands, so the indicator and correction settings are neither changed nor sent for
// them.
void CTabTwoDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    const bool full = m_nModel > 10;
    m_nColorBar = m_nTempInfo = m_nTempType = 0;
    m_listTransparency->setCurrentIndex(0);
    if (full)
        m_nMinMax = m_nCenter = m_nSpot = m_nCorrection = 0;
    UpdateData(false);
    Send(kCmdColorBar, 0);
    Send(kCmdTempInfo, 0);
    Send(kCmdTempType, 0);
    // The commands are sent without the click handlers, so the other pages have to be switched to
    // Celsius explicitly.
    SetUnitOfPages(0);
    Send(kCmdTransparency, 0);
    if (!full)
        return;
    Send(kCmdMinMax, 0);
    Send(kCmdCenter, 0);
    Send(kCmdSpot, 0);
    // Matches the spot indicator just switched off, as OnSpotOff would.
    EnableSpotControls(false);
    Send(kCmdCorrection, 0);
}
