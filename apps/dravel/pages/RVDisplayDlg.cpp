/*
 * Keeps nine combo boxes, nine members and nine setting codes in step through one shared index.
 * Camera data flows from SetCameraInfo into the members, and Show turns these into list
 * selections. A user's choice runs the other way: OnSelChange stores the index in the member and
 * sends it to the camera under the code at the same position. A new list therefore needs an entry
 * at the same place in each table, in the constructor and in Members.
 */
#include "pages/RVDisplayDlg.h"

#include "DravelApp.h"
#include "pages/RVPageParts.h"

#include <QFormLayout>

#include <algorithm>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCodes[9] = {setting::rv::kDisplayIcon, setting::kCenterIndicator, setting::kMinMaxIndicator,
                                     setting::kColorBar,        setting::kTempInfo,        setting::kSpotIndicator,
                                     setting::kCorrectionInfo,  setting::kTransparency,    setting::kTempUnit};
// Lists whose member is shown as off or on (any non-zero value is on).
constexpr bool kOnOff[9] = {true, true, true, true, true, false, true, false, false};
constexpr int kTempType = 8;
} // namespace

CRVDisplayDlg::CRVDisplayDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVDisplayDlg", orderLog, false) {
    auto* form = new QFormLayout(this);
    using rvpage::List;
    const std::initializer_list<const char*> onOff = {" Off", " On"};
    m_lists = {List(this, "1176", onOff),
               List(this, "1177", onOff),
               List(this, "1178", onOff),
               List(this, "1179", onOff),
               List(this, "1180", onOff),
               List(this, "1181", {" Off", " Empty", " Filled"}),
               List(this, "1182", onOff),
               List(this, "1183", {" Off", " 20%", " 40%", " 60%", " 80%"}),
               List(this, "1184", {" Celsius", " Fahrenheit"})};
    const char* labels[9] = {
        "Display Icon",           "Center",       "Indicator (Min/Max)", "Color Bar", "Temperature Information", "ROI",
        "Correction Information", "Transparency", "Temperature Type"};
    for (int i = 0; i < 9; ++i) {
        QComboBox* list = m_lists[static_cast<std::size_t>(i)];
        form->addRow(QString::fromLatin1(labels[i]), list);
        // activated fires for a user's choice and not for setCurrentIndex, so the selections made
        // by Show send nothing back to the camera.
        connect(list, &QComboBox::activated, this, [this, i] { OnSelChange(i); });
    }
    Show();
}

// The order must match kCodes, kOnOff and the lists built in the constructor, since Show and
// OnSelChange reach a member by its index alone.
std::array<std::uint32_t*, 9> CRVDisplayDlg::Members() {
    return {&m_nDisplayIcon, &m_nCenter,         &m_nIndicator,    &m_nColorBar, &m_nTempInfo,
            &m_nROI,         &m_nCorrectionInfo, &m_nTransparency, &m_nTempUnit};
}

void CRVDisplayDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    using rvpage::Byte;
    namespace field = rvpage::field;
    m_nDisplayIcon = Byte(info, field::kDisplayIcon);
    m_nCenter = Byte(info, field::kCenterIndicator);
    m_nIndicator = Byte(info, field::kMinMaxIndicator);
    m_nColorBar = Byte(info, field::kColorBar);
    m_nTempInfo = Byte(info, field::kTempInfo);
    // Show casts this value straight to a list index, so it is held to the last item: a byte of 7
    // becomes 2, Filled. Transparency and unit are held in the same way.
    m_nROI = std::min<std::uint32_t>(Byte(info, field::kSpotIndicator), 2);
    m_nCorrectionInfo = Byte(info, field::kCorrectionInfo);
    m_nTransparency = std::min<std::uint32_t>(Byte(info, field::kTransparency), 4);
    m_nTempUnit = std::min<std::uint32_t>(Byte(info, field::kTempUnit), 1);
    Show();
}

void CRVDisplayDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    Show();
}

void CRVDisplayDlg::Show() {
    const auto members = Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::uint32_t value = *members[i];
        // An on/off byte of 3 selects item 1, while a transparency of 3 selects item 3, 60%.
        rvpage::Select(m_lists[i], kOnOff[i] ? (value != 0 ? 1 : 0) : static_cast<int>(value));
    }
}

void CRVDisplayDlg::OnSelChange(int index) {
    if (index < 0 || index >= 9)
        return;
    const auto i = static_cast<std::size_t>(index);
    const int selection = m_lists[i]->currentIndex();
    if (selection < 0)
        return;
    *Members()[i] = static_cast<std::uint32_t>(selection);
    // The application is told of the unit as well as the camera.
    if (index == kTempType)
        m_host.App().SetTempUnit(selection);
    m_host.SendCommand(kCodes[i], static_cast<std::int16_t>(selection), 0, 0, 0);
}
