// Painting of the live screen: the scene is composed in an image, then drawn to the window in one step.
#include "live/CameraViewDlg.h"

#include "common/DebugTrace.h"
#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"
#include "freespace/CamNotify.h"
#include "freespace/NotifyList.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

QRect R(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

int MulDiv(int a, int b, int c) {
    return c == 0 ? -1 : int((static_cast<long long>(a) * b + c / 2) / c);
}

} // namespace

void CCameraViewDlg::paintEvent(QPaintEvent*) {
    QPainter window(this);
    // The newest published frame is drawn without any lock the stream thread waits for: a slow
    // paint never delays the network. Between frames the last one stays.
    const std::shared_ptr<const PublishedFrame> frame = m_camera.NewestFrame();
    if (m_scene.size() != size())
        m_scene = QImage(size(), QImage::Format_RGB32);
    {
        QPainter scene(&m_scene);
        DrawScene(scene, frame.get());
    }
    ++m_nScenes;
    window.drawImage(0, 0, m_scene);
    if (m_camera.IsConnected())
        m_pNotices->RemoveInvisible();
}

void CCameraViewDlg::resizeEvent(QResizeEvent* ev) {
    m_captionButtons.Layout(width());
    UpdateLayout();
    QWidget::resizeEvent(ev);
}

void CCameraViewDlg::CalcLayoutRects() {
    const int L = 0, T = 0, Rr = width(), B = height();
    m_rcLayout[kRcCaption] = R(L, T, Rr, T + kCaptionHeight);
    m_rcLayout[kRcTitle] = R(L + 35, T, Rr, T + 30);
    m_rcLayout[kRcColorColumn] = R(Rr - kColorColumnWidth, T + kCaptionHeight, Rr, B);
    int top = MulDiv(B - T, 85, 100);
    if (B - top < 100)
        top = B - 100;
    m_rcLayout[kRcBottomPanel] = R(L, top, Rr - kColorColumnWidth, B);
    const QRect& col = m_rcLayout[kRcColorColumn];
    m_rcLayout[kRcColorBar] =
        R(col.left() + 10, col.top() + 10, col.left() + col.width() - 55, col.top() + col.height() - 15);
    const QRect& panel = m_rcLayout[kRcBottomPanel];
    m_rcLayout[kRcLevelSpan] =
        R(panel.left() + 10, panel.top() + 10, panel.left() + panel.width(), panel.top() + panel.height() - 60);
    const int mx = (L + Rr) / 2, my = (T + B) / 2;
    m_rcReconnect = R(mx - 50, my + 40, mx + 50, my + 70);

    if (m_pOption && m_pOption->m_bZoomImage.load()) {
        QRect navi = m_pOption->m_rcNavi;
        if (navi.left() + navi.width() >= Rr)
            navi.moveLeft(Rr - navi.width());
        if (navi.top() + navi.height() >= B)
            navi.moveTop(B - navi.height());
        m_pOption->m_rcNavi = navi;
        m_pOption->m_rcZoom.moveTopLeft(navi.topLeft() + m_pOption->m_ptZoomOrigin);
        m_pOption->CalcScale();
        m_render.SetNaviRect(WinRect::FromQRect(m_pOption->m_rcNavi));
        m_render.SetZoomRect(WinRect::FromQRect(m_pOption->m_rcZoom));
        m_roi.UpdateScreenPoints();
    }
}

void CCameraViewDlg::UpdateLayout() {
    CalcLayoutRects();
    if (m_pOption) {
        m_pOption->m_rcView = rect();
        m_pOption->CalcScale();
    }
    if (m_camera.IsConnected()) {
        m_colorBar.SetRect(m_rcLayout[kRcColorBar]);
        if (m_camera.IsStartComplete())
            m_bBrushDirty = true;
        m_roi.UpdateScreenPoints();
        m_levelSpan.Resize(m_rcLayout[kRcLevelSpan]);
    }
}

bool CCameraViewDlg::IsPointInPanels(QPoint point) const {
    if (!m_bPanelsShown)
        return false;
    return m_rcLayout[kRcCaption].contains(point) || m_rcLayout[kRcColorColumn].contains(point) ||
           m_rcLayout[kRcBottomPanel].contains(point);
}

QString CCameraViewDlg::GetStateText() const {
    CUtilManager& util = CUtilManager::GetInstance();
    switch (m_nScreenState.load()) {
    case LiveScreenState::NoFrames: return util.LoadLangString(50027);
    case LiveScreenState::ClosedByUser: return util.LoadLangString(50030);
    case LiveScreenState::ConnectFailed: return util.LoadLangString(50028);
    case LiveScreenState::Lost: return util.LoadLangString(50029);
    case LiveScreenState::AutoReconnecting:
        return QString::asprintf("%s [ %d / %d ]", util.LoadLangString(50024).toUtf8().constData(),
                                 m_nReconnectTries.load(), kMaxTries);
    case LiveScreenState::LostReconnectPending: return util.LoadLangString(50031);
    case LiveScreenState::ReconnectFailed:
        return QString::asprintf("%s [ %d / %d ]", util.LoadLangString(50023).toUtf8().constData(),
                                 m_nReconnectTries.load(), kMaxTries);
    case LiveScreenState::ManualReconnecting: return QStringLiteral("Reconnecting...");
    default: return QString();
    }
}

void CCameraViewDlg::CreateColorBarBitmap() {
    const std::uint8_t* lut = m_camera.GetPaletteLUT();
    QLinearGradient gradient;
    const QRect bar = m_rcLayout[kRcColorBar];
    gradient.setStart(bar.left(), bar.top() + bar.height());
    gradient.setFinalStop(bar.left(), bar.top());
    for (int i = 0; i < 256; ++i) {
        const int r = lut[i * 3], g = lut[i * 3 + 1], b = lut[i * 3 + 2];
        m_paletteTable[std::size_t(i)] = std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
        gradient.setColorAt(std::min(1.0, (i + 1) * 0.390625 / 100.0), QColor(r, g, b));
    }
    gradient.setSpread(QGradient::PadSpread);
    m_colorBarGradient = gradient;
}

QImage CCameraViewDlg::CreateImageBitmap(const PublishedFrame* frame) const {
    if (!frame || !frame->HasImage() || !m_camera.IsConnected() || !m_camera.IsStartComplete())
        return {};
    const int w = frame->width, h = frame->height;
    const std::vector<std::uint8_t>& src = m_colorBar.IsothermCount() > 0 ? frame->iso : frame->paletted;
    const int bpp = m_camera.m_nDisplayBpp;
    const int pitch = (w * bpp + 31) / 32 * 4;
    if (bpp != 32 || src.size() < std::size_t(pitch) * std::size_t(h))
        return {};
    // A view over the published frame, not a copy: the caller holds the frame while it draws.
    return QImage(src.data(), w, h, pitch, QImage::Format_RGB32);
}

void CCameraViewDlg::DrawScene(QPainter& p, const PublishedFrame* frame) {
    p.resetTransform();
    p.fillRect(rect(), Qt::black);
    const QImage bitmap = CreateImageBitmap(frame);
    m_render.SetFrame(frame);
    if (bitmap.isNull() || m_nScreenState.load() != LiveScreenState::Streaming) {
        DrawDisconnected(p, bitmap);
    } else {
        m_lastImageSize = bitmap.size();
        QRect area = rect();
        if (m_bPanelsShown)
            area.adjust(0, kCaptionHeight, -m_rcLayout[kRcColorColumn].width(), -m_rcLayout[kRcBottomPanel].height());
        WinRect frameRect = WinRect::FromQRect(area);
        m_render.DrawImage(WinRect::FromQRect(area), m_nScreenIdx, p, bitmap, 1.0f, frameRect);
        const bool zoom = m_pOption && m_pOption->m_bZoomImage.load();
        m_roi.Draw(p, zoom, frame);
        if (m_manager.IsAlarmOn(m_nScreenIdx) || (m_pOption && m_pOption->m_bAlarm.load()))
            DrawAlarmLabels(p, rect(), *frame);
        if (m_pOption && m_pOption->m_bShowMinMax.load())
            m_render.DrawMinMaxMarkers(m_nScreenIdx, p, false, 0, false, nullptr, nullptr);
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        if (rect().contains(cursor) && !IsPointInPanels(cursor) && underMouse())
            m_render.DrawCursorTemp(m_nScreenIdx, p, QPointF(cursor));
        if (zoom)
            m_render.DrawZoomNavigator(m_nScreenIdx, &m_camera, p, bitmap);
        if (m_bPanelsShown) {
            DrawPanelBackgrounds(p);
            DrawCaptionButtons(p);
            if (m_bBrushDirty.exchange(false))
                CreateColorBarBitmap();
            const QBrush scale(m_colorBarGradient);
            m_colorBar.Draw(m_bDarkTheme, p, &scale, 0, QRectF());
            m_levelSpan.Draw(p, m_paletteTable.data());
        }
        if (m_bRubberBand && m_pOption) {
            const QPointF a = m_pOption->ImageToView(QPointF(m_ptRubberStart), zoom);
            const QPointF b = m_pOption->ImageToView(QPointF(m_ptRubberCurrent), zoom);
            QPen pen(Qt::white, 0.5);
            pen.setDashPattern({4, 4});
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::BevelJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(a, b).normalized());
        }
    }
    if (m_services.whilePainting && !bitmap.isNull())
        m_services.whilePainting();
    m_render.SetFrame(nullptr);
    DrawCaption(p);
    if (m_pNotices->Count() != 0)
        DrawNotices(p);
}

void CCameraViewDlg::DrawDisconnected(QPainter& p, const QImage& bitmap) {
    const LiveScreenState state = m_nScreenState.load();
    bool charts = false;
    {
        std::lock_guard lock(m_roi.ChartLock());
        charts = !m_roi.m_listChart.empty();
    }
    if (charts)
        CloseChildWindows();
    if (!m_bChildrenClosed.load() && state != LiveScreenState::FirstConnect) {
        // The alarm list closes here (queued: never inside a paint); the statistics viewer once it exists.
        m_bChildrenClosed = 1;
        platform::ui::PostToGui([h = platform::ui::WindowHandle(m_inbox), this] {
            if (h.lock())
                CloseAlarmList();
        });
    }
    m_bPanelsShown = 0;
    m_levelSpan.Show(0);
    const QString text = GetStateText();
    if (state == LiveScreenState::NoFrames && !bitmap.isNull()) {
        WinRect none;
        m_render.DrawImage(WinRect::FromQRect(rect()), m_nScreenIdx, p, bitmap, 0.5f, none);
    }
    DrawCaption(p);
    p.setFont(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 20, 800));
    p.setPen(QColor(100, 100, 100));
    p.drawText(rect(), Qt::AlignCenter, text);
    p.setPen(QColor(230, 230, 230));
    p.drawText(rect().translated(-2, -2), Qt::AlignCenter, text);
    if (state == LiveScreenState::AutoReconnecting || state == LiveScreenState::ReconnectFailed ||
        state == LiveScreenState::ManualReconnecting)
        DrawReconnectAnimation(p);
    if (state != LiveScreenState::NoFrames && state != LiveScreenState::AutoReconnecting &&
        state != LiveScreenState::LostReconnectPending && state != LiveScreenState::ReconnectFailed &&
        state != LiveScreenState::ManualReconnecting) {
        const QRectF button(m_rcReconnect);
        p.setFont(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 15, 400));
        if (!m_bReconnectPressed) {
            p.setOpacity(0.4);
            p.fillRect(button.translated(3, 3), QColor(180, 180, 180));
            p.setOpacity(1.0);
            p.fillRect(button, m_bReconnectHover ? QColor(92, 153, 218) : QColor(210, 210, 210));
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(button.adjusted(0.5, 0.5, -0.5, -0.5));
            p.drawText(button, Qt::AlignCenter, QStringLiteral("Reconnect"));
        } else {
            const QRectF pressed = button.translated(3, 3);
            p.fillRect(pressed, QColor(92, 153, 218));
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(pressed.adjusted(0.5, 0.5, -0.5, -0.5));
            p.drawText(pressed, Qt::AlignCenter, QStringLiteral("Reconnect"));
        }
    }
}

void CCameraViewDlg::DrawReconnectAnimation(QPainter& p) {
    const int mx = width() / 2, my = height() / 2;
    if (m_bDotPlace.exchange(false)) {
        m_rcDot = QRectF(QPointF(mx - 50, my + 50), QPointF(mx - 40, my + 60));
        m_nDotDir = 1;
    }
    const int left = int(m_rcDot.left());
    if (left >= mx + 80)
        m_nDotDir = 0;
    else if (left <= mx - 80)
        m_nDotDir = 1;
    m_rcDot.translate(m_nDotDir ? 5 : -5, 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor colour(62, 123, 188);
    const int behind = m_nDotDir ? -1 : 1;
    const int offsets[6] = {30, 25, 20, 15, 10, 5};
    const double alphas[6] = {0.1, 0.25, 0.4, 0.55, 0.7, 0.85};
    for (int i = 0; i < 6; ++i) {
        p.setOpacity(alphas[i]);
        p.fillRect(m_rcDot.translated(behind * offsets[i], 0), colour);
    }
    p.setOpacity(1.0);
    p.fillRect(m_rcDot, colour);
    p.setRenderHint(QPainter::Antialiasing, true);
}

void CCameraViewDlg::DrawCaption(QPainter& p) {
    const bool connected = m_nScreenState.load() == LiveScreenState::Streaming;
    if (!m_iconConnected.isNull() && !m_iconDisconnected.isNull()) {
        QRectF icon(m_rcCaptionIcon);
        if (m_bIconHover)
            p.fillRect(icon, QColor(76, 76, 76));
        if (m_bIconPressed) {
            p.fillRect(icon, QColor(62, 123, 188));
            icon.translate(1, 1);
        }
        p.setOpacity(m_bIconDisabled ? 0.3 : 1.0);
        p.drawImage(icon, connected ? m_iconConnected : m_iconDisconnected);
        p.setOpacity(1.0);
    }
    QRect title = m_rcLayout[kRcTitle];
    if (m_bPanelsShown)
        title.setRight(title.right() - 360);
    if (title.width() <= 0 || m_strTitle.isEmpty())
        return;
    _d2d_text_info_ info = m_captionText;
    info.strText = m_strTitle;
    info.fFontSize = 13.0f;
    info.rcArea = title;
    info.nTextAlign = 0;
    info.nParagraphAlign = 2;
    info.clrFill = connected ? QColor(255, 255, 255) : QColor(180, 180, 180);
    info.clrOutline = Qt::black;
    info.fOutlineWidth = 0.7f;
    info.nFontWeight = 800;
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13, 800));
    const bool tooWide = metrics.horizontalAdvance(m_strTitle) > title.width();
    if (tooWide) {
        // The title is cut at the rectangle; "..." marks the cut.
        info.rcArea = R(title.left(), title.top(), title.left() + title.width() - 12, title.top() + title.height());
    }
    CUtilManager::D2DDrawText(p, info);
    if (tooWide && title.left() + title.width() - 12 > title.left() + 10) {
        _d2d_text_info_ dots = info;
        dots.strText = QStringLiteral("...");
        const int right = title.left() + title.width();
        dots.rcArea = R(right - 12, title.top(), right + 5, title.top() + title.height());
        CUtilManager::D2DDrawText(p, dots);
    }
}

void CCameraViewDlg::DrawPanelBackgrounds(QPainter& p) {
    const QColor fill = m_bDarkTheme ? QColor(0, 0, 0) : QColor(255, 255, 255);
    p.setOpacity(0.5);
    for (int which : {int(kRcCaption), int(kRcColorColumn), int(kRcBottomPanel)})
        p.fillRect(m_rcLayout[std::size_t(which)], fill);
    p.setOpacity(1.0);
}

void CCameraViewDlg::DrawCaptionButtons(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const auto& button : m_captionButtons.Buttons()) {
        const QImage& image = button->CurrentImage();
        if (!image.isNull())
            p.drawImage(button->m_rect.ToQRectF(), image);
    }
    p.restore();
}

void CCameraViewDlg::DrawAlarmLabels(QPainter& p, const QRect& client, const PublishedFrame& frame) {
    const std::uint32_t now = TickCount();
    if (now - m_dwBlinkTick >= 100) {
        m_dwBlinkTick = now;
        m_bBlink = !m_bBlink;
    }
    int shown = 0;
    int pos = 0;
    for (const PublishedFrame::Alarm& alarm : frame.alarms) {
        ++pos;
        if (!alarm.enabled)
            continue;
        const QRect label(client.left() + 10, kCaptionHeight + 25 * shown, 40, 30);
        ++shown;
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

void CCameraViewDlg::LayoutNotice(int i, int count, const std::shared_ptr<_cam_notify_>& notice) {
    const int width = notice->m_strText.size() >= 21 ? 250 : 150;
    int right = this->width() - 10;
    int top = 10;
    int limit = height();
    if (m_bPanelsShown) {
        right -= m_rcLayout[kRcColorColumn].width();
        top += kCaptionHeight;
        limit = m_rcLayout[kRcBottomPanel].top();
    }
    top += 35 * i;
    const bool further = i + 1 < count;
    const bool overflow = further && top + 35 + 30 > limit;
    notice->m_bExtra = overflow;
    const int left = right - (overflow ? 100 : width);
    const QRect area = R(left, top, right, top + 30);
    notice->m_rcArea[0] = area;
    notice->m_rcArea[1] = R(left + 5, top + 8, left + 21, top + 30 - 8);
    notice->m_rcArea[2] = R(right - 22, top + 1, right - 2, top + 16);
    notice->m_rcArea[3] = R(notice->m_rcArea[1].left() + notice->m_rcArea[1].width() + 5, top, right - 22, top + 30);
}

void CCameraViewDlg::DrawNotices(QPainter& p) {
    const auto notices = m_pNotices->Snapshot();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor frame = m_bDarkTheme ? Qt::white : Qt::black;
    const int count = int(notices.size());
    for (int i = 0; i < count; ++i) {
        const auto& n = notices[std::size_t(i)];
        LayoutNotice(i, count, n);
        const QColor colour = ColorFromRef(n->m_clrColor);
        const bool hovered = n->m_bStates[0].load(), pressed = n->m_bStates[1].load();
        const bool dims = n->m_bTimed;
        if (!n->m_bFading.load())
            n->m_fAlpha = (!hovered && !pressed && dims) ? 0.7f : 1.0f;
        const float alpha = n->m_fAlpha.load();
        p.setOpacity(alpha);
        p.fillRect(n->m_rcArea[0], colour);
        p.setPen(QPen(frame, 1));
        p.drawRect(n->m_rcArea[0].adjusted(0, 0, -1, -1));
        if (!m_iconNotice.isNull())
            p.drawImage(QRectF(n->m_rcArea[1]), m_iconNotice);
        p.setPen(Qt::white);
        QFont font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, dims ? 400 : 700);
        if (n->m_bExtra.load()) {
            p.setFont(font);
            p.drawText(n->m_rcArea[3], Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("..."));
            break;
        }
        font.setUnderline(n->m_bStyle && (hovered || pressed));
        p.setFont(font);
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(n->m_strText, Qt::ElideRight, n->m_rcArea[3].width());
        p.drawText(n->m_rcArea[3], Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
}

void CCameraViewDlg::TogglePanels() {
    m_bPanelsShown = !m_bPanelsShown;
    m_levelSpan.Show(m_bPanelsShown);
    if (m_bPanelsShown)
        m_levelSpan.Resize(m_rcLayout[kRcLevelSpan]);
}
