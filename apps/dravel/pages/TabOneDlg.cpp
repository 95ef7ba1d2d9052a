/*
 * Drives the camera's gain, level, span, palette, filter and orientation settings, sending a
 * command as soon as the user changes one. Level and span are held as integer tenths in the unit
 * shown; SetSliders copies them to the sliders and derives the float degrees that the labels and
 * the Fahrenheit conversions read. A handler therefore adjusts the integers first, then calls
 * SetSliders, RangeLabel and a send method, and refreshes the page with UpdateData(false).
 * Commands carry Celsius tenths whichever unit is displayed. Unit and range must be known before
 * limits are computed.
 */
#include "pages/TabOneDlg.h"

#include "pages/PageKit.h"
#include "pages/PageRounding.h"
#include "pages/WzPageParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

using wzpage::Byte;
using wzpage::kDeg1;
using wzpage::kDeg2;
using wzpage::Label;

namespace {

namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdAgc = setting::kAgcMode;
constexpr std::uint16_t kCmdLevel = setting::wz::kLevel;
constexpr std::uint16_t kCmdSpan = setting::wz::kSpan;
constexpr std::uint16_t kCmdPalette = setting::kPalette;
constexpr std::uint16_t kCmdInvert = setting::kInvert;
constexpr std::uint16_t kCmdMirror = setting::wz::kMirror;
constexpr std::uint16_t kCmdFlip = setting::wz::kFlip;
constexpr std::uint16_t kCmdZoom = setting::kZoom;
constexpr std::uint16_t kCmdFilter = setting::kImageFilter;
namespace field = qvlink::wire::info;

// Half the span rounded to a whole tenth (or degree, for a span in degrees).
int Half(double span) {
    return wzpage::RoundHalfUp(span * 0.5);
}

QComboBox* List(QWidget* parent, const char* id, std::initializer_list<const char*> items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(id));
    for (const char* item : items)
        list->addItem(QString::fromLatin1(item));
    return list;
}

} // namespace

// The added 0.0005 keeps a result that falls a hair below a whole tenth from losing that tenth
// when Tenths truncates. 25 gives 77.0005, which becomes 770.
float CTabOneDlg::ToF(double x) {
    return static_cast<float>(x * 1.8 + 32 + 0.0005);
}

// Going back and forth is not exact at tenth resolution: 70.0 Fahrenheit becomes 21.1 Celsius, and
// 21.1 returns as 69.9. Avoid needless conversions of stored values.
float CTabOneDlg::ToC(double x) {
    return static_cast<float>((x - 32) * 0.5555555555555556 + 0.0005);
}

// A span is a difference between temperatures, so the offset of 32 must stay out: 20 degrees
// Celsius of span are 36 Fahrenheit, not 68.
float CTabOneDlg::SpanToF(double x) {
    return static_cast<float>(x * 1.8 + 0.0005);
}

float CTabOneDlg::SpanToC(double x) {
    return static_cast<float>(x * 0.5555555555555556 + 0.0005);
}

// Truncates toward zero rather than rounding, so -3.9995 gives -39 and not -40. The conversions
// above add their small offset with this in mind.
int CTabOneDlg::Tenths(float x) {
    const float tenths = x * 10.0f;
    return static_cast<int>(tenths);
}

CTabOneDlg::CTabOneDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabOneDlg", orderLog, false) {
    BuildControls();
    // OnInitDialog: the level and span controls start disabled, every list on its first item.
    EnableLevelSpan(false);
    {
        // BuildControls has already connected valueChanged to OnHScroll, which sends commands.
        // Without the blockers, setting up the sliders could send a level or span to the camera.
        const QSignalBlocker b1(m_sliderLevel), b2(m_sliderSpan);
        m_sliderLevel->setRange(-200, 1000);
        m_sliderSpan->setRange(20, 1000);
        m_sliderLevel->setValue(m_nLevel);
        m_sliderSpan->setValue(m_nSpan);
    }
    UpdateData(false);
}

void CTabOneDlg::BuildControls() {
    auto* page = new QVBoxLayout(this);

    auto* agcGroup = new QGroupBox(QStringLiteral("Automatic Gain Control"), this);
    auto* agcRow = new QHBoxLayout(agcGroup);
    m_listAgc = List(agcGroup, "1024", {"Off", "Histogram", "Brightness"});
    agcRow->addWidget(m_listAgc);
    agcRow->addStretch(1);
    page->addWidget(agcGroup);

    auto* lsGroup = new QGroupBox(QStringLiteral("Level / Span"), this);
    auto* grid = new QGridLayout(lsGroup);
    auto arrow = [&](const char* id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), lsGroup);
        b->setObjectName(QString::fromLatin1(id));
        b->setAutoDefault(false);
        return b;
    };
    auto slider = [&](const char* id) {
        auto* s = new QSlider(Qt::Horizontal, lsGroup);
        s->setObjectName(QString::fromLatin1(id));
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        s->setPageStep(20);
        return s;
    };
    auto edit = [&](const char* id) {
        auto* e = new QLineEdit(lsGroup);
        // Read-only: level and span change through the arrows and sliders, which is why UpdateData
        // does not read these fields back.
        e->setObjectName(QString::fromLatin1(id));
        e->setReadOnly(true);
        e->setMaximumWidth(80);
        return e;
    };
    m_lblLevel = new QLabel(lsGroup);
    m_lblLevel->setObjectName(QStringLiteral("1033"));
    m_lblSpan = new QLabel(lsGroup);
    m_lblSpan->setObjectName(QStringLiteral("1034"));
    m_lblRange = new QLabel(lsGroup);
    m_lblRange->setObjectName(QStringLiteral("1035"));
    m_sliderLevel = slider("1002");
    m_sliderSpan = slider("1004");
    m_editLevel = edit("1003");
    m_editSpan = edit("1005");
    // The order matters: level down, level up, span down, span up. The connections below and
    // timerEvent both select the action by this index.
    m_arrows = {arrow("1006", "<<"), arrow("1007", ">>"), arrow("1008", "<<"), arrow("1009", ">>")};
    grid->addWidget(m_lblLevel, 0, 0, 1, 4);
    grid->addWidget(m_arrows[0], 1, 0);
    grid->addWidget(m_sliderLevel, 1, 1);
    grid->addWidget(m_arrows[1], 1, 2);
    grid->addWidget(m_editLevel, 1, 3);
    grid->addWidget(m_lblSpan, 2, 0, 1, 4);
    grid->addWidget(m_arrows[2], 3, 0);
    grid->addWidget(m_sliderSpan, 3, 1);
    grid->addWidget(m_arrows[3], 3, 2);
    grid->addWidget(m_editSpan, 3, 3);
    grid->addWidget(m_lblRange, 4, 0, 1, 4);
    page->addWidget(lsGroup);

    auto* palGroup = new QGroupBox(QStringLiteral("Palette"), this);
    auto* palRow = new QHBoxLayout(palGroup);
    m_listPalette = List(palGroup, "1013",
                         {"Grey", "Rainbow", "Iron", "GreyRed", "GlowBow", "Yellow", "MidGrey", "MidGreen",
                          "User Color1", "User Color2"});
    palRow->addWidget(m_listPalette);
    palRow->addStretch(1);
    auto* filterGroup = new QGroupBox(QStringLiteral("Image Filter"), this);
    auto* filterRow = new QHBoxLayout(filterGroup);
    m_listFilter = List(filterGroup, "1023", {"Off", "Slight Sharpten", "Strong Sharpten", "Median", "Gaussian"});
    filterRow->addWidget(m_listFilter);
    filterRow->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(palGroup);
    lists->addWidget(filterGroup);
    page->addLayout(lists);

    auto* radios = new QGridLayout;
    radios->addWidget(
        wzpage::RadioGroup(this, QStringLiteral("Color Invert"), {{"1014", "Off"}, {"1015", "On"}}, m_radInvert), 0, 0);
    radios->addWidget(
        wzpage::RadioGroup(this, QStringLiteral("Mirror"), {{"1016", "Off"}, {"1017", "On"}}, m_radMirror), 0, 1);
    radios->addWidget(wzpage::RadioGroup(this, QStringLiteral("Flip"), {{"1021", "Off"}, {"1022", "On"}}, m_radFlip), 1,
                      0);
    radios->addWidget(
        wzpage::RadioGroup(this, QStringLiteral("Zoom"), {{"1018", "Off"}, {"1019", "2x"}, {"1020", "4x"}}, m_radZoom),
        1, 1);
    page->addLayout(radios);
    page->addStretch(1);

    // The signal activated reports a choice by the user. It is not emitted by setCurrentIndex, so
    // loading camera settings into the lists sends nothing back.
    connect(m_listAgc, &QComboBox::activated, this, [this] { OnSelchangeAgc(); });
    connect(m_listPalette, &QComboBox::activated, this, [this] { OnSelchangePalette(); });
    connect(m_listFilter, &QComboBox::activated, this, [this] { OnSelchangeFilter(); });
    connect(m_arrows[0], &QPushButton::clicked, this, [this] { OnLevelDown(); });
    connect(m_arrows[1], &QPushButton::clicked, this, [this] { OnLevelUp(); });
    connect(m_arrows[2], &QPushButton::clicked, this, [this] { OnSpanDown(); });
    connect(m_arrows[3], &QPushButton::clicked, this, [this] { OnSpanUp(); });
    // Unlike activated, valueChanged also fires when code moves the slider, so code that sets a
    // slider must block its signals.
    connect(m_sliderLevel, &QSlider::valueChanged, this, [this] { OnHScroll(m_sliderLevel); });
    connect(m_sliderSpan, &QSlider::valueChanged, this, [this] { OnHScroll(m_sliderSpan); });
    // Stores the button's value in its member and sends it at once. The member is captured by
    // reference, which works because it belongs to the page, as the buttons do.
    auto radio = [this](QRadioButton* button, int& member, std::uint16_t code, int value) {
        connect(button, &QRadioButton::clicked, this, [this, &member, code, value] {
            member = value;
            Send(code, value);
        });
    };
    for (int i = 0; i < 2; ++i) {
        radio(m_radInvert[static_cast<std::size_t>(i)], m_nInvert, kCmdInvert, i);
        radio(m_radMirror[static_cast<std::size_t>(i)], m_nMirror, kCmdMirror, i);
        radio(m_radFlip[static_cast<std::size_t>(i)], m_nFlip, kCmdFlip, i);
    }
    for (int i = 0; i < 3; ++i)
        radio(m_radZoom[static_cast<std::size_t>(i)], m_nZoom, kCmdZoom, i);

    // Enter is swallowed wherever the focus is; the arrows repeat while held.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Saving reads the radio groups alone, while showing also writes the two edit fields and the three
// labels. New label text set in a member becomes visible only through a call with false.
void CTabOneDlg::UpdateData(bool save) {
    pagekit::DdxRadio(save, m_radInvert, m_nInvert);
    pagekit::DdxRadio(save, m_radMirror, m_nMirror);
    pagekit::DdxRadio(save, m_radZoom, m_nZoom);
    pagekit::DdxRadio(save, m_radFlip, m_nFlip);
    if (save)
        return;
    pagekit::DdxFloat(false, m_editLevel, m_fLevel);
    pagekit::DdxFloat(false, m_editSpan, m_fSpan);
    m_lblLevel->setText(m_strLevelLabel);
    m_lblSpan->setText(m_strSpanLabel);
    m_lblRange->setText(m_strRangeLabel);
}

// Changes the selection without sending a palette command, since setCurrentIndex does not emit
// activated.
void CTabOneDlg::ShowPaletteItem(int index) {
    m_listPalette->setCurrentIndex(index);
    UpdateData(false);
}

void CTabOneDlg::EnableLevelSpan(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_editLevel, m_editSpan, m_sliderLevel, m_sliderSpan})
        w->setEnabled(enable);
    for (QPushButton* b : m_arrows)
        b->setEnabled(enable);
}

// Derives limits, label texts and slider ranges from m_nUnit and m_nRange, so both must be set
// first. In the high range the top is 650 Celsius: the level maximum is 6500, or 12020 in
// Fahrenheit, where the span maximum is 650 x 18 = 11700.
void CTabOneDlg::LimitsAndLabels() {
    const int top = m_nRange == 1 ? 650 : 120;
    if (m_nUnit == 1) {
        const float topF = ToF(top);
        // Tenths of -3.9995, which is ToF(-20); the label prints the same number without decimals,
        // as -4.
        m_nLevelMin = -39;
        m_nLevelMax = Tenths(topF);
        // A span is a difference of temperatures: 2 to top degrees Celsius, each x 1.8.
        m_nSpanMin = 36;
        m_nSpanMax = top * 18;
        m_strLevelLabel = Label("Level (%.0f ~ %.0f%c%cF)", -3.9995, static_cast<double>(topF), kDeg1, kDeg2);
        m_strSpanLabel = Label("Span (%.1f ~ %.1f%c%cF)", 3.6, top * 1.8, kDeg1, kDeg2);
    } else {
        m_nLevelMin = -200;
        m_nSpanMin = 20;
        m_nLevelMax = m_nSpanMax = top * 10;
        m_strLevelLabel = Label("Level (%d ~ %d%c%cC)", -20, top, kDeg1, kDeg2);
        m_strSpanLabel = Label("Span (%d ~ %d%c%cC)", 2, top, kDeg1, kDeg2);
    }
    // A narrower range can make a slider move its value inside, which would otherwise run
    // OnHScroll and send a command.
    const QSignalBlocker b1(m_sliderLevel), b2(m_sliderSpan);
    m_sliderLevel->setRange(m_nLevelMin, m_nLevelMax);
    m_sliderSpan->setRange(m_nSpanMin, m_nSpanMax);
}

// Uses the float degrees, so SetSliders must have run first. Half the span is taken in whole
// degrees here: level 25.0 with span 20.0 reads 15.0 ~ 35.0.
void CTabOneDlg::RangeLabel() {
    const int h = Half(m_fSpan);
    m_strRangeLabel = m_nUnit == 1 ? Label("Range : (%.1f ~ %.1f %c%cF)", static_cast<double>(m_fLevel - h),
                                           static_cast<double>(m_fLevel + h), kDeg1, kDeg2)
                                   : Label("Range : (%.1f ~ %.1f %c%cC)", static_cast<double>(m_fLevel - h),
                                           static_cast<double>(m_fLevel + h), kDeg1, kDeg2);
}

// The integers are the source for both the sliders and the floats. A slider holds a value outside
// its range at the nearest end, but the integer member keeps it. The blocked signals also prevent
// OnHScroll from calling itself through this method.
void CTabOneDlg::SetSliders() {
    const QSignalBlocker b1(m_sliderLevel), b2(m_sliderSpan);
    m_sliderLevel->setValue(m_nLevel);
    m_sliderSpan->setValue(m_nSpan);
    m_fLevel = static_cast<float>(m_nLevel) * 0.1f;
    m_fSpan = static_cast<float>(m_nSpan) * 0.1f;
}

// Shows the camera's state without sending anything. Codes beyond a list or radio group fall back
// to its first entry, so an unknown value cannot select an invalid index.
void CTabOneDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    const std::uint8_t agc = Byte(info, field::kAgcMode);
    m_listAgc->setCurrentIndex(agc > 2 ? 0 : agc);
    // Level and span can be set by hand only while automatic gain is off, which is code 0.
    EnableLevelSpan(agc == 0);
    m_nLevel = wzpage::I16(info, field::kLevel);
    m_nSpan = wzpage::U16(info, field::kSpan);
    // Needed for the floats: they now hold the camera's Celsius degrees, which the Fahrenheit
    // conversion below starts from. The slider positions are provisional, because the ranges still
    // belong to the previous unit and range.
    SetSliders();
    const std::uint8_t palette = Byte(info, field::kPalette);
    m_listPalette->setCurrentIndex(palette > 9 ? 0 : palette);
    const std::uint8_t filter = Byte(info, field::kImageFilter);
    m_listFilter->setCurrentIndex(filter > 4 ? 0 : filter);
    auto index = [&](qvlink::wire::Field f, int last) {
        const std::uint8_t v = Byte(info, f);
        return v > last ? 0 : static_cast<int>(v);
    };
    m_nZoom = index(field::kZoom, 2);
    m_nInvert = index(field::kInvert, 1);
    m_nMirror = index(field::kMirror, 1);
    m_nFlip = index(field::kFlip, 1);
    m_nUnit = m_nCameraUnit = Byte(info, field::kTempUnit) == 1 ? 1 : 0;
    m_nRange = Byte(info, field::kDynamicRange);
    LimitsAndLabels();
    // The record holds Celsius tenths. On a Fahrenheit page a level of 250 becomes 770, and a span
    // of 200 becomes 360, without the offset.
    if (m_nUnit == 1) {
        m_nLevel = Tenths(ToF(m_fLevel));
        m_nSpan = Tenths(SpanToF(m_fSpan));
    }
    // Repeated now that the slider ranges and the converted values are final.
    SetSliders();
    RangeLabel();
    UpdateData(false);
}

// Switches the displayed unit without sending a command; the camera's own unit, kept in
// m_nCameraUnit, is not touched.
void CTabOneDlg::SetTempUnit(int unit) {
    // Saved before the overwrite, since the comparison below decides whether the values need
    // converting.
    const int shown = m_nUnit;
    m_nUnit = unit == 1 ? 1 : 0;
    LimitsAndLabels();
    // Values convert from the unit shown until now, once per change of unit.
    float level = m_fLevel;
    float span = m_fSpan;
    if (m_nUnit != shown) {
        level = m_nUnit == 1 ? ToF(level) : ToC(level);
        span = m_nUnit == 1 ? SpanToF(span) : SpanToC(span);
    }
    m_nLevel = Tenths(level);
    m_nSpan = Tenths(span);
    // Conversion rounding or an earlier high range may leave values above the low range's top, so
    // they are cut to it: 120 Celsius, which is 248.0 Fahrenheit.
    if (m_nRange == 0) {
        m_nLevel = std::min(m_nLevel, m_nUnit == 1 ? 2480 : 1200);
        m_nSpan = std::min(m_nSpan, m_nSpanMax);
    }
    SetSliders();
    RangeLabel();
    UpdateData(false);
}

void CTabOneDlg::Send(std::uint16_t code, int value) {
    wzpage::SendValue(m_host, code, value);
}

// In Fahrenheit the value comes from m_fLevel, so SetSliders must have run after the last change
// of m_nLevel: 770 gives 77.0, then 25.0005, then 250. In Celsius the integer goes out as it is.
void CTabOneDlg::SendLevel() {
    Send(kCmdLevel, m_nUnit == 1 ? Tenths(ToC(m_fLevel)) : m_nLevel);
}

// Converts like SendLevel but without the offset of 32: a span of 36.0 Fahrenheit goes out as 200
// tenths Celsius.
void CTabOneDlg::SendSpan() {
    Send(kCmdSpan, m_nUnit == 1 ? Tenths(SpanToC(m_fSpan)) : m_nSpan);
}

// The list index is itself the value sent. Index 0, Off, is the one that frees the level and span
// controls.
void CTabOneDlg::OnSelchangeAgc() {
    UpdateData(true);
    EnableLevelSpan(m_listAgc->currentIndex() == 0);
    Send(kCmdAgc, m_listAgc->currentIndex());
}

void CTabOneDlg::OnSelchangePalette() {
    UpdateData(true);
    Send(kCmdPalette, m_listPalette->currentIndex());
}

void CTabOneDlg::OnSelchangeFilter() {
    UpdateData(true);
    Send(kCmdFilter, m_listFilter->currentIndex());
}

// Keeps the lower edge of the band, level minus half the span, at or above the minimum. In Celsius
// with span 200, level -99 still steps to -100; another step finds the edge at -200 and leaves it
// there.
void CTabOneDlg::OnLevelDown() {
    UpdateData(true);
    const int h = Half(m_nSpan);
    if (m_nLevel - h > m_nLevelMin)
        --m_nLevel;
    else
        m_nLevel = m_nLevelMin + h;
    SetSliders();
    RangeLabel();
    SendLevel();
    UpdateData(false);
}

// The upper edge is held at the maximum in the same way: with a maximum of 1200 and span 200, the
// level stops at 1100.
void CTabOneDlg::OnLevelUp() {
    UpdateData(true);
    const int h = Half(m_nSpan);
    if (m_nLevel + h >= m_nLevelMax)
        m_nLevel = m_nLevelMax - h;
    else
        ++m_nLevel;
    SetSliders();
    RangeLabel();
    SendLevel();
    UpdateData(false);
}

// Narrowing the band moves both edges inward, so only the minimum span has to be checked.
void CTabOneDlg::OnSpanDown() {
    UpdateData(true);
    if (m_nSpan > m_nSpanMin)
        --m_nSpan;
    else
        m_nSpan = m_nSpanMin;
    SetSliders();
    RangeLabel();
    SendSpan();
    UpdateData(false);
}

void CTabOneDlg::OnSpanUp() {
    UpdateData(true);
    const int h = Half(m_nSpan);
    // Once the upper edge reaches the maximum, the span becomes twice the room above the level:
    // with level 1100 and maximum 1200 it stays at 200.
    if (h + m_nLevel >= m_nLevelMax)
        m_nSpan = (m_nLevelMax - m_nLevel) * 2;
    else
        ++m_nSpan;
    SetSliders();
    RangeLabel();
    SendSpan();
    UpdateData(false);
}

// Resolves a conflict between level and span in favour of the slider that moved: moving the level
// shrinks the span, moving the span shifts the level.
void CTabOneDlg::OnHScroll(QSlider* slider) {
    // The slider has already moved while the members still hold the old values, so both are read
    // back first.
    m_nLevel = m_sliderLevel->value();
    m_nSpan = m_sliderSpan->value();
    const int h = Half(m_nSpan);
    // Example in Celsius with maximum 1200 and span 200: dragging the level to 1195 first cuts the
    // span to (1200 - 1195) x 2 = 10. The minimum raises it to 20, and the band then no longer
    // fits, so the level is pulled back to 1190.
    if (slider == m_sliderLevel) {
        if (m_nLevel - h <= m_nLevelMin)
            m_nSpan = (m_nLevel - m_nLevelMin) * 2;
        if (Half(m_nSpan) + m_nLevel >= m_nLevelMax)
            m_nSpan = (m_nLevelMax - m_nLevel) * 2;
        m_nSpan = std::max(m_nSpan, m_nSpanMin);
        // The span may have changed above, so the half taken at the start can no longer be used.
        const int h2 = Half(m_nSpan);
        if (m_nLevel - h2 <= m_nLevelMin)
            m_nLevel = m_nLevelMin + h2;
        if (m_nLevel + h2 >= m_nLevelMax)
            m_nLevel = m_nLevelMax - h2;
        SetSliders();
        SendLevel();
    } else if (slider == m_sliderSpan) {
        // With level 1000 and maximum 1200, dragging the span to 600 needs 300 on each side, so
        // the level moves down to 900.
        if (m_nLevel - h <= m_nLevelMin)
            m_nLevel = h + m_nLevelMin;
        if (m_nLevel + h >= m_nLevelMax)
            m_nLevel = m_nLevelMax - h;
        m_nSpan = std::max(m_nSpan, m_nSpanMin);
        if (Half(m_nSpan) + m_nLevel >= m_nLevelMax)
            m_nSpan = (m_nLevelMax - m_nLevel) * 2;
        SetSliders();
        SendSpan();
    }
    SetSliders();
    RangeLabel();
    UpdateData(false);
}

void CTabOneDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_listAgc->setCurrentIndex(1);
    EnableLevelSpan(true);
    m_listPalette->setCurrentIndex(0);
    m_listFilter->setCurrentIndex(0);
    m_nInvert = m_nMirror = m_nZoom = m_nFlip = 0;
    UpdateData(false);
    // Setting lists and radio buttons from code emits neither activated nor clicked, so each
    // default has to be sent explicitly. Level and span are not among them.
    Send(kCmdAgc, 1);
    for (std::uint16_t code : {kCmdPalette, kCmdInvert, kCmdMirror, kCmdFlip, kCmdZoom, kCmdFilter})
        Send(code, 0);
}

// Returning true stops the Enter keys before the focused child sees them. Mouse events are
// observed here and still passed on, so the arrow buttons keep their normal clicked signal.
bool CTabOneDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        for (std::size_t i = 0; i < m_arrows.size(); ++i) {
            if (watched != m_arrows[i] || mouse->button() != Qt::LeftButton)
                continue;
            // Runs for press and release alike: a release ends the repeat, and a press first
            // clears a timer left over, so an arrow cannot own two.
            if (m_repeatTimers[i]) {
                killTimer(m_repeatTimers[i]);
                m_repeatTimers[i] = 0;
            }
            // A disabled arrow starts no timer, since the repeat calls the handlers directly and
            // would bypass the disabled state.
            if (event->type() == QEvent::MouseButtonPress && m_arrows[i]->isEnabled())
                m_repeatTimers[i] = startTimer(kRepeatMs);
        }
    }
    return CStandInPage::eventFilter(watched, event);
}

// Repeats the action of the arrow whose timer fired. Idle slots hold 0, which is not the id of a
// running timer, so they do not match.
void CTabOneDlg::timerEvent(QTimerEvent* event) {
    for (std::size_t i = 0; i < m_repeatTimers.size(); ++i) {
        if (event->timerId() != m_repeatTimers[i])
            continue;
        // The cases follow the order of m_arrows, and of the clicked connections in BuildControls.
        switch (i) {
        case 0: OnLevelDown(); break;
        case 1: OnLevelUp(); break;
        case 2: OnSpanDown(); break;
        default: OnSpanUp(); break;
        }
        return;
    }
    // Timers not started for the arrows are left to the base class.
    CStandInPage::timerEvent(event);
}

// The event filter is installed on the child widgets, not on the page, so Enter pressed with the
// focus on the page itself is caught here.
void CTabOneDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CStandInPage::keyPressEvent(event);
}
