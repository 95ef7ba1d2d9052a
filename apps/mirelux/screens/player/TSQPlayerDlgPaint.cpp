// Painting of the player: the scene over the frame on screen, its texts, the caption and the
// timeline strip.
#include "screens/player/TSQPlayerDlg.h"

#include "screens/player/PlayerTimeline.h"

#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/NotifyList.h"
#include "framework/util/UtilManager.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Paints the player window in one pass: the picture with its overlays, caption and texts, and
// below it the timeline strip. paintEvent picks up the newest published frame and keeps it in
// m_lastFrame, so the scene and the texts come from the same frame. The scene part is clipped to
// the view rectangle, and the strip is drawn after that clip is gone. The timeline rectangles are
// worked out anew on each paint that gets past the enabled check, before the strip is drawn from
// them. The place of the title is chosen in CaptionTitleShown, which the scene, the caption and
// the "Not Open" text all ask, so that they agree.
const QColor kHover(62, 122, 188);

// The player's own texts over the picture: Arial 13, leading, white with a thin black outline.
_d2d_text_info_ PlayerText() {
    _d2d_text_info_ info;
    info.strFontName = QStringLiteral("Arial");
    info.fFontSize = 13.0f;
    info.nTextAlign = 0;
    info.nParagraphAlign = 2;
    info.clrFill = Qt::white;
    info.clrOutline = Qt::black;
    info.fOutlineWidth = 0.7f;
    return info;
}

} // namespace

void CTSQPlayerDlg::paintEvent(QPaintEvent*) {
    if (!m_bPaintEnabled)
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (IsOpen()) {
        // A published frame never changes, so it is taken without the frame lock: a paint while the
        // stream thread makes the next frame still has the newest picture, also before any paint had one.
        std::shared_ptr<const PublishedFrame> frame = m_camera.NewestFrame();
        // A frame without an image does not replace the last one, so the earlier picture stays on
        // screen with its own time and frame index.
        if (frame && frame->HasImage())
            m_lastFrame = std::move(frame);
    }
    if (m_lastFrame) {
        const PublishedFrame& f = *m_lastFrame;
        m_nShownFrame = f.frameIndex;
        // The precision pads with zeros, so month 3 gives "03" and the text keeps its length from
        // frame to frame.
        m_strFrameTime = QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", f.time.wYear, f.time.wMonth, f.time.wDay,
                                           f.time.wHour, f.time.wMinute, f.time.wSecond);
        m_dwFrameRequesters = f.recordMask;
    }
    DrawScene(p, m_lastFrame.get());
    // The rectangles must be set before DrawTimeline, which reads them, and they follow the window
    // size and current frame of this very paint.
    CalcTimelineRects();
    DrawTimeline(p);
    if (IsOpen())
        m_pNotices->RemoveInvisible();
}

void CTSQPlayerDlg::DrawScene(QPainter& p, const PublishedFrame* frame) {
    const QRect v = ViewRect();
    // The saved state holds the painter without the clip. Both ways out of this method must
    // restore it, or the strip, which lies below the view, would be clipped away.
    p.save();
    p.setClipRect(v);
    p.fillRect(v, Qt::black);
    // A closed file gives a null bitmap even while m_lastFrame still holds a picture, so the "Not
    // Open" branch is taken. The drawing below dereferences frame and so depends on a null frame
    // giving a null bitmap too.
    const QImage bitmap = IsOpen() ? m_scene.CreateImageBitmap(frame) : QImage();
    if (bitmap.isNull()) {
        if (m_bPanelsShown) {
            CScreenScene::DrawPanelBackgrounds(p, m_rcLayout, m_bDarkTheme);
            CScreenScene::DrawCaptionButtons(p, m_captionButtons);
        }
        DrawCaption(p);
        DrawNotOpen(p, v);
        p.restore();
        return;
    }
    // The renderer has the frame only for the drawing up to the SetFrame(nullptr) below.
    // m_lastFrame may let go of this frame at a later paint, so no pointer to it should stay
    // behind.
    m_scene.Render().SetFrame(frame);
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    CScreenScene::Overlay overlay;
    overlay.client = v;
    overlay.alarmLabels = m_pOption && m_pOption->m_bAlarm.load();
    // The position is read at paint time, not from the last mouse event. Lying within the view is
    // not enough: the pointer must also be off the panels and the widget must be the one under the
    // mouse.
    overlay.cursorInside = v.contains(cursor) && !IsPointInPanels(cursor) && underMouse();
    overlay.cursor = cursor;
    // A title with no room in the caption lies over the picture, drawn after it.
    if (const QRect title = CaptionTitleShown().rect; !m_rcLayout[CScreenScene::kRcCaption].contains(title))
        overlay.title = title;
    m_scene.DrawImageLayers(p, overlay, *frame, bitmap);
    if (m_bPanelsShown) {
        CScreenScene::DrawPanelBackgrounds(p, m_rcLayout, m_bDarkTheme);
        CScreenScene::DrawCaptionButtons(p, m_captionButtons);
        m_scene.DrawTools(p, m_rcLayout, m_bDarkTheme);
    }
    if (m_bRubberBand)
        m_scene.DrawRubberBand(p, m_ptRubberStart, m_ptRubberCurrent, true);
    m_scene.Render().SetFrame(nullptr);
    DrawCaption(p);
    DrawFrameTexts(p, v);
    if (m_pNotices->Count() != 0)
        m_scene.DrawNotices(p, *m_pNotices, v, m_rcLayout, m_bPanelsShown, m_bDarkTheme);
    p.restore();
}

void CTSQPlayerDlg::DrawFrameTexts(QPainter& p, const QRect& v) {
    // Left of the right panel and above the bottom panel while the panels are shown.
    const int dx = m_bPanelsShown ? m_rcLayout[CScreenScene::kRcColorColumn].width() : 0;
    const int dy = m_bPanelsShown ? m_rcLayout[CScreenScene::kRcBottomPanel].height() : 0;
    const int right = v.x() + v.width() - dx, bottom = v.y() + v.height() - dy;
    _d2d_text_info_ info = PlayerText();
    info.strText = m_strFrameTime;
    // With a view from 0, and its right edge less the panel at 700, the time's box covers x 540 to
    // 689. The requesters' box starts at 10 and is 530 wide, so it ends just where the time
    // begins. In a very narrow view that width drops to zero or below and the requesters are left
    // out.
    info.rcArea = QRect(right - 160, bottom - 30, 150, 20);
    CUtilManager::D2DDrawText(p, info);
    info.strText = player::FormatRecordMask(m_dwFrameRequesters);
    info.rcArea = QRect(v.left() + 10, bottom - 30, right - 160 - v.left() - 10, 20);
    if (!info.strText.isEmpty() && info.rcArea.width() > 0)
        CUtilManager::D2DDrawText(p, info);
}

void CTSQPlayerDlg::DrawNotOpen(QPainter& p, const QRect& v) {
    const QString text = QStringLiteral("Not Open TSQ File.");
    // The text keeps inside the picture, clear of the panels: a narrow one takes a smaller size.
    QRect picture = v;
    if (m_bPanelsShown) {
        picture.setTop(std::max(v.top(), m_rcLayout[CScreenScene::kRcCaption].bottom() + 1));
        picture.setRight(std::min(v.right(), m_rcLayout[CScreenScene::kRcColorColumn].left() - 1));
        picture.setBottom(std::min(v.bottom(), m_rcLayout[CScreenScene::kRcBottomPanel].top() - 1));
    }
    // A title that found no room in the caption is drawn over the picture: the text stays above it.
    if (const CScreenScene::CaptionTitle title = CaptionTitleShown(); picture.contains(title.rect.topLeft()))
        picture.setBottom(std::max(picture.top(), title.rect.top() - 1));
    if (picture.isEmpty())
        return;
    const int room = std::max(picture.width() - 20, 1);
    float size = 30;
    QFont font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), size, 800);
    // The size goes down from 30 one point at a time until the text fits, and stops at 8 even if
    // it is still too wide. The 2 added to the width is the offset of the shadow.
    while (size > 8 && QFontMetrics(font).horizontalAdvance(text) + 2 > room)
        font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), --size, 800);
    p.setFont(font);
    QRect box(0, 0, room, std::min(100, picture.height()));
    box.moveCenter(picture.center());
    // The dark copy goes first, two pixels right and down, so the light text lies over it as over
    // a shadow.
    p.setPen(QColor(100, 100, 100));
    p.drawText(box.translated(2, 2), Qt::AlignCenter, text);
    p.setPen(QColor(230, 230, 230));
    p.drawText(box, Qt::AlignCenter, text);
}

void CTSQPlayerDlg::DrawCaption(QPainter& p) {
    QRectF icon(CaptionIconRect());
    if (m_bIconHover)
        p.fillRect(icon, QColor(76, 76, 76));
    // The pressed look shows only while the pointer is still on the icon. The background is filled
    // before the shift, so just the image moves by a pixel.
    if (m_bIconPressed && m_bIconPressedInside) {
        p.fillRect(icon, QColor(62, 123, 188));
        icon.translate(1, 1);
    }
    p.setOpacity(m_bIconDimmed ? 0.3 : 1.0);
    const QImage& image = IsOpen() ? m_iconOpen : m_iconClosed;
    if (!image.isNull()) {
        p.drawImage(icon, image);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(IsOpen() ? kHover : QColor(120, 120, 120));
        p.drawEllipse(icon.adjusted(6, 4, -6, -4));
    }
    // Only the icon is dimmed; the title below needs full opacity again.
    p.setOpacity(1.0);
    const CScreenScene::CaptionTitle title = CaptionTitleShown();
    _d2d_text_info_ info = PlayerText();
    info.strText = title.text;
    // The weight must match the font that CaptionTitleShown measures with, or the title could
    // outgrow the room it was fitted to.
    info.nFontWeight = 800;
    CScreenScene::DrawTitle(p, info, title.rect, 10);
}

// With the panels hidden the title has the whole title rectangle. With them shown it goes beside
// the buttons if it fits there, otherwise on a line over the picture, fitted anew to that line's
// width.
CScreenScene::CaptionTitle CTSQPlayerDlg::CaptionTitleShown() const {
    QRect room = m_rcLayout[CScreenScene::kRcTitle];
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 800));
    if (!m_bPanelsShown)
        return {room, player::FitTitle(m_strTitle, m_strFileName, metrics, room.width())};
    room.setWidth(room.width() - 330); // the eight caption buttons
    const QString inCaption = player::FitTitle(m_strTitle, m_strFileName, metrics, room.width());
    // FitTitle can return a text that is still wider than the room, so the result is measured
    // again here.
    if (metrics.horizontalAdvance(inCaption) <= room.width())
        return {room, inCaption};
    // Too little room beside the buttons for the recording's time: the title takes a line of its own
    // over the picture's bottom left, above the line of the frame's time and requesters.
    const int left = rect().left() + 10;
    const QRect below(left, m_rcLayout[CScreenScene::kRcBottomPanel].top() - 54,
                      m_rcLayout[CScreenScene::kRcColorColumn].left() - 10 - left, 20);
    return {below, player::FitTitle(m_strTitle, m_strFileName, metrics, below.width())};
}

void CTSQPlayerDlg::CalcTimelineRects() {
    const QRect t = TrackRect();
    // QRect::right() is the last pixel inside, so one is added to get the exclusive edge that
    // FrameX is given.
    const int left = t.left(), right = t.right() + 1;
    const int y0 = ViewRect().bottom() + 1;
    const int n = m_nFrameCount;
    // The inner max keeps the upper bound at 1 for a file with no frames, since std::clamp needs a
    // lower bound that is not above the upper one.
    const int cur = std::clamp(m_camera.Player().m_nCurrFrame.load(), 1, std::max(n, 1));
    auto X = [&](int frame) { return player::FrameX(left, right, frame, n); };
    const int xf = X(m_nRangeFirst), xl = X(m_nRangeLast) - 1, xc = X(cur);
    // Both corners of a QRect made from two points lie inside it, hence the -1 on the right. A
    // range of a single frame gives a band of zero width.
    m_rcBand = QRect(QPoint(X(m_nRangeFirst), y0 + 27), QPoint(X(m_nRangeLast) - 1, y0 + 32));
    // With xf at 100 the handle covers 95 to 104, ten pixels. DrawTimeline gets the tip back as
    // left() + 5, so the two must change together.
    m_rcFirstHandle = QRect(QPoint(xf - 5, y0 + 42), QPoint(xf + 4, y0 + 49));
    m_rcLastHandle = QRect(QPoint(xl - 5, y0 + 42), QPoint(xl + 4, y0 + 49));
    m_rcThumb = QRect(QPoint(xc - 5, y0 + 21), QPoint(xc + 4, y0 + 39));
    const QFontMetrics fm(font());
    m_rcFirstLabel = player::RangeLabelRect(xf, y0 + 54, fm, n);
    m_rcLastLabel = player::RangeLabelRect(xl, y0 + 54, fm, n);
    // This needs both labels in place, as it may move them apart when the range is short.
    player::SeparateLabels(m_rcFirstLabel, m_rcLastLabel);
    const QString total = QStringLiteral(" / %1").arg(std::max(n, 0));
    const int totalW = fm.horizontalAdvance(total);
    const int boxW = fm.horizontalAdvance(QStringLiteral("9999"));
    const int totalRight = width() - 10;
    // In a window 800 wide, with " / n" 40 wide and "9999" 32 wide, the counter covers 718 to 749
    // and the total follows from 750 to 789. The box is sized for four digits, so it does not
    // shift as the number grows from 1 to 9999.
    m_rcCounter = QRect(QPoint(totalRight - totalW - boxW, y0 + 90), QPoint(totalRight - totalW - 1, y0 + 109));
}

void CTSQPlayerDlg::DrawTimeline(QPainter& p) {
    const QRect strip(QPoint(0, ViewRect().bottom() + 1), QPoint(width() - 1, height() - 1));
    p.fillRect(strip, palette().window());
    const QColor text = palette().windowText().color();
    const QRect t = TrackRect();
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.drawLine(t.left(), t.top(), t.right(), t.top());
    p.setFont(font());
    const int cur = m_camera.Player().m_nCurrFrame.load();
    // A file that shows no picture has no frames to count or choose.
    if (!ShowsFrames())
        return;
    // With a single frame there is no range or position to choose, so only the counter is drawn.
    if (m_nFrameCount > 1) {
        const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
        p.setPen(text);
        p.drawText(m_rcFirstLabel, Qt::AlignCenter, QString::number(m_nRangeFirst));
        p.drawText(m_rcLastLabel, Qt::AlignCenter, QString::number(m_nRangeLast));
        const QColor band(140, 140, 140);
        p.setPen(m_bHoverBand ? text : QColor(Qt::black));
        p.setBrush(m_bHoverBand ? kHover : band);
        // A one-pixel outline makes drawRect cover a pixel more than the given width and height;
        // taking one off keeps it inside m_rcBand.
        p.drawRect(m_rcBand.adjusted(0, 0, -1, -1));
        p.setPen(m_bHoverThumb ? text : QColor(Qt::black));
        p.setBrush(m_bHoverThumb ? kHover : QColor(230, 230, 230));
        p.drawRect(m_rcThumb.adjusted(0, 0, -1, -1));
        auto handle = [&](const QRect& r, bool hover) {
            const int x = r.left() + 5, top = r.top();
            QPainterPath path;
            path.moveTo(x, top);
            path.lineTo(x - 5, top + 8);
            path.lineTo(x + 5, top + 8);
            path.closeSubpath();
            p.setPen(hover ? QPen(text) : QPen(Qt::NoPen));
            p.setBrush(hover ? kHover : band);
            p.drawPath(path);
            // The tip is at 42 below the strip's top, so the line reaches up to 32, the last row
            // of the band.
            if (hover)
                p.drawLine(x, top, x, top - 10);
        };
        // Handles closer than ten pixels intersect: tips at 590 and 598 cover 585 to 594 and 593
        // to 602. If the range also ends at the file's last frame, the last handle is left out
        // unless the first is hovered, so it does not cover the first.
        const bool overlap = m_rcFirstHandle.intersects(m_rcLastHandle) && m_nRangeLast == m_nFrameCount;
        handle(m_rcFirstHandle, m_bHoverFirst);
        if (!overlap || m_bHoverFirst)
            handle(m_rcLastHandle, m_bHoverLast);
        if (!drag) {
            p.setBrush(Qt::NoBrush);
            p.setPen(kHover);
            for (const QRect& r : {m_rcFirstLabel, m_rcLastLabel})
                if (r.contains(m_ptMouse))
                    p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
        p.setPen(text);
        p.drawText(QRect(QPoint(m_rcThumb.center().x() - 15, strip.top() + 1),
                         QPoint(m_rcThumb.center().x() + 14, strip.top() + 19)),
                   Qt::AlignCenter, QString::number(cur));
    }
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    p.drawText(m_rcCounter, Qt::AlignRight | Qt::AlignVCenter, QString::number(cur));
    p.drawText(QRect(QPoint(m_rcCounter.right() + 1, m_rcCounter.top()), QPoint(width() - 11, m_rcCounter.bottom())),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" / %1").arg(std::max(m_nFrameCount, 0)));
    const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
    // The outline marks the counter under the mouse, except during a drag. It reaches ten pixels
    // further left, so a counter at 718 to 749 is framed from 708 to 749.
    if (!drag && m_rcCounter.contains(m_ptMouse)) {
        p.setPen(kHover);
        p.drawRect(m_rcCounter.adjusted(-10, 0, -1, -1));
    }
}
