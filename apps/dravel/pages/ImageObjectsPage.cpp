/*
 * Paints the live image with its objects and routes mouse and keyboard input to either a tracker
 * drag or a rubber band. A left press goes to the derived page's OnLButtonDown, which can call
 * PressObjects to choose between the two; move, release and Escape then act on whichever is
 * running, with the drag checked first. The derived page learns of the outcome through
 * ObjectsMoved or OnBandEnd. Painting goes through a back buffer of the page's size, and the image
 * control only supplies the geometry.
 */
#include "pages/ImageObjectsPage.h"

#include "measure/MeasureDraw.h"
#include "pages/WzPageParts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

CImageObjectsPage::CImageObjectsPage(IDravelPageHost& host, const char* className, std::vector<std::string>* orderLog)
    : CStandInImagePage(host, className, orderLog, false) {
    // The image control keeps one place, as objects are placed against it before the page is laid out.
    m_imageCtrl = new QFrame(this);
    m_imageCtrl->setObjectName(QStringLiteral("1175"));
    m_imageCtrl->setFrameShape(QFrame::Box);
    m_imageCtrl->setLineWidth(1);
    // The one-pixel frame on each side leaves 320 x 240 for the image.
    m_imageCtrl->setGeometry(10, 10, 322, 242);
    // Presses over the image must reach the page's own mouse handlers, not the frame.
    m_imageCtrl->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    // Without tracking, Qt sends moves only while a button is down, and the cursor couldn't change
    // on mere hovering.
    setMouseTracking(true);
}

CImageObjectsPage::~CImageObjectsPage() {
    m_tracker.ClearSelection();
}

// Right and bottom lie one past the last pixel: at its set place the control gives 10, 10, 332,
// 252.
PageRect CImageObjectsPage::ImageCtrlRect() const {
    const QPoint origin = m_imageCtrl->mapTo(this, QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + m_imageCtrl->width(), origin.y() + m_imageCtrl->height()};
}

void CImageObjectsPage::DrawImage() {
    CStandInImagePage::DrawImage();
    ObjectsMoved();
    if (isVisible())
        update();
}

QSize CImageObjectsPage::BlockImageSize(const IRF_CAMERA_INFO_T& info) {
    if (wzpage::Byte(info, wzpage::field::kResolutionCode) == qvlink::wire::model::kWz640Resolution)
        return {640, 480};
    return wzpage::Byte(info, wzpage::field::kTvSystem) != 0 ? QSize(384, 288) : QSize(320, 240);
}

bool CImageObjectsPage::TakeGeometry() {
    m_rectImageCtrl = ImageCtrlRect();
    const QRect client = m_imageCtrl->contentsRect();
    // The image is centred; an odd margin puts its extra pixel on the left or top.
    m_ptOffset.setX(client.width() > m_nWidth ? (client.width() - m_nWidth + 1) / 2 : 0);
    m_ptOffset.setY(client.height() > m_nHeight ? (client.height() - m_nHeight + 1) / 2 : 0);
    return m_nWidth > 0 && m_nHeight > 0 && client.width() > 0 && client.height() > 0;
}

void CImageObjectsPage::StartBand(QPoint point) {
    m_bBand = true;
    m_bandOrigin = point;
    m_band->setGeometry(QRect(point, QSize()));
    m_band->show();
}

void CImageObjectsPage::EndBand(QPoint to) {
    // The band state is cleared before the derived page is told, so OnBandEnd already finds the
    // band hidden and finished.
    m_bBand = false;
    m_band->hide();
    OnBandEnd(m_bandOrigin, to);
}

bool CImageObjectsPage::PressObjects(QPoint point, bool ctrl) {
    // Refreshed here because a press may come after the control's rectangle has changed but before
    // the next paint.
    m_rectImageCtrl = ImageCtrlRect();
    if (m_tracker.HitTest(point) != CMultiRectTracker::hitNothing) {
        m_tracker.Track(this, point);
        return true;
    }
    if (!ctrl)
        m_tracker.ClearSelection();
    StartBand(point);
    return false;
}

// Everything is composed in the buffer and copied to the page in one go. The geometry is taken
// first, since the drawing and the clip below depend on the current rectangle and offset.
void CImageObjectsPage::paintEvent(QPaintEvent*) {
    TakeGeometry();
    if (m_backBuffer.size() != size())
        m_backBuffer = QImage(size(), QImage::Format_RGB32);
    // The buffer is kept between paints, so the old picture has to be wiped each time.
    m_backBuffer.fill(palette().window().color());
    {
        // The inner scope ends this painter before the buffer is drawn onto the page.
        QPainter painter(&m_backBuffer);
        const QRect window = m_rectImageCtrl.ToQRect();
        const QRect client = m_imageCtrl->contentsRect().translated(window.topLeft());
        painter.fillRect(window, Qt::black);
        measure::DrawLiveImage(painter, client, m_ptOffset, window.size(), m_pGrey, m_pPalette, m_nWidth, m_nHeight);
        // The objects and their labels belong to the image: nothing of them reaches the page around it.
        painter.save();
        painter.setClipRect(client);
        DrawObjects(painter);
        painter.restore();
        // Drawn after the clip is lifted, so the tracker's marks aren't cut at the image's edge.
        m_tracker.Draw(painter);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_backBuffer);
}

void CImageObjectsPage::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(point, event->modifiers() & Qt::ControlModifier);
    } else if (event->button() == Qt::RightButton && m_tracker.IsTracking()) {
        m_tracker.TrackCancel();
        ObjectsMoved();
    }
}

void CImageObjectsPage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The order matters: a running drag takes the move first, then a band, and only an idle mouse
    // changes the cursor.
    if (m_tracker.TrackMouseMove(point))
        return;
    if (m_bBand) {
        // Normalized, as the mouse may go left of or above the press point, which would give a
        // negative size.
        m_band->setGeometry(QRect(m_bandOrigin, point).normalized());
        return;
    }
    if (!m_tracker.SetCursor(this, point))
        unsetCursor();
}

void CImageObjectsPage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // The tracker finishes before ObjectsMoved, so the derived page takes the coordinates from the
    // completed drag. A release with neither drag nor band only repaints.
    if (m_tracker.IsTracking()) {
        m_tracker.TrackRelease(point);
        ObjectsMoved();
    } else if (m_bBand) {
        EndBand(point);
    }
    update();
}

void CImageObjectsPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_tracker.IsTracking()) {
        m_tracker.TrackCancel();
        ObjectsMoved();
        update();
        return;
    }
    // Escape ends a band as if there had been none: a click at the press point. The key stays
    // here; the dialog would take it as its own cancel and close.
    if (event->key() == Qt::Key_Escape && m_bBand) {
        EndBand(m_bandOrigin);
        update();
        return;
    }
    // Escape with nothing running, like other keys, goes on to the base class.
    CStandInImagePage::keyPressEvent(event);
}
