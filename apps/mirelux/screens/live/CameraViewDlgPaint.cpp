// Painting of the live screen: the scene is composed in an image, then drawn to the window in one step.
#include "screens/live/CameraViewDlg.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/GroupInfo.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/NotifyList.h"
#include "qv_link/QvLinkProtocol.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QRect R(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

} // namespace

void CCameraViewDlg::paintEvent(QPaintEvent*) {
    QPainter window(this);
    // The newest published frame is drawn without any lock the stream thread waits for: a slow
    // paint never delays the network. Between frames the last one stays.
    const std::shared_ptr<const PublishedFrame> frame = m_camera.NewestFrame();
    if (m_sceneImage.size() != size())
        m_sceneImage = QImage(size(), QImage::Format_RGB32);
    {
        QPainter scene(&m_sceneImage);
        DrawScene(scene, frame.get());
    }
    ++m_nScenes;
    window.drawImage(0, 0, m_sceneImage);
    if (m_camera.IsConnected())
        m_pNotices->RemoveInvisible();
}

void CCameraViewDlg::CalcLayoutRects() {
    m_rcLayout = CScreenScene::CalcLayout(rect());
    const int mx = width() / 2, my = height() / 2;
    m_rcReconnect = R(mx - 50, my + 40, mx + 50, my + 70);

    m_scene.KeepNavigatorInView(rect());
}

void CCameraViewDlg::UpdateLayout() {
    CalcLayoutRects();
    const bool connected = m_camera.IsConnected();
    m_scene.PlaceImage(rect(), m_rcLayout, m_bPanelsShown != 0, connected);
    if (connected) {
        m_colorBar.SetRect(m_rcLayout[kRcColorBar]);
        if (m_camera.IsStartComplete())
            m_scene.MarkBrushDirty();
        m_levelSpan.Resize(m_rcLayout[kRcLevelSpan]);
    }
}

void CCameraViewDlg::SetPanelsShown(bool shown) {
    m_bPanelsShown = shown;
    m_scene.PlaceImage(rect(), m_rcLayout, shown, m_camera.IsConnected());
}

LiveLinkView CCameraViewDlg::ShownView() const {
    // The stream thread marks the camera disconnected a moment before the strand takes in the loss;
    // a paint in between would show a connected screen without its picture, and the Reconnect button
    // of a camera the watchdog is about to reconnect. The user's close clears "was connected" first.
    LiveLinkView view = m_link.View();
    if ((view.state == LiveScreenState::Streaming || view.state == LiveScreenState::NoFrames) &&
        !m_camera.IsConnected() && view.wasConnected) {
        view.framesRefused = LossRefusesFrames();
        view.state =
            !view.framesRefused && LossSettingRetries() ? LiveScreenState::LostReconnectPending : LiveScreenState::Lost;
    }
    return view;
}

QString CCameraViewDlg::CameraAddress() const {
    if (m_pOption && !m_pOption->m_strCameraIP.isEmpty())
        return m_pOption->m_strCameraIP;
    return m_spCameraInfo ? QString::fromStdString(m_spCameraInfo->strIP) : QString();
}

QString CCameraViewDlg::GetStateText() const {
    return StateText(ShownView());
}

QString CCameraViewDlg::StateText(const LiveLinkView& view) const {
    CUtilManager& util = CUtilManager::GetInstance();
    // After the quick tries the camera is still tried at the slow pace: the screen says so, or the
    // user would take the loss for the end and the Reconnect button for the only way back.
    const auto stillTrying = [&](QString text) {
        if (!view.slowRetry)
            return text;
        const int seconds = int((m_services.slowRetryMs + 999) / 1000);
        return text + QLatin1Char('\n') + QString::asprintf(util.LoadLangString(50392).toUtf8().constData(), seconds);
    };
    switch (view.state) {
    case LiveScreenState::NoFrames: return util.LoadLangString(50027);
    case LiveScreenState::ClosedByUser: return util.LoadLangString(50030);
    case LiveScreenState::ConnectFailed:
        // A camera of the family this viewer does not show is told as such, with its model code.
        if (const int model = m_camera.RefusedModelCode(); model >= 0)
            return stillTrying(util.LoadLangString(model < qvlink::wire::model::kRvBuiltin ? 50420 : 50421)
                                   .arg(QString::number(model, 16).rightJustified(2, QLatin1Char('0')).toUpper()));
        if (m_camera.InfoNotUnderstood())
            return stillTrying(util.LoadLangString(50390));
        // Where it was tried, so a wrong address or port shows.
        return stillTrying(
            util.LoadLangString(50028) + QLatin1Char('\n') +
            util.LoadLangString(50442).arg(QStringLiteral("%1:%2").arg(CameraAddress()).arg(m_camera.ConnectPort())));
    case LiveScreenState::Lost: return stillTrying(util.LoadLangString(view.framesRefused ? 50387 : 50029));
    case LiveScreenState::AutoReconnecting:
        return QString::asprintf("%s [ %d / %d ]", util.LoadLangString(50024).toUtf8().constData(), int(view.tries),
                                 kMaxTries);
    case LiveScreenState::LostReconnectPending: return util.LoadLangString(50031);
    case LiveScreenState::ReconnectFailed:
        return QString::asprintf("%s [ %d / %d ]", util.LoadLangString(50023).toUtf8().constData(), int(view.tries),
                                 kMaxTries);
    case LiveScreenState::ManualReconnecting: return QStringLiteral("Reconnecting...");
    default: return QString();
    }
}

void CCameraViewDlg::DrawScene(QPainter& p, const PublishedFrame* frame) {
    p.resetTransform();
    p.fillRect(rect(), Qt::black);
    const QImage bitmap = m_scene.CreateImageBitmap(frame);
    m_render.SetFrame(frame);
    // Read after the bitmap, which is null once the camera is disconnected: one state for the whole paint.
    const LiveLinkView view = ShownView();
    if (bitmap.isNull() || view.state != LiveScreenState::Streaming) {
        DrawDisconnected(p, bitmap, view);
    } else {
        m_lastImageSize = bitmap.size();
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        CScreenScene::Overlay overlay;
        overlay.client = rect();
        overlay.alarmLabels = m_manager.IsAlarmOn(m_nScreenIdx) || (m_pOption && m_pOption->m_bAlarm.load());
        overlay.cursorInside = rect().contains(cursor) && !IsPointInPanels(cursor) && underMouse();
        overlay.cursor = cursor;
        // A title with no room in the caption lies over the picture, drawn after it.
        if (const QRect title = CaptionTitleShown().rect; !m_rcLayout[CScreenScene::kRcCaption].contains(title))
            overlay.title = title;
        m_scene.DrawImageLayers(p, overlay, *frame, bitmap);
        if (m_bPanelsShown) {
            CScreenScene::DrawPanelBackgrounds(p, m_rcLayout, m_bDarkTheme != 0);
            CScreenScene::DrawCaptionButtons(p, m_captionButtons);
            m_scene.DrawTools(p, m_rcLayout, m_bDarkTheme != 0);
        }
        if (m_bRubberBand)
            m_scene.DrawRubberBand(p, m_ptRubberStart, m_ptRubberCurrent, false);
    }
    if (m_services.whilePainting && !bitmap.isNull())
        m_services.whilePainting();
    m_render.SetFrame(nullptr);
    DrawCaption(p, view.state);
    if (m_pNotices->Count() != 0)
        m_scene.DrawNotices(p, *m_pNotices, rect(), m_rcLayout, m_bPanelsShown != 0, m_bDarkTheme != 0);
}

void CCameraViewDlg::DrawDisconnected(QPainter& p, const QImage& bitmap, const LiveLinkView& view) {
    const LiveScreenState state = view.state;
    const QString text = StateText(view);
    if (state == LiveScreenState::NoFrames && !bitmap.isNull()) {
        QRect none;
        m_render.DrawImage(rect(), m_nScreenIdx, p, bitmap, 0.5f, none);
    }
    DrawCaption(p, state);
    const bool withButton = state != LiveScreenState::NoFrames && state != LiveScreenState::AutoReconnecting &&
                            state != LiveScreenState::LostReconnectPending &&
                            state != LiveScreenState::ReconnectFailed && state != LiveScreenState::ManualReconnecting;
    QRect box = StateTextRect();
    if (withButton) {
        // A text of many lines (a narrow screen) goes up rather than under the button.
        const int room = m_rcReconnect.top() - 4;
        const QRect need = QFontMetrics(StateTextFont()).boundingRect(box, kStateTextFlags, text);
        if (need.bottom() > room)
            box.translate(0, room - need.bottom());
    }
    p.setFont(StateTextFont());
    p.setPen(QColor(100, 100, 100));
    p.drawText(box, kStateTextFlags, text);
    p.setPen(QColor(230, 230, 230));
    p.drawText(box.translated(-2, -2), kStateTextFlags, text);
    if (state == LiveScreenState::AutoReconnecting || state == LiveScreenState::ReconnectFailed ||
        state == LiveScreenState::ManualReconnecting)
        DrawReconnectAnimation(p);
    if (withButton) {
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

QRect CCameraViewDlg::StateTextRect() const {
    // The shadow is drawn 2 px up and left: the margin keeps both copies inside.
    static constexpr int kMargin = 8;
    return rect().adjusted(kMargin, 0, -kMargin, 0);
}

QFont CCameraViewDlg::StateTextFont() {
    return CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 20, 800);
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

void CCameraViewDlg::DrawCaption(QPainter& p, LiveScreenState shown) {
    const bool connected = shown == LiveScreenState::Streaming;
    if (!m_iconConnected.isNull() && !m_iconDisconnected.isNull()) {
        QRectF icon(CaptionIconRect());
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
    const CScreenScene::CaptionTitle title = CaptionTitleShown();
    if (title.rect.width() <= 0 || title.text.isEmpty())
        return;
    _d2d_text_info_ info = m_captionText;
    info.strText = title.text;
    info.fFontSize = 13.0f;
    info.nTextAlign = 0;
    info.nParagraphAlign = 2;
    info.clrFill = connected ? QColor(255, 255, 255) : QColor(180, 180, 180);
    info.clrOutline = Qt::black;
    info.fOutlineWidth = 0.7f;
    info.nFontWeight = 800;
    CScreenScene::DrawTitle(p, info, title.rect, 5);
}

CScreenScene::CaptionTitle CCameraViewDlg::CaptionTitleShown() const {
    QRect room = m_rcLayout[kRcTitle];
    QRect below;
    if (m_bPanelsShown) {
        room.setRight(room.right() - 360);
        // The picture's bottom left corner, above the bottom panel: the notices fill the top right and
        // the alarm labels the top left.
        const int left = rect().left() + 10;
        below = QRect(left, m_rcLayout[kRcBottomPanel].top() - 26, m_rcLayout[kRcColorColumn].left() - 10 - left, 20);
    }
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 800));
    return CScreenScene::PlaceCaptionTitle(m_strTitle, metrics, room, below);
}

void CCameraViewDlg::TogglePanels() {
    // The panels show only with a picture; the table hides them when the picture goes.
    if (!m_bPanelsShown && ScreenState() != LiveScreenState::Streaming)
        return;
    SetPanelsShown(!m_bPanelsShown);
    m_levelSpan.Show(m_bPanelsShown);
    if (m_bPanelsShown)
        m_levelSpan.Resize(m_rcLayout[kRcLevelSpan]);
}
