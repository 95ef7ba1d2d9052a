#include "util/D2DOutlineRender.h"

#include <QPainter>
#include <QPen>

CD2DOutlineRender::CD2DOutlineRender(QPainter* target, float strokeWidth, std::optional<QBrush> outlineBrush,
                                     std::optional<QBrush> fillBrush, bool fill, bool outline)
    : m_pRenderTarget(target), m_fStrokeWidth(strokeWidth), m_pOutlineBrush(std::move(outlineBrush)),
      m_pFillBrush(std::move(fillBrush)), m_bFill(fill), m_bOutline(outline) {}

void CD2DOutlineRender::DrawGlyphRun(QPointF baselineOrigin, const QPainterPath& glyphs, const QBrush* effect) {
    if (!m_pRenderTarget)
        return;
    const QPainterPath path = glyphs.translated(baselineOrigin);
    QPainter& p = *m_pRenderTarget;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!effect) {
        if (m_bFill) {
            if (!m_pFillBrush)
                m_pFillBrush = QBrush(Qt::white); // kept for the following runs
            p.fillPath(path, *m_pFillBrush);
        }
        if (m_bOutline && m_pOutlineBrush)
            p.strokePath(path, QPen(*m_pOutlineBrush, m_fStrokeWidth));
    } else {
        p.fillPath(path, *effect);
        if (m_bOutline)
            p.strokePath(path, QPen(QBrush(Qt::white), m_fStrokeWidth));
    }
    p.restore();
}
