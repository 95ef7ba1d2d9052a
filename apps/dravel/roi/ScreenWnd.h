// The image canvas of the RV sub-dialogs: one 32-bit image of the camera's size shown stretched to
// the client area, and the ROI list that turns the mouse and keys into shapes on it.
#pragma once

#include "roi/ObjectROI.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <list>

namespace roi {

class CScreenWnd;

class CManagerROI {
public:
    explicit CManagerROI(CScreenWnd* canvas) : m_pCanvas(canvas) {}
    virtual ~CManagerROI() { RemoveAll(); }
    CManagerROI(const CManagerROI&) = delete;
    CManagerROI& operator=(const CManagerROI&) = delete;

    void SetViewRect(const RoiRect& rc);
    void SetFlip(int flip);
    void SetMirror(int mirror);
    void SetScale(float x, float y);
    void SetImageSize(QSize size) { m_szImage = size; }
    void SetTempUnit(int unit);
    CObjectROI* CreateROI(int kind);
    bool DeleteAll();
    bool RemoveAll();
    static void OnShapeNotify(void* owner, CObjectROI* shape, bool done);
    // The shapes and the rubber band in image pixels.
    void DrawAll(QPainter& painter);
    // The shapes' labels in view pixels, over the stretched image.
    void DrawLabels(QPainter& painter);

    void OnLButtonDown(Qt::KeyboardModifiers flags, QPoint client);
    void OnLButtonUp(Qt::KeyboardModifiers flags, QPoint client);
    void OnRButtonDown(QPoint client);
    void OnKeyDown(int key);
    void OnKeyUp(int key);
    // Mouse input while a shape or the rubber band tracks; false when nothing tracks.
    bool FeedTrack(TrackInput input, QPoint client, Qt::KeyboardModifiers mods);
    // Ends a gesture cut short (grab lost, focus out, canvas hidden): nothing completes or is posted.
    void CancelTracking();
    bool IsTracking() const { return m_pTracked || m_bRubberBand; }

    QPoint ToImage(QPoint client) const;
    // The image point of a tracked gesture: the pointer is not confined to the view, so a point
    // beyond the image is taken on its edge, as a confined pointer would stop there however fast
    // it moved.
    QPoint ToImageInside(QPoint client) const;
    const std::list<CObjectROI*>& Shapes() const { return m_listROI; }
    CObjectROI* Pending() const { return m_pNewROI; }
    void Append(CObjectROI* shape) { m_listROI.push_back(shape); }

    int m_nEditMode = 0;
    int m_nCreateKind = 0;
    int m_bReadOnly = 0;
    int m_nMaxROI = 30;
    int m_bShiftDown = 0, m_bCtrlDown = 0;
    int m_bRubberBand = 0;
    RoiRect m_rcRubberBand;
    QString m_szFontFace = QStringLiteral("Arial");
    int m_nFontSize = 11;
    COLORREF m_clrText = 0xFFFFFF, m_clrTextOutline = 0;

private:
    void Wire(CObjectROI* shape);
    void EndShapeTrack();
    void UpdateRubberBand(QPoint image, bool whole);

    CScreenWnd* m_pCanvas;
    std::list<CObjectROI*> m_listROI;
    CObjectROI* m_pNewROI = nullptr;
    CObjectROI* m_pPressedROI = nullptr;
    CObjectROI* m_pTracked = nullptr;
    RoiRect m_rcView;
    QPoint m_ptDown, m_ptBandStart;
    float m_fScale1X = 1.0f, m_fScale1Y = 1.0f, m_fScale2X = 1.0f, m_fScale2Y = 1.0f;
    QSize m_szImage{0, 0};
    QPoint m_ptViewOffset{0, 0};
    int m_bFlip = 0, m_bMirror = 0, m_nTempUnit = 0;
};

class CScreenWnd : public QWidget {
public:
    explicit CScreenWnd(QWidget* parent = nullptr);
    ~CScreenWnd() override;

    void SetImageSize(unsigned width, unsigned height);
    bool AddROI(CObjectROI* shape);
    // The pixel buffer the owner writes (blue, green, red, fourth byte per pixel); null without an image.
    std::uint8_t* ImageBits() { return m_nImageBytes ? m_image.bits() : nullptr; }
    int ImageBytes() const { return m_nImageBytes; }
    QSize ImageSize() const { return {int(m_nImageWidth), int(m_nImageHeight)}; }
    CManagerROI& Manager() { return m_managerROI; }
    const RoiRect& ViewRect() const { return m_rcView; }
    // What the parent dialog runs for every WM_ROI_CHANGED the shapes post.
    std::function<void()> m_onRoiChanged;

    int m_nTool = 0;
    int m_bFlip = 0, m_bMirror = 0, m_nTempUnit = 0;
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend class CManagerROI;
    void UpdateView();
    void Grab(bool on);

    QImage m_image;
    unsigned m_nImageWidth = 0, m_nImageHeight = 0;
    int m_nImageBytes = 0;
    RoiRect m_rcView;
    CManagerROI m_managerROI;
};

} // namespace roi
