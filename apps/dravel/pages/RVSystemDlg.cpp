/*
 * Shows and changes the camera's system settings and its isotherm display. SetCameraInfo copies
 * the camera's block into members and Refresh puts those members on the controls; in the other
 * direction, a user's action updates a member and sends the matching command. Signals that fire
 * only on user action keep a refresh from sending settings back. Temperature limits tie the two
 * halves together, because the selected range bounds the isotherm values. Settings that restart
 * the camera ask first and put the old choice back if refused.
 */
#include "pages/RVSystemDlg.h"

#include "DravelApp.h"
#include "pages/ColourButton.h"
#include "pages/RVPageParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include <algorithm>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdProtocol = setting::rv::kProtocol;
constexpr std::uint16_t kCmdCameraId = setting::kCameraId;
constexpr std::uint16_t kCmdBaudRate = setting::kBaudRate;
constexpr std::uint16_t kCmdHdmi = setting::rv::kHdmiMode;
constexpr std::uint16_t kCmdIsotherm = setting::rv::kIsothermMode;
constexpr std::uint16_t kCmdIsoColours = setting::rv::kIsothermColours;
constexpr std::uint16_t kCmdTvMode = setting::kTvMode;
constexpr std::uint16_t kCmdRange = setting::kTempRange;

// Pairs the camera's mode code with its list text. The codes have a gap at 8 and the list holds
// only what the camera offers, so a row number never stands in for a code; each row carries its
// code as item data.
struct HdmiMode {
    std::uint8_t code;
    const char* name;
};
constexpr HdmiMode kHdmiModes[] = {{2, " 480P"},       {3, " 576P"},       {4, " 720P 50HZ"},  {5, " 720P 60HZ"},
                                   {6, " 1080I 50HZ"}, {7, " 1080I 60HZ"}, {9, " 1080P 50HZ"}, {10, " 1080P 60HZ"}};
// In the order of m_checks: min above, max below, interval. Checking the first and the last gives
// 1 + 4 = 5.
constexpr std::uint8_t kTransparencyBits[3] = {1, 2, 4};

// Which controls each isotherm mode enables: max, min, the three check boxes (min above, max
// below, interval), then the below, interval and above colours.
constexpr bool kIsoEnabling[5][8] = {
    {false, false, false, false, false, false, false, false}, // off
    {true, false, false, true, false, true, false, false},    // maximum below
    {false, true, true, false, false, false, false, true},    // minimum above
    {true, true, false, false, true, false, true, false},     // interval
    {true, true, true, true, true, true, true, true},         // all
};
} // namespace

// Builds the controls and connects them, but leaves the lists unselected. Each handler stores the
// new value in its member before sending, so a later Refresh shows what was last chosen.
CRVSystemDlg::CRVSystemDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVSystemDlg", orderLog, false) {
    using rvpage::List;
    using rvpage::ReadOut;
    auto* grid = new QGridLayout(this);

    auto* general = new QGroupBox(QStringLiteral("System"), this);
    auto* g = new QGridLayout(general);
    m_listRange = List(general, "1244", {" Normal", " High"});
    m_listTv = List(general, "1245", {" NTSC", " PAL"});
    m_listHdmi = List(general, "1246", {});
    m_listProtocol = List(general, "1247", {" Pelco-D", " SAMSUNG-T", "Thermal"});
    m_listBaud = List(general, "1249", {" 2400", " 4800", " 9600", " 19200", " 38400", " 57600", " 115200"});
    m_id = ReadOut(general, "1248");
    // Each step sends the new camera ID at once, with no delay to gather several steps. The range
    // 0..255 matches the single byte it is stored in.
    m_spinId = rvpage::Spin(general, "1250", 0, 255, [this](int pos) {
        m_id->setText(QString::number(unsigned(pos)));
        m_nCameraId = static_cast<std::uint8_t>(pos & 0xFF);
        m_host.SendCommand(kCmdCameraId, m_nCameraId, 0, 0, 0);
    });
    m_btnMotorized = new QPushButton(QStringLiteral("Motorized"), general);
    m_btnMotorized->setObjectName(QStringLiteral("1278"));
    int row = 0;
    auto add = [&](QGridLayout* to, QWidget* parent, const char* label, QWidget* w, QWidget* extra = nullptr) {
        to->addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
        to->addWidget(w, row, 1);
        if (extra)
            to->addWidget(extra, row, 2);
        ++row;
    };
    add(g, general, "Temperature Mode", m_listRange);
    add(g, general, "TV Mode", m_listTv);
    add(g, general, "HDMI Mode", m_listHdmi);
    add(g, general, "Protocol", m_listProtocol);
    add(g, general, "ID", m_id, m_spinId);
    add(g, general, "Baudrates", m_listBaud);
    g->addWidget(m_btnMotorized, row, 1);
    g->setRowStretch(row + 1, 1);
    grid->addWidget(general, 0, 0);

    auto* iso = new QGroupBox(QStringLiteral("Isotherm"), this);
    auto* ig = new QGridLayout(iso);
    m_listIso = List(iso, "1251", {" Off", " Max. Below", " Min. Above", " Interval", " All"});
    m_maxC = ReadOut(iso, "1256");
    m_maxF = ReadOut(iso, "1260");
    m_minC = ReadOut(iso, "1257");
    m_minF = ReadOut(iso, "1261");
    // The member is captured by reference, so one lambda serves both the maximum and the minimum.
    // Positions are tenths of a degree, and 0..6500 holds only until UpdateIsothermControls sets
    // the bounds of the current range.
    auto isoSpin = [this, iso](const char* id, std::int16_t& member) {
        return rvpage::Spin(iso, id, 0, 6500, [this, &member](int pos) {
            member = static_cast<std::int16_t>(pos);
            ShowIsoTemps();
            SendIsotherm();
        });
    };
    m_spinMax = isoSpin("1203", m_nIsoMaxTemp);
    m_spinMin = isoSpin("1200", m_nIsoMinTemp);
    auto* transparency = new QGroupBox(QStringLiteral("Transparency"), iso);
    auto* tl = new QHBoxLayout(transparency);
    const char* checkIds[3] = {"1252", "1253", "1254"};
    const char* checkTexts[3] = {"Min Above", "Max Below", "Interval"};
    for (std::size_t i = 0; i < 3; ++i) {
        m_checks[i] = new QCheckBox(QString::fromLatin1(checkTexts[i]), transparency);
        m_checks[i]->setObjectName(QString::fromLatin1(checkIds[i]));
        tl->addWidget(m_checks[i]);
        const std::uint8_t bit = kTransparencyBits[i];
        QCheckBox* check = m_checks[i];
        // The clicked signal comes from the user and not from setChecked, so showing camera data
        // does not send anything. Only this box's bit changes; the other two stay as they were.
        connect(check, &QCheckBox::clicked, this, [this, bit, check] {
            if (check->isChecked())
                m_nIsoTransparency = static_cast<std::uint8_t>(m_nIsoTransparency | bit);
            else
                m_nIsoTransparency = static_cast<std::uint8_t>(m_nIsoTransparency & ~bit);
            SendIsotherm();
        });
    }
    auto colour = [iso](const char* id) {
        auto* b = new ColourButton(iso);
        b->setObjectName(QString::fromLatin1(id));
        b->SetColorRef(0);
        return b;
    };
    m_btnBelowColor = colour("1255");
    m_btnIntervalColor = colour("1258");
    m_btnAboveColor = colour("1259");
    row = 0;
    add(ig, iso, "Isotherm Mode", m_listIso);
    ig->addWidget(transparency, row++, 0, 1, 4);
    ig->addWidget(new QLabel(QString::fromUtf8("Max. Temperature(\u00B0C)"), iso), row, 0);
    ig->addWidget(m_maxC, row, 1);
    ig->addWidget(m_spinMax, row, 2);
    ig->addWidget(m_maxF, row++, 3);
    ig->addWidget(new QLabel(QString::fromUtf8("Min. Temperature(\u00B0C)"), iso), row, 0);
    ig->addWidget(m_minC, row, 1);
    ig->addWidget(m_spinMin, row, 2);
    ig->addWidget(m_minF, row++, 3);
    add(ig, iso, "Below Color", m_btnBelowColor);
    add(ig, iso, "Interval Color", m_btnIntervalColor);
    add(ig, iso, "Above Color", m_btnAboveColor);
    ig->setRowStretch(row, 1);
    grid->addWidget(iso, 0, 1);
    grid->setRowStretch(1, 1);

    m_pMotorizedDlg = new CRVMotorizedDlg(m_host, this);
    connect(m_listRange, &QComboBox::activated, this, [this] { OnTempMode(); });
    connect(m_listTv, &QComboBox::activated, this, [this] { OnTvMode(); });
    connect(m_listHdmi, &QComboBox::activated, this, [this] { OnHdmiMode(); });
    // For lists whose row number is itself the value sent. The order of the rows is therefore part
    // of the protocol: inserting or moving one would change the setting that the camera receives.
    auto plain = [this](QComboBox* list, std::uint8_t& member, std::uint16_t code) {
        connect(list, &QComboBox::activated, this, [this, list, &member, code] {
            const int selection = list->currentIndex();
            if (selection < 0)
                return;
            member = static_cast<std::uint8_t>(selection);
            m_host.SendCommand(code, static_cast<std::int16_t>(selection), 0, 0, 0);
        });
    };
    plain(m_listProtocol, m_nProtocol, kCmdProtocol);
    plain(m_listBaud, m_nBaudRate, kCmdBaudRate);
    connect(m_listIso, &QComboBox::activated, this, [this] {
        const int selection = m_listIso->currentIndex();
        if (selection < 0)
            return;
        // UpdateIsothermControls runs before the send because it also pulls both temperatures into
        // the current range, so the command carries the values shown.
        m_nIsoMode = static_cast<std::uint8_t>(selection);
        UpdateIsothermControls();
        SendIsotherm();
    });
    // A change to any one colour sends all three, since the command carries them together.
    auto colourChange = [this](ColourButton* button, std::uint32_t& member) {
        button->onChanged = [this, button, &member] {
            member = button->ColorRef();
            SendIsothermColors();
        };
    };
    colourChange(m_btnBelowColor, m_clrBelow);
    colourChange(m_btnIntervalColor, m_clrInterval);
    colourChange(m_btnAboveColor, m_clrAbove);
    // The zoom and focus dialog is not built yet: its stand-in says so when opened.
    connect(m_btnMotorized, &QPushButton::clicked, this, [this] { m_pMotorizedDlg->show(); });
    // Values until the first camera block arrives: HDMI code 5 is the 720P 60HZ mode, and baud
    // rate 2 is the third row, 9600.
    m_nHdmiMode = 5;
    m_nCameraId = 1;
    m_nBaudRate = 2;
    // The main dialog shows these with UpdateControls once it is whole (the application object
    // the lists read is not yet).
}

// Turns the camera's isotherm bits into a row of the mode list. Only the low three bits count.
// Single bits and all three together have a row; pairs such as 3 or 5 have none and show as off.
std::uint8_t CRVSystemDlg::IsoModeOfBits(std::uint8_t bits) {
    switch (bits & 7) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 3;
    case 7: return 4;
    default: return 0;
    }
}

bool CRVSystemDlg::AboveModel32() const {
    return m_host.App().CamData().cameraInfo.modelCode > 32;
}

// Anything but Yes counts as a refusal. Callers ask before they touch their member, so the old
// value is still there to put back on the list.
bool CRVSystemDlg::ConfirmReboot() {
    return pagekit::Box(this, QStringLiteral("Camera will be rebooted after setting.\nWould you like to proceed?"),
                        QStringLiteral("Information"), pagekit::BoxIcon::Information,
                        pagekit::BoxButtons::YesNo) == pagekit::IDYES;
}

// Takes over a whole camera block. Members, HDMI list and range limits must all be set before
// Refresh, which reads every one of them. The block then goes on to the motor dialog, which reads
// its image size and motor bytes from it.
void CRVSystemDlg::SetCameraInfo(IRF_CAMERA_INFO_T info, bool olderSystem) {
    m_bOlderSystem = olderSystem;
    CStandInPage::SetCameraInfo(info);
    using rvpage::Byte;
    namespace field = rvpage::field;
    const RangeTable ranges = m_host.App().Ranges();
    m_nTempRange = Byte(info, field::kDynamicRange);
    // Above model 32 the block holds a range number, and its row has to be searched for: with
    // numbers 3 and 5 in the table, 5 gives row 1. A number that is not found falls back to row 0.
    // Only the first two ranges are considered, the number that m_rangeLimits can hold.
    if (AboveModel32()) {
        m_nTempRangeIndex = 0;
        for (std::uint32_t i = 0; i < ranges.count && i < 2; ++i)
            if (ranges.number[i] == m_nTempRange)
                m_nTempRangeIndex = static_cast<std::uint8_t>(i);
    } else {
        // For the other models the code and the row are the same number.
        m_nTempRangeIndex = m_nTempRange;
    }
    m_nTvMode = Byte(info, field::kTvSystem);
    m_nHdmiMode = Byte(info, field::kHdmiMode);
    m_nProtocol = Byte(info, field::kProtocol);
    m_nCameraId = Byte(info, field::kCameraId);
    m_nBaudRate = Byte(info, field::kBaudRate);
    // Rebuilt from the codes the camera lists. The value 255 marks an unused slot, and a code
    // without an entry in kHdmiModes is dropped. The list may end up empty, which Refresh handles.
    m_listHdmi->clear();
    for (const std::uint8_t code : wzpage::Within(info, field::kHdmiModes).Take(field::kHdmiModes.width)) {
        if (code == 255)
            continue;
        for (const HdmiMode& mode : kHdmiModes)
            if (mode.code == code)
                m_listHdmi->addItem(QString::fromLatin1(mode.name), int{code});
    }
    m_nIsoMode = IsoModeOfBits(Byte(info, field::kIsoModeBits));
    m_nIsoTransparency = Byte(info, field::kIsoTransparency);
    m_nIsoMaxTemp = rvpage::I16(info, field::kIsoMax);
    m_nIsoMinTemp = rvpage::I16(info, field::kIsoMin);
    m_clrAbove = rvpage::U32(info, field::kIsoColourAbove);
    m_clrBelow = rvpage::U32(info, field::kIsoColourBelow);
    m_clrInterval = rvpage::U32(info, field::kIsoColourInterval);
    m_bMotorized = olderSystem || Byte(info, field::kFocusMotor) != 0 || Byte(info, field::kZoomMotor) != 0;
    if (Byte(info, field::kModelCode) > 32) {
        // Clearing first leaves 0..0 for a range the table does not have. The block gives tenths
        // and the limits are whole degrees, so 1205 becomes 120; the division cuts toward zero,
        // which makes -205 into -20.
        m_rangeLimits = {};
        for (std::uint32_t k = 0; k < ranges.count && k < 2; ++k) {
            m_rangeLimits[k][0] =
                static_cast<std::int16_t>(rvpage::I16(info, field::kRangeLower.at(static_cast<int>(k))) / 10);
            m_rangeLimits[k][1] =
                static_cast<std::int16_t>(rvpage::I16(info, field::kRangeUpper.at(static_cast<int>(k))) / 10);
        }
    } else {
        // Fixed limits in whole degrees: -20 to 120 for range 0 and 0 to 650 for range 1.
        m_rangeLimits = {{{-20, 120}, {0, 650}}};
    }
    Refresh();
    if (m_pMotorizedDlg)
        m_pMotorizedDlg->SetCameraInfo(info, olderSystem);
}

void CRVSystemDlg::FillRangeList() {
    m_listRange->clear();
    if (AboveModel32()) {
        const RangeTable ranges = m_host.App().Ranges();
        // The length is capped at 12 because a name may fill its field with no terminating zero.
        for (std::uint32_t i = 0; i < ranges.count && i < 2; ++i)
            m_listRange->addItem(QString::fromLatin1(ranges.name[i], static_cast<int>(strnlen(ranges.name[i], 12))));
    } else {
        m_listRange->addItem(QStringLiteral(" Normal"));
        m_listRange->addItem(QStringLiteral(" High"));
    }
    rvpage::Select(m_listRange, m_nTempRangeIndex);
}

void CRVSystemDlg::SelectHdmi() {
    // When the camera's mode is not in the list, findData returns -1, which leaves the list with
    // no selection.
    m_listHdmi->setCurrentIndex(m_listHdmi->findData(int{m_nHdmiMode}));
}

void CRVSystemDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    Refresh();
}

void CRVSystemDlg::Refresh() {
    FillRangeList();
    rvpage::Select(m_listTv, m_nTvMode);
    rvpage::Select(m_listProtocol, m_nProtocol);
    rvpage::Select(m_listBaud, m_nBaudRate);
    m_id->setText(QString::number(m_nCameraId));
    m_spinId->SetPos(m_nCameraId);
    // Three cases: an empty list gets a disabled "NONE" row, a list with real modes is enabled and
    // selected, and a list that already holds "NONE" is left alone. That row has no item data,
    // which is how a repeated refresh tells it from a mode.
    if (m_listHdmi->count() == 0) {
        m_listHdmi->addItem(QStringLiteral("NONE"));
        m_listHdmi->setCurrentIndex(0);
        m_listHdmi->setEnabled(false);
    } else if (m_listHdmi->itemData(0).isValid()) {
        m_listHdmi->setEnabled(true);
        SelectHdmi();
    }
    m_btnMotorized->setEnabled(m_bMotorized);
    UpdateIsothermControls();
}

void CRVSystemDlg::ShowIsoTemps() {
    m_maxC->setText(rvpage::Tenths(m_nIsoMaxTemp));
    m_maxF->setText(rvpage::TenthsF(m_nIsoMaxTemp));
    m_minC->setText(rvpage::Tenths(m_nIsoMinTemp));
    m_minF->setText(rvpage::TenthsF(m_nIsoMinTemp));
}

// Bounds the isotherm temperatures by the current range and shows the whole group. The steps
// depend on their order: up-down ranges first, then the clamped members, then the text and
// positions made from them. Clamping changes the members but sends nothing.
void CRVSystemDlg::UpdateIsothermControls() {
    // On a model-0x20 camera the index is the range code itself and can lie past the two limits:
    // such a range bounds nothing.
    const bool known = m_nTempRangeIndex < m_rangeLimits.size();
    // Row 0 is only a placeholder that keeps the reference valid; the limits are used just where
    // known is true.
    const auto& limits = m_rangeLimits[known ? m_nTempRangeIndex : 0];
    if (!AboveModel32()) {
        if (m_nTempRange == 0 || m_nTempRange == 1) {
            // Tenths of a degree: -20.0 to 120.0 for range 0 and 0.0 to 650.0 for range 1. Any
            // other code leaves the up-downs with the range they had.
            const int lower = m_nTempRange == 0 ? -200 : 0, upper = m_nTempRange == 0 ? 1200 : 6500;
            m_spinMax->SetRange(lower, upper);
            m_spinMin->SetRange(lower, upper);
        }
    } else if (known) {
        m_spinMax->SetRange(limits[0] * 10, limits[1] * 10);
        m_spinMin->SetRange(limits[0] * 10, limits[1] * 10);
    }
    rvpage::Select(m_listIso, m_nIsoMode);
    for (std::size_t i = 0; i < 3; ++i)
        m_checks[i]->setChecked((m_nIsoTransparency & kTransparencyBits[i]) != 0);
    if (known) {
        const int lower = limits[0] * 10, upper = limits[1] * 10;
        // Limits are whole degrees and temperatures are tenths, hence the factor of 10. In a range
        // of -20 to 120 a stored maximum of 3000 comes down to 1200, shown as 120 degrees.
        m_nIsoMinTemp = static_cast<std::int16_t>(std::min(std::max<int>(m_nIsoMinTemp, lower), upper));
        m_nIsoMaxTemp = static_cast<std::int16_t>(std::min(std::max<int>(m_nIsoMaxTemp, lower), upper));
    }
    ShowIsoTemps();
    m_spinMax->SetPos(m_nIsoMaxTemp);
    m_spinMin->SetPos(m_nIsoMinTemp);
    m_btnBelowColor->SetColorRef(m_clrBelow);
    m_btnIntervalColor->SetColorRef(m_clrInterval);
    m_btnAboveColor->SetColorRef(m_clrAbove);
    m_listIso->setEnabled(true);
    const bool* on = kIsoEnabling[std::min<std::uint8_t>(m_nIsoMode, 4)];
    // Must stay in the column order of kIsoEnabling, as the loop below pairs the two by position.
    QWidget* controls[8] = {m_spinMax,   m_spinMin,       m_checks[0],        m_checks[1],
                            m_checks[2], m_btnBelowColor, m_btnIntervalColor, m_btnAboveColor};
    for (std::size_t i = 0; i < 8; ++i)
        controls[i]->setEnabled(on[i]);
}

void CRVSystemDlg::SendIsotherm() {
    // The transparency bits sit above the low byte that holds the mode bits, so transparency 5
    // contributes 0x500. The mode is capped at 4 to stay inside the table.
    const std::uint32_t p2 =
        std::uint32_t{m_nIsoTransparency} << 8 | kIsoModeBits[std::min<std::uint8_t>(m_nIsoMode, 4)];
    // Widening through a signed 32-bit value keeps the sign: -200 is sent as 0xFFFFFF38.
    m_host.SendCommand(kCmdIsotherm, 0, p2, static_cast<std::uint32_t>(std::int32_t{m_nIsoMaxTemp}),
                       static_cast<std::uint32_t>(std::int32_t{m_nIsoMinTemp}));
}

void CRVSystemDlg::SendIsothermColors() {
    // The order is above, below, interval, unlike the order of the buttons on the dialog.
    m_host.SendCommand(kCmdIsoColours, 0, m_clrAbove, m_clrBelow, m_clrInterval);
}

// Changes the temperature range. Up to model 32 the user must agree to a reboot and the row is the
// code sent. Above that there is no question, and the row is translated into the camera's own
// range number.
void CRVSystemDlg::OnTempMode() {
    const int selection = m_listRange->currentIndex();
    if (selection < 0)
        return;
    const bool above32 = AboveModel32();
    if (!above32) {
        if (!ConfirmReboot()) {
            // Selecting by range code works here because code and row are equal on these models.
            rvpage::Select(m_listRange, m_nTempRange);
            return;
        }
        m_nTempRange = static_cast<std::uint8_t>(selection);
    } else {
        const RangeTable ranges = m_host.App().Ranges();
        // The table is fetched anew, so the row is checked against its present count before it is
        // used as an index.
        if (static_cast<std::uint32_t>(selection) >= ranges.count)
            return;
        m_nTempRange = static_cast<std::uint8_t>(ranges.number[selection]);
    }
    m_host.SendCommand(kCmdRange, m_nTempRange, 0, 0, 0);
    // The new range's limits come back with the block.
    if (above32 && m_host.IsConnected())
        m_host.SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0);
}

void CRVSystemDlg::OnTvMode() {
    const int selection = m_listTv->currentIndex();
    if (selection < 0)
        return;
    if (!ConfirmReboot()) {
        // The list already shows the new choice when the question appears, so a refusal has to set
        // it back from the unchanged member.
        rvpage::Select(m_listTv, m_nTvMode);
        return;
    }
    m_nTvMode = static_cast<std::uint8_t>(selection);
    m_host.SendCommand(kCmdTvMode, m_nTvMode, 0, 0, 0);
}

void CRVSystemDlg::OnHdmiMode() {
    const int selection = m_listHdmi->currentIndex();
    if (selection < 0)
        return;
    if (!ConfirmReboot()) {
        SelectHdmi();
        return;
    }
    // The code comes from the row's item data. If the camera lists only codes 4 and 7, row 1 sends
    // 7.
    m_nHdmiMode = static_cast<std::uint8_t>(m_listHdmi->itemData(selection).toInt());
    m_host.SendCommand(kCmdHdmi, m_nHdmiMode, 0, 0, 0);
}
