// Draws text runs as outlined geometry so captions stay readable over any thermal image.
#pragma once

#include <QBrush>
#include <QPainterPath>

#include <optional>

class QPainter;

// One renderer per drawn text: each glyph run arrives as a path placed at its baseline origin,
// is stroked with the outline brush and filled over it with the fill brush (or a range's effect brush).
class CD2DOutlineRender {
public:
    CD2DOutlineRender(QPainter* target, float strokeWidth, std::optional<QBrush> outlineBrush,
                      std::optional<QBrush> fillBrush, bool fill, bool outline);
    CD2DOutlineRender(const CD2DOutlineRender&) = delete;
    CD2DOutlineRender& operator=(const CD2DOutlineRender&) = delete;

    // `glyphs` is the run's outline relative to its baseline origin. A run with a drawing effect
    // is filled with the effect's brush whatever the fill flag says, and stroked in white.
    void DrawGlyphRun(QPointF baselineOrigin, const QPainterPath& glyphs, const QBrush* effect = nullptr);

    // Underlines, strike-throughs and inline objects are not drawn.
    void DrawUnderline() {}
    void DrawStrikethrough() {}
    void DrawInlineObject() {}

private:
    QPainter* m_pRenderTarget;
    float m_fStrokeWidth;
    std::optional<QBrush> m_pOutlineBrush;
    std::optional<QBrush> m_pFillBrush;
    bool m_bFill;
    bool m_bOutline;
};
