/*
 * Draws and operates a temperature strip: an axis, a histogram in palette colours, a bar for the
 * display range, two limit boxes and a plateau knob, beside three combos and two edits that are
 * real child widgets. Drags, typed limits and combo choices are written to the camera's option
 * object, and SaveAGC copies that to the database. Draw goes the other way, taking the applied
 * limits and the newest frame to place the bar and set the axis. The mouse code relies on that
 * axis and on the hover flags from the last move, so Initialize, a paint and a move come before a
 * useful press.
 */
#include "screens/levelspan/LevelSpanTool.h"

#include "screens/colorbar/ColorBarCtrl.h"
#include "screens/colorbar/IsothermPropDlg.h"
#include "framework/controls/DlgCtrlId.h"
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/TextRoom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr QColor kBlue(62, 123, 188);

// Converting a double outside the int range is undefined in C++, so the value is clamped first and
// NaN becomes 0. The fraction is cut towards zero: 3.9 gives 3 and -3.9 gives -3.
int TruncInt(double v) {
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

QColor Grey(double level) {
    // Level runs from 0 to 1 and is rounded, so 0.35 gives 89 and a caller's 100 / 255.0 gives
    // exactly 100.
    const int v = int(std::lround(level * 255.0));
    return QColor(v, v, v);
}

COLORREF RefOf(const QColor& c) {
    // A COLORREF keeps red in its low byte, the reverse of Qt's QRgb order: (62, 123, 188) becomes
    // 0xBC7B3E.
    return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Windows containment on the integer rectangle of `r`.
bool Inside(const QRectF& r, QPoint p) {
    // Edges are cut to whole pixels before the width is taken, and the right and bottom edges are
    // outside: a rectangle from 10.6 to 20.9 contains x from 10 to 19.
    const int l = TruncInt(r.left()), t = TruncInt(r.top());
    return QRect(l, t, TruncInt(r.right()) - l, TruncInt(r.bottom()) - t).contains(p);
}

// Edges included.
bool InsideClosed(const QRectF& r, QPoint p) {
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// Keys for the value edits go through the tool's filter first.
class EditKeyFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* ev) override {
        // Returning true drops the key press before the edit sees it. Other events pass, whatever
        // they carry.
        return ev->type() == QEvent::KeyPress && !IsBoundEditKey(static_cast<QKeyEvent*>(ev)->key());
    }
};

} // namespace

CLevelSpanTool::CLevelSpanTool() = default;

CLevelSpanTool::~CLevelSpanTool() {
    DebugTrace("[ %d ] [ %s ] OK.", m_nCameraIdx, "CLevelSpanTool::~CLevelSpanTool");
    // The controls point back to this tool through m_pHandler, and the edits use its key filter,
    // so they must not outlive it. Deleting a null pointer does nothing, which covers a tool that
    // got no owner and made no controls.
    delete m_edLow.data();
    delete m_edHigh.data();
    delete m_cbMode.data();
    delete m_cbScale.data();
    delete m_cbTDE.data();
}

void CLevelSpanTool::Initialize(QWidget* owner, int cameraIdx, int histogramBins, const QRect& area,
                                CCameraDataInfo* camera, CVantorROI* roiSet, CColorBarCtrl* colorBar, void*) {
    m_pOwner = owner;
    m_nCameraIdx = cameraIdx;
    m_nBins = histogramBins;
    m_area = area;
    m_pCamera = camera;
    m_pROI = roiSet;
    m_pColorBar = colorBar;
    const QPalette pal = owner ? owner->palette() : QPalette();
    // Dark or light drawing follows the owner's window colour as it is now; a palette that changes
    // later is not picked up until the next Initialize.
    m_bDark = pal.color(QPalette::Window).lightness() < 128 ? 1 : 0;
    m_clrText = RefOf(pal.color(QPalette::WindowText));
    m_clrBack = RefOf(pal.color(QPalette::Window));
    m_textFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 11, 400);
    // The colours and the camera have to be set by now, because the controls copy them as they are
    // created. Resize comes after, since it measures the combos.
    CreateControls();
    Resize(area);
}

_camera_option_info_* CLevelSpanTool::Option() const {
    return m_pCamera ? m_pCamera->m_pOption : nullptr;
}

std::shared_ptr<const PublishedFrame> CLevelSpanTool::Frame() const {
    return m_pCamera ? m_pCamera->NewestFrame() : nullptr;
}

CBCGPComboBoxEx* CLevelSpanTool::Combo(int id) const {
    switch (id) {
    case kModeCombo: return m_cbMode.data();
    case kScaleCombo: return m_cbScale.data();
    case kTDECombo: return m_cbTDE.data();
    default: return nullptr;
    }
}

void CLevelSpanTool::CreateControls() {
    // Without an owner no control exists, which is why the other methods test the edits and combos
    // before using them.
    if (!m_pOwner)
        return;
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(13);
    m_font.setWeight(QFont::Bold);
    // Made before the edits, as the lambda below installs it on each one.
    m_keyFilter = std::make_unique<EditKeyFilter>();
    const auto edit = [this](int id) {
        auto* e = new CEditEx(m_pOwner);
        SetDlgCtrlID(e, id);
        e->setAlignment(Qt::AlignCenter);
        e->m_clrBack = m_clrBack;
        e->m_clrText = m_clrText;
        e->m_font = m_font;
        e->setFont(m_font);
        e->hide();
        e->SetMargins(4, 4);
        e->m_clrBorder = 0x0000FF;
        e->installEventFilter(m_keyFilter.get());
        e->m_pHandler = this;
        return e;
    };
    m_edLow = edit(kLowEdit);
    m_edHigh = edit(kHighEdit);
    const auto combo = [this](int id, const QStringList& items, int selection) {
        auto* c = new CBCGPComboBoxEx(m_pOwner);
        SetDlgCtrlID(c, id);
        c->setFont(m_font);
        c->addItems(items);
        c->setCurrentIndex(selection);
        // Set after the items and the selection, so that filling the combo does not reach this
        // tool as a user's choice.
        c->m_pHandler = this;
        c->setVisible(m_bShow != 0);
        return c;
    };
    CUtilManager& util = CUtilManager::GetInstance();
    _camera_option_info_* o = Option();
    QStringList tde;
    for (int i = 0; i < 8; ++i)
        tde << QString::asprintf("%d", i);
    // The item index is the option's value, so the order matters: mode 0 is the manual range, 1
    // the ROI's and 2 automatic; scale 2 is TDE, the one that enables the third combo.
    m_cbMode = combo(kModeCombo, {util.LoadLangString(50369), util.LoadLangString(50370), util.LoadLangString(50371)},
                     o ? o->m_nAGCMode.load() : 0);
    m_cbScale = combo(kScaleCombo, {QStringLiteral("Linear"), QStringLiteral("PE"), QStringLiteral("TDE")},
                      o ? o->m_nAGCScale.load() : 0);
    m_cbTDE = combo(kTDECombo, tde, o ? o->m_nAGCTDE.load() : 0);
    m_cbTDE->setEnabled(o && o->m_nAGCScale.load() == 2);
}

void CLevelSpanTool::Resize(const QRect& rect) {
    m_area = rect;
    const QRect a = rect;
    m_rcLowBox = QRectF(QPointF(a.left(), a.top()), QPointF(a.left() + 40, a.top() + 20));
    m_rcHighBox = QRectF(QPointF((a.x() + a.width()) - 40, a.top()), QPointF((a.x() + a.width()), a.top() + 20));
    m_rcBand = QRectF(QPointF(a.left() + 60, a.top() + 3), QPointF((a.x() + a.width()) - 60, (a.y() + a.height()) - 3));
    // Only the bar's height is laid out here; its left and right ends come from the limits in
    // UpdateSpanRect.
    m_rcSpan.setTop(a.top() + 2);
    m_rcSpan.setBottom((a.y() + a.height()) - 2);
    const int width = a.width();
    // The combos' base width is about a fifteenth of the strip, but anything below 101 becomes 80:
    // a strip of 1508 px gives 101, one of 1507 px gives 100 and so 80.
    int w = width > 0 ? (width + 7) / 15 : 0;
    if (w < 101)
        w = 80;
    int rowY = m_pOwner ? m_pOwner->height() - 30 : (a.y() + a.height());
    if (m_pCamera && m_pCamera->IsRecording())
        rowY -= 120;
    // The widths are the smallest; a combo grows to its widest item in the font used, pushing the next
    // one right (the TDE combo keeps its right edge), and takes the height its font needs.
    const auto fit = [](const CBCGPComboBoxEx* c, int width) {
        return c ? std::max(width, c->sizeHint().width()) : width;
    };
    const int h = m_cbMode ? std::max(15, m_cbMode->sizeHint().height()) : 15;
    const QRect mode(a.left(), rowY, fit(m_cbMode.data(), w), h);
    // The second term shifts this combo by what the mode combo grew beyond w: with w at 80 and a
    // mode combo 95 wide, it starts at 100 + 15 = 115.
    const QRect scale(w + 20 + (mode.width() - w), rowY, fit(m_cbScale.data(), w - 15), h);
    const int tdeWidth = fit(m_cbTDE.data(), w - 40);
    const QRect tde((a.x() + a.width()) - tdeWidth, rowY, tdeWidth, h);
    // One test is enough, since CreateControls makes all three combos or none.
    if (m_cbMode) {
        m_cbMode->setGeometry(mode);
        m_cbScale->setGeometry(scale);
        m_cbTDE->setGeometry(tde);
        for (auto* c : {m_cbMode.data(), m_cbScale.data(), m_cbTDE.data()})
            c->setVisible(m_bShow != 0);
    }
    // With the TDE combo at its smallest width, w - 40, the slider ends 15 px before it: for w at
    // 80 the slider stops 55 px from the right edge and the combo starts 40 px from it. On a
    // narrow strip the width can come out negative, so users of the slider check it.
    m_rcSlider = QRectF(QPointF(scale.left() + scale.width() + 15, rowY),
                        QPointF((a.x() + a.width()) - w + 25, scale.top() + scale.height()));
    const _camera_option_info_* o = Option();
    const int plateau = o ? o->m_nAGCPlateau.load() : 1;
    // The inverse of the calculation in OnMouseMove; both must keep the same scale, or the knob
    // would jump after a resize.
    m_ptKnob =
        QPointF(m_rcSlider.left() + TruncInt(m_rcSlider.width() * plateau / kPlateauScale), m_rcSlider.center().y());
}

void CLevelSpanTool::Show(int on) {
    m_bShow = on;
    for (auto* c : {m_cbMode.data(), m_cbScale.data(), m_cbTDE.data()})
        if (c)
            c->setVisible(on != 0);
    // The edits are hidden even when the tool is switched on, as a press on a value box is what
    // opens them.
    for (auto* e : {m_edLow.data(), m_edHigh.data()})
        if (e)
            e->hide();
    m_bLowEditShown = m_bHighEditShown = 0;
}

// ---------------------------------------------------------------- ranges and positions

int CLevelSpanTool::SelectedROI() const {
    return m_pROI ? m_pROI->GetSelectedROI() : -1;
}

bool CLevelSpanTool::RoiMinMax(int roi, float& lo, float& hi) const {
    // Both results are zeroed first, and several callers ignore the return value: for them a
    // missing frame, a bad index or an unused ROI means the range 0 to 0.
    lo = hi = 0.0f;
    const auto frame = Frame();
    if (!frame || roi < 0 || roi >= int(frame->roi.size()))
        return false;
    const PublishedFrame::Roi& r = frame->roi[std::size_t(roi)];
    if (!r.inUse)
        return false; // a ROI not in use counts 0
    lo = r.min;
    hi = r.max;
    return true;
}

void CLevelSpanTool::LimitsInForce(float& lo, float& hi) const {
    lo = hi = 0.0f;
    const _camera_option_info_* o = Option();
    if (!o)
        return;
    int mode = o->m_nAGCMode.load();
    if (mode == 1) {
        const int sel = SelectedROI();
        if (sel >= 0) {
            RoiMinMax(sel, lo, hi);
            return;
        }
        // ROI mode with nothing selected falls back to the limits in use, as in automatic mode. A
        // selected ROI without data has already returned 0 and 0 above.
        mode = 2;
    }
    if (mode == 0) {
        lo = o->m_fAGCMinTemp.load();
        hi = o->m_fAGCMaxTemp.load();
    } else if (mode == 2) {
        lo = o->m_fAppliedLow.load();
        hi = o->m_fAppliedHigh.load();
    }
}

float CLevelSpanTool::RangeLow() const {
    // Without a camera both ends are 0, which OnEditChange takes as no range to hold the limits
    // to.
    return m_pCamera ? m_pCamera->GetRangeMinTemp() : 0.0f;
}

float CLevelSpanTool::RangeHigh() const {
    return m_pCamera ? m_pCamera->GetRangeMaxTemp() : 0.0f;
}

float CLevelSpanTool::TempAtX(float x) const {
    const _camera_option_info_* o = Option();
    const QRect& a = m_area;
    if (!o || a.width() <= 0)
        return 0.0f;
    float lo = 0, hi = 0;
    // In manual mode the stored axis counts; otherwise the axis comes from the newest frame's ROI,
    // widened by 10 at both ends. An ROI from 20 to 40 gives 10 to 50, so on a strip 400 px wide
    // the point 100 px from the left is 10 + 100 * 40 / 400 = 20.
    switch (o->m_nAGCMode.load()) {
    case 0:
        lo = m_fAxisLow;
        hi = m_fAxisHigh;
        break;
    case 1: {
        const int sel = SelectedROI();
        // With no ROI selected, mode 1 measures the same ROI as mode 2, the one at m_nFrameIdx.
        RoiMinMax(sel >= 0 ? sel : m_nFrameIdx, lo, hi);
        lo -= 10;
        hi += 10;
        break;
    }
    case 2:
        RoiMinMax(m_nFrameIdx, lo, hi);
        lo -= 10;
        hi += 10;
        break;
    default: return 0.0f;
    }
    return lo + (x - float(a.left())) * (hi - lo) / float(a.width());
}

float CLevelSpanTool::XOfTemp(float t) const {
    const QRect& a = m_area;
    // This uses the stored axis in every mode, so it agrees with TempAtX once a paint has stored
    // that axis. An axis of zero length gives infinity or NaN, so callers check the axis before or
    // the result after.
    return float(a.left()) + float(a.width()) * (t - m_fAxisLow) / (m_fAxisHigh - m_fAxisLow);
}

void CLevelSpanTool::UpdateSpanRect(float low, float high) {
    const QRect& a = m_area;
    if (!(m_fAxisHigh > m_fAxisLow) || a.width() <= 0)
        return; // no axis yet: the bar stays where it is
    float left = XOfTemp(low), right = XOfTemp(high);
    if (!std::isfinite(left) || !std::isfinite(right))
        return;
    // The ends are cut to the strip, and a range wholly outside it stays visible as one pixel at
    // the nearer edge. With a strip from 0 to 400 and an axis from 10 to 50, limits 0 and 5 fall
    // at -100 and -50 and become 0 and 1; limits 60 and 70 become 399 and 400.
    if (left < a.left()) {
        left = float(a.left());
        if (right < a.left())
            right = float(a.left() + 1);
    }
    if (right > (a.x() + a.width())) {
        right = float((a.x() + a.width()));
        if (left > (a.x() + a.width()))
            left = float((a.x() + a.width()) - 1);
    }
    m_rcSpan.setLeft(left);
    m_rcSpan.setRight(right);
    // The handles reach 3 px to either side of the bar's ends and so overlap the bar; OnMouseMove
    // settles which of them is hovered.
    m_rcLowHandle = QRectF(QPointF(left - 3, m_rcSpan.top() - 1), QPointF(left + 3, m_rcSpan.bottom() + 1));
    m_rcHighHandle = QRectF(QPointF(right - 3, m_rcSpan.top() - 1), QPointF(right + 3, m_rcSpan.bottom() + 1));
}

// ---------------------------------------------------------------- drawing

void CLevelSpanTool::Draw(QPainter& p, const std::uint32_t* palette) {
    if (!m_bShow || m_area.isEmpty())
        return;
    float lo = 0, hi = 0;
    LimitsInForce(lo, hi);
    const auto frame = Frame();
    if (!frame || frame->histogram.empty() || frame->histogramTemp.empty())
        return;
    const _camera_option_info_* o = Option();
    const QRect& a = m_area;
    // A manual range before any axis (the first paint): the camera's range is the axis.
    if (o && o->m_nAGCMode.load() == 0 && !(m_fAxisHigh > m_fAxisLow)) {
        m_fAxisLow = RangeLow();
        m_fAxisHigh = RangeHigh();
    }
    p.save();
    // The strip's rectangles are compared with mouse points as they stand, so a transform left on
    // the painter would draw them away from where they react.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor frameColour = m_bDark ? QColor(150, 150, 150) : QColor(0, 0, 0);
    const QColor text = ColorFromRef(m_clrText);
    const float current = o ? o->m_fAppliedLow.load() : 0.0f, currentHigh = o ? o->m_fAppliedHigh.load() : 0.0f;
    // During a drag DragStep owns the bar. Placing it from the applied limits here would pull it
    // back from the pointer whenever the stream lags behind.
    if (!m_bRangeDrag)
        UpdateSpanRect(current, currentHigh);
    const QRectF area(a);
    p.fillRect(area, ColorFromRef(m_clrBack));
    p.setPen(QPen(frameColour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    // Axis: a mark about every 50 px; its end labels set the axis.
    const int n = TruncInt(a.width() / 50.0);
    if (n > 0) {
        p.setFont(m_textFormat);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        float first = 0, last = 0;
        for (int i = 0; i <= n; ++i) {
            const float x = float(a.left()) + float(i) * float(a.width()) / float(n);
            p.setPen(QPen(m_bDark ? QColor(150, 150, 150) : text, 1));
            p.drawLine(QPointF(x, (a.y() + a.height())), QPointF(x, (a.y() + a.height()) + 5));
            const float t = TempAtX(x);
            if (i == 0)
                first = t;
            if (i == n)
                last = t;
            QRectF box(x - 20, (a.y() + a.height()) + 5, 40, 20);
            Qt::Alignment align = Qt::AlignHCenter;
            // The first and last labels are moved inside the strip's ends; centred on their marks
            // they would stick out by 20 px.
            if (i == 0) {
                box = QRectF(a.left(), (a.y() + a.height()) + 5, 40, 20);
                align = Qt::AlignLeft;
            } else if (i == n) {
                box = QRectF((a.x() + a.width()) - 40, (a.y() + a.height()) + 5, 40, 20);
                align = Qt::AlignRight;
            }
            p.setPen(m_bDark ? text : QColor(0, 0, 0));
            platform::ui::DrawFittedText(p, box, int(align | Qt::AlignVCenter), QString::asprintf("%.1f", double(t)));
        }
        // Stored only after the loop, because in manual mode TempAtX reads these fields and a
        // change midway would shift the later marks. In the ROI and automatic modes this is where
        // the widened ROI range becomes the axis that XOfTemp uses.
        m_fAxisLow = first;
        m_fAxisHigh = last;
    }

    p.fillRect(m_rcSpan, m_bDark ? Grey(m_bHoverSpan ? 0.5 : 0.35) : Grey(m_bHoverSpan ? 0.7 : 0.75));
    DrawHistogram(p, *frame, palette);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(m_bHoverSpan ? QPen(kBlue, 2) : QPen(frameColour, 1));
    p.drawRect(m_rcSpan);
    const QRectF* handle = m_bHoverLow ? &m_rcLowHandle : m_bHoverHigh ? &m_rcHighHandle : nullptr;
    if (handle) {
        p.fillRect(*handle, kBlue);
        p.setPen(QPen(frameColour, 1));
        p.drawRect(*handle);
    }

    const int scale = o ? o->m_nAGCScale.load() : 0;
    const double midY = m_rcSlider.center().y();
    p.setPen(QPen(scale == 0 ? Grey(100 / 255.0) : (m_bDark ? Grey(200 / 255.0) : Grey(50 / 255.0)), 3));
    if (m_rcSlider.width() > 0)
        p.drawLine(QPointF(m_rcSlider.left(), midY), QPointF(m_rcSlider.right(), midY));
    // On the linear scale the slider's line is drawn without a knob, as the plateau applies to PE
    // and TDE.
    if (scale == 1 || scale == 2) {
        const QRectF knob(m_ptKnob.x() - 5, m_ptKnob.y() - 10, 10, 20);
        p.fillRect(knob, (m_bHoverKnob || m_bKnobDrag) ? kBlue : QColor(150, 150, 150));
        p.setPen(QPen(m_bDark ? QColor(200, 200, 200) : QColor(0, 0, 0), 1));
        p.drawRect(knob);
    }

    p.setFont(m_textFormat);
    const std::pair<const QRectF*, float> boxes[] = {{&m_rcLowBox, lo}, {&m_rcHighBox, hi}};
    for (int i = 0; i < 2; ++i) {
        const QRectF& box = *boxes[i].first;
        const bool hover = i == 0 ? m_bHoverLowBox : m_bHoverHighBox;
        p.fillRect(box, ColorFromRef(m_clrBack));
        p.setPen(hover ? QPen(kBlue, 2) : QPen(frameColour, 1));
        p.drawRect(box);
        p.setPen(text);
        platform::ui::DrawFittedText(p, box.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                                     QString::asprintf("%.1f", double(boxes[i].second)));
    }
    p.restore();

    // An edit that is open or has the focus is left alone; otherwise each paint would overwrite
    // what the user is typing.
    for (auto [edit, shown, value] :
         {std::tuple{m_edLow.data(), m_bLowEditShown, lo}, std::tuple{m_edHigh.data(), m_bHighEditShown, hi}})
        if (edit && !edit->hasFocus() && !shown)
            SetEditText(edit, QString::asprintf("%.1f", double(value)));
}

void CLevelSpanTool::DrawHistogram(QPainter& p, const PublishedFrame& frame, const std::uint32_t* palette) {
    const QRect& a = m_area;
    // The two arrays are read in pairs, so the shorter one sets the count.
    const int bins = int(std::min(frame.histogram.size(), frame.histogramTemp.size()));
    if (!(m_fAxisHigh > m_fAxisLow) || bins <= 0 || a.width() <= 0)
        return;
    const std::int32_t largest = *std::max_element(frame.histogram.begin(), frame.histogram.begin() + bins);
    if (largest <= 0)
        return; // an empty histogram has no silhouette
    // The largest bin reaches exactly the band's top. With a band from 10 to 70 and a largest
    // count of 570, s is 57 / 570 = 0.1 and base is 67, so a count of 200 is drawn at y = 47.
    const double s = (m_rcBand.bottom() - m_rcBand.top() - 3) / double(largest);
    const double base = m_rcBand.bottom() - 3;
    const double floorY = m_rcBand.bottom() - 1;
    const PublishedFrame::Roi& roi0 = frame.roi[std::size_t(m_nFrameIdx)];
    const float roiMin = roi0.inUse ? roi0.min : 0.0f, roiMax = roi0.inUse ? roi0.max : 0.0f;
    static const std::array<float, 257> kNoScale{};
    const std::array<float, 257>& scale = m_pColorBar ? m_pColorBar->ScaleTable() : kNoScale;
    // Gives the palette index whose interval holds t. The first match wins, so a value on a
    // boundary belongs to the lower step; values below the table give 0 and values above it 255.
    const auto stepOf = [&](float t) {
        if (t < scale[0])
            return 0;
        for (int k = 0; k < 256; ++k)
            if (scale[std::size_t(k)] <= t && t <= scale[std::size_t(k) + 1])
                return k;
        return 255;
    };

    QPainterPath fill;
    fill.setFillRule(Qt::WindingFill);
    QPainterPath outline;
    std::vector<QColor> stops;
    bool started = false;
    double lastX = 0, lastY = floorY;
    float lowT = 0, highT = 0;
    bool clippedRight = false;
    for (int b = 0; b < bins; ++b) {
        const float t = frame.histogramTemp[std::size_t(b)];
        // Written as a negated comparison so that a NaN temperature is skipped as well.
        if (!(t > m_fAxisLow))
            continue;
        // The loop stops at the first bin past the axis, which relies on the temperatures rising.
        // The silhouette then runs on to the strip's edge at the last height, so it looks cut off
        // there rather than finished.
        if (t >= m_fAxisHigh) {
            if (started) {
                fill.lineTo((a.x() + a.width()) - 1, lastY);
                outline.lineTo((a.x() + a.width()), lastY);
                lastX = (a.x() + a.width()) - 1;
                clippedRight = true;
            }
            break;
        }
        const double x = XOfTemp(t);
        const double y = base - frame.histogram[std::size_t(b)] * s;
        if (!started) {
            // When the ROI's minimum lies left of the axis, the silhouette starts at the strip's
            // edge; otherwise it rises straight up at the first visible bin.
            const double x0 = roiMin >= m_fAxisLow ? x : double(a.left());
            fill.moveTo(x0, floorY);
            outline.moveTo(x0, floorY);
            lowT = t;
            started = true;
        }
        fill.lineTo(x, y);
        outline.lineTo(x, y);
        highT = t;
        lastX = x;
        lastY = y;
        const int k = stepOf(t);
        stops.push_back(palette ? ColorFromRef(palette[k]) : QColor(k, k, k));
    }
    if (!started)
        return;
    fill.lineTo(lastX, floorY);
    outline.lineTo(clippedRight ? double((a.x() + a.width())) : lastX, floorY);
    fill.closeSubpath();
    const double gx0 = roiMin < m_fAxisLow ? double(a.left()) : XOfTemp(lowT);
    const double gx1 = roiMax > m_fAxisHigh ? double((a.x() + a.width()) - 1) : XOfTemp(highT);
    QLinearGradient gradient(QPointF(gx0, base), QPointF(gx1, base));
    const int count = int(stops.size());
    // Stops are spread evenly by bin count, not by temperature: four visible bins put their
    // colours at 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(double(i + 1) / count, stops[std::size_t(i)]);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(fill, gradient);
    p.setOpacity(0.7);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setOpacity(1.0);
}

// Equal text is left alone, which keeps the cursor and selection. A change reported while setText
// runs meets m_bSettingText in OnEditChange and is ignored; otherwise a repaint could switch the
// camera to the manual range and save it.
void CLevelSpanTool::SetEditText(CEditEx* edit, const QString& text) {
    if (edit->text() == text)
        return;
    // Text the tool writes is not the user's change.
    m_bSettingText = true;
    edit->setText(text);
    m_bSettingText = false;
}

// ---------------------------------------------------------------- mouse

float CLevelSpanTool::Step() {
    // Counts the moves made at the strip's edge, so scrolling speeds up the longer the drag stays
    // there: the first nine steps are 0, the tenth is 0.02, and from the hundredth on each is 0.2.
    // OnLButtonUp resets the count.
    m_nEdgeCount = std::min(m_nEdgeCount + 1, 100);
    // The step grows in whole tenths of the count.
    return float(m_nEdgeCount / 10) * 0.02f; // NOLINT(bugprone-integer-division): whole tenths, as above
}

void CLevelSpanTool::DragStep(QPoint p) {
    const QRect& a = m_area;
    const float width = float(m_rcSpan.width());
    const float rangeLow = RangeLow(), rangeHigh = RangeHigh();
    float left = float(m_rcSpan.left()), right = float(m_rcSpan.right());
    switch (m_dragTarget) {
    case Target::Bar:
        // The bar keeps its width in pixels and follows the pointer by the grab offset. At an edge
        // it stops and the axis scrolls beneath it instead; when a full step would leave the
        // camera's range, only the axis end on that side is set to the range's end.
        left = float(p.x()) - m_fGrab;
        right = left + width;
        if (right > float((a.x() + a.width()))) {
            right = float((a.x() + a.width()));
            left = right - width;
            const float step = Step();
            if (m_fAxisHigh + step <= rangeHigh) {
                m_fAxisLow += step;
                m_fAxisHigh += step;
            } else {
                m_fAxisHigh = rangeHigh;
            }
        } else if (left <= float(a.left())) {
            left = float(a.left());
            right = left + width;
            const float step = Step();
            if (m_fAxisLow - step >= rangeLow) {
                m_fAxisLow -= step;
                m_fAxisHigh -= step;
            } else {
                m_fAxisLow = rangeLow;
            }
        }
        break;
    case Target::Low: {
        left = std::min(float(p.x()) - m_fGrab, right - 1);
        if (left <= float(a.left())) {
            // The high limit's temperature is read before the axis grows, then placed again on the
            // new axis, so that only the low limit changes. With an axis of 20 to 60 over 400 px
            // and the high end at pixel 200 (40 degrees), lowering the axis to 19.8 moves that end
            // to about pixel 201.
            const float keepHigh = TempAtX(right);
            left = float(a.left());
            m_fAxisLow = std::max(m_fAxisLow - Step(), rangeLow);
            right = std::max(XOfTemp(keepHigh), left + 1);
        }
        break;
    }
    case Target::High: {
        right = std::max(float(p.x()) - m_fGrab, left + 1);
        if (right >= float((a.x() + a.width()))) {
            // The mirror of the low case: the low limit's temperature has to be read before
            // m_fAxisHigh changes.
            const float keepLow = TempAtX(left);
            right = float((a.x() + a.width()));
            m_fAxisHigh = std::min(m_fAxisHigh + Step(), rangeHigh);
            left = std::min(XOfTemp(keepLow), right - 1);
        }
        break;
    }
    case Target::None: return;
    }
    if (!std::isfinite(left) || !std::isfinite(right))
        return;
    m_rcSpan.setLeft(left);
    m_rcSpan.setRight(right);
    m_rcLowHandle = QRectF(QPointF(left - 3, m_rcSpan.top() - 1), QPointF(left + 3, m_rcSpan.bottom() + 1));
    m_rcHighHandle = QRectF(QPointF(right - 3, m_rcSpan.top() - 1), QPointF(right + 3, m_rcSpan.bottom() + 1));
}

void CLevelSpanTool::WriteRange(float lo, float hi, int mode) {
    _camera_option_info_* o = Option();
    if (!o)
        return;
    // The stream thread reads these every frame; each is written whole.
    o->m_fAGCMinTemp = lo;
    o->m_fAGCMaxTemp = hi;
    o->m_nAGCMode = mode;
    // A combo without a selection reports index -1, which is stored as 0.
    if (m_cbTDE)
        o->m_nAGCTDE = std::max(0, m_cbTDE->currentIndex());
}

int CLevelSpanTool::OnMouseMove(QPoint p) {
    m_bHoverLowBox = InsideClosed(m_rcLowBox, p) ? 1 : 0;
    m_bHoverHighBox = InsideClosed(m_rcHighBox, p) ? 1 : 0;
    if (!m_bRangeDrag) {
        // A value box lies over the bar's ends when the range fills the strip; there a press opens the
        // box's edit, so neither the bar nor a handle counts as hovered.
        const bool inBox = m_bHoverLowBox || m_bHoverHighBox;
        m_bHoverSpan = !inBox && Inside(m_rcSpan, p) ? 1 : 0;
        m_bHoverLow = !inBox && Inside(m_rcLowHandle, p) ? 1 : 0;
        m_bHoverHigh = !inBox && Inside(m_rcHighHandle, p) ? 1 : 0;
        // The handles overlap the bar, so a hovered handle takes precedence; without this the bar
        // would be highlighted together with it.
        if (m_bHoverLow || m_bHoverHigh)
            m_bHoverSpan = 0;
    }
    _camera_option_info_* o = Option();
    const QRectF knob(m_ptKnob.x() - 5, m_ptKnob.y() - 10, 10, 20);
    if (!m_bKnobDrag && o && o->m_nAGCScale.load() != 0)
        m_bHoverKnob = Inside(knob, p) ? 1 : 0;
    if (m_bRangeDrag) {
        DragStep(p);
        // Every move writes the new limits for the stream to use at once, while the database is
        // written only when the button is released.
        WriteRange(TempAtX(float(m_rcSpan.left())), TempAtX(float(m_rcSpan.right())), 0);
        return 1;
    }
    if (m_bKnobDrag && o) {
        // The upper bound is kept from falling below the lower one, since std::clamp is undefined
        // when they cross, as they would with a slider of negative width.
        const double lo = m_rcSlider.left(), hi = std::max(m_rcSlider.left(), m_rcSlider.right());
        m_ptKnob.setX(std::clamp(double(p.x()) - m_fGrab, lo, hi));
        const double width = m_rcSlider.width();
        if (width > 0) {
            int plateau = TruncInt((TruncInt(m_ptKnob.x()) - m_rcSlider.left()) * kPlateauScale / width);
            // The left end of the slider works out to 0, which is raised to 1, the smallest
            // plateau a drag stores.
            if (plateau == 0)
                plateau = 1;
            o->m_nAGCPlateau = plateau;
            if (m_cbTDE)
                o->m_nAGCTDE = std::max(0, m_cbTDE->currentIndex());
        }
        return 1;
    }
    return 0;
}

void CLevelSpanTool::PlaceEdit(CEditEx* edit, const QRectF& box) {
    edit->setGeometry(box.toAlignedRect());
    edit->SetMargins(4, 4);
    edit->show();
    edit->raise();
    edit->setFocus();
    // The three calls leave the whole value selected with the cursor at its end, so the first
    // character typed replaces it.
    edit->selectAll();
    edit->home(true);
    edit->end(true);
}

int CLevelSpanTool::OnLButtonDown(QPoint p) {
    int handled = 0;
    const std::pair<bool, bool> boxes[] = {{true, InsideClosed(m_rcLowBox, p)}, {false, InsideClosed(m_rcHighBox, p)}};
    for (auto [low, inside] : boxes) {
        CEditEx* edit = low ? m_edLow.data() : m_edHigh.data();
        int& shown = low ? m_bLowEditShown : m_bHighEditShown;
        if (!edit)
            continue;
        if (inside) {
            PlaceEdit(edit, low ? m_rcLowBox : m_rcHighBox);
            shown = 1;
            handled = 1;
        } else if (shown || edit->isVisible()) {
            edit->hide();
            shown = 0;
        }
    }
    m_dragTarget = Target::None;
    // A press that opens a value edit is no drag: the limits change only by what is typed there.
    if (handled)
        return handled;
    // The target comes from the hover flags of the last OnMouseMove, not from p. The grab offset
    // keeps the bar from jumping to the pointer: pressed at 130 with the bar's left end at 100,
    // the offset is 30, and moving to 150 puts that end at 120.
    if (m_bHoverSpan || m_bHoverLow) {
        m_dragTarget = m_bHoverLow ? Target::Low : Target::Bar;
        m_fGrab = float(p.x()) - float(m_rcSpan.left());
    } else if (m_bHoverHigh) {
        m_dragTarget = Target::High;
        m_fGrab = float(p.x()) - float(m_rcSpan.right());
    } else if (m_bHoverKnob) {
        m_bKnobDrag = 1;
        m_fGrab = float(p.x()) - float(m_ptKnob.x());
    }
    if (m_dragTarget != Target::None) {
        m_bRangeDrag = 1;
        // With the mouse grabbed, moves and the release still reach the owner when the pointer
        // leaves it; OnLButtonUp has to give it back.
        if (m_pOwner)
            m_pOwner->grabMouse();
        // A drag always switches to the manual range with the limits the bar shows.
        WriteRange(TempAtX(float(m_rcSpan.left())), TempAtX(float(m_rcSpan.right())), 0);
        // WriteRange has already stored mode 0, so if this selection comes back through
        // OnComboSelChange, the mode is found equal and nothing more is done.
        if (m_cbMode)
            m_cbMode->setCurrentIndex(0);
        handled = 1;
    } else if (m_bKnobDrag) {
        if (m_pOwner)
            m_pOwner->grabMouse();
        handled = 1;
    }
    return handled;
}

int CLevelSpanTool::OnLButtonUp(QPoint p) {
    if (m_bRangeDrag) {
        m_bRangeDrag = 0;
        m_dragTarget = Target::None;
        m_fGrab = 0;
        m_nEdgeCount = 0;
        if (m_pOwner)
            m_pOwner->releaseMouse();
        SaveAGC();
        return 1;
    }
    if (m_bKnobDrag) {
        m_bKnobDrag = 0;
        m_fGrab = 0;
        m_nEdgeCount = 0;
        if (m_pOwner)
            m_pOwner->releaseMouse();
        SaveAGC();
        // The knob's hover state is frozen while it is dragged, so it has to be worked out afresh
        // from where the pointer ended.
        m_bHoverKnob = Inside(QRectF(m_ptKnob.x() - 5, m_ptKnob.y() - 10, 10, 20), p) ? 1 : 0;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- keys, edits and combos

int CLevelSpanTool::PreTranslateKey(const QKeyEvent* ev) {
    // The result is 0 only for a key press that IsBoundEditKey refuses while a value edit has the
    // focus; everything else gives 1.
    if (!ev || ev->type() != QEvent::KeyPress)
        return 1;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != m_edLow.data() && focus != m_edHigh.data()))
        return 1;
    return IsBoundEditKey(ev->key()) ? 1 : 0;
}

void CLevelSpanTool::OnEditChange(int id) {
    if (m_bSettingText || (id != kLowEdit && id != kHighEdit) || !m_edLow || !m_edHigh)
        return;
    _camera_option_info_* o = Option();
    if (!o)
        return;
    const QString lowText = m_edLow->text(), highText = m_edHigh->text();
    // A field emptied in the middle of typing is no limit yet, so the stored values stay.
    if (lowText.isEmpty() || highText.isEmpty())
        return;
    float lo = IsoTextToFloat(lowText), hi = IsoTextToFloat(highText);
    const float rangeLow = RangeLow(), rangeHigh = RangeHigh();
    const bool ranged = rangeHigh > rangeLow;
    // The edit that changed is the one the user types in.
    const bool typingLow = id == kLowEdit;
    // A typed limit beyond what the camera measures holds as typed (the axis stops at the range's end,
    // the bar at the strip's), and the user is told so while typing.
    if (const float typed = typingLow ? lo : hi; ranged && (typed < rangeLow || typed > rangeHigh))
        TellOutsideRange(typingLow ? m_edLow.data() : m_edHigh.data(), rangeLow, rangeHigh);
    if (lo < hi) {
        // The axis is set 10 beyond the limits but held to the camera's range: limits 20 and 35 in
        // a range of 0 to 40 give an axis from 10 to 40.
        m_fAxisLow = ranged ? std::max(lo - 10, rangeLow) : lo - 10;
        m_fAxisHigh = ranged ? std::min(hi + 10, rangeHigh) : hi + 10;
        // The limit from before the first accepted change is kept for Escape; later keystrokes
        // must not overwrite it, or Escape would return to a half-typed number.
        if (typingLow && !m_bLowChanged) {
            m_fSavedLow = o->m_fAGCMinTemp.load();
            m_bLowChanged = 1;
        } else if (!typingLow && !m_bHighChanged) {
            m_fSavedHigh = o->m_fAGCMaxTemp.load();
            m_bHighChanged = 1;
        }
        if (m_cbMode)
            m_cbMode->setCurrentIndex(0);
    } else if (!typingLow) {
        hi = o->m_fAGCMaxTemp.load();
    } else {
        // A low limit not below the high one is replaced by the stored value. With the high at 30,
        // typing 45 stores 4 after the first key; 45 is then refused and 4 stays in force.
        lo = o->m_fAGCMinTemp.load();
    }
    WriteRange(lo, hi, 0);
    if (m_cbScale)
        o->m_nAGCScale = std::max(0, m_cbScale->currentIndex());
    SaveAGC();
    UpdateSpanRect(lo, hi);
}

void CLevelSpanTool::TellOutsideRange(CEditEx* edit, float rangeLow, float rangeHigh) {
    const QString why = CUtilManager::GetInstance()
                            .LoadLangString(kTextOutsideRange)
                            .arg(edit->text(), QString::asprintf("%.1f", double(rangeLow)),
                                 QString::asprintf("%.1f", double(rangeHigh)));
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
}

void CLevelSpanTool::OnEditKeyDown(int id, unsigned key, std::intptr_t) {
    if (id != kLowEdit && id != kHighEdit)
        return;
    const bool low = id == kLowEdit;
    CEditEx* edit = low ? m_edLow.data() : m_edHigh.data();
    int& shown = low ? m_bLowEditShown : m_bHighEditShown;
    int& changed = low ? m_bLowChanged : m_bHighChanged;
    // Return only closes the edit, since OnEditChange has already stored the value. Clearing the
    // changed flag lets the next edit save a new value for Escape.
    if (key == kVkReturn) {
        if (edit)
            edit->hide();
        shown = changed = 0;
        return;
    }
    if (key != kVkEscape)
        return;
    _camera_option_info_* o = Option();
    if (!o)
        return;
    float lo = o->m_fAGCMinTemp.load(), hi = o->m_fAGCMaxTemp.load();
    // Escape brings back the limit of this edit alone; the other keeps its stored value. The flag
    // is read here and so may be cleared only afterwards.
    if (low && changed)
        lo = m_fSavedLow;
    if (!low && changed)
        hi = m_fSavedHigh;
    if (edit)
        edit->hide();
    shown = changed = 0;
    float roiLo = 0, roiHi = 0;
    // The axis end on the edited side goes back to 10 beyond the ROI's own value; with no frame
    // that value counts as 0, giving -10 or 10.
    RoiMinMax(m_nFrameIdx, roiLo, roiHi);
    if (low)
        m_fAxisLow = roiLo - 10;
    else
        m_fAxisHigh = roiHi + 10;
    WriteRange(lo, hi, 0);
    if (m_cbScale)
        o->m_nAGCScale = std::max(0, m_cbScale->currentIndex());
    SaveAGC();
    UpdateSpanRect(lo, hi);
}

void CLevelSpanTool::OnEditMouseHover() {
    // The cast gives null both for missing options and for options of another type, and then no
    // cursor zone is written.
    if (auto* o = dynamic_cast<_scr_option_info_*>(Option()))
        o->m_nCursorZone = 10;
}

void CLevelSpanTool::OnEditMouseLeave() {
    if (auto* o = dynamic_cast<_scr_option_info_*>(Option()))
        o->m_nCursorZone = 0;
}

void CLevelSpanTool::OnComboSelChange(int id, int index) {
    _camera_option_info_* o = Option();
    // A combo that loses its selection reports a negative index, which must not be stored as a
    // mode or scale.
    if (!o || index < 0)
        return;
    // The range of a mode: manual keeps the limits, ROI takes the selected ROI's, automatic the range in use.
    const auto takeLimits = [&](int mode) {
        if (mode == 0)
            return;
        // Leaving automatic mode for manual later starts from the limits copied here. In ROI mode
        // a selected ROI without data gives 0 and 0, since RoiMinMax overwrites both values even
        // when it fails.
        float lo = o->m_fAppliedLow.load(), hi = o->m_fAppliedHigh.load();
        if (mode == 1 && SelectedROI() >= 0)
            RoiMinMax(SelectedROI(), lo, hi);
        o->m_fAGCMinTemp = lo;
        o->m_fAGCMaxTemp = hi;
    };
    if (id == kModeCombo) {
        if (index == o->m_nAGCMode.load())
            return;
        o->m_nAGCMode = index;
        takeLimits(index);
    } else if (id == kScaleCombo) {
        if (index == o->m_nAGCScale.load())
            return;
        o->m_nAGCScale = index;
        // A change of scale takes the limits again for the mode in force; in manual mode they stay
        // as they are.
        takeLimits(o->m_nAGCMode.load());
    } else if (id == kTDECombo) {
        o->m_nAGCTDE = index;
    } else {
        return;
    }
    if (m_cbTDE) {
        // The TDE combo follows the scale just stored, so it has to be updated after the branches
        // above.
        m_cbTDE->setEnabled(o->m_nAGCScale.load() == 2);
        o->m_nAGCTDE = std::max(0, m_cbTDE->currentIndex());
    }
    SaveAGC();
}

void CLevelSpanTool::SaveAGC() {
    const _camera_option_info_* o = Option();
    // While the camera records, nothing is written to the database, although the options in memory
    // have already changed.
    if (!o || m_nCameraIdx < 0 || (m_pCamera && m_pCamera->IsRecording()))
        return;
    // A database set in m_pDB takes the place of the shared one.
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    // The values are bound by position, so their order must match the question marks: six
    // settings, then the group and camera ids that select the row.
    db.ExecuteQuery(
        SqlStatement("UPDATE CONFIG_INFO SET AGC_MODE = ?, AGC_SCALE = ?, AGC_PLATEAU = ?, AGC_TDE = ?, "
                     "AGC_MIN_TEMP = ?, AGC_MAX_TEMP = ? WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                     {o->m_nAGCMode.load(), o->m_nAGCScale.load(), o->m_nAGCPlateau.load(), o->m_nAGCTDE.load(),
                      SqlRealText(o->m_fAGCMinTemp.load(), 2), SqlRealText(o->m_fAGCMaxTemp.load(), 2),
                      o->m_strGroupID.toStdString(), o->m_strCameraID.toStdString()}),
        false);
}
