// The drop-down of a colour button: 40 named colours, an "Automatic" box above them and a
// "More Colors..." box below that opens the colour dialog.
#pragma once

#include "pages/ColorRef.h"

#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>

class CColorButton;

class CColourPopup : public QWidget {
public:
    // Cell codes besides the colours 0..39.
    static constexpr int kNoCell = -1;
    static constexpr int kMoreColoursBox = -2;
    static constexpr int kAutomaticBox = -3;
    struct NamedColour {
        COLORREF colour;
        const char* name;
    };
    static const NamedColour kColours[40];

    // Opens at the screen point (the button's bottom-left corner), kept on the primary screen.
    CColourPopup(QPoint topLeft, COLORREF colour, CColorButton* owner, const QString& automaticText,
                 const QString& moreColoursText);
    ~CColourPopup() override;

    int HotCell() const { return m_nHotCell; }
    int PickedCell() const { return m_nPickedCell; }
    QRect CellRect(int cell) const;
    // The cell under a client point, or kNoCell.
    int HitTest(QPoint point) const;
    QString ToolTipAt(QPoint point) const;
    // Ends the popup, with the hot cell chosen or as a cancel.
    void EndWithChoice();
    void EndWithoutChoice();

    int m_nColourCount = 40;
    int m_nColumns = 8;
    int m_nRows = 5;
    int m_nCellSize = 18;
    int m_nEdge = 2;
    QRect m_rcMoreColors;
    QRect m_rcAutomatic;
    QRect m_rcWindow;
    COLORREF m_clrStart = 0;
    COLORREF m_clrResult = 0;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SizeAndPlace(QPoint topLeft);
    void ChangeHotCell(int cell);
    int Row(int cell) const { return cell / m_nColumns; }
    int Column(int cell) const { return cell % m_nColumns; }
    void Finish(unsigned msg);
    void DrawCell(class QPainter& dc, int cell);
    void DrawBox(class QPainter& dc, int cell);

    int m_nHotCell = kNoCell;
    int m_nPickedCell = kNoCell;
    QString m_strAutomaticText;
    QString m_strMoreColorsText;
    CColorButton* m_pOwner;
    bool m_bDialogOpen = false;
    bool m_bEnded = false;
};
