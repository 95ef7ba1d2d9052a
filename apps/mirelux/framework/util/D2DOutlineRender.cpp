#include "framework/util/D2DOutlineRender.h"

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
    // The outline goes under the fill: stroked over it, its inner half would cover a glyph thinner than
    // the pen (an underscore, a point). What shows of it around the glyph is the same either way.
    if (!effect) {
        if (m_bOutline && m_pOutlineBrush)
            p.strokePath(path, QPen(*m_pOutlineBrush, m_fStrokeWidth));
        if (m_bFill) {
            if (!m_pFillBrush)
                m_pFillBrush = QBrush(Qt::white); // kept for the following runs
            p.fillPath(path, *m_pFillBrush);
        }
    } else {
        if (m_bOutline)
            p.strokePath(path, QPen(QBrush(Qt::white), m_fStrokeWidth));
        p.fillPath(path, *effect);
    }
    p.restore();
}
