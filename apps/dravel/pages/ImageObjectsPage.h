// Base of the WZ pages that show the live image with measurement objects over it (Alarm,
// Analysis): the image control, the back buffer the page paints from, and the mouse plumbing that
// feeds the tracker (press, move, release; Escape or the right button cancel a drag).
#pragma once

#include "measure/MultiRectTracker.h"
#include "pages/StandInPage.h"

#include <QImage>

class QFrame;
class QRubberBand;

class CImageObjectsPage : public CStandInImagePage {
public:
    // The controls beside the image control start at this page column.
    static constexpr int kControlsLeft = 10 + 322 + 10;

    // Every image: the objects' image coordinates follow at once (also while the page is hidden);
    // the page paints only when shown.
    void DrawImage() override;
    // The image control's window rectangle in page coordinates.
    PageRect ImageCtrlRect() const;
    // The image size the block announces: byte 5 = 1 640 x 480, else byte 6 not 0 384 x 288, else 320 x 240.
    static QSize BlockImageSize(const IRF_CAMERA_INFO_T& info);

    CMultiRectTracker m_tracker;
    PageRect m_rectImageCtrl;
    QPoint m_ptOffset;
    QFrame* m_imageCtrl = nullptr;

protected:
    CImageObjectsPage(IDravelPageHost& host, const char* className, std::vector<std::string>* orderLog);
    ~CImageObjectsPage() override;

    // Takes the control's rectangle and the image's centring offset; false while there is no image
    // or no control size to measure the objects against.
    bool TakeGeometry();
    // A rubber band follows the mouse from the point until the button is released.
    void StartBand(QPoint point);
    // The band ends at `to` (its origin: no band, a click).
    void EndBand(QPoint to);
    // A left press on the page: on an object the tracker drags the selection (true); elsewhere the
    // selection goes (Ctrl keeps it) and a band starts (false).
    bool PressObjects(QPoint point, bool ctrl);

    virtual void OnLButtonDown(QPoint point, bool ctrl) = 0;
    // The band ended at `to` (origin and end may be equal: a click).
    virtual void OnBandEnd(QPoint, QPoint) {}
    // A drag ended or was cancelled: the objects' image coordinates follow.
    virtual void ObjectsMoved() = 0;
    virtual void DrawObjects(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_backBuffer;
    QRubberBand* m_band = nullptr;
    QPoint m_bandOrigin;
    bool m_bBand = false;
};
