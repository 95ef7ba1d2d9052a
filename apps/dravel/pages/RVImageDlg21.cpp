/*
 * Lets the user set the manual temperature window as a level and a span, both held by sliders in
 * tenths of a degree Celsius. EnableLevelSpan loads the sliders from the raw limits in the
 * application's record, and SendLevelSpan goes the other way, from slider positions to two raw
 * counts sent to the camera. Buttons send at once, while slider moves pass through a single-shot
 * timer. CurrentRange supplies the temperature and raw limits for both directions. The sliders
 * need an EnableLevelSpan(true) before their values describe the camera's window.
 */
#include "pages/RVImageDlg21.h"

#include "DravelApp.h"
#include "pages/RVPageParts.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkTsq.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
namespace setting = qvlink::wire::setting;
// These two codes carry an absolute raw count, unlike the step codes of CRVImageDlg.
constexpr std::uint16_t kCmdManualMax = setting::rv::kManualMax;
constexpr std::uint16_t kCmdManualMin = setting::rv::kManualMin;
constexpr int kTimerMs = 100;

// The correction the camera's own numbers are measured with.
IRF_CORRECTION_PARAM_T StandardCorrection() {
    return {0.95f, 20.0f, 1.0f};
}

// Values of 25 and 77 read as 25.0°C,77.0°F. The caller passes both numbers because a level and a
// span convert differently.
QString DegreesText(double celsius, double fahrenheit) {
    return QString::fromUtf8("%1°C,%2°F").arg(celsius, 0, 'f', 1).arg(fahrenheit, 0, 'f', 1);
}
} // namespace

CRVImageDlg21::CRVImageDlg21(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVImageDlg21", orderLog, false) {
    auto* grid = new QGridLayout(this);
    m_lists.Build(this, m_host, {"1285", "1280", "1283", "1281", "1282", "1284"},
                  {&m_nNoiseFilter, &m_nEdgeFilter, &m_nNR1Strength, &m_nNR2Strength, &m_nEEStrength}, grid, 3,
                  [this](int mode) {
                      m_nAGCMode = static_cast<std::uint32_t>(mode);
                      // EnableLevelSpan has to come first: it sets the sliders that SendLevelSpan
                      // reads.
                      EnableLevelSpan(mode == 0);
                      if (mode == 0)
                          SendLevelSpan();
                  });
    // ids holds slider, edit, down button, up button and group box in that order. firstButton is 0
    // for level and 2 for span, which gives m_buttons the two pairs connected further down.
    auto bar = [this](QGroupBox*& group, QSlider*& slider, QLineEdit*& edit, const char* const ids[5],
                      std::size_t firstButton) {
        group = new QGroupBox(this);
        group->setObjectName(QString::fromLatin1(ids[4]));
        auto* row = new QHBoxLayout(group);
        slider = new QSlider(Qt::Horizontal, group);
        slider->setObjectName(QString::fromLatin1(ids[0]));
        slider->setPageStep(10);
        edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(ids[1]));
        edit->setReadOnly(true);
        edit->setMinimumWidth(120);
        m_buttons[firstButton] = new QPushButton(QStringLiteral("<<"), group);
        m_buttons[firstButton]->setObjectName(QString::fromLatin1(ids[2]));
        m_buttons[firstButton + 1] = new QPushButton(QStringLiteral(">>"), group);
        m_buttons[firstButton + 1]->setObjectName(QString::fromLatin1(ids[3]));
        row->addWidget(m_buttons[firstButton]);
        row->addWidget(slider, 1);
        row->addWidget(m_buttons[firstButton + 1]);
        row->addWidget(edit);
        QSlider* s = slider;
        // actionTriggered comes from slider actions and not from setValue, so loading the sliders
        // or stepping by button does not start the timer.
        connect(slider, &QAbstractSlider::actionTriggered, this, [this, s] { OnSlider(s); });
    };
    const char* const level[5] = {"1286", "1287", "1288", "1289", "1295"};
    const char* const span[5] = {"1290", "1291", "1292", "1293", "1296"};
    bar(m_groupLevel, m_sliderLevel, m_editLevel, level, 0);
    bar(m_groupSpan, m_sliderSpan, m_editSpan, span, 2);
    grid->addWidget(m_groupLevel, 1, 0, 1, 3);
    grid->addWidget(m_groupSpan, 2, 0, 1, 3);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(2, 1);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { SendLevelSpan(); });
    // One step is 0.1 degree. At an end of the slider SetLevelPos refuses it and nothing is sent.
    connect(m_buttons[0], &QPushButton::clicked, this, [this] {
        if (SetLevelPos(m_sliderLevel->value() - 1))
            SendLevelSpan();
    });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] {
        if (SetLevelPos(m_sliderLevel->value() + 1))
            SendLevelSpan();
    });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] {
        if (SetSpanPos(m_sliderSpan->value() - 1))
            SendLevelSpan();
    });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] {
        if (SetSpanPos(m_sliderSpan->value() + 1))
            SendLevelSpan();
    });
}

CRVImageDlg21::Range CRVImageDlg21::CurrentRange(const IRF_IR_CAM_DATA_T& record) const {
    const IRF_CAMERA_INFO_T& info = record.cameraInfo;
    const std::uint8_t code = info.dynamicRange;
    int entry = code;
    // Above model 0x20 the code is a range number to look up: with numbers {3, 5} a code of 5
    // gives entry 1. A code that is not in the table falls back to entry 0. For other models the
    // code itself is the entry.
    if (info.modelCode > 0x20) {
        const RangeTable ranges = m_host.App().Ranges();
        entry = 0;
        for (std::uint32_t i = 0; i < ranges.count && i < 2; ++i)
            if (ranges.number[i] == code)
                entry = static_cast<int>(i);
    }
    Range r;
    if (entry > 1) // the block holds two entries
        return r;
    r.lower = rvpage::I16(info, rvpage::field::kRangeLower.at(entry)) * 0.1;
    r.upper = rvpage::I16(info, rvpage::field::kRangeUpper.at(entry)) * 0.1;
    r.lowestRaw = rvpage::U16(info, rvpage::field::kRangeLowestRaw.at(entry));
    r.highestRaw = rvpage::U16(info, rvpage::field::kRangeHighestRaw.at(entry));
    return r;
}

void CRVImageDlg21::ShowLevel(int pos) {
    const double level = pos / 10.0;
    m_editLevel->setText(DegreesText(level, ConvertCelsToFah(static_cast<float>(level))));
}

void CRVImageDlg21::ShowSpan(int pos) {
    // A span is a difference: in Fahrenheit it grows by 1.8 and takes no offset.
    const double span = pos / 10.0;
    m_editSpan->setText(DegreesText(span, span * 1.8));
}

void CRVImageDlg21::EnableLevelSpan(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(m_sliderLevel), static_cast<QWidget*>(m_editLevel),
                       static_cast<QWidget*>(m_sliderSpan), static_cast<QWidget*>(m_editSpan)})
        w->setEnabled(enable);
    for (QPushButton* b : m_buttons)
        b->setEnabled(enable);
    if (!enable)
        return;
    IRF_IR_CAM_DATA_T record = m_host.App().CamData();
    const Range r = CurrentRange(record);
    const std::uint16_t manualMax = rvpage::U16(record.cameraInfo, rvpage::field::kManualMax);
    const std::uint16_t manualMin = rvpage::U16(record.cameraInfo, rvpage::field::kManualMin);
    // The tighter limit wins on each side: a lowest count of 1000 and a manual minimum of 3000
    // give 3000.
    const int rmin = std::max(r.lowestRaw, manualMin);
    const int rmax = std::min(r.highestRaw, manualMax);
    // The level stays 10 degrees inside the range: -20 to 150 gives slider ends of -100 and 1400.
    // The ends are set before the value because setValue clamps to them.
    const double lo = r.lower + 10.0, hi = r.upper - 10.0;
    m_sliderLevel->setRange(static_cast<std::int16_t>(static_cast<int>(lo * 10)),
                            static_cast<std::int16_t>(static_cast<int>(hi * 10)));
    IRF_CORRECTION_PARAM_T correction = StandardCorrection();
    // This is the temperature of the middle raw count, which differs from the middle of the two
    // end temperatures where the conversion is not linear.
    const float level = ConvertRawToTempRV(&record, &correction, (rmin + rmax) / 2);
    m_sliderLevel->setValue(static_cast<int>(level * 10));
    ShowLevel(static_cast<int>(level * 10));
    m_sliderSpan->setRange(0, static_cast<int>((hi - lo) * 10));
    const float span = ConvertRawToTempRV(&record, &correction, rmax) - ConvertRawToTempRV(&record, &correction, rmin);
    m_sliderSpan->setValue(static_cast<int>(span * 10));
    ShowSpan(static_cast<int>(span * 10));
}

void CRVImageDlg21::UpdateControls() {
    CStandInPage::UpdateControls();
    m_lists.Show(static_cast<int>(std::min<std::uint32_t>(m_nAGCMode, 2)),
                 {m_nNoiseFilter, m_nEdgeFilter, m_nNR1Strength, m_nNR2Strength, m_nEEStrength});
    const IRF_IR_CAM_DATA_T record = m_host.App().CamData();
    // The record's mode decides here, not m_nAGCMode. A mode other than 0 or 1 leaves the level
    // and span controls as they are.
    const std::uint8_t agc = rvpage::Byte(record.cameraInfo, rvpage::field::kAgcMode);
    if (agc == 0)
        EnableLevelSpan(true);
    else if (agc == 1)
        EnableLevelSpan(false);
    const Range r = CurrentRange(record);
    m_groupLevel->setTitle(
        QString::fromUtf8("Level:(%1°C~%2°C)").arg(r.lower + 10.0, 0, 'f', 1).arg(r.upper - 10.0, 0, 'f', 1));
    m_groupSpan->setTitle(QStringLiteral("Span"));
}

bool CRVImageDlg21::SetLevelPos(int pos) {
    if (pos < m_sliderLevel->minimum() || pos > m_sliderLevel->maximum())
        return false;
    m_sliderLevel->setValue(pos);
    ShowLevel(pos);
    return true;
}

bool CRVImageDlg21::SetSpanPos(int pos) {
    if (pos < m_sliderSpan->minimum() || pos > m_sliderSpan->maximum())
        return false;
    m_sliderSpan->setValue(pos);
    ShowSpan(pos);
    return true;
}

void CRVImageDlg21::OnSlider(QSlider* slider) {
    // start also restarts a running timer, so a drag sends nothing until 100 ms pass without a
    // move.
    m_timer.start(kTimerMs);
    // The action has moved the slider's position; its value follows after this signal.
    if (slider == m_sliderLevel)
        ShowLevel(slider->sliderPosition());
    else
        ShowSpan(slider->sliderPosition());
}

void CRVImageDlg21::SendLevelSpan() {
    // A send covers both sliders, so one started by a button or a mode change makes a pending
    // timer needless.
    m_timer.stop();
    IRF_IR_CAM_DATA_T record = m_host.App().CamData();
    const Range r = CurrentRange(record);
    const double lp = m_sliderLevel->value() * 0.1;
    const double sp = m_sliderSpan->value() * 0.1;
    // The window is the level plus and minus half the span in Celsius whatever the unit shown: a
    // span converted with the Fahrenheit offset would widen it.
    const double lo = std::trunc(r.lower + 10.0), hi = std::trunc(r.upper - 10.0);
    // Each end is clamped by itself, so the window is cut, not shifted: level 0 and span 40 in a
    // range of -20 to 150 give -10 to 20. std::clamp needs a lower bound that is not above the
    // upper one, hence the inner max: a Range of zeros makes lo 10 and hi -10, and both ends
    // become 10.
    const double tmin = std::clamp(lp - sp / 2, lo, std::max(lo, hi));
    const double tmax = std::clamp(lp + sp / 2, lo, std::max(lo, hi));
    IRF_CORRECTION_PARAM_T correction = StandardCorrection();
    const std::uint16_t rawMin = ConvertTempToRawRV(&record, &correction, static_cast<float>(tmin));
    const std::uint16_t rawMax = ConvertTempToRawRV(&record, &correction, static_cast<float>(tmax));
    m_host.SendCommand(kCmdManualMin, rvpage::Word(rawMin), 0, 0, 0);
    m_host.SendCommand(kCmdManualMax, rvpage::Word(rawMax), 0, 0, 0);
    if (m_host.App().TempUnit() == 1)
        m_host.App().SetManualLimits(rawMax, rawMin);
}
