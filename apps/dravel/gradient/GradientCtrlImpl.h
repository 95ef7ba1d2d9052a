// Drawing, geometry and tooltips of the gradient editor.
#pragma once

#include "gradient/Peg.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class CGradientCtrl;
class QLabel;
class QPainter;

class CGradientCtrlImpl {
public:
    // One tooltip area of the control.
    struct Tool {
        int id = 0;
        QRect rect;
        QString text;
    };

    explicit CGradientCtrlImpl(CGradientCtrl* owner);
    virtual ~CGradientCtrlImpl();
    CGradientCtrlImpl(const CGradientCtrlImpl&) = delete;
    CGradientCtrlImpl& operator=(const CGradientCtrlImpl&) = delete;

    void Draw(QPainter& dc);
    void DrawColourBar(QPainter& dc);
    void DrawEndSquares(QPainter& dc);
    void DrawPegs(QPainter& dc);
    void DrawPeg(QPainter& dc, QPoint anchor, COLORREF colour, int direction);
    void DrawSelection(QPainter& dc, int selection);
    void DrawSelMarker(QPainter& dc, QPoint anchor, int direction);

    bool IsVertical() const;
    int GetBarThickness() const;
    // Length of the client area along the bar.
    int Extent() const;
    int PosToPixel(float pos) const;
    float PixelToPos(int coordinate) const;
    int GetPegOffset(int index) const;
    // GetPegOffset of every peg in one pass: what walks all pegs uses it, so a scheme of many pegs costs
    // one pass, not one per peg.
    std::vector<int> PegOffsets() const;
    // Hit and tip rectangle of a peg (0..n-1, -3 start, -2 end) on a side.
    QRect GetPegRect(int index, int side) const;
    // The same for a peg whose offset is known.
    QRect GetPegRect(int index, int side, int offset) const;
    QRect FrameRect() const;

    void RebuildTooltips();
    void ShowTrackingTip(QPoint screenPoint, const QString& text);
    void DestroyTrackingTip();
    QString TrackingTipText() const;
    static QString GetTipLine(const QString& text, int line);
    static QString ExpandTipTags(QString line, const CPeg& peg);
    // The tip at a client point, empty where none.
    QString TipAt(QPoint point) const;
    const std::vector<Tool>& Tools() const { return m_tools; }
    void ActivateTips(bool on) { m_bTipsActive = on; }

    bool m_bPegsLeftBottom = false;
    bool m_bPegsRightTop = true;
    CPeg m_pegNull{0, 0.0f};
    int m_nToolCount = 0;

private:
    // Corners of a peg triangle: 0 points left, 1 right, 2 down, 3 up.
    QPoint Anchor(int index, int side) const;
    QPoint Anchor(int index, int side, int offset) const;
    // The pegs whose marks can show: a peg whose mark a later one covers exactly (same place and offset)
    // is left out, so drawing costs no more than the bar has places, however many pegs stand on it.
    std::vector<int> VisiblePegs(const std::vector<int>& offsets) const;
    int Direction(int side) const;

    CGradientCtrl* m_pOwner;
    std::unique_ptr<QLabel> m_hTrackTip;
    std::vector<Tool> m_tools;
    bool m_bTipsActive = true;
};
