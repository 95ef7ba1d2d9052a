#include "levelspan/LevelSpanTool.h"

#include <QPainter>

void CLevelSpanTool::Initialize(QWidget* screen, int screenIdx, int histogramBins, const QRect& rect, CCameraDataInfo*,
                                void*, CColorBarCtrl*, void*) {
    m_pScreen = screen;
    m_nScreenIdx = screenIdx;
    m_nBins = histogramBins;
    m_rect = rect;
}

void CLevelSpanTool::Draw(QPainter& target, const std::uint32_t*) {
    if (!m_bShow || m_rect.isEmpty())
        return;
    target.save();
    target.setPen(QPen(QColor(200, 200, 200), 1));
    target.setBrush(Qt::NoBrush);
    target.drawRect(QRectF(m_rect).adjusted(0.5, 0.5, -0.5, -0.5));
    target.restore();
}
