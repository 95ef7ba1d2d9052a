/*
 * Shows six picture settings and sends each change the user makes to the camera through the host.
 * The members hold the current values: SetCameraInfo fills them from the camera's block and Show
 * copies them into the controls. In the other direction, OnSpin and OnList store the user's choice
 * in the member and then send it as one command.
 */
#include "pages/RVVideoDlg.h"

#include "pages/RVPageParts.h"

#include <QGridLayout>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdBrightness = setting::rv::kBrightness;
constexpr std::uint16_t kCmdContrast = setting::rv::kContrast;
constexpr std::uint16_t kCmdZoom = setting::kZoom;
constexpr std::uint16_t kCmdRotation = setting::rv::kRotation;
constexpr std::uint16_t kCmdPalette = setting::kPalette;
constexpr std::uint16_t kCmdInvert = setting::kInvert;
} // namespace

CRVVideoDlg::CRVVideoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVVideoDlg", orderLog, false) {
    using rvpage::List;
    auto* grid = new QGridLayout(this);
    m_brightness = rvpage::ReadOut(this, "1197");
    m_contrast = rvpage::ReadOut(this, "1198");
    m_spinBrightness = rvpage::Spin(this, "1199", -40, 40,
                                    [this](int pos) { OnSpin(m_nBrightness, m_brightness, kCmdBrightness, pos); });
    m_spinContrast =
        rvpage::Spin(this, "1200", -10, 10, [this](int pos) { OnSpin(m_nContrast, m_contrast, kCmdContrast, pos); });
    m_listZoom = List(this, "1201", {" Off", " x2", " x4"});
    // OnList sends the item's index as the value, so the order of the items is part of the
    // protocol. Here the index must also equal mirror + 2 * flip, as SetCameraInfo computes it.
    m_listRotation = List(this, "1202", {" Off", " Mirror", " Flip", " M + F"});
    m_listPalette = List(this, "1203", {" Grey", " Iron", " Rainbow", " Grey Red", " Glowbow", " Yellow", " MidGrey"});
    m_listInvert = List(this, "1204", {" Off", " On"});
    grid->addWidget(new QLabel(QStringLiteral("Brightness"), this), 0, 0);
    grid->addWidget(m_brightness, 0, 1);
    grid->addWidget(m_spinBrightness, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Contrast"), this), 1, 0);
    grid->addWidget(m_contrast, 1, 1);
    grid->addWidget(m_spinContrast, 1, 2);
    const std::pair<const char*, QComboBox*> lists[] = {
        {"Zoom", m_listZoom}, {"Rotation", m_listRotation}, {"Palette", m_listPalette}, {"Invert", m_listInvert}};
    int row = 2;
    for (const auto& [label, list] : lists) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        grid->addWidget(list, row++, 1);
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
    // QComboBox emits activated for a choice by the user and not for an index set in code, so
    // filling the lists from Show sends nothing.
    connect(m_listZoom, &QComboBox::activated, this, [this] { OnList(m_listZoom, m_nZoom, kCmdZoom); });
    connect(m_listRotation, &QComboBox::activated, this, [this] { OnList(m_listRotation, m_nRotation, kCmdRotation); });
    connect(m_listPalette, &QComboBox::activated, this, [this] { OnList(m_listPalette, m_nPalette, kCmdPalette); });
    connect(m_listInvert, &QComboBox::activated, this, [this] { OnList(m_listInvert, m_nInvert, kCmdInvert); });
    Show();
}

void CRVVideoDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    using rvpage::Byte;
    namespace field = rvpage::field;
    // The camera keeps brightness and contrast as signed bytes: 0xFB is -5.
    m_nBrightness = rvpage::SignedByte(info, field::kBrightness);
    m_nContrast = rvpage::SignedByte(info, field::kContrast);
    m_nZoom = Byte(info, field::kZoom);
    const int mirror = Byte(info, field::kMirror), flip = Byte(info, field::kFlip);
    // Two flags become one list index: mirror 1 with flip 1 gives 3, " M + F". If either byte is
    // something other than 0 or 1, the previous rotation stays.
    if ((mirror == 0 || mirror == 1) && (flip == 0 || flip == 1))
        m_nRotation = static_cast<std::uint8_t>(mirror + 2 * flip);
    m_nPalette = Byte(info, field::kPalette);
    m_nInvert = Byte(info, field::kInvert);
    Show();
}

void CRVVideoDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    Show();
}

void CRVVideoDlg::Show() {
    m_brightness->setText(QString::number(m_nBrightness));
    m_contrast->setText(QString::number(m_nContrast));
    m_spinBrightness->SetPos(m_nBrightness);
    m_spinContrast->SetPos(m_nContrast);
    rvpage::Select(m_listZoom, m_nZoom);
    rvpage::Select(m_listRotation, m_nRotation);
    rvpage::Select(m_listPalette, m_nPalette);
    rvpage::Select(m_listInvert, m_nInvert);
}

void CRVVideoDlg::OnSpin(std::int16_t& member, QLabel* readOut, std::uint16_t code, int value) {
    readOut->setText(QString::number(value));
    // A position equal to the member ends here, after the text is refreshed. Moving the spin
    // button to the stored value, as Show does, therefore cannot send a command back to the
    // camera.
    if (value == member)
        return;
    member = static_cast<std::int16_t>(value);
    m_host.SendCommand(code, rvpage::Word(value), 0, 0, 0);
}

void CRVVideoDlg::OnList(QComboBox* list, std::uint8_t& member, std::uint16_t code) {
    const int selection = list->currentIndex();
    // The index is -1 when nothing is selected; cast to the unsigned byte it would be stored as
    // 255.
    if (selection < 0)
        return;
    member = static_cast<std::uint8_t>(selection);
    // Unlike OnSpin there is no comparison with the old value, so choosing the current item again
    // sends it again.
    m_host.SendCommand(code, static_cast<std::int16_t>(selection), 0, 0, 0);
}
