/*
 * Shared base of the chart windows: it fills in series, texts and colours, lays out a side panel,
 * and passes samples from the data feed to the painter. Set-up runs in order, since AddSeries has
 * to fill the slots before SetUpWindow hands them to the chart and names them. After that, buffer
 * indexes circulate: SetChartData fills the head of the write queue and moves it to the draw
 * queue, and paintEvent shows it and gives back the one shown before. Both queues are guarded by
 * m_queueLock, while the closing counter and the m_hEvtSetData event let OnBtnClose wait out a
 * copy in progress. Mouse events go to the chart's own controls first and otherwise move or resize
 * the frameless window.
 */
#include "analysis/charts/ChartDlgBase.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

// The slot count fixes how many series the window can ever hold. Every buffer index from 0 to
// bufferCount - 1 starts in the write queue, so the feed can fill that many samples before the
// first paint returns one.
CChartDlgBase::CChartDlgBase(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet,
                             platform::ui::WindowHandle owner, int seqNo, int slotCount, int bufferCount,
                             bool cellBuffers, const char* className)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), CChartHelper(cellBuffers), m_szClass(className),
      m_nScreenIndex(screenIndex), m_hOwnerWnd(std::move(owner)), m_pCameraDataInfo(camera), m_pROISet(roiSet),
      m_nSeqNo(seqNo), m_stSeries(std::size_t(slotCount)) {
    setObjectName(QStringLiteral("5033"));
    // With these two attributes Qt does not clear the window before a paint, so paintEvent has to
    // cover every pixel itself, even when there is no data yet.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setMinimumSize(550, 400);
    for (int b = 0; b < bufferCount; ++b)
        m_WriteQueue.push_back(b);
}

CChartDlgBase::~CChartDlgBase() = default;

// The selected ROIs in selection order, cut to the number of slots: with 4 slots and 6 selected
// ROIs the last two are left out. With nothing selected, the camera's whole-frame ROI stands in;
// without a camera as well, the list is empty.
std::vector<int> CChartDlgBase::SeriesROIs() const {
    std::vector<int> rois;
    if (m_pROISet)
        for (int slot : m_pROISet->GetSelection())
            if (int(rois.size()) < int(m_stSeries.size()))
                rois.push_back(slot);
    if (rois.empty() && m_pCameraDataInfo)
        rois.push_back(m_pCameraDataInfo->GetFrameROIIdx());
    return rois;
}

// Takes the next free slot and silently ignores a series beyond the last one. The vector is not
// grown here, so the pointer to its data that InitChartWindow passes on is not moved by this call.
void CChartDlgBase::AddSeries(int roiIndex) {
    if (m_nSeriesCount >= int(m_stSeries.size()))
        return;
    m_stSeries[std::size_t(m_nSeriesCount)] = {roiIndex, -1, 1};
    ++m_nSeriesCount;
}

// Passes the series count and slots to the chart as they are now, so the series must have been
// added before. Returns the palette's text colour, which callers reuse for legend entries and
// lines.
COLORREF CChartDlgBase::InitChartWindow(int pointCount, int chartKind, bool timeBar, const QString& name) {
    m_hIcon = CUtilManager::GetInstance().GetIconImage(128);
    if (!m_hIcon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(m_hIcon)));
    if (m_pCameraDataInfo) {
        m_nCameraWidth = m_pCameraDataInfo->ImageWidth();
        m_nCameraHeight = m_pCameraDataInfo->ImageHeight();
    }
    InitChart(m_nScreenIndex, m_nSeqNo, this, pointCount, QRect(QPoint(0, 0), size()), m_nSeriesCount,
              m_stSeries.data(), chartKind, timeBar);
    // A window opened while the camera is recording starts with the chart not live; without a
    // camera it starts live.
    m_bChartLive = !(m_pCameraDataInfo && m_pCameraDataInfo->IsRecording());
    const COLORREF text = RefOf(palette().color(QPalette::WindowText));
    m_stOption.crBack = RefOf(palette().color(QPalette::Window));
    m_stOption.crPlotBack = 0xC0C0C0;
    m_stOption.crVertGrid = m_stOption.crHorzGrid = 0x323232;
    // Item 4 is left out because it stands for the legend entries, which get their colour one by
    // one in AddSeriesLegend.
    for (int item : {1, 2, 3, 5, 6, 7, 8})
        SetTextColor(item, text, 0);
    SetTextVisible(1, true);
    SetText(1, QStringLiteral("%1 - %2").arg(name, CConfigMan::GetInstance().GetScreenTitle(m_nScreenIndex)));
    SetTextSize(1, 13, 0);
    SetTextAlign(1, Qt::AlignLeft);
    return text;
}

// Expects the series to be added already. Builds the caption along with the series: a whole-frame
// series followed by an ROI named R1 gives "Name : Image, R1". The whole frame has a fixed colour
// and is called "Image" only in the caption; its legend entry keeps the recorded name.
COLORREF CChartDlgBase::SetUpWindow(unsigned nameId, int style, int pointCount, int chartKind, bool timeBar) {
    static constexpr COLORREF kFrameSeriesColour = 0xBC7B3E; // RGB(62, 123, 188)
    const QString name = CUtilManager::GetInstance().LoadLangString(nameId);
    const COLORREF text = InitChartWindow(pointCount, chartKind, timeBar, name);
    m_strCaption = QStringLiteral("%1 : ").arg(name);
    const int frameROI = m_pCameraDataInfo ? m_pCameraDataInfo->GetFrameROIIdx() : -1;
    for (int i = 0; i < m_nSeriesCount; ++i) {
        const int roi = m_stSeries[std::size_t(i)].nROIIndex;
        const ROILook look = ROIRecordLook(roi);
        const QString& roiName = look.name;
        const bool whole = roi == frameROI;
        SetSeries(i, roi, style, whole ? kFrameSeriesColour : look.colour, roiName);
        // Legend entries are appended in series order because item 4 is addressed by series index,
        // here and later in OnROIChanged.
        AddSeriesLegend(roiName, text);
        SetText(4, roiName, i);
        if (i > 0)
            m_strCaption += QStringLiteral(", ");
        m_strCaption += whole ? QStringLiteral("Image") : roiName;
    }
    ShowCaption();
    return text;
}

void CChartDlgBase::ShowCaption() {
    setWindowTitle(m_strCaption);
    SetTextVisible(2, true);
    SetText(2, m_strCaption);
    SetTextSize(2, 20, 0);
    SetTextBold(2, 1);
}

// Text, size and gap are set although the title starts hidden, so they are in place if it is made
// visible later.
void CChartDlgBase::SetUpLegendTitle() {
    SetTextVisible(3, false);
    SetText(3, CUtilManager::GetInstance().LoadLangString(50339));
    SetTextSize(3, 15, 0);
    SetTextGap(3, 5);
}

// Call after InitChartWindow: the fills copy crBack, which is set there, and the text colour is
// the one it returns.
void CChartDlgBase::SetUpHiddenLegend(COLORREF text) {
    SetTextVisible(4, false);
    SetUpLegendTitle();
    m_stOption.crLegendFill = m_stOption.crLegendTitleFill = m_stOption.crBack;
    m_stOption.crLegendLine = m_stOption.crLegendTitleLine = text;
}

// A negative gap, a zero angle and a zero alignment mean "leave as it is", so a row cannot be used
// to set an angle back to 0.
void CChartDlgBase::SetUpAxisTexts(std::initializer_list<AxisText> texts) {
    for (const AxisText& t : texts) {
        SetTextVisible(t.item, true);
        SetText(t.item, t.text);
        SetTextSize(t.item, t.size, 0);
        if (t.gap >= 0)
            SetTextGap(t.item, t.gap);
        if (t.angle != 0.0f)
            SetTextAngle(t.item, t.angle);
        if (t.align)
            SetTextAlign(t.item, t.align);
    }
}

QString CChartDlgBase::TemperatureTitle() {
    return QStringLiteral("%1 (\u2103)").arg(CUtilManager::GetInstance().LoadLangString(50333));
}

// The button is a child of this window, which deletes it. It has no place yet and stays unshown if
// the window is already visible; PlacePanel gives it its geometry and shows it.
QPushButton* CChartDlgBase::AddPanelCheckButton(const QString& text, const QString& id, bool checked, bool dark) {
    auto& util = CUtilManager::GetInstance();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(util.D2DGetBitmapFromPNG(dark ? 5121u : 5120u)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(util.D2DGetBitmapFromPNG(dark ? 5119u : 5118u)), QIcon::Normal, QIcon::On);
    auto* b = new QPushButton(text, this);
    b->setObjectName(id);
    b->setCheckable(true);
    b->setChecked(checked);
    b->setFlat(true);
    b->setIcon(icon);
    return b;
}

QComboBox* CChartDlgBase::AddPanelList(const QString& id, const QStringList& items, int current) {
    auto* list = new QComboBox(this);
    list->setObjectName(id);
    list->addItems(items);
    list->setCurrentIndex(current);
    return list;
}

QStringList CChartDlgBase::LangStrings(std::initializer_list<unsigned> ids) {
    QStringList texts;
    for (unsigned id : ids)
        texts << CUtilManager::GetInstance().LoadLangString(id);
    return texts;
}

// Works in passes, as each needs the results of the one before: measure the labels, find the shift
// of the second column, fix widths, stretch the spanning controls, then size the panel and place
// everything.
void CChartDlgBase::PlacePanel(std::initializer_list<PanelPlace> places) {
    // The places are the smallest: a list or button grows to its text in the font used, the second
    // column (left of 30 and beyond) moves right of the painted labels and of the first column's
    // controls on its row, a control that spans both columns spans them still, and the panel widens to
    // what it holds.
    constexpr int kFirstColumn = 30, kGap = 10, kLabelLeft = 33;
    std::vector<PanelPlace> placed(places);
    const auto grown = [](const PanelPlace& p) {
        const bool text = qobject_cast<QComboBox*>(p.control) || qobject_cast<QPushButton*>(p.control);
        return text ? std::max(p.width, p.control->sizeHint().width()) : p.width;
    };
    QFontMetrics fm(m_defTextFormat);
    int labels = 0;
    const std::vector<PanelText> painted = PaintedPanelTexts();
    for (std::size_t i = 1; i < painted.size(); ++i) // the first is the panel's heading
        labels = std::max(labels, fm.horizontalAdvance(painted[i].text));
    m_nPanelLabelWidth = std::max(60, labels);
    // The largest need decides one shift for the whole second column, so its controls stay
    // aligned. With labels 80 wide, a control at left 100 needs 33 + 80 + 5 - 100 = 18; with
    // labels of 60 or less the sum is 98 and nothing moves.
    int shift = 0;
    for (const PanelPlace& p : placed) {
        if (p.left <= kFirstColumn)
            continue;
        shift = std::max(shift, kLabelLeft + m_nPanelLabelWidth + kGap / 2 - p.left);
        // Controls count as being on the same row only if their tops are exactly equal.
        for (const PanelPlace& q : placed)
            if (q.left <= kFirstColumn && q.top == p.top)
                shift = std::max(shift, q.left + grown(q) + kGap - p.left);
    }
    int secondRight = 0;
    for (PanelPlace& p : placed) {
        p.width = grown(p);
        if (p.left > kFirstColumn) {
            p.left += shift;
            secondRight = std::max(secondRight, p.left + p.width);
        }
    }
    int extent = 0;
    for (PanelPlace& p : placed) {
        // A first-column control whose right edge lies beyond 130 counts as spanning both columns
        // and is stretched to the second column's right edge. This must follow the loop above,
        // which finds that edge.
        if (p.left <= kFirstColumn && p.left + p.width > kFirstColumn + kGap * 10)
            p.width = std::max(p.width, secondRight - p.left);
        extent = std::max(extent, p.left + p.width);
    }
    // The panel is at least 150 wide and grows by whatever the controls need beyond 160: an extent
    // of 200 gives 190.
    int panel = 150 + std::max(0, extent - 160);
    // As wide as its heading too, which stands 5 pixels in from the panel's left edge.
    if (!painted.empty())
        panel = std::max(panel, fm.horizontalAdvance(painted.front().text) + 5 + 4);
    // The layout is redone before m_rcPlot is read below, because the controls are placed from the
    // plot's top right corner. An unchanged width skips it.
    if (panel != m_nPanelWidth) {
        m_nPanelWidth = panel;
        RecalcLayout();
    }
    // The first entry's visibility and width stand for the whole legend; when it is shown, the
    // panel starts 40 pixels beyond its width.
    const _chart_text_info_* legend0 = m_stOption.vecLegend.empty() ? nullptr : m_stOption.vecLegend.front().get();
    const double w = legend0 && legend0->bVisible && m_stOption.bShowLegend ? legend0->rcText.width() + 40 : 0;
    const int x0 = int(m_rcPlot.right() + w), y0 = int(m_rcPlot.top());
    for (const PanelPlace& p : placed) {
        p.control->setGeometry(x0 + p.left, y0 + p.top, p.width, p.height);
        p.control->show();
    }
}

void CChartDlgBase::AddSeriesLegend(const QString& label, COLORREF colour) {
    auto item = std::make_shared<_chart_text_info_>();
    item->strText = label;
    item->nSize = 15;
    item->nGap = 5;
    item->crColor = colour;
    AddLegendItem(std::move(item));
}

// Keeps the sample text for item 6 one character longer than the given label: for "12:30" it is
// cut or filled with zeros to 6 characters. The chart's text is touched only when the sample
// changes, so calling this with labels of equal length costs little.
void CChartDlgBase::FitXLabelTemplate(const QString& label) {
    QString sample = m_strXLabelWidth;
    const int want = int(label.size()) + 1;
    if (sample.size() > want)
        sample.truncate(want);
    while (sample.size() < want)
        sample += QLatin1Char('0');
    if (sample != m_strXLabelWidth) {
        m_strXLabelWidth = sample;
        SetText(6, m_strXLabelWidth);
        SetTextAlign(6, Qt::AlignRight);
    }
}

// Name and colour are copied out while the records object is alive, so the result does not depend
// on the record afterwards. Without a camera or a record, the look is a default one.
CChartDlgBase::ROILook CChartDlgBase::ROIRecordLook(int roiIndex) const {
    if (!m_pCameraDataInfo)
        return {};
    const CCameraDataInfo::ReadRecords records(*m_pCameraDataInfo);
    const _roi_stats_info_* rec = records.StreamROI(roiIndex);
    return rec ? ROILook{QString::fromStdString(rec->ROI_NAME), COLORREF(rec->ROI_COLOR)} : ROILook{};
}

QString CChartDlgBase::ROIName(int roiIndex) const {
    if (!m_pCameraDataInfo)
        return {};
    qv::ReadLock lock(m_pCameraDataInfo->FrameLock());
    return QString::fromStdString(m_pCameraDataInfo->GetROIName(roiIndex));
}

bool CChartDlgBase::IsSeriesShown(int series) const {
    return series >= 0 && series < m_nSeriesCount && m_stSeries[std::size_t(series)].bShow;
}

std::size_t CChartDlgBase::WriteQueueSize() {
    qv::MutexLock lock(m_queueLock);
    return m_WriteQueue.size();
}

std::size_t CChartDlgBase::DrawQueueSize() {
    qv::MutexLock lock(m_queueLock);
    return m_DrawQueue.size();
}

// Returns -1 when nothing is waiting. The index is then in neither queue, so the caller has to
// hand it back with ReturnWriteBuffer or the feed has one buffer fewer from then on.
int CChartDlgBase::TakeDrawBuffer() {
    qv::MutexLock lock(m_queueLock);
    if (m_DrawQueue.empty())
        return -1;
    const int buffer = m_DrawQueue.front();
    m_DrawQueue.pop_front();
    return buffer;
}

void CChartDlgBase::ReturnWriteBuffer(int buffer) {
    qv::MutexLock lock(m_queueLock);
    m_WriteQueue.push_back(buffer);
}

// Copies one sample into the oldest free buffer, or drops it if none is free. The event is unset
// for the duration, so each way out has to set it again or OnBtnClose would wait for ever.
void CChartDlgBase::SetChartData(int frameIndex) {
    m_hEvtSetData.reset();
    int buffer = -1;
    {
        // The index is only looked at and stays at the head during the copy, which runs without
        // the lock. Other code appends at the back, so the pop below removes this same index; that
        // holds only while one thread at a time calls this method.
        qv::MutexLock lock(m_queueLock);
        if (!m_WriteQueue.empty())
            buffer = m_WriteQueue.front();
    }
    if (buffer < 0) {
        DebugTrace("[ %d ] [ %d ] [ %s::SetChartData ] WriteQueue Empty! retun!", m_nScreenIndex, m_nSeqNo, m_szClass);
        m_hEvtSetData.set();
        return;
    }
    // Checked after the event is reset. Either the closing side sees the unset event and waits for
    // the copy, or this check sees the counter and no copy starts; the opposite order would leave
    // a gap between the two.
    if (m_nClosing.load() != 0) {
        DebugTrace("[ %d ] [ %d ] [ %s::SetChartData ] Closing. return!", m_nScreenIndex, m_nSeqNo, m_szClass);
        m_hEvtSetData.set();
        return;
    }
    CopySample(buffer, frameIndex);
    m_nCopies.fetch_add(1);
    {
        qv::MutexLock lock(m_queueLock);
        m_DrawQueue.push_back(buffer);
        m_WriteQueue.pop_front();
    }
    // One repaint however many frames arrive before it; the widget is touched on its own thread.
    m_repaint.Request();
    m_hEvtSetData.set();
}

// Shows at most one new buffer and keeps it as m_nCurData, so a repaint without new data draws the
// same sample again. With buffers 0, 1, 2: sample one goes to 0 and is shown; sample two goes to
// 1, and once that is drawn 0 joins the write queue behind 2.
void CChartDlgBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    int previous = -1;
    {
        qv::MutexLock lock(m_queueLock);
        if (!m_DrawQueue.empty()) {
            previous = m_nCurData;
            m_nCurData = m_DrawQueue.front();
            m_DrawQueue.pop_front();
        }
    }
    if (m_nCurData < 0) {
        painter.fillRect(rect(), ColorFromRef(m_stOption.crBack));
        return;
    }
    CheckBitmapTarget();
    Draw(painter);
    // The buffer shown before goes back to the feed only now that a newer one is on screen, so a
    // repaint never reads a buffer that is being refilled.
    if (previous >= 0) {
        qv::MutexLock lock(m_queueLock);
        m_WriteQueue.push_back(previous);
    }
    if (DrawQueueSize() > 0)
        update(); // a backlog is worked off one buffer a paint
}

void CChartDlgBase::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    OnSize(width(), height());
}

void CChartDlgBase::changeEvent(QEvent* ev) {
    QWidget::changeEvent(ev);
    if (ev->type() == QEvent::ActivationChange)
        update(); // the border follows the focus
}

// The bands include both ends: for a 550 by 400 window at the origin, left is x 0 to 10, right is
// 540 to 550 and bottom is 390 to 400. Rows are tested before the sides so that corners win over
// plain edges. One is added to right() and bottom() because QRect gives the last pixel inside.
int HitTestWindowBorder(const QRect& r, QPoint c) {
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    const bool left = c.x() >= l && c.x() <= l + 10;
    const bool right = c.x() >= rr - 10 && c.x() <= rr;
    // Between the top corners the band is the title row's, which moves the window from its first pixel.
    if (c.y() >= t && c.y() <= t + 10)
        return left ? CChartDlgBase::kTopLeft : right ? CChartDlgBase::kTopRight : CChartDlgBase::kClient;
    if (c.y() >= b - 10 && c.y() <= b)
        return left ? CChartDlgBase::kBottomLeft : right ? CChartDlgBase::kBottomRight : CChartDlgBase::kBottom;
    if (left)
        return CChartDlgBase::kLeft;
    if (right)
        return CChartDlgBase::kRight;
    return CChartDlgBase::kClient;
}

// The table is indexed by the hit value, so its order must follow the HitTest enum. Values outside
// it get the arrow.
Qt::CursorShape BorderCursor(int hit) {
    static const Qt::CursorShape kShapes[] = {Qt::ArrowCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor,
                                              Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    return hit >= 0 && hit < int(std::size(kShapes)) ? kShapes[hit] : Qt::ArrowCursor;
}

// A move starts from the frame geometry because QWidget::move places the frame, while a resize
// starts from the inner geometry that setGeometry takes.
void CWindowPointerDrag::Begin(const QWidget& window, int hit, QPointF global) {
    m_hit = hit;
    m_from = global;
    m_start = hit == CChartDlgBase::kClient ? window.frameGeometry() : window.geometry();
}

// Returns true when the drag has used the move. Each step is computed from the starting rectangle
// and pointer position, not from the last step, so an edge held at the minimum size follows the
// pointer again at the right spot.
bool CWindowPointerDrag::Follow(QWidget& window, QPointF global, Qt::MouseButtons held) {
    if (!Active())
        return false;
    // The release may have gone elsewhere, so a move without the left button also ends the drag.
    if (!held.testFlag(Qt::LeftButton)) {
        End();
        return false;
    }
    const QPoint d = (global - m_from).toPoint();
    if (m_hit == CChartDlgBase::kClient) {
        window.move(m_start.topLeft() + d);
        return true;
    }
    using H = CChartDlgBase::HitTest;
    const auto is = [this](std::initializer_list<H> parts) {
        return std::find(parts.begin(), parts.end(), m_hit) != parts.end();
    };
    // Limits stop the dragged edge and leave the opposite one in place. For a window from x 100 to
    // 699 with minimum width 550, the left edge stops at 699 + 1 - 550 = 150 and the right edge at
    // 100 + 550 - 1 = 649.
    const int leastW = std::max(window.minimumWidth(), 1), leastH = std::max(window.minimumHeight(), 1);
    QRect r = m_start;
    if (is({H::kLeft, H::kTopLeft, H::kBottomLeft}))
        r.setLeft(std::min(m_start.left() + d.x(), m_start.right() + 1 - leastW));
    if (is({H::kRight, H::kTopRight, H::kBottomRight}))
        r.setRight(std::max(m_start.right() + d.x(), m_start.left() + leastW - 1));
    if (is({H::kTop, H::kTopLeft, H::kTopRight}))
        r.setTop(std::min(m_start.top() + d.y(), m_start.bottom() + 1 - leastH));
    if (is({H::kBottom, H::kBottomLeft, H::kBottomRight}))
        r.setBottom(std::max(m_start.bottom() + d.y(), m_start.top() + leastH - 1));
    window.setGeometry(r);
    return true;
}

int CChartDlgBase::HitTestBorder(QPoint c) const {
    return HitTestWindowBorder(rect(), c);
}

void CChartDlgBase::mouseMoveEvent(QMouseEvent* ev) {
    if (m_drag.Follow(*this, ev->globalPosition(), ev->buttons())) {
        QWidget::mouseMoveEvent(ev);
        return;
    }
    const QPoint pt = ev->position().toPoint();
    bool changed = OnCaptionMouseMove(pt);
    // OnMouseMove stands first in the condition so that it runs even when the caption has already
    // asked for a repaint.
    if (m_bTimeBar)
        changed = OnMouseMove(pt) || changed;
    if (changed)
        update();
    setCursor(BorderCursor(HitTestBorder(pt)));
    QWidget::mouseMoveEvent(ev);
}

void CChartDlgBase::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(ev);
        return;
    }
    const QPoint pt = ev->position().toPoint();
    if (OnLButtonDown(pt))
        update();
    else
        m_drag.Begin(*this, HitTestBorder(pt), ev->globalPosition()); // dragging anywhere moves the window
    QWidget::mousePressEvent(ev);
}

void CChartDlgBase::mouseReleaseEvent(QMouseEvent* ev) {
    // The drag ends before OnLButtonUp, which may run a dialog and return much later.
    if (ev->button() == Qt::LeftButton)
        m_drag.End();
    const QPointer<QWidget> alive(this);
    const bool took = ev->button() == Qt::LeftButton && OnLButtonUp(ev->position().toPoint());
    if (!alive)
        return; // closed while the configuration dialog ran
    if (took)
        update();
    QWidget::mouseReleaseEvent(ev);
}

void CChartDlgBase::closeEvent(QCloseEvent* ev) {
    if (ev->spontaneous()) {
        // Closing from the desktop goes through the same handshake as the caption close button.
        ev->ignore();
        // A repeated request from the desktop while closing is under way is ignored, so the owner
        // is not told twice.
        if (m_nClosing.load() == 0)
            OnBtnClose();
        return;
    }
    QWidget::closeEvent(ev);
}

// Does not destroy the window; it posts a request to the owner. The QPointer in the message
// becomes null if the window is gone by the time it is handled.
void CChartDlgBase::OnBtnClose() {
    // Raised before the wait, so that no new copy can begin once the wait has returned.
    m_nClosing.fetch_add(1);
    DebugTrace("[ %d ] [ %d ] [ %s::OnBtnClose ] ", m_nScreenIndex, m_nSeqNo, m_szClass);
    m_hEvtSetData.wait();
    DebugTrace("[ %d ] [ %d ] [ %s::OnBtnClose ] Waitfor - m_hEvtSetData OK.", m_nScreenIndex, m_nSeqNo, m_szClass);
    OnClosing();
    if (m_pCameraDataInfo && m_pROISet) {
        DebugTrace("[ %d ] [ %d ] [ %s::OnBtnClose ] PostMsg DlgClose ", m_nScreenIndex, m_nSeqNo, m_szClass);
        platform::ui::PostValue(m_hOwnerWnd, kMsgDialogClose, QPointer<QWidget>(this), 0);
    }
}

// Updates the legend text only; the caption keeps the names it was built with. The loop goes on
// after a match, so several series on the same ROI are all renamed.
void CChartDlgBase::OnROIChanged(int roiIndex) {
    if (!m_pCameraDataInfo)
        return;
    for (int i = 0; i < m_nSeriesCount; ++i)
        if (m_stSeries[std::size_t(i)].nROIIndex == roiIndex)
            SetText(4, ROIName(roiIndex), i);
}

// Hides the matching series and leaves its slot in place, so the indexes of the others stay valid.
// A series already hidden is skipped, so OnSeriesDeleted is not called again for it; it runs while
// the series still counts as shown.
void CChartDlgBase::OnROIDeleted(int roiIndex) {
    for (int i = 0; i < m_nSeriesCount; ++i) {
        _chart_series_info_& s = m_stSeries[std::size_t(i)];
        if (s.nROIIndex != roiIndex || !s.bShow)
            continue;
        OnSeriesDeleted(i);
        s.bShow = 0;
        if (i < int(m_stOption.stSeries.size()))
            m_stOption.stSeries[std::size_t(i)].bShow = 0;
        // This list is indexed by ROI, whereas stSeries above is indexed by series, hence the
        // separate range checks.
        if (roiIndex >= 0 && roiIndex < int(m_stOption.stROISeries.size()))
            m_stOption.stROISeries[std::size_t(roiIndex)].bShow = 0;
    }
    RecalcLayout();
}
