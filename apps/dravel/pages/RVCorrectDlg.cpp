/*
 * Edits the measurement correction values and sends them together in one command. The members hold
 * scaled integers; a spin button changes its member and calls ShowValues(), which refreshes the
 * labels, while Show() also sets the list and the spin buttons after InitDefaults(),
 * SetCameraInfo() or UpdateControls(). OnSetCorrection() takes the on/off choice from the list and
 * everything else from the members. A changed on/off choice is stored on sending, and a Show()
 * before then resets the list.
 */
#include "pages/RVCorrectDlg.h"

#include "pages/RVPageParts.h"

#include <QGridLayout>
#include <QPushButton>

#include <cstdarg>
#include <cstdio>
#include <tuple>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdCorrection = setting::kCorrection;

// A value formatted into the page's 24-character buffers.
[[gnu::format(printf, 1, 2)]] QString Format(const char* format, ...) {
    // vsnprintf writes at most 23 characters and the terminator, so a longer result is cut and not
    // written past the buffer.
    char buffer[24];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return QString::fromLatin1(buffer);
}
} // namespace

CRVCorrectDlg::CRVCorrectDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVCorrectDlg", orderLog, false) {
    using rvpage::ReadOut;
    using rvpage::Spin;
    auto* grid = new QGridLayout(this);
    m_listUse = rvpage::List(this, "1232", {" OFF", " ON"});
    // All six labels come before the spin buttons because ShowValues(), called from their
    // callbacks, writes to each of them.
    m_emissivity = ReadOut(this, "1223");
    m_transmission = ReadOut(this, "1226");
    m_atmosphere = ReadOut(this, "1228");
    m_atmosphereF = ReadOut(this, "1233");
    m_zeroOffset = ReadOut(this, "1230");
    m_distance = ReadOut(this, "1235");
    // Hundredths: 10 to 100 means 0.10 to 1.00.
    m_spinEmissivity = Spin(this, "1224", 10, 100, [this](int pos) {
        m_nEmissivity = static_cast<std::uint8_t>(pos);
        ShowValues();
    });
    m_spinTransmission = Spin(this, "1225", 1, 100, [this](int pos) {
        m_nTransmission = static_cast<std::uint8_t>(pos);
        ShowValues();
    });
    // Tenths of a degree: -10.0 to 60.0 °C.
    m_spinAtmosphere = Spin(this, "1227", -100, 600, [this](int pos) {
        m_nAtmosphere = static_cast<std::int16_t>(pos);
        ShowValues();
    });
    m_spinZeroOffset = Spin(this, "1229", -200, 200, [this](int pos) {
        m_nZeroOffset = static_cast<std::int16_t>(pos);
        ShowValues();
    });
    m_spinDistance = Spin(this, "1234", 0, 100, [this](int pos) {
        m_nDistance = static_cast<std::uint16_t>(pos);
        ShowValues();
    });
    auto* set = new QPushButton(QStringLiteral("Set Correction"), this);
    set->setObjectName(QStringLiteral("1231"));
    grid->addWidget(new QLabel(QStringLiteral("Used Correction"), this), 0, 0);
    grid->addWidget(m_listUse, 0, 1, 1, 2);
    const std::tuple<const char*, QLabel*, platform::ui::SpinButton*> rows[] = {
        {"Emissivity", m_emissivity, m_spinEmissivity},
        {"Transmission", m_transmission, m_spinTransmission},
        {"Atmosphere (\u00B0C)", m_atmosphere, m_spinAtmosphere},
        {"Zero Offset (\u00B0C)", m_zeroOffset, m_spinZeroOffset},
        {"Measuring Distance", m_distance, m_spinDistance}};
    int row = 1;
    for (const auto& [label, readOut, spin] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(readOut, row, 1);
        grid->addWidget(spin, row, 2);
        if (readOut == m_atmosphere) {
            grid->addWidget(m_atmosphereF, row, 3);
            grid->addWidget(new QLabel(QString::fromUtf8("(\u00B0F)"), this), row, 4);
        }
        ++row;
    }
    grid->addWidget(set, row, 1, 1, 2);
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(5, 1);
    connect(set, &QPushButton::clicked, this, [this] { OnSetCorrection(); });
}

// The spin buttons are left alone, so their callbacks can call this. An atmosphere of 200 shows as
// 20.0 and, from 20.0 * 1.8 + 32, as 68.0; an emissivity of 95 shows as 0.95.
void CRVCorrectDlg::ShowValues() {
    m_emissivity->setText(Format("%1.02f", m_nEmissivity / 100.0));
    m_transmission->setText(Format("%1.02f", m_nTransmission / 100.0));
    m_atmosphere->setText(Format("%3.01f", m_nAtmosphere / 10.0));
    m_atmosphereF->setText(Format("%.1f", m_nAtmosphere / 10.0 * 1.8 + 32));
    m_zeroOffset->setText(Format("%3.01f", m_nZeroOffset / 10.0));
    m_distance->setText(m_nDistance == 0 ? QStringLiteral("OFF") : Format("%d", m_nDistance));
}

void CRVCorrectDlg::Show() {
    rvpage::Select(m_listUse, m_nUseCorrection);
    ShowValues();
    m_spinEmissivity->SetPos(m_nEmissivity);
    m_spinTransmission->SetPos(m_nTransmission);
    m_spinAtmosphere->SetPos(m_nAtmosphere);
    m_spinZeroOffset->SetPos(m_nZeroOffset);
    // The range first, so that a distance beyond the creation range of 0 to 100 is not cut.
    m_spinDistance->SetRange(m_nDistanceMin, m_nDistanceMax);
    m_spinDistance->SetPos(m_nDistance);
}

void CRVCorrectDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    Show();
}

// In shown units the defaults are correction on, emissivity 0.95, transmission 1.00, atmosphere
// 20.0 °C, zero offset 0.0 and distance OFF. The distance limits are not set here.
void CRVCorrectDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_nUseCorrection = 1;
    m_nEmissivity = 95;
    m_nTransmission = 100;
    m_nAtmosphere = 200;
    m_nZeroOffset = 0;
    m_nDistance = 0;
    Show();
}

void CRVCorrectDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    using rvpage::Byte;
    namespace field = rvpage::field;
    m_nZeroOffset = rvpage::I16(info, field::kLevelOffset);
    m_nDistance = rvpage::U16(info, field::kDistance);
    m_nUseCorrection = Byte(info, field::kCorrectionUsed);
    m_nEmissivity = Byte(info, field::kEmissivity);
    m_nTransmission = Byte(info, field::kTransmission);
    m_nAtmosphere = rvpage::I16(info, field::kAtmosphere);
    m_nDistanceMin = rvpage::U16(info, field::kDistanceMin);
    m_nDistanceMax = rvpage::U16(info, field::kDistanceMax);
    // Comes last because it needs the new distance limits together with the new distance. Values
    // changed on the page but not yet sent are overwritten.
    Show();
}

void CRVCorrectDlg::OnSetCorrection() {
    const int selection = m_listUse->currentIndex();
    if (selection < 0)
        return;
    m_nUseCorrection = static_cast<std::uint8_t>(selection);
    // Emissivity 95 (0x5F) and transmission 100 (0x64) make 0x5F64; with an atmosphere of 200
    // (0xC8) p2 becomes 0x5F6400C8.
    const std::uint32_t ratios = std::uint32_t{m_nEmissivity} << 8 | m_nTransmission;
    const std::uint32_t p2 = ratios << 16 | (static_cast<std::uint32_t>(m_nAtmosphere) & 0xFFFFu);
    // The mask cuts the sign extension of a negative offset, which would otherwise overwrite the
    // distance: 10 and -5 give 0x000AFFFB. The atmosphere above is masked for the same reason.
    const std::uint32_t p3 = std::uint32_t{m_nDistance} << 16 | (static_cast<std::uint32_t>(m_nZeroOffset) & 0xFFFFu);
    m_host.SendCommand(kCmdCorrection, static_cast<std::int16_t>(m_nUseCorrection), p2, p3, 0);
}
