/*
 * Edits two temperature bands and sends each to the camera as a colour, an enable flag and a pair
 * of packed bounds. A band keeps its bounds as tenths in the unit shown, float copies for the edit
 * fields, and a position that says which bounds count. Handlers for typing and spinning read the
 * controls with UpdateData(true), correct the tenths, let Degrees refresh floats and spins, and
 * finish with UpdateData(false). Unit and range decide the limits, so both must be set before a
 * camera record is filled in.
 */
#include "pages/TabIsothermDlg.h"

#include "pages/ColourButton.h"
#include "pages/TabOneDlg.h"
#include "platform/ui/SpinButton.h"
#include "pages/WzPageParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

namespace field = qvlink::wire::info;
namespace isotherm = qvlink::wire::info::wz_isotherm;
constexpr std::uint16_t kCmdIsotherm = qvlink::wire::setting::wz::kIsotherm;
constexpr std::uint32_t kRed = 0x000000FFu;  // COLORREF of RGB(255, 0, 0)
constexpr std::uint32_t kBlue = 0x00FF0000u; // RGB(0, 0, 255)

// The values follow the order of iso.radios, because UpdateData exchanges the stored position with
// that array.
enum Position { kTop = 0, kInterval = 1, kBottom = 2 };

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would turn it into -25536.
std::int16_t Clamp16(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// A bound in tenths of one unit to tenths of the other.
std::int16_t ConvertTenths(std::int16_t tenths, int toUnit) {
    // For example 250 tenths Celsius is 25.0, ToF gives 77.0005, and Tenths cuts that to 770.
    const double degrees = static_cast<float>(tenths) * 0.1f;
    return Clamp16(CTabOneDlg::Tenths(toUnit == 1 ? CTabOneDlg::ToF(degrees) : CTabOneDlg::ToC(degrees)));
}

} // namespace

int CTabIsothermDlg::R(float x) {
    const float tenths = x >= 0 ? (x + 0.05f) * 10.0f : (x - 0.05f) * 10.0f;
    return static_cast<int>(tenths);
}

CTabIsothermDlg::CTabIsothermDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabIsothermDlg", orderLog, false) {
    // The shared handlers work on these pointers, while the named members stay the real storage.
    // They point into this object, so they must be set before BuildIsotherm or UpdateData uses an
    // entry, and they stay valid as long as the page does.
    m_iso[0].high = &m_nIso1High;
    m_iso[0].low = &m_nIso1Low;
    m_iso[0].prevPos = &m_nIso1PrevPos;
    m_iso[0].enabled = &m_bIso1Enabled;
    m_iso[0].pos = &m_nIso1Pos;
    m_iso[0].fMax = &m_fIso1Max;
    m_iso[0].fMin = &m_fIso1Min;
    m_iso[1].high = &m_nIso2High;
    m_iso[1].low = &m_nIso2Low;
    m_iso[1].prevPos = &m_nIso2PrevPos;
    m_iso[1].enabled = &m_bIso2Enabled;
    m_iso[1].pos = &m_nIso2Pos;
    m_iso[1].fMax = &m_fIso2Max;
    m_iso[1].fMin = &m_fIso2Min;

    auto* page = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* holder = new QWidget(this);
        BuildIsotherm(i, holder);
        row->addWidget(holder);
    }
    page->addLayout(row);
    auto* send = new QPushButton(QStringLiteral("Send Isotherm"), this);
    send->setObjectName(QStringLiteral("1050"));
    send->setAutoDefault(false);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    sendRow->addWidget(send);
    page->addLayout(sendRow);
    page->addStretch(1);
    connect(send, &QPushButton::clicked, this, [this] { OnSendIsotherm(); });

    // OnInitDialog.
    m_iso[0].colour->SetColorRef(kRed);
    m_iso[1].colour->SetColorRef(kBlue);
    // Both isotherms must be built by now, because this call ends by writing to all their
    // controls. Unit 0 equals the initial m_nUnit, so nothing is converted; the call supplies the
    // limits and the unit labels.
    SetTempUnit(0);
    for (Iso& iso : m_iso)
        EnableIsotherm(iso, *iso.enabled != 0);
    UpdateData(false);
}

// Creates one isotherm's controls, stores them in m_iso[index] and routes their signals to the
// shared handlers with that index. The ids become object names, so their order in the table must
// match the positions used below.
void CTabIsothermDlg::BuildIsotherm(int index, QWidget* holder) {
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    // Ids of isotherm 1 and 2: check, colour, Top, Interval, Bottom, max edit, max spin, min edit,
    // min spin, max unit label, min unit label.
    static const char* const kIds[2][11] = {
        {"1118", "1122", "1119", "1120", "1121", "1123", "1124", "1125", "1126", "1077", "1078"},
        {"1127", "1128", "1129", "1130", "1131", "1132", "1133", "1134", "1135", "1079", "1080"}};
    const auto* ids = kIds[index];
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Isotherm %1").arg(index + 1), holder);
    outer->addWidget(group);
    auto* grid = new QGridLayout(group);
    iso.check = new QCheckBox(QStringLiteral("enabled"), group);
    iso.check->setObjectName(QString::fromLatin1(ids[0]));
    iso.colour = new ColourButton(group);
    iso.colour->setObjectName(QString::fromLatin1(ids[1]));
    grid->addWidget(iso.check, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Isotherm Color :"), group), 1, 0);
    grid->addWidget(iso.colour, 1, 1);
    grid->addWidget(wzpage::RadioGroup(group, QStringLiteral("Position"),
                                       {{ids[2], "Top"}, {ids[3], "Interval"}, {ids[4], "Bottom"}}, iso.radios),
                    2, 0, 1, 4);
    // The last three parameters are references to pointers, so the lambda fills in the Iso fields
    // while it lays out one row.
    auto bound = [&](int row, const char* text, const char* editId, const char* spinId, const char* labelId,
                     QLineEdit*& edit, platform::ui::SpinButton*& spin, QLabel*& label) {
        edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(editId));
        edit->setMaximumWidth(80);
        spin = new platform::ui::SpinButton(group);
        spin->setObjectName(QString::fromLatin1(spinId));
        // Wider than any limit set by Limits (-200 to 12020), so the handlers decide where a bound
        // stops, not the spin.
        spin->SetRange(-3000, 30000);
        label = new QLabel(group);
        label->setObjectName(QString::fromLatin1(labelId));
        grid->addWidget(new QLabel(QString::fromLatin1(text), group), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(spin, row, 2);
        grid->addWidget(label, row, 3);
    };
    bound(3, "Maximum :", ids[5], ids[6], ids[9], iso.editMax, iso.spinMax, iso.unitLabels[0]);
    bound(4, "Minimum :", ids[7], ids[8], ids[10], iso.editMin, iso.spinMin, iso.unitLabels[1]);

    // These signals come from user action: clicked is not emitted by setChecked, nor
    // editingFinished by setText. UpdateData(false) can therefore refresh the page without running
    // the handlers again.
    connect(iso.check, &QCheckBox::clicked, this, [this, index] { OnEnabled(index); });
    connect(iso.radios[0], &QRadioButton::clicked, this, [this, index] { OnTop(index); });
    connect(iso.radios[1], &QRadioButton::clicked, this, [this, index] { OnInterval(index); });
    connect(iso.radios[2], &QRadioButton::clicked, this, [this, index] { OnBottom(index); });
    connect(iso.editMax, &QLineEdit::editingFinished, this, [this, index] { OnKillfocusMax(index); });
    connect(iso.editMin, &QLineEdit::editingFinished, this, [this, index] { OnKillfocusMin(index); });
    // The handler computes the new bound itself, and Degrees then places the spin with SetPos.
    iso.spinMax->m_onDeltaPos = [this, index](int, int delta) {
        OnDeltaposMax(index, delta);
        return false;
    };
    iso.spinMin->m_onDeltaPos = [this, index](int, int delta) {
        OnDeltaposMin(index, delta);
        return false;
    };
}

// Moves data for both isotherms, whichever one the caller handles. When saving, an edit field that
// does not convert ends the exchange with false, and callers that test the result leave their
// bounds alone. Members read before that field have already taken their new values.
bool CTabIsothermDlg::UpdateData(bool save) {
    for (Iso& iso : m_iso) {
        if (save) {
            *iso.enabled = iso.check->isChecked() ? 1 : 0;
            pagekit::DdxRadio(true, iso.radios, *iso.pos);
            if (!pagekit::DdxFloat(true, iso.editMax, *iso.fMax) || !pagekit::DdxFloat(true, iso.editMin, *iso.fMin))
                return false;
        } else {
            iso.check->setChecked(*iso.enabled != 0);
            pagekit::DdxRadio(false, iso.radios, *iso.pos);
            pagekit::DdxFloat(false, iso.editMax, *iso.fMax);
            pagekit::DdxFloat(false, iso.editMin, *iso.fMin);
            for (QLabel* label : iso.unitLabels)
                label->setText(m_strUnitLabel);
        }
    }
    return true;
}

// Sets the limits, in tenths of the unit shown, from m_nUnit and m_nRange, so it must run after
// either changes. The Fahrenheit maxima match the Celsius ones: 650 x 1.8 + 32 = 1202.0, stored as
// 12020, and 120 degrees gives 2480.
void CTabIsothermDlg::Limits() {
    if (m_nUnit == 1) {
        // The value that ToF and Tenths yield for -20 Celsius: -3.9995 degrees, or -39.995 tenths,
        // truncated toward zero.
        m_nTempMin = -39;
        m_nTempMax = m_nRange == 1 ? 12020 : 2480;
    } else {
        m_nTempMin = -200;
        m_nTempMax = m_nRange == 1 ? 6500 : 1200;
    }
}

// The tenths are the source and the floats and spins follow: 253 becomes 25.3. The edit fields
// change only at the next UpdateData(false).
void CTabIsothermDlg::Degrees(Iso& iso) {
    *iso.fMax = static_cast<float>(*iso.high) * 0.1f;
    *iso.fMin = static_cast<float>(*iso.low) * 0.1f;
    iso.spinMax->SetPos(*iso.high);
    iso.spinMin->SetPos(*iso.low);
}

void CTabIsothermDlg::SetTempUnit(int unit) {
    // The old unit is needed to tell a real change from a repeated call; converting twice would
    // corrupt the bounds.
    const int shown = m_nUnit;
    m_nUnit = unit == 1 ? 1 : 0;
    m_strUnitLabel = m_nUnit == 1 ? wzpage::Label("(%c%cF)", wzpage::kDeg1, wzpage::kDeg2)
                                  : wzpage::Label("(%c%cC)", wzpage::kDeg1, wzpage::kDeg2);
    Limits();
    // The bounds are temperatures: they follow the unit they are shown in.
    if (m_nUnit != shown) {
        for (Iso& iso : m_iso) {
            *iso.high = ConvertTenths(*iso.high, m_nUnit);
            *iso.low = ConvertTenths(*iso.low, m_nUnit);
            Degrees(iso);
        }
    }
    UpdateData(false);
}

// Changes the limits but not the bounds already stored. They meet the new limits at the next edit,
// spin step or camera record.
void CTabIsothermDlg::SetRange(int code) {
    m_nRange = code == 1 ? 1 : 0;
    Limits();
    UpdateData(false);
}

// Turns a record's two bounds into a position and a valid pair. A sentinel in one bound selects
// the position that uses only the other one.
void CTabIsothermDlg::FillFromRecord(Iso& iso, std::int16_t upper, std::int16_t lower) {
    // The block holds Celsius tenths; the page shows its own unit.
    auto shown = [this](std::int16_t tenths) { return m_nUnit == 1 ? ConvertTenths(tenths, 1) : tenths; };
    // A bound beyond the page's limits is held inside them together with its partner, so the page never
    // shows (nor sends) a maximum below its minimum: the bound the position uses first, the other one a
    // degree beside it (a tenth in an interval).
    const int lowest = m_nTempMin, highest = m_nTempMax;
    // The raw values are compared, before any conversion, because a sentinel turned into
    // Fahrenheit would no longer match. In Celsius with the low range, a lower bound of 1195
    // without an upper one is held at 1190, which leaves room for the maximum at 1200.
    if (upper == kNoUpper) {
        *iso.pos = kTop;
        *iso.low = Clamp16(std::clamp<int>(shown(lower), lowest, highest - 10));
        *iso.high = Clamp16(*iso.low + 10);
    } else if (lower == kNoLower) {
        *iso.pos = kBottom;
        *iso.high = Clamp16(std::clamp<int>(shown(upper), lowest + 10, highest));
        *iso.low = Clamp16(*iso.high - 10);
    } else {
        *iso.pos = kInterval;
        *iso.high = Clamp16(std::clamp<int>(shown(upper), lowest + 1, highest));
        *iso.low = Clamp16(std::clamp<int>(shown(lower), lowest, *iso.high - 1));
    }
    *iso.prevPos = *iso.pos;
    Degrees(iso);
}

// Loads the page in dependent steps: unit and range first, then the bounds, which need both, and
// last the enabled states, which need the position found from the bounds.
void CTabIsothermDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    for (int k = 0; k < 2; ++k) {
        const int at = field::kIsothermRecords + field::kIsothermRecordSize * k;
        Iso& iso = m_iso[static_cast<std::size_t>(k)];
        *iso.enabled = wzpage::Byte(info, isotherm::kMode + at) == 1 ? 1 : 0;
        iso.colour->SetColorRef(wzpage::U32(info, isotherm::kColour + at));
    }
    // Any conversion of the old bounds done here is harmless, since FillFromRecord overwrites them
    // below.
    SetTempUnit(wzpage::Byte(info, field::kTempUnit));
    m_nRange = wzpage::Byte(info, field::kDynamicRange) == 1 ? 1 : 0;
    // SetTempUnit computed the limits with the previous range, so they are computed again before
    // they are used for clamping.
    Limits();
    for (int k = 0; k < 2; ++k) {
        const int at = field::kIsothermRecords + field::kIsothermRecordSize * k;
        FillFromRecord(m_iso[static_cast<std::size_t>(k)], wzpage::I16(info, isotherm::kUpper + at),
                       wzpage::I16(info, isotherm::kLower + at));
    }
    // EnableBounds, reached from here for an enabled isotherm, relies on the position
    // FillFromRecord has just stored.
    for (Iso& iso : m_iso)
        EnableIsotherm(iso, *iso.enabled != 0);
    UpdateData(false);
}

// Enabling cannot simply switch everything on, because the position decides which bounds are
// editable; that part goes to EnableBounds. The check box is left alone so the isotherm can be
// turned on again.
void CTabIsothermDlg::EnableIsotherm(Iso& iso, bool enable) {
    iso.colour->setEnabled(enable);
    for (QRadioButton* radio : iso.radios)
        radio->setEnabled(enable);
    if (enable) {
        EnableBounds(iso, *iso.pos);
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{iso.editMax, iso.editMin, iso.spinMax, iso.spinMin})
        w->setEnabled(false);
}

// Top uses only the minimum, Bottom only the maximum, and Interval both. The position is stored as
// well, and the closing UpdateData(false) rewrites the controls of both isotherms from the
// members.
void CTabIsothermDlg::EnableBounds(Iso& iso, int position) {
    const bool max = position == kInterval || position == kBottom;
    const bool min = position == kInterval || position == kTop;
    iso.editMax->setEnabled(max);
    iso.spinMax->setEnabled(max);
    iso.editMin->setEnabled(min);
    iso.spinMin->setEnabled(min);
    *iso.pos = position;
    UpdateData(false);
}

void CTabIsothermDlg::EnableIsotherm1(bool enable) {
    EnableIsotherm(m_iso[0], enable);
}
void CTabIsothermDlg::EnableIsotherm2(bool enable) {
    EnableIsotherm(m_iso[1], enable);
}
void CTabIsothermDlg::EnableBounds1(int position) {
    EnableBounds(m_iso[0], position);
}
void CTabIsothermDlg::EnableBounds2(int position) {
    EnableBounds(m_iso[1], position);
}

// The new state is read from the check box through UpdateData(true), so an unreadable number in
// either isotherm stops the change here.
void CTabIsothermDlg::OnEnabled(int index) {
    if (!UpdateData(true))
        return;
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    EnableIsotherm(iso, *iso.enabled != 0);
}

void CTabIsothermDlg::OnTop(int index) {
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    EnableBounds(iso, kTop);
    *iso.prevPos = kTop;
}

void CTabIsothermDlg::OnInterval(int index) {
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    // Top and Bottom leave the unused bound unchecked, so the pair may be crossed on entering
    // Interval. The bound that was in use wins and the other is set a degree away: coming from Top
    // with low 300 and high 200, high becomes 310.
    if (*iso.high <= *iso.low) {
        if (*iso.prevPos == kTop)
            *iso.high = Clamp16(*iso.low + 10);
        else if (*iso.prevPos == kBottom)
            *iso.low = Clamp16(*iso.high - 10);
    }
    Degrees(iso);
    EnableBounds(iso, kInterval);
    *iso.prevPos = kInterval;
}

void CTabIsothermDlg::OnBottom(int index) {
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    EnableBounds(iso, kBottom);
    *iso.prevPos = kBottom;
}

void CTabIsothermDlg::Status(const char* text) {
    pagekit::Box(this, QString::fromLatin1(text), QStringLiteral("Status Message"));
}

// Rounds the typed maximum to tenths and replaces it if it breaks a limit. In an interval it must
// stay at least a tenth above the minimum: with low at 200, typing 15.0 gives 150, so high becomes
// 201.
void CTabIsothermDlg::OnKillfocusMax(int index) {
    if (!UpdateData(true))
        return;
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    const int t = R(*iso.fMax);
    if (t > m_nTempMax) {
        *iso.high = m_nTempMax;
        // The corrected bound is stored before the message; the edit field shows it after the
        // final UpdateData(false).
        Status("Upper bound limit!");
    } else if (*iso.pos == kInterval && t <= *iso.low) {
        *iso.high = Clamp16(*iso.low + 1);
        Status("Maximum is greater than minimum!");
    } else if (t < m_nTempMin) {
        *iso.high = m_nTempMin;
        Status("Lower bound limit!");
    } else {
        *iso.high = Clamp16(t);
    }
    Degrees(iso);
    UpdateData(false);
}

// Mirror of OnKillfocusMax: in an interval with high at 500, typing 60.0 gives 600, so low becomes
// 499.
void CTabIsothermDlg::OnKillfocusMin(int index) {
    if (!UpdateData(true))
        return;
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    const int t = R(*iso.fMin);
    if (t > m_nTempMax) {
        *iso.low = m_nTempMax;
        Status("Upper bound limit!");
    } else if (*iso.pos == kInterval && t >= *iso.high) {
        *iso.low = Clamp16(*iso.high - 1);
        Status("Minimum is less than maximum!");
    } else if (t < m_nTempMin) {
        *iso.low = m_nTempMin;
        Status("Lower bound limit!");
    } else {
        *iso.low = Clamp16(t);
    }
    Degrees(iso);
    UpdateData(false);
}

void CTabIsothermDlg::OnDeltaposMax(int index, int delta) {
    if (!UpdateData(true))
        return;
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    // The step is one tenth whatever the size of delta, and any delta below 1 counts as down. It
    // starts from the number in the edit field, so typed text is taken into account.
    int t = R(*iso.fMax) + (delta < 1 ? -1 : 1);
    bool checkInterval = true;
    if (delta < 1 && t < m_nTempMin) {
        t = m_nTempMin;
        Status("Lower bound limit!");
        // Only isotherm 2's maximum goes on to the interval test after this correction.
        checkInterval = index == 1;
    } else if (delta >= 1 && t > m_nTempMax) {
        t = m_nTempMax;
        Status("Upper bound limit!");
        checkInterval = false;
    }
    // Equal bounds are refused too, which keeps an interval at least one tenth wide.
    if (checkInterval && *iso.pos == kInterval && t <= *iso.low) {
        t = *iso.low + 1;
        Status("Maximum is greater than minimum!");
    }
    *iso.high = Clamp16(t);
    Degrees(iso);
    UpdateData(false);
}

void CTabIsothermDlg::OnDeltaposMin(int index, int delta) {
    if (!UpdateData(true))
        return;
    Iso& iso = m_iso[static_cast<std::size_t>(index)];
    // Same step as for the maximum, but here the three corrections exclude each other, so at most
    // one message appears.
    int t = R(*iso.fMin) + (delta < 1 ? -1 : 1);
    if (delta < 1 && t < m_nTempMin) {
        t = m_nTempMin;
        Status("Lower bound limit!");
    } else if (delta >= 1 && t > m_nTempMax) {
        t = m_nTempMax;
        Status("Upper bound limit!");
    } else if (*iso.pos == kInterval && t >= *iso.high) {
        t = *iso.high - 1;
        Status("Minimum is less than maximum!");
    }
    *iso.low = Clamp16(t);
    Degrees(iso);
    UpdateData(false);
}

// The camera expects Celsius, so a Fahrenheit page converts first: 77.0 becomes 25.0005 and then
// 250 tenths. The floats are read, so they must be up to date, as they are after UpdateData(true)
// or Degrees.
std::uint32_t CTabIsothermDlg::PackBounds(const Iso& iso, bool doubleRounding) const {
    auto tenths = [&](float shown) {
        const float celsius = m_nUnit == 1 ? CTabOneDlg::ToC(shown) : shown;
        // Adds 0.05 whatever the sign, and in double. Above zero this normally agrees with R, but
        // -10.0 gives -99 here and -100 there, so the two branches are not interchangeable.
        if (doubleRounding)
            return static_cast<int>(std::trunc((static_cast<double>(celsius) + 0.05) * 10));
        return R(celsius);
    };
    // Both start as sentinels, and a bound is replaced only if the position uses it.
    int lower = kNoLower;
    int upper = kNoUpper;
    if (*iso.pos != kBottom)
        lower = tenths(*iso.fMin);
    if (*iso.pos != kTop)
        upper = tenths(*iso.fMax);
    // The lower bound takes the high 16 bits and the upper bound the low 16. The casts to an
    // unsigned type stop the sign of a negative upper bound from spreading over the lower one:
    // -10.0 to 25.0 Celsius is -100 and 250, packed as 0xFF9C00FA.
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(Clamp16(lower))) << 16 |
           static_cast<std::uint16_t>(Clamp16(upper));
}

void CTabIsothermDlg::SendIsotherm(int number, const Iso& iso, bool enabled, bool doubleRounding) {
    // The isotherm number, counted from 1, sits in the high byte and the enable flag in the low
    // one: isotherm 2 switched on is 0x0201.
    const auto p1 = static_cast<std::uint16_t>(number << 8 | (enabled ? 1 : 0));
    m_host.SendCommand(kCmdIsotherm, static_cast<std::int16_t>(p1), iso.colour->ColorRef(),
                       PackBounds(iso, doubleRounding), 0);
}

// Sends both isotherms, disabled ones included, so the camera also learns that a band was switched
// off.
void CTabIsothermDlg::OnSendIsotherm() {
    if (!UpdateData(true))
        return;
    for (int k = 0; k < 2; ++k) {
        const Iso& iso = m_iso[static_cast<std::size_t>(k)];
        SendIsotherm(k + 1, iso, *iso.enabled != 0, false);
    }
}

// Resets colours and enabled states but keeps position and bounds, which still go out with the
// disabled isotherms.
void CTabIsothermDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    // Must come before the flags are cleared, because saving copies the check boxes into them.
    UpdateData(true);
    m_iso[0].colour->SetColorRef(kRed);
    m_iso[1].colour->SetColorRef(kBlue);
    for (Iso& iso : m_iso) {
        *iso.enabled = 0;
        EnableIsotherm(iso, false);
    }
    for (int k = 0; k < 2; ++k)
        SendIsotherm(k + 1, m_iso[static_cast<std::size_t>(k)], false, true);
    // EnableIsotherm does not touch the check boxes when disabling, so this call is what clears
    // them.
    UpdateData(false);
}
