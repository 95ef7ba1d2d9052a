/*
 * Lays out and paints one camera screen and ends the chart windows that belong to it. CalcLayout
 * cuts the view into panels, PlaceImage turns them into the option record's picture rectangle and
 * scale, and the drawing methods read the result, so placing comes before painting. The option
 * record is shared with the ROI set and may be null. Chart records sit in the ROI set's list: they
 * are taken out under its chart lock, and their windows and threads are ended after the lock is
 * released. Notices are laid out, cut to fit and painted from one snapshot of their list.
 */
#include "screens/scene/ScreenScene.h"

#include "analysis/charts/StatisticsViewerDlg.h"
#include "common/DebugTrace.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/caption/CaptionImageButtons.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/NotifyList.h"
#include "framework/util/ShownName.h"
#include "platform/ui/HandOff.h"
#include "platform/ui/Message.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

namespace {

// A rectangle from its edges, right and bottom exclusive.
QRect R(int l, int t, int r, int b) {
    // QRect::right() and bottom() give the last pixel inside, one less than the edge passed here.
    // Code that needs the exclusive edge therefore writes left() + width() or top() + height().
    return QRect(l, t, r - l, b - t);
}

// The product is formed in 64 bits, so it cannot overflow before the division, and adding c / 2
// rounds to nearest for values that are not negative: 990 * 85 / 100 is 841.5 and gives 842. A
// zero divisor gives -1.
int MulDiv(int a, int b, int c) {
    return c == 0 ? -1 : int((static_cast<long long>(a) * b + c / 2) / c);
}

} // namespace

CScreenScene::Layout CScreenScene::CalcLayout(const QRect& view) {
    const int L = view.left(), T = view.top(), Rr = view.x() + view.width(), B = view.y() + view.height();
    Layout out{};
    out[kRcCaption] = R(L, T, Rr, T + kCaptionHeight);
    out[kRcTitle] = R(L + 35, T, Rr, T + 30);
    out[kRcColorColumn] = R(Rr - kColorColumnWidth, T + kCaptionHeight, Rr, B);
    int top = MulDiv(B - T, 85, 100);
    // The panel is at least 100 pixels high, which leaves the level span 30 after its margins of
    // 10 above and 60 below.
    if (B - top < 100)
        top = B - 100;
    out[kRcBottomPanel] = R(L, top, Rr - kColorColumnWidth, B);
    const QRect& col = out[kRcColorColumn];
    out[kRcColorBar] = R(col.left() + 10, col.top() + 10, col.left() + col.width() - 55, col.top() + col.height() - 15);
    const QRect& panel = out[kRcBottomPanel];
    out[kRcLevelSpan] =
        R(panel.left() + 10, panel.top() + 10, panel.left() + panel.width(), panel.top() + panel.height() - 60);
    return out;
}

// Subtracts the panels' sizes, not their positions, so the layout must have been computed from the
// same view for the picture to end where the panels begin.
QRect CScreenScene::ImageArea(const QRect& view, const Layout& layout, bool panels) {
    if (!panels)
        return view;
    return view.adjusted(0, kCaptionHeight, -layout[kRcColorColumn].width(), -layout[kRcBottomPanel].height());
}

// Opposite sides or corners share a cursor, as 5 and 8 do. A number outside 1 to 10 gets the
// arrow, so callers may pass a zone that means nothing here.
Qt::CursorShape CScreenScene::CursorOfZone(int zone) {
    switch (zone) {
    case 1:
    case 3: return Qt::SizeHorCursor;
    case 2:
    case 4: return Qt::SizeVerCursor;
    case 5:
    case 8: return Qt::SizeFDiagCursor;
    case 6:
    case 7: return Qt::SizeBDiagCursor;
    case 9: return Qt::CrossCursor;
    case 10: return Qt::IBeamCursor;
    default: return Qt::ArrowCursor;
    }
}

// The ROI set is given the camera's address here, before Initialize runs, so the camera must
// outlive the scene. The option may be null; the methods below that read it test it first.
CScreenScene::CScreenScene(CCameraDataInfo& camera, int screenIdx, _scr_option_info_* option)
    : m_camera(camera), m_nScreenIdx(screenIdx), m_pOption(option), m_roi(&camera, screenIdx) {}

// The order matters at the end: the level span receives pointers to the ROI set and the colour
// bar, so both are initialized before it, and the renderer is given the ROI set last.
void CScreenScene::Initialize(const Setup& setup) {
    m_fnOtherClosed = setup.otherClosed;
    m_iconNotice = CUtilManager::GetInstance().D2DGetBitmapFromPNG(5124u);
    m_iconInformation = CUtilManager::GetInstance().D2DGetBitmapFromPNG(5122u);
    m_render.SetConfigMan(setup.manager);
    m_render.SetOwner(setup.owner);
    m_render.InitNavigator(m_nScreenIdx, setup.navigator);
    m_colorBar.Initialize(&m_camera, nullptr, setup.owner);
    m_colorBar.SetDatabase(setup.db);
    m_colorBar.SetOwnerHandle(setup.ownerHandle);
    m_roi.Initialize(setup.owner, m_pOption, setup.ownerHandle);
    m_roi.CreateStrokeStyle();
    m_roi.CreateTextFormats();
    QWidget* owner = setup.owner;
    // While the owner has grabbed the mouse, moves and the button release reach it even outside
    // its area. The handler keeps the plain owner pointer, so the widget must outlive the
    // handler's last call.
    m_roi.SetCaptureHandler([owner](bool capture) {
        if (!owner)
            return;
        if (capture)
            owner->grabMouse();
        else
            owner->releaseMouse();
    });
    if (setup.db)
        m_roi.SetDatabase(setup.db);
    m_levelSpan.Initialize(setup.owner, m_nScreenIdx, setup.histogramBins, setup.levelSpan, &m_camera, &m_roi,
                           &m_colorBar, nullptr);
    m_levelSpan.SetDatabase(setup.db);
    m_render.SetROI(&m_roi);
    m_render.SetCamera(&m_camera);
}

// Works in three steps: drop the old zoom ROI, add a new one when turning on, then publish index
// and flag. Without an option record nothing changes.
void CScreenScene::ToggleZoom(bool clearSelection) {
    if (!m_pOption)
        return;
    // The flag decides: a zoom-area ROI is never left behind with the zoom view off.
    const bool turnOn = m_pOption->m_bZoomImage.load() == 0;
    const int old = m_roi.GetZoomROIIdx();
    // The index is cleared before the record goes, so it does not name a deleted slot in between.
    m_roi.SetZoomROIIdx(-1);
    if (old >= 0)
        m_roi.DeleteROI(old, false); // it never had a row
    int zoomIdx = -1;
    if (turnOn) {
        // The first free slot, found and taken in one step; with every record in use the zoom view
        // shows without its ROI, as when the ROI is refused.
        const QRect source = m_pOption->ZoomSourceRect().toRect();
        // QRect's right() and bottom() are the last pixels inside, which suits corner points: a
        // source at 0,0 of 80 by 60 gives the corners 0,0 and 79,59.
        zoomIdx = m_roi.AddZoomRect({source.left(), source.top()}, {source.right(), source.bottom()});
    }
    if (clearSelection)
        m_roi.ClearMultiSelect();
    m_roi.SetZoomROIIdx(zoomIdx);
    // The flag changes last, when the index already matches the new state.
    m_pOption->m_bZoomImage = turnOn ? 1 : 0;
}

// Whoever gets the record owns the teardown. The pointer is copied before the erase, which keeps
// the record alive, and a second call for the same window returns null, so two closing paths
// cannot both end one chart.
std::shared_ptr<_chart_wnd_info_> CScreenScene::TakeChart(const QWidget* window) {
    qv::MutexLock lock(m_roi.ChartLock());
    for (auto it = m_roi.m_listChart.begin(); it != m_roi.m_listChart.end(); ++it) {
        if ((*it)->m_pDlg == window) {
            std::shared_ptr<_chart_wnd_info_> found = *it;
            m_roi.m_listChart.erase(it);
            return found;
        }
    }
    return nullptr;
}

// Sorts close messages by kind: the statistics viewer's own kind goes to it, any other nonzero
// kind to the handler given in Initialize, and zero means a chart. A chart already taken from the
// list by another path is left alone.
void CScreenScene::OnDialogClosed(QWidget* window, platform::ui::LPARAM kind, const char* fn) {
    DebugTrace("[ %d ] [ %s ] ChartDialog CloseMsg Recv.", m_nScreenIdx, fn);
    if (kind == CStatisticsViewerDlg::kCloseKind) {
        m_statView.OnClosed(window, m_nScreenIdx, fn);
        return;
    }
    if (kind != 0) {
        if (m_fnOtherClosed)
            m_fnOtherClosed(window, kind);
        return;
    }
    const std::shared_ptr<_chart_wnd_info_> found = TakeChart(window);
    if (!found)
        return;
    DebugTrace("[ %d ] [ %d ] [ %s ] ChartDialog CloseMsg Recv.", m_nScreenIdx, found->m_nSeq, fn);
    DestroyChartWindow(found->m_pDlg);
    // Not handed to the screen's strand to await: a close under way may already have queued the
    // screen's deletion, which joins the strand, and a strand step waiting for this thread would
    // never end. The host ends after this message; nothing needs to wait for it.
    m_roi.EndUIThreadLater(*found);
}

// The hovered ROI counts only when nothing is selected. The selection is copied before it is
// cleared, and the frame and zoom-area ROIs are removed last: with 2 and 5 selected and 5 the zoom
// ROI, the result is just 2. If only 5 was selected, the result is empty and the hovered ROI is
// not used instead.
std::vector<int> CScreenScene::TakeDeleteTargets() {
    std::vector<int> targets(m_roi.GetSelection().begin(), m_roi.GetSelection().end());
    if (targets.empty() && m_roi.GetHoverROI() >= 0)
        targets.push_back(m_roi.GetHoverROI());
    m_roi.ClearMultiSelect();
    m_roi.SetHoverROI(-1);
    std::erase_if(targets, [&](int slot) { return slot == m_roi.GetFrameROIIdx() || slot == m_roi.GetZoomROIIdx(); });
    return targets;
}

// Closing can run handlers that destroy the widget; the guard then turns null and the delete does
// nothing. It covers only what happens from here on, so the pointer must be null or still valid at
// entry. Widgets belong to the GUI thread, so this must run there.
void CScreenScene::DestroyChartWindow(QWidget* window) {
    QPointer<QWidget> guard(window);
    if (guard)
        guard->close();
    delete guard.data();
}

void CScreenScene::CloseChartsOffGui() {
    std::list<std::shared_ptr<_chart_wnd_info_>> charts;
    {
        qv::MutexLock lock(m_roi.ChartLock());
        // Swapping empties the shared list in one step, so the lock is not held while threads are
        // ended, and a close message that comes later finds no record in TakeChart.
        charts.swap(m_roi.m_listChart);
    }
    for (const auto& chart : charts) {
        // The lambda holds its own shared pointer, so the record lives until the GUI thread has
        // run it, even after this function has returned.
        platform::ui::PostToGui([chart] { DestroyChartWindow(chart->m_pDlg); });
        m_roi.TerminateUIThread(*chart);
    }
}

// The GUI-thread counterpart of CloseChartsOffGui: windows are destroyed directly instead of by a
// posted call. If closing one leads straight back into OnDialogClosed, the lock is already free
// and the list already empty, so the chart is not ended twice. The statistics viewer is ended as
// well.
void CScreenScene::EndChartsOnGui() {
    std::list<std::shared_ptr<_chart_wnd_info_>> charts;
    {
        qv::MutexLock lock(m_roi.ChartLock());
        charts.swap(m_roi.m_listChart);
    }
    for (const auto& chart : charts) {
        DestroyChartWindow(chart->m_pDlg);
        m_roi.TerminateUIThread(*chart);
    }
    m_statView.EndAll(m_nScreenIdx);
}

void CScreenScene::RaiseChartWindows() {
    // The windows are raised without the lock, and a chart may go away in the meantime; QPointer
    // turns null then and the entry is skipped. Hidden windows stay as they are, and the
    // statistics window comes last, so it ends above the charts.
    std::vector<QPointer<QWidget>> windows;
    {
        qv::MutexLock lock(m_roi.ChartLock());
        for (const auto& chart : m_roi.m_listChart)
            windows.emplace_back(chart->m_pDlg);
    }
    windows.emplace_back(m_statView.Window());
    for (const QPointer<QWidget>& w : windows)
        if (w && w->isVisible())
            w->raise();
}

// The scale is worked out from the view rectangle and the ROIs' screen points from the scale, so
// the three steps must keep this order. With points false the ROIs keep their earlier screen
// points until another call updates them, as KeepNavigatorInView does while the zoom view is on.
void CScreenScene::PlaceImage(const QRect& view, const Layout& layout, bool panels, bool points) {
    if (!m_pOption)
        return;
    m_pOption->m_rcView = ImageArea(view, layout, panels);
    m_pOption->CalcScale();
    if (points)
        m_roi.UpdateScreenPoints();
}

// Pulls the navigator back after the view has shrunk. Only the right and bottom edges are tested:
// in a view 800 wide starting at 0, a navigator 200 wide at 700 would end at 900, so it moves to
// 600.
void CScreenScene::KeepNavigatorInView(const QRect& view) {
    if (!m_pOption || !m_pOption->m_bZoomImage.load())
        return;
    const int right = view.x() + view.width(), bottom = view.y() + view.height();
    QRect navi = m_pOption->m_rcNavi;
    if (navi.left() + navi.width() >= right)
        navi.moveLeft(right - navi.width());
    if (navi.top() + navi.height() >= bottom)
        navi.moveTop(bottom - navi.height());
    m_pOption->m_rcNavi = navi;
    // The zoom rectangle is placed from the navigator's corner plus a stored offset, so it keeps
    // its place inside the navigator. Scale, renderer and ROI points follow, since they would
    // otherwise still refer to the old position.
    m_pOption->m_rcZoom.moveTopLeft(navi.topLeft() + m_pOption->m_ptZoomOrigin);
    m_pOption->CalcScale();
    m_render.SetNaviRect(m_pOption->m_rcNavi);
    m_render.SetZoomRect(m_pOption->m_rcZoom);
    m_roi.UpdateScreenPoints();
}

// Fills two things from one palette: the gradient for the colour bar and the packed table for the
// level span. The gradient is fixed to the bar's position, so it must be built again when the bar
// moves as well as when the palette changes.
void CScreenScene::CreateColorBarBitmap(const QRect& bar) {
    const std::uint8_t* lut = m_camera.GetPaletteLUT();
    QLinearGradient gradient;
    // The gradient runs from bottom to top, which puts entry 0 at the lower end of the bar.
    gradient.setStart(bar.left(), bar.top() + bar.height());
    gradient.setFinalStop(bar.left(), bar.top());
    for (int i = 0; i < 256; ++i) {
        const int r = lut[i * 3], g = lut[i * 3 + 1], b = lut[i * 3 + 2];
        // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
        m_paletteTable[std::size_t(i)] = std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
        // The factor is 1/256, so entry 0 stops at 0.0039 and entry 255 at exactly 1.0; min keeps
        // rounding from passing 1, which QGradient would refuse.
        gradient.setColorAt(std::min(1.0, (i + 1) * 0.390625 / 100.0), QColor(r, g, b));
    }
    gradient.setSpread(QGradient::PadSpread);
    m_colorBarGradient = gradient;
}

// Returns a null image when there is no picture, the camera is not connected or fully started, or
// the buffer is too short. Otherwise the image points into the frame, so it must not outlive it.
QImage CScreenScene::CreateImageBitmap(const PublishedFrame* frame) const {
    if (!frame || !frame->HasImage() || !m_camera.IsConnected() || !m_camera.IsStartComplete())
        return {};
    const int w = frame->width, h = frame->height;
    const std::vector<std::uint8_t>& src = m_colorBar.IsothermCount() > 0 ? frame->iso : frame->paletted;
    const int bpp = CCameraDataInfo::kDisplayBpp;
    // Rows are rounded up to whole 4-byte units, as QImage expects; at 32 bits per pixel this is
    // simply four bytes a pixel, 1284 for a width of 321. The size test that follows keeps QImage
    // from reading past the buffer.
    const int pitch = (w * bpp + 31) / 32 * 4;
    if (bpp != 32 || src.size() < std::size_t(pitch) * std::size_t(h))
        return {};
    // A view over the published frame, not a copy: the caller holds the frame while it draws. Qt reads
    // it unchecked, so the read is checked here against the workers that wrote the frame.
    platform::ui::HandOffCheckRead(src.data(), std::size_t(pitch) * std::size_t(h));
    return QImage(src.data(), w, h, pitch, QImage::Format_RGB32);
}

// Paints from back to front: picture, ROIs, alarm labels, minimum and maximum markers, cursor, and
// the navigator over all of them. Changing the order changes what covers what.
void CScreenScene::DrawImageLayers(QPainter& p, const Overlay& overlay, const PublishedFrame& frame,
                                   const QImage& bitmap) {
    const QRect area = m_pOption ? m_pOption->m_rcView : overlay.client;
    QRect frameRect = area;
    m_render.DrawImage(area, m_nScreenIdx, p, bitmap, 1.0f, frameRect);
    const bool zoom = m_pOption && m_pOption->m_bZoomImage.load();
    // The ROI set must know the taken places before it draws its names. The rectangles come from
    // the same function and arguments that DrawAlarmLabels uses, so both agree on where the labels
    // are.
    m_roi.SetLabelKeepClear(overlay.title,
                            overlay.alarmLabels ? AlarmLabelRects(overlay.client, frame) : std::vector<QRect>{});
    m_roi.Draw(p, zoom, &frame);
    if (overlay.alarmLabels)
        DrawAlarmLabels(p, overlay.client, frame);
    if (m_pOption && m_pOption->m_bShowMinMax.load())
        m_render.DrawMinMaxMarkers(m_nScreenIdx, p, false, 0, false, nullptr, nullptr);
    if (overlay.cursorInside)
        m_render.DrawCursorTemp(m_nScreenIdx, p, QPointF(overlay.cursor), overlay.title);
    if (zoom)
        m_render.DrawZoomNavigator(m_nScreenIdx, &m_camera, p, bitmap);
}

void CScreenScene::DrawPanelBackgrounds(QPainter& p, const Layout& layout, bool dark) {
    const QColor fill = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    p.setOpacity(0.5);
    // Caption, colour column and bottom panel adjoin without overlapping in a view of normal
    // height, so the half-transparent fill is not laid twice over the same pixels.
    for (int which : {int(kRcCaption), int(kRcColorColumn), int(kRcBottomPanel)})
        p.fillRect(layout[std::size_t(which)], fill);
    p.setOpacity(1.0);
}

void CScreenScene::DrawCaptionButtons(QPainter& p, const CCaptionImageButtons& buttons) {
    // Images are scaled to their buttons' rectangles with smoothing on; save and restore keep that
    // hint from reaching later painting.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const auto& button : buttons.Buttons()) {
        const QImage& image = button->CurrentImage();
        if (!image.isNull())
            p.drawImage(QRectF(button->m_rect), image);
    }
    p.restore();
}

void CScreenScene::DrawTools(QPainter& p, const Layout& layout, bool dark) {
    // Reads and clears the mark in one step, before the rebuild: a change marked while the rebuild
    // runs is not lost and leads to another one at the next paint. Both draws below use what the
    // rebuild fills, so it must come first.
    if (m_bBrushDirty.exchange(false))
        CreateColorBarBitmap(layout[kRcColorBar]);
    const QBrush scale(m_colorBarGradient);
    m_colorBar.Draw(dark ? 1 : 0, p, &scale, 0, QRectF());
    m_levelSpan.Draw(p, m_paletteTable.data());
}

// Takes both corners in image pixels and converts them to the view, so the band follows the
// current scale and zoom.
void CScreenScene::DrawRubberBand(QPainter& p, QPoint a, QPoint b, bool lastPixelToEdge) const {
    if (!m_pOption)
        return;
    const bool zoom = m_pOption->m_bZoomImage.load() != 0;
    QPointF va = m_pOption->ImageToView(QPointF(a), zoom);
    QPointF vb = m_pOption->ImageToView(QPointF(b), zoom);
    if (lastPixelToEdge) {
        const QRect& edge = m_pOption->m_rcView;
        const int lastX = m_pOption->m_nImageWidth - 1, lastY = m_pOption->m_nImageHeight - 1;
        const double right = edge.x() + edge.width(), bottom = edge.y() + edge.height();
        // Each corner on the last column or row is moved to the view's outer edge. In an image 320
        // wide, a corner at x 319 is drawn at the right edge, so a band over the full image
        // encloses the whole picture.
        for (auto [image, view] : {std::pair{a, &va}, std::pair{b, &vb}}) {
            if (image.x() == lastX)
                view->setX(right);
            if (image.y() == lastY)
                view->setY(bottom);
        }
    }
    QPen pen(Qt::white, 0.5);
    pen.setDashPattern({4, 4});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A band may be dragged up or to the left, which would give a negative size without
    // normalized().
    p.drawRect(QRectF(va, vb).normalized());
}

// A label's place depends on the enabled alarms before it, so disabled ones leave no gap: with the
// first and third enabled, the offsets are 0 and 25. At 30 pixels high, neighbours overlap by 5.
std::vector<QRect> CScreenScene::AlarmLabelRects(const QRect& client, const PublishedFrame& frame) {
    std::vector<QRect> labels;
    for (const PublishedFrame::Alarm& alarm : frame.alarms)
        if (alarm.enabled)
            labels.emplace_back(client.left() + 10, client.top() + kCaptionHeight + 25 * int(labels.size()), 40, 30);
    return labels;
}

void CScreenScene::DrawAlarmLabels(QPainter& p, const QRect& client, const PublishedFrame& frame) {
    const std::uint32_t now = TickCount();
    // The unsigned difference stays right when the tick counter wraps past zero. The phase flips
    // at most once per paint, and all the labels share it.
    if (now - m_dwBlinkTick >= 100) {
        m_dwBlinkTick = now;
        m_bBlink = !m_bBlink;
    }
    const std::vector<QRect> labels = AlarmLabelRects(client, frame);
    std::size_t shown = 0;
    int pos = 0;
    for (const PublishedFrame::Alarm& alarm : frame.alarms) {
        // Counts disabled alarms too, so the number is the alarm's place in the list: with the
        // first and third enabled, the labels read A01 and A03 although they stand one below the
        // other.
        ++pos;
        if (!alarm.enabled || shown >= labels.size())
            continue;
        const QRect label = labels[shown++];
        _d2d_text_info_ info;
        info.strText = QString::asprintf("A%02d", pos);
        info.fFontSize = 13.0f;
        info.nFontWeight = 800;
        info.nFontStretch = 5;
        info.nTextAlign = 2;
        info.nParagraphAlign = 2;
        info.fOutlineWidth = 1.0f;
        info.rcArea = QRect(QPoint(0, 0), label.size());
        p.save();
        // The origin moves to the label's centre so that the rotation, 7 degrees one way or the
        // other (353 is -7), turns it in place. The second translate goes back by half the size,
        // where the text area starts at 0,0.
        p.translate(label.center());
        if (alarm.on) {
            p.rotate(m_bBlink ? 7.0 : 353.0);
            info.clrFill = ColorFromRef(alarm.emphasisColor);
            info.clrOutline = Qt::black;
        } else {
            info.clrFill = QColor(100, 100, 100);
            info.clrOutline = QColor(230, 230, 230);
        }
        p.translate(-label.width() / 2.0, -label.height() / 2.0);
        CUtilManager::D2DDrawText(p, info);
        p.restore();
    }
}

// Sets the notice's four rectangles: the whole box, the icon, a small box at the upper right, and
// the text between them. Texts of 21 characters or more get the wide box, which leaves 202 pixels
// for text; the narrow one leaves 102.
void CScreenScene::LayoutNotice(int i, int count, const std::shared_ptr<_cam_notify_>& notice, const QRect& view,
                                const Layout& layout, bool panels) {
    const int width = notice->m_strText.size() >= 21 ? 250 : 150;
    int right = view.x() + view.width() - 10;
    int top = view.top() + 10;
    int limit = view.y() + view.height();
    if (panels) {
        right -= layout[kRcColorColumn].width();
        top += kCaptionHeight;
        limit = layout[kRcBottomPanel].top();
    }
    top += 35 * i;
    const bool further = i + 1 < count;
    // True when more notices follow and the next slot would pass the limit. With a limit of 100
    // and a first top of 10, slot 1 starts at 45; slot 2 would end at 110, so slot 1 becomes the
    // short "..." box. The last notice is not shortened this way.
    const bool overflow = further && top + 35 + 30 > limit;
    notice->m_bExtra = overflow;
    const int left = right - (overflow ? 100 : width);
    const QRect area = R(left, top, right, top + 30);
    notice->m_rcArea[0] = area;
    notice->m_rcArea[1] = R(left + 5, top + 8, left + 21, top + 30 - 8);
    notice->m_rcArea[2] = R(right - 22, top + 1, right - 2, top + 16);
    notice->m_rcArea[3] = R(notice->m_rcArea[1].left() + notice->m_rcArea[1].width() + 5, top, right - 22, top + 30);
}

const QImage& CScreenScene::NoticeIcon(NoticeKind kind) const {
    return kind == NoticeKind::Information ? m_iconInformation : m_iconNotice;
}

namespace {

// Also the divisor for the backing in DrawNotices, which makes the backing fully opaque at exactly
// this value.
constexpr float kIdleNoticeOpacity = 0.7f;

// The path a notice's text ends with: the one its producer gave, when the text ends with it.
QString NoticePath(const QString& text, const QString& path) {
    return !path.isEmpty() && text.endsWith(path) ? path : QString();
}

// A path in `width` pixels: whole; else its first folders, "…" and the file's name; else the file's
// name cut in its middle, so its start and its end (time stamp, extension) show.
QString PathShown(const QString& path, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(path) <= width)
        return path;
    // Without a slash this is -1: the tail is then the dots plus the whole path, which is already
    // known not to fit, so the name is cut in its middle and the folder loop is not reached.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString tail = QString(QChar(0x2026)) + path.mid(slash);
    if (fm.horizontalAdvance(tail) > width)
        return fm.elidedText(path.mid(slash + 1), Qt::ElideMiddle, width);
    QString head = path.left(slash);
    // Ends at the latest with no folders left, since the tail alone is known to fit here. A result
    // may read "/data/re…/a.png".
    while (!head.isEmpty() && fm.horizontalAdvance(head + tail) > width)
        head.chop(1);
    // The cut may fall inside a folder's isolated name: it is closed before the file's name.
    return shownname::Balanced(head) + tail;
}

// A word of nothing but closing marks ("!", "?", ".", "]", ")"): it ends the word before it and never
// starts a line.
bool ClosingMark(const QString& word) {
    // all_of is true for an empty word. Wrapped skips empty parts, so the words it tests have at
    // least one character.
    return std::all_of(word.begin(), word.end(),
                       [](QChar c) { return c == u'!' || c == u'?' || c == u'.' || c == u']' || c == u')'; });
}

// A word of nothing but opening brackets ("[", "("): it starts the word after it and never ends a line.
bool OpeningMark(const QString& word) {
    return std::all_of(word.begin(), word.end(), [](QChar c) { return c == u'[' || c == u'('; });
}

// `line` in `width` pixels, cut with "…" at its end; a closing mark after its last space stays whole
// after the dots, so "space !" shows as "spa… !".
QString LineShown(const QString& line, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(line) <= width)
        return line;
    const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
    if (space > 0 && ClosingMark(line.mid(space + 1))) {
        const QString mark = line.mid(space);
        // The mark's width, with its space, is set aside first and the rest of the line is cut to
        // what remains: 100 pixels with a mark of 8 leave 92. When nothing remains, the whole line
        // is cut the plain way.
        const int room = width - fm.horizontalAdvance(mark);
        const QString head = room > 0 ? fm.elidedText(line.left(space), Qt::ElideRight, room) : QString();
        if (!head.isEmpty())
            return shownname::Balanced(head) + mark;
    }
    return fm.elidedText(line, Qt::ElideRight, width);
}

// The words of `text` in at most `maxLines` lines of `width` pixels; a line too long is cut with "…",
// and so is the last one when words are left over.
QStringList Wrapped(const QString& text, const QFontMetrics& fm, int width, int maxLines) {
    QStringList words;
    bool opens = false; // the word before is an opening bracket
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Marks are glued to their neighbours before lines are formed, so a line break cannot
        // separate them: "Saved [ a.png ] !" becomes two units, "Saved" and "[ a.png ] !".
        if (!words.isEmpty() && (opens || ClosingMark(word)))
            words.back() += QLatin1Char(' ') + word;
        else
            words.push_back(word);
        opens = OpeningMark(word);
    }
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString joined = line.isEmpty() ? words[i] : line + QLatin1Char(' ') + words[i];
        // The last permitted line takes all the remaining words and is shortened afterwards.
        // maxLines must be at least 1: with 0 this test would not match and the number of lines
        // would have no limit. A single unit wider than the line still gets a line.
        if (line.isEmpty() || fm.horizontalAdvance(joined) <= width || int(lines.size()) + 1 == maxLines) {
            line = joined;
            continue;
        }
        lines.push_back(line);
        line = words[i];
    }
    if (!line.isEmpty())
        lines.push_back(line);
    for (QString& l : lines)
        l = LineShown(l, fm, width);
    return lines;
}

} // namespace

namespace {

// Tries the cheapest form first: the whole text on one line, then plain wrapping when it does not
// end with the path, and only then a layout that treats the path separately.
QStringList CutNoticeLines(const QString& text, const QString& path, const QFontMetrics& metrics, int width,
                           int maxLines) {
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    const QString file = NoticePath(text, path);
    if (file.isEmpty())
        return Wrapped(text, metrics, width, maxLines);
    const QString lead = text.left(text.size() - file.size()).trimmed();
    if (maxLines == 1) {
        // One line: the file's name first, then what happened, then as much of the folders as fits.
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        const QString tail = QString(QChar(0x2026)) + file.mid(file.lastIndexOf(QLatin1Char('/')));
        const int leadRoom = width - metrics.horizontalAdvance(tail) - space;
        // When the lead fits beside the shortened name, the path gets the rest of the line. With
        // width 200, name 80 and space 4, the lead may take 116; a lead of 60 leaves 136, so
        // PathShown need not cut the file's name.
        if (leadRoom > 0 && metrics.horizontalAdvance(lead) <= leadRoom)
            return {lead + QLatin1Char(' ') +
                    PathShown(file, metrics, width - metrics.horizontalAdvance(lead) - space)};
        const QString shownLead = leadRoom > 0 ? metrics.elidedText(lead, Qt::ElideRight, leadRoom) : QString();
        // A lead cut down to bare dots tells the reader nothing, so the path gets the full line
        // instead.
        if (shownLead.isEmpty() || shownLead == QString(QChar(0x2026)))
            return {PathShown(file, metrics, width)};
        return {shownname::Balanced(shownLead) + QLatin1Char(' ') + tail};
    }
    // One line is held back for the path, so the lead can use at most maxLines - 1.
    QStringList lines = lead.isEmpty() ? QStringList() : Wrapped(lead, metrics, width, maxLines - 1);
    lines.push_back(PathShown(file, metrics, width));
    return lines;
}

} // namespace

QStringList CScreenScene::NoticeLines(const QString& text, const QString& path, const QFontMetrics& metrics, int width,
                                      int maxLines) {
    // The caller divides the area's height by the line spacing, which gives 0 for a font taller
    // than the area; at least one line is still produced.
    QStringList lines = CutNoticeLines(text, path, metrics, width, std::max(maxLines, 1));
    // A cut can fall inside an isolated name: each line closes what it opens, so nothing of a name
    // reorders the rest of its line.
    for (QString& line : lines)
        line = shownname::Balanced(line);
    return lines;
}

void CScreenScene::DrawNotices(QPainter& p, CNotifyList& list, const QRect& view, const Layout& layout, bool panels,
                               bool dark) {
    const auto notices = list.Snapshot();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor frame = dark ? Qt::white : Qt::black;
    const int count = int(notices.size());
    for (int i = 0; i < count; ++i) {
        const auto& n = notices[std::size_t(i)];
        LayoutNotice(i, count, n, view, layout, panels);
        const QColor colour = ColorFromRef(n->m_clrColor);
        const bool hovered = n->m_bStates[0].load(), pressed = n->m_bStates[1].load();
        const bool dims = n->m_bTimed;
        // A fading notice keeps the opacity it has been given; the others are set again at each
        // paint, so hovering or pressing brings a timed notice to full opacity at once.
        if (!n->m_bFading.load())
            n->m_fAlpha = (!hovered && !pressed && dims) ? kIdleNoticeOpacity : 1.0f;
        const float alpha = n->m_fAlpha.load();
        // The colour stays translucent, but what lies under the notice (ROI names, the picture) does
        // not show through its text: a dark backing, opaque while the notice stands, fades with it.
        p.setOpacity(std::min(1.0f, alpha / kIdleNoticeOpacity));
        p.fillRect(n->m_rcArea[0], Qt::black);
        p.setOpacity(alpha);
        p.fillRect(n->m_rcArea[0], colour);
        p.setPen(QPen(frame, 1));
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
        // drawn smaller to stay inside the fill.
        p.drawRect(n->m_rcArea[0].adjusted(0, 0, -1, -1));
        if (const QImage& icon = NoticeIcon(n->m_kind); !icon.isNull())
            p.drawImage(QRectF(n->m_rcArea[1]), icon);
        p.setPen(Qt::white);
        QFont font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, dims ? 400 : 700);
        if (n->m_bExtra.load()) {
            p.setFont(font);
            p.drawText(n->m_rcArea[3], Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("..."));
            // The "..." box stands for the notices after it as well, so painting stops here.
            break;
        }
        font.setUnderline(n->m_bStyle && (hovered || pressed));
        p.setFont(font);
        const QFontMetrics metrics(font);
        const QRect& area = n->m_rcArea[3];
        const int spacing = metrics.lineSpacing();
        const QStringList lines =
            NoticeLines(n->m_strText, n->m_strSubText, metrics, area.width(), area.height() / spacing);
        // The leading below the last line is not part of the visible block; leaving it in would
        // put the text slightly too high.
        const int block = spacing * int(lines.size()) - metrics.leading();
        int top = area.top() + (area.height() - block) / 2;
        for (const QString& line : lines) {
            p.drawText(QRect(area.left(), top, area.width(), spacing), Qt::AlignLeft | Qt::AlignTop, line);
            top += spacing;
        }
    }
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
}

QString CScreenScene::TitleShown(const QString& text, const QFontMetricsF& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Whole characters up to the dots, with no ellipsis of their own (the text drawing would add one
    // to a line that does not fit, and the title would end in two).
    QString cut = text;
    // The 12 pixels are the ones DrawTitle fills with its dots, so both must change together: a
    // width of 200 leaves 188 for the text. If not even one character fits, the result is empty.
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut) > width - 12)
        cut.chop(1);
    return cut;
}

// Prefers the caption row, with the whole title if it fits, else without the part after the last "
// : ". The row below is chosen only when it is wider and the caption could not show even a
// minimum. The returned text may still be too wide; DrawTitle cuts it.
CScreenScene::CaptionTitle CScreenScene::PlaceCaptionTitle(const QString& title, const QFontMetricsF& metrics,
                                                           const QRect& room, const QRect& below) {
    constexpr int kDots = 12; // the "..." DrawTitle puts after a cut title
    const auto fits = [&](const QString& text, const QRect& r) { return metrics.horizontalAdvance(text) <= r.width(); };
    const qsizetype colon = title.lastIndexOf(QLatin1String(" : "));
    const QString named = colon > 0 ? title.left(colon) : title;
    if (fits(title, room))
        return {room, title};
    // The number, "[No.n] ", and four characters of the name before the dots.
    const qsizetype number = title.indexOf(QLatin1String("] "));
    // For "[No.2] Furnace" the bracket is at 5, so 5 + 2 + 4 keeps 11 characters, "[No.2] Furn".
    // Without a number the first four characters are used.
    const QString least = named.left(number < 0 ? 4 : number + 2 + 4);
    if (metrics.horizontalAdvance(least) + kDots <= room.width() || below.width() <= room.width())
        return {room, named};
    return {below, fits(title, below) ? title : named};
}

// Measures with the font the text is drawn in, Arial when none is named, and draws a cut title and
// its dots as two separate texts. dotsReach widens the dots' area beyond the title's right edge.
void CScreenScene::DrawTitle(QPainter& p, const _d2d_text_info_& format, const QRect& title, int dotsReach) {
    if (title.width() <= 0 || format.strText.isEmpty())
        return;
    _d2d_text_info_ info = format;
    info.rcArea = title;
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(
        info.strFontName.isEmpty() ? QStringLiteral("Arial") : info.strFontName, info.fFontSize, info.nFontWeight));
    const bool tooWide = metrics.horizontalAdvance(info.strText) > title.width();
    if (tooWide) {
        // The title is cut at the rectangle; "..." marks the cut.
        info.rcArea = R(title.left(), title.top(), title.left() + title.width() - 12, title.top() + title.height());
        info.strText = TitleShown(info.strText, metrics, title.width());
    }
    CUtilManager::D2DDrawText(p, info);
    // The dots appear only in a title wider than 22 pixels, which leaves more than 10 for the text
    // before them.
    if (tooWide && title.left() + title.width() - 12 > title.left() + 10) {
        _d2d_text_info_ dots = info;
        dots.strText = QStringLiteral("...");
        const int right = title.left() + title.width();
        dots.rcArea = R(right - 12, title.top(), right + dotsReach, title.top() + title.height());
        CUtilManager::D2DDrawText(p, dots);
    }
}
