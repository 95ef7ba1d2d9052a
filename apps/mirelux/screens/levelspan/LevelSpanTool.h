// Level and span tool of a screen (the histogram strip in the bottom panel). Today it keeps its
// place and visibility and draws its frame; dragging the range is not built yet, so its mouse
// calls do nothing and it lets every key through.
#pragma once

#include <QRect>

#include <cstdint>

class CCameraDataInfo;
class CColorBarCtrl;
class QKeyEvent;
class QPainter;
class QWidget;

class CLevelSpanTool {
public:
    void Initialize(QWidget* screen, int screenIdx, int histogramBins, const QRect& rect, CCameraDataInfo* camera,
                    void* roiSet, CColorBarCtrl* colorBar, void* writeFactory);
    void Show(int show) { m_bShow = show; }
    [[nodiscard]] int IsShown() const { return m_bShow; }
    void Resize(const QRect& rect) { m_rect = rect; }
    [[nodiscard]] QRect Rect() const { return m_rect; }
    void Draw(QPainter& target, const std::uint32_t* palette);
    // 0 eats the key.
    int PreTranslateKey(const QKeyEvent*) { return 1; }

    bool OnMouseMove(QPoint) { return false; }
    bool OnLButtonDown(QPoint) { return false; }
    bool OnLButtonUp(QPoint) { return false; }
    [[nodiscard]] bool IsDragging() const { return false; }

private:
    QWidget* m_pScreen = nullptr;
    int m_nScreenIdx = -1;
    int m_nBins = 256;
    int m_bShow = 1;
    QRect m_rect;
};
