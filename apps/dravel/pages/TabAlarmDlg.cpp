/*
 * Shows two camera alarms, lets the user edit them and sends them as a series of commands.
 * SetCameraInfo fills the members from the camera's block and builds one area per alarm;
 * UpdateData moves values between members and controls, and OnSetAlarm checks and sends them.
 * Areas live in two coordinate systems: m_listAreas holds them in image-control coordinates for
 * drawing and the mouse, m_rcAreaImg in image pixels for the camera. CreateArea converts one way
 * and DrawAreas the other. Temperatures are held in whole degrees of the display unit and become
 * Celsius tenths only when sent.
 */
#include "pages/TabAlarmDlg.h"

#include "measure/MeasureDraw.h"
#include "pages/PageKit.h"
#include "pages/PageRounding.h"
#include "platform/ui/SpinButton.h"
#include "pages/WzPageParts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

namespace setting = qvlink::wire::setting;
// Command codes come in pairs: entry 0 belongs to alarm 1 and entry 1 to alarm 2, the same index
// as in the member arrays.
constexpr const auto& kAreaCode = setting::wz::kAlarmArea;
constexpr const auto& kFunctionCode = setting::wz::kAlarmFunction;
constexpr const auto& kConditionCode = setting::wz::kAlarmCondition;
constexpr const auto& kValueCode = setting::wz::kAlarmValue;
constexpr const auto& kDurationCode = setting::wz::kAlarmDuration;
namespace field = qvlink::wire::info;
namespace wzalarm = qvlink::wire::info::wz_alarm;

// Index of the last function radio, "On". SetCameraInfo takes a larger function number from the
// camera as 0, "Off", so it can't index past the six radios.
constexpr int kFunctionOn = 5;

// Ids by alarm: functions Off, Center, Mean, Max., Min., On; conditions; value, spin, unit,
// duration, spin; Exclude; ROI Used.
constexpr const char* kFunctionIds[2][6] = {{"1055", "1056", "1057", "1058", "1059", "1082"},
                                            {"1062", "1066", "1067", "1068", "1069", "1083"}};
constexpr const char* kConditionIds[2][2] = {{"1060", "1061"}, {"1070", "1071"}};
constexpr const char* kValueIds[2][3] = {{"1064", "1065", "1077"}, {"1073", "1074", "1078"}};
constexpr const char* kDurationIds[2][2] = {{"1075", "1076"}, {"1079", "1080"}};
constexpr const char* kExcludeIds[2] = {"1159", "1160"};
constexpr const char* kRoiIds[2] = {"1171", "1172"};

// A whole degree for the display from tenths of a degree Celsius.
int ShownFromTenths(int tenths, bool fahrenheit) {
    // Fahrenheit is rounded, Celsius is cut toward zero: 365 tenths shows as 98 F (97.7 rounded)
    // or as 36 C.
    if (fahrenheit)
        return static_cast<int>(std::lround(tenths * 0.1 * 1.8 + 32));
    return static_cast<int>(tenths * 0.1);
}

// Tenths of a degree Celsius of a shown value, cut to 16 bits.
std::int16_t TenthsFromShown(int value, bool fahrenheit) {
    if (!fahrenheit)
        return static_cast<std::int16_t>(value * 10);
    // The result is cut to a whole Celsius degree before it is scaled: 98 F is 36.67 C and gives
    // 360, not 367. The 0.0005 keeps a quotient that falls a hair short of a whole number from
    // losing a degree, so 212 F gives 1000.
    const int celsius = static_cast<int>((double(static_cast<float>(value)) - 32) * 5 / 9 + 0.0005);
    return static_cast<std::int16_t>(celsius * 10);
}

// An image coordinate in the block's units of two pixels; the 8-bit field holds at most 255.
std::uint32_t Halved(int coordinate) {
    // Negative coordinates become 0. An odd pixel loses one on the round trip: 319 is sent as 159
    // and comes back from the camera block as 318.
    return static_cast<std::uint32_t>(std::clamp(coordinate / 2, 0, 255));
}

} // namespace

// Builds the same group of controls twice. The index a is 0 or 1, while OnRoiUsed and
// OnDeltaposValue take the alarm number 1 or 2, hence the a + 1 in the lambdas. The lambdas
// capture a by value because they run long after the loop has ended.
CTabAlarmDlg::CTabAlarmDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CImageObjectsPage(host, "CTabAlarmDlg", orderLog) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kControlsLeft, 10, 10, 10);

    const char* functionTexts[6] = {"Off", "Center", "Mean", "Max.", "Min.", "On"};
    for (int a = 0; a < 2; ++a) {
        auto* group = new QGroupBox(QStringLiteral("Alarm Setting %1").arg(a + 1), this);
        auto* grid = new QGridLayout(group);
        // Function and condition are two choices: each group of radios has a parent of its own, as
        // automatic exclusivity spans the siblings of one parent.
        auto* functionRow = new QWidget(group);
        auto* functions = new QHBoxLayout(functionRow);
        functions->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 6; ++i) {
            m_radioFunction[a][i] = new QRadioButton(QString::fromLatin1(functionTexts[i]), functionRow);
            m_radioFunction[a][i]->setObjectName(QString::fromLatin1(kFunctionIds[a][i]));
            functions->addWidget(m_radioFunction[a][i]);
        }
        grid->addWidget(functionRow, 0, 0, 1, 4);
        auto* conditionRow = new QWidget(group);
        auto* conditions = new QHBoxLayout(conditionRow);
        conditions->setContentsMargins(0, 0, 0, 0);
        const char* conditionTexts[2] = {"Above", "Below"};
        for (int i = 0; i < 2; ++i) {
            m_radioCondition[a][i] = new QRadioButton(QString::fromLatin1(conditionTexts[i]), conditionRow);
            m_radioCondition[a][i]->setObjectName(QString::fromLatin1(kConditionIds[a][i]));
            conditions->addWidget(m_radioCondition[a][i]);
        }
        conditions->addStretch(1);
        grid->addWidget(conditionRow, 1, 0, 1, 4);
        m_editValue[a] = new QLineEdit(group);
        m_editValue[a]->setObjectName(QString::fromLatin1(kValueIds[a][0]));
        m_spinValue[a] = new platform::ui::SpinButton(group);
        m_spinValue[a]->setObjectName(QString::fromLatin1(kValueIds[a][1]));
        // No range of its own: the handler keeps the value within the bounds.
        m_spinValue[a]->SetRange(-100000, 100000);
        m_spinValue[a]->m_onDeltaPos = [this, a](int, int delta) {
            OnDeltaposValue(a + 1, delta);
            return false;
        };
        m_labelUnit[a] = new QLabel(group);
        m_labelUnit[a]->setObjectName(QString::fromLatin1(kValueIds[a][2]));
        grid->addWidget(new QLabel(QStringLiteral("Value"), group), 2, 0);
        grid->addWidget(m_editValue[a], 2, 1);
        grid->addWidget(m_spinValue[a], 2, 2);
        grid->addWidget(m_labelUnit[a], 2, 3);
        m_editDuration[a] = new QLineEdit(group);
        m_editDuration[a]->setObjectName(QString::fromLatin1(kDurationIds[a][0]));
        // The validator only keeps the text to a whole number without a sign, of up to six digits.
        // The real limit of 0 to 99 is checked in UpdateData when the page is read.
        m_editDuration[a]->setValidator(new QIntValidator(0, 999999, m_editDuration[a]));
        m_spinDuration[a] = new platform::ui::SpinButton(group);
        m_spinDuration[a]->setObjectName(QString::fromLatin1(kDurationIds[a][1]));
        m_spinDuration[a]->SetRange(0, 99);
        m_spinDuration[a]->m_onDeltaPos = [this, a](int, int delta) {
            // The whole page is read first, since UpdateData(false) rewrites every control from
            // the members and would otherwise discard what was typed in other fields. The duration
            // stops at 0 and 99 without a message, unlike the value.
            UpdateData(true);
            m_nDuration[a] = std::clamp(m_nDuration[a] + delta, 0, 99);
            UpdateData(false);
            return false;
        };
        grid->addWidget(new QLabel(QStringLiteral("Duration (sec)"), group), 3, 0);
        grid->addWidget(m_editDuration[a], 3, 1);
        grid->addWidget(m_spinDuration[a], 3, 2);
        m_checkExclude[a] = new QCheckBox(QStringLiteral("Exclude"), group);
        m_checkExclude[a]->setObjectName(QString::fromLatin1(kExcludeIds[a]));
        m_checkRoiUsed[a] = new QCheckBox(QStringLiteral("ROI Used"), group);
        m_checkRoiUsed[a]->setObjectName(QString::fromLatin1(kRoiIds[a]));
        grid->addWidget(m_checkRoiUsed[a], 4, 0);
        grid->addWidget(m_checkExclude[a], 4, 1);
        // clicked comes from the user only, so the setChecked calls in UpdateData do not lead back
        // into OnRoiUsed.
        connect(m_checkRoiUsed[a], &QCheckBox::clicked, this, [this, a] { OnRoiUsed(a + 1); });
        layout->addWidget(group);
    }
    m_buttonSetAlarm = new QPushButton(QStringLiteral("Set Alarm"), this);
    m_buttonSetAlarm->setObjectName(QStringLiteral("1072"));
    connect(m_buttonSetAlarm, &QPushButton::clicked, this, [this] { OnSetAlarm(); });
    layout->addWidget(m_buttonSetAlarm);
    layout->addStretch(1);

    SetBounds();
    UpdateData(false);
}

// Copies controls to members when save is true and members to controls when it is false. After the
// first refused number the remaining number fields are skipped, but radios and check boxes of both
// alarms are still exchanged. A false result therefore means the members may be only partly up to
// date, and OnSetAlarm sends nothing then.
bool CTabAlarmDlg::UpdateData(bool save) {
    bool ok = true;
    for (int a = 0; a < 2; ++a) {
        pagekit::DdxRadio(save, m_radioFunction[a], m_nFunction[a]);
        pagekit::DdxRadio(save, m_radioCondition[a], m_nCondition[a]);
        if (save) {
            m_bExclude[a] = m_checkExclude[a]->isChecked();
            m_bRoiUsed[a] = m_checkRoiUsed[a]->isChecked();
        } else {
            m_checkExclude[a]->setChecked(m_bExclude[a]);
            m_checkRoiUsed[a]->setChecked(m_bRoiUsed[a]);
            m_labelUnit[a]->setText(m_strUnit);
        }
        if (ok && !pagekit::DdxInt(save, m_editValue[a], m_nValue[a]))
            ok = false;
        if (ok && !pagekit::DdxInt(save, m_editDuration[a], m_nDuration[a]))
            ok = false;
        if (ok && save && !pagekit::DdvMinMaxInt(m_editDuration[a], m_nDuration[a], 0, 99))
            ok = false;
        // Keeps the spin button's own position in step with the number shown beside it.
        if (!save)
            m_spinDuration[a]->SetPos(m_nDuration[a]);
    }
    return ok;
}

// Derives the limits from m_bFahrenheit and m_nRange, so it has to run again after either changes.
// The upper limits match across units: 650 C is 1202 F and 120 C is 248 F. Values already entered
// are left alone; OnSetAlarm refuses those that are now outside.
void CTabAlarmDlg::SetBounds() {
    // Range code 1 is the 650-degree range, as on the Video and Isotherm pages.
    if (m_bFahrenheit) {
        m_nUpper = m_nRange == 1 ? 1202 : 248;
        m_nLower = -3;
    } else {
        m_nUpper = m_nRange == 1 ? 650 : 120;
        m_nLower = -20;
    }
}

void CTabAlarmDlg::SetTempUnit(int unit) {
    Note("SetTempUnit");
    const bool fahrenheit = unit != 0;
    // Values are converted only when the unit really changes, so a repeated call with the same
    // unit leaves them as they are. Conversion rounds to whole degrees: 37 C becomes 99 F, and 99
    // F becomes 37 C again.
    if (fahrenheit != m_bFahrenheit) {
        for (int& v : m_nValue)
            v = fahrenheit ? static_cast<int>(std::lround(v * 1.8 + 32))
                           : static_cast<int>(std::lround((v - 32) * 5.0 / 9.0));
    }
    m_bFahrenheit = fahrenheit;
    m_strUnit = fahrenheit ? wzpage::Label("(%c%cF)", wzpage::kDeg1, wzpage::kDeg2)
                           : wzpage::Label("(%c%cC)", wzpage::kDeg1, wzpage::kDeg2);
    SetBounds();
    UpdateData(false);
}

void CTabAlarmDlg::SetRange(int code) {
    Note("SetRange");
    // Any code other than 1 counts as the normal range.
    m_nRange = code == 1 ? 1 : 0;
    SetBounds();
}

// Sets which controls are available, from m_bRoiUsed; the argument is the index 0 or 1, not the
// alarm number. With an ROI, Exclude is offered and functions 1 and 2 (Center and Mean) are not;
// without one it is the reverse. Call it after every change to m_bRoiUsed.
void CTabAlarmDlg::EnableForRoi(int a) {
    m_checkExclude[a]->setEnabled(m_bRoiUsed[a]);
    m_radioFunction[a][1]->setEnabled(!m_bRoiUsed[a]);
    m_radioFunction[a][2]->setEnabled(!m_bRoiUsed[a]);
}

// Replaces the page's state with the camera's. The order matters: unit and values come before the
// bounds, and the image size has to be known before the areas are created, because CreateArea
// scales by it.
void CTabAlarmDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    const bool fahrenheit = wzpage::Byte(info, field::kTempUnit) == 1;
    for (int a = 0; a < 2; ++a) {
        const int function = wzpage::Byte(info, wzalarm::kFunction.at(a));
        m_nFunction[a] = function <= kFunctionOn ? function : 0;
        const int condition = wzpage::Byte(info, wzalarm::kCondition.at(a));
        m_nCondition[a] = condition <= 1 ? condition : 0;
        // Celsius tenths, shown in the display unit.
        m_nValue[a] = ShownFromTenths(wzpage::I16(info, wzalarm::kValue.at(a)), fahrenheit);
        m_nDuration[a] = wzpage::Byte(info, wzalarm::kDuration.at(a));
    }
    // The values above are already in the display unit. Setting the flag first makes SetTempUnit
    // see no change; otherwise it would convert them twice and turn 98 F into 208.
    m_bFahrenheit = fahrenheit;
    SetTempUnit(fahrenheit ? 1 : 0);
    m_nRange = wzpage::Byte(info, field::kDynamicRange) == 1 ? 1 : 0;
    SetBounds();
    m_nModel = wzpage::Byte(info, field::kModelCode);
    for (int a = 0; a < 2; ++a) {
        // Models below 12 have no alarm areas on this page: the check box is disabled here, and
        // OnSetAlarm and InitDefaults skip the area commands by the same test.
        m_checkRoiUsed[a]->setEnabled(m_nModel >= 12);
        // Bit 0 is "ROI Used" and bit 1 is "Exclude", packed the same way in OnSetAlarm; a value
        // of 3 sets both.
        const int flags = wzpage::Byte(info, wzalarm::kAreaFlags.at(a));
        m_bRoiUsed[a] = (flags & 1) != 0;
        m_bExclude[a] = (flags & 2) != 0;
        EnableForRoi(a);
        // Left, top, right, bottom in units of two pixels (a braced list reads them in order).
        auto area = wzpage::Within(info, wzalarm::kArea.at(a));
        m_rcAreaImg[a] = {2 * area.LE16(), 2 * area.LE16(), 2 * area.LE16(), 2 * area.LE16()};
    }
    // The block's size until an image brings its own, so areas can be placed before the first image.
    const QSize size = BlockImageSize(info);
    m_nWidth = size.width();
    m_nHeight = size.height();
    m_nMaxX = m_nWidth - 1;
    m_nMaxY = m_nHeight - 1;
    // The old areas must go first: CreateArea restarts numbering at 1 only when the list is empty,
    // and the numbers 1 and 2 tie the areas to their alarms.
    RemoveAllAreas();
    // A block whose head word is zero leaves the page without areas.
    if (wzpage::U32(info, field::kHead) != 0) {
        CreateArea(m_rcAreaImg[0].left, m_rcAreaImg[0].top, m_rcAreaImg[0].right, m_rcAreaImg[0].bottom);
        CreateArea(m_rcAreaImg[1].left, m_rcAreaImg[1].top, m_rcAreaImg[1].right, m_rcAreaImg[1].bottom);
        m_nAreaCount = 2;
    }
    UpdateData(false);
    update();
}

// Takes image pixels and adds an area in image-control coordinates. With a 320-pixel image in a
// 640-pixel wide control that starts at x = 10, left 50 becomes 50 * 2 + 10 = 110. Does nothing
// while the image size is unknown, which also avoids dividing by zero.
void CTabAlarmDlg::CreateArea(int left, int top, int right, int bottom) {
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return;
    const PageRect w = ImageCtrlRect();
    const float sx = float(w.Width()) / float(m_nWidth);
    const float sy = float(w.Height()) / float(m_nHeight);
    PageRect r;
    r.left = wzpage::RoundHalfUp(left * sx) + w.left;
    r.top = wzpage::RoundHalfUp(top * sy) + w.top;
    // An area with no width or no height gets 30 control pixels in that direction, so that there
    // is something to see and grab.
    r.right = wzpage::RoundHalfUp(right * sx) + w.left + (left == right ? 30 : 0);
    r.bottom = wzpage::RoundHalfUp(bottom * sy) + w.top + (top == bottom ? 30 : 0);
    if (m_listAreas.empty())
        m_nNextNumber = 1;
    auto area = std::make_unique<CAreaObject>(r);
    area->m_bShowMarkers = true;
    area->m_bShowName = true;
    area->m_bShowTemps = false;
    // The number decides which alarm the area belongs to, in Selectable and in DrawAreas, so the
    // first area created must be the one of alarm 1.
    area->m_nNumber = m_nNextNumber++;
    area->m_szName = QStringLiteral("Ar%1").arg(area->m_nNumber);
    m_listAreas.push_back(std::move(area));
}

void CTabAlarmDlg::RemoveAllAreas() {
    // The tracker is given raw pointers to the areas in OnBandEnd, so its selection has to be
    // emptied before the list destroys them.
    m_tracker.ClearSelection();
    m_nAreaCount = std::max(0, m_nAreaCount - static_cast<int>(m_listAreas.size()));
    m_listAreas.clear();
}

// An area takes part only while its alarm uses the ROI. DrawObjects and OnBandEnd both ask here,
// so an area that isn't drawn can't be picked by a click or band either.
bool CTabAlarmDlg::Selectable(const CAreaObject& area) const {
    return (area.m_nNumber == 1 && m_bRoiUsed[0]) || (area.m_nNumber == 2 && m_bRoiUsed[1]);
}

// Paints nothing: it converts the areas from control coordinates back to image pixels and stores
// them in m_rcAreaImg, from where OnSetAlarm sends them. sx and sy scale the control coordinates
// first; ObjectsMoved passes 1, as the areas already fit the control.
void CTabAlarmDlg::DrawAreas(float sx, float sy) {
    // No image or no control yet: the block's areas stand.
    if (!TakeGeometry())
        return;
    const QRect client = m_imageCtrl->contentsRect();
    const PageRect& w = m_rectImageCtrl;
    for (auto it = m_listAreas.rbegin(); it != m_listAreas.rend(); ++it) {
        CAreaObject& area = **it;
        area.m_rectImage = m_rectImageCtrl;
        area.m_fScale = 1.0f;
        const int left = wzpage::RoundHalfUp(area.m_rect.left * sx);
        const int top = wzpage::RoundHalfUp(area.m_rect.top * sy);
        const int right = wzpage::RoundHalfUp(area.m_rect.right * sx);
        const int bottom = wzpage::RoundHalfUp(area.m_rect.bottom * sy);
        PageRect image;
        // The reverse of CreateArea: in a control 640 wide that starts at 10, x = 110 gives (110 -
        // 10) * 320 / 640 = 50.
        image.left = wzpage::RoundHalfUp(double(left - w.left) * m_nWidth / client.width());
        image.top = wzpage::RoundHalfUp(double(top - w.top) * m_nHeight / client.height());
        image.right = wzpage::RoundHalfUp(double(right - w.left) * m_nWidth / client.width());
        image.bottom = wzpage::RoundHalfUp(double(bottom - w.top) * m_nHeight / client.height());
        // Right and bottom are kept on the last pixel, so 320 in a 320-pixel image becomes 319.
        // Left and top aren't limited here; Halved raises negative ones to 0 on sending.
        if (image.right >= m_nWidth)
            image.right = m_nMaxX;
        if (image.bottom >= m_nHeight)
            image.bottom = m_nMaxY;
        m_rcAreaImg[area.m_nNumber == 1 ? 0 : 1] = image;
    }
}

void CTabAlarmDlg::DrawObjects(QPainter& painter) {
    // Runs from last to first so that the first area is painted on top. OnBandEnd searches
    // forward, so a click on overlapping areas picks the one the user sees in front.
    for (auto it = m_listAreas.rbegin(); it != m_listAreas.rend(); ++it) {
        if (Selectable(**it))
            (*it)->Draw(painter);
    }
}

void CTabAlarmDlg::ObjectsMoved() {
    DrawAreas(1.0f, 1.0f);
}

void CTabAlarmDlg::BoundLimit(bool upper) {
    pagekit::Box(this, upper ? QStringLiteral("Upper bound limit!") : QStringLiteral("Lower bound limit!"),
                 QStringLiteral("Status Message"));
}

// Moves the value by one degree whatever the size of delta; only its sign counts. A step past the
// bound is taken back before the message appears: at 650, going up gives 651, which returns to
// 650.
void CTabAlarmDlg::OnDeltaposValue(int alarm, int delta) {
    const int a = alarm - 1;
    UpdateData(true);
    if (delta > 0) {
        if (++m_nValue[a] > m_nUpper) {
            --m_nValue[a];
            BoundLimit(true);
        }
    } else if (--m_nValue[a] < m_nLower) {
        ++m_nValue[a];
        BoundLimit(false);
    }
    UpdateData(false);
}

void CTabAlarmDlg::OnSetAlarm() {
    // A field the exchange refused sends nothing, nor does a value beyond the page's bounds: the camera
    // would get another temperature than the page shows (cut to 16 bits, 99999 degrees is 1695.0).
    if (!UpdateData(true))
        return;
    // Both values are checked before the first command goes out, so a bad value in alarm 2 can't
    // leave the camera with only alarm 1 changed. The offending field is focused and selected for
    // retyping.
    for (int a = 0; a < 2; ++a) {
        if (m_nValue[a] >= m_nLower && m_nValue[a] <= m_nUpper)
            continue;
        BoundLimit(m_nValue[a] > m_nUpper);
        m_editValue[a]->setFocus();
        m_editValue[a]->selectAll();
        return;
    }
    // BeginAnswers comes before the first command and TellAnswers after the last, so that the
    // report covers this whole series.
    m_host.BeginAnswers();
    bool sent = true;
    auto send = [&](std::uint16_t code, int p1, std::uint32_t p2 = 0) {
        // SendCommand stands before && so that it is called even after an earlier failure; the
        // other way round, one failed command would suppress all later ones. sent stays true only
        // if every call succeeded.
        sent = m_host.SendCommand(code, static_cast<std::int16_t>(p1), p2, 0, 0) && sent;
    };
    if (m_nModel >= 12) {
        for (int a = 0; a < 2; ++a) {
            const PageRect& r = m_rcAreaImg[a];
            // The flags go in the first parameter and the corners in the second, one byte each
            // from left in the lowest to bottom in the highest. Pixels 100, 50, 200, 150 are
            // halved to 50, 25, 100, 75 and give 0x4B641932.
            send(kAreaCode[a], (m_bRoiUsed[a] ? 1 : 0) | (m_bExclude[a] ? 2 : 0),
                 Halved(r.left) | Halved(r.top) << 8 | Halved(r.right) << 16 | Halved(r.bottom) << 24);
        }
    }
    send(kFunctionCode[0], m_nFunction[0]);
    send(kFunctionCode[1], m_nFunction[1]);
    send(kConditionCode[0], m_nCondition[0]);
    send(kConditionCode[1], m_nCondition[1]);
    // The bounds checked above keep the tenths within 16 bits: the highest value, 1202 F, is sent
    // as 6500.
    send(kValueCode[0], TenthsFromShown(m_nValue[0], m_bFahrenheit));
    send(kValueCode[1], TenthsFromShown(m_nValue[1], m_bFahrenheit));
    send(kDurationCode[0], m_nDuration[0]);
    send(kDurationCode[1], m_nDuration[1]);
    pagekit::TellAnswers(this, m_host, sent, QStringLiteral("Completed Alarm setting."));
}

// Resets function, condition, value and ROI settings on the page and sends the matching commands
// straight away, without waiting for "Set Alarm".
void CTabAlarmDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_nFunction = {0, 0};
    m_nCondition = {0, 0};
    m_nValue = {0, 0};
    if (m_nModel >= 12) {
        // Flags 0 turn off ROI and Exclude. In the packing of OnSetAlarm, the corners are left and
        // top 0, right and bottom 10 units, which is a square of 20 pixels in the image corner.
        for (std::uint16_t code : kAreaCode)
            m_host.SendCommand(code, 0, 0x0A0A0000u, 0, 0);
    }
    for (std::uint16_t code :
         {kFunctionCode[0], kFunctionCode[1], kConditionCode[0], kConditionCode[1], kValueCode[0], kValueCode[1]})
        m_host.SendCommand(code, 0, 0, 0, 0);
    // The flags must be cleared before EnableForRoi reads them. With both off no area is
    // selectable, so the selection is dropped as well.
    m_bExclude = {false, false};
    m_bRoiUsed = {false, false};
    EnableForRoi(0);
    EnableForRoi(1);
    m_tracker.ClearSelection();
    UpdateData(false);
    update();
}

void CTabAlarmDlg::OnRoiUsed(int alarm) {
    const int a = alarm - 1;
    UpdateData(true);
    // Center and Mean are unavailable with an ROI, so a choice of either moves to 3, "Max.",
    // before its radio is disabled. Switching the ROI off again does not bring the earlier choice
    // back.
    if (m_bRoiUsed[a] && (m_nFunction[a] == 1 || m_nFunction[a] == 2))
        m_nFunction[a] = 3;
    EnableForRoi(a);
    UpdateData(false);
    // The area may just have become hidden, and a hidden area must not stay selected.
    m_tracker.ClearSelection();
    update();
}

void CTabAlarmDlg::OnLButtonDown(QPoint point, bool ctrl) {
    PressObjects(point, ctrl);
    update();
}

void CTabAlarmDlg::OnBandEnd(QPoint from, QPoint to) {
    // Ordering the corners lets the user drag in any direction: from (200, 150) to (100, 50) gives
    // the same band as the reverse.
    const PageRect band{std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::max(from.x(), to.x()),
                        std::max(from.y(), to.y())};
    for (const auto& area : m_listAreas) {
        if (!Selectable(*area))
            continue;
        const PageRect& r = area->m_rect;
        // An empty band counts as a click and selects the area under the point. A real band
        // selects only areas that lie wholly inside it, edges included; overlapping is not enough.
        const bool hit = band.IsEmpty() ? r.Contains(from.x(), from.y())
                                        : r.left >= band.left && r.top >= band.top && r.right <= band.right &&
                                              r.bottom <= band.bottom;
        if (hit) {
            m_tracker.AddToSelection(area.get(), m_rectImageCtrl,
                                     CMultiRectTracker::solidLine | CMultiRectTracker::resizeOutside);
            // A click selects the first area under it only.
            if (band.IsEmpty())
                break;
        }
    }
    update();
}
