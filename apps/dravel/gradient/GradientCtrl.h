// The gradient editor: a colour bar with its pegs beside it, edited with the mouse and the keys;
// every change goes to the parent as a notification.
#pragma once

#include "gradient/Gradient.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CGradientCtrlImpl;

// Notification codes.
enum GradientNotifyCode : int {
    GRADIENT_SELCHANGE = 1,
    GRADIENT_PEGMOVING = 2,
    GRADIENT_PEGMOVED = 3,
    GRADIENT_PEGREMOVED = 4,
    GRADIENT_CREATEPEG = 5,
    GRADIENT_EDITPEG = 6,
    GRADIENT_CHANGED = 7,
};

// Every code but GRADIENT_CREATEPEG: a peg and its index.
struct NMGRADIENTPEG {
    int code = 0;
    CPeg peg;
    int index = CGradient::PEG_NONE;
};

// GRADIENT_CREATEPEG: where and in which colour the parent may add a peg.
struct NMGRADIENTCREATE {
    int code = GRADIENT_CREATEPEG;
    float fPos = 0.0f;
    COLORREF colour = 0;
};

class CGradientCtrl : public QWidget {
public:
    explicit CGradientCtrl(QWidget* parent = nullptr);
    ~CGradientCtrl() override;

    CGradient& GetGradient() { return m_gradient; }
    const CGradient& GetGradient() const { return m_gradient; }
    int GetSelIndex() const { return m_nSelected; }
    void SetSelIndex(int index) { m_nSelected = index; }
    // Moves the selected peg (0..n-1 only); its new index, or -1 when the selection is no peg.
    int MoveSelected(float pos);
    // Deletes the selected peg (0..n-1 only) and selects the one before it, or the start peg.
    void DeleteSelected();
    void EnableTips(bool on);
    // Side 0 left or bottom, side 1 right or top.
    void ShowPegSide(int side, bool on);
    bool IsPegSideShown(int side) const;
    CGradientCtrlImpl& Impl() { return *m_pImpl; }

    // The parent's handlers, called synchronously in the order the notifications are sent.
    std::function<void(const NMGRADIENTPEG&)> onPegNotify;
    std::function<void(const NMGRADIENTCREATE&)> onCreateNotify;

    int m_nThickness = -1;
    int m_nOrientation = 2; // 0 horizontal, 1 vertical, 2 by the shape
    bool m_bShowTips = true;
    // Lines: dragged peg, each peg, start peg, end peg, the bar.
    QString m_strTipFormat = QStringLiteral("&SELPOS\nPosition: &SELPOS Colour: R &R G &G B &B\n"
                                            "Colour: R &R G &G B &B\nColour: R &R G &G B &B\n"
                                            "Double Click to Add a New Peg");

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab stays in the control: it walks the pegs.
    bool focusNextPrevChild(bool next) override;

private:
    friend class CGradientCtrlImpl;
    // The peg hit at the point (pegs first, then the end squares, which win), or -1.
    int HitTest(QPoint point) const;
    // The coordinate along the bar, or that of the press when the point is far across the bar.
    int DragCoordinate(QPoint point) const;
    void SendPeg(int code, const CPeg& peg, int index);
    void SendCreate(float pos, COLORREF colour);
    CPeg SelectedPeg() const;

    CGradient m_gradient;
    int m_nSelected = CGradient::PEG_NONE;
    int m_nLastDragPos = -1;
    QPoint m_ptMouseDown{0, 0};
    bool m_bDragging = false;
    std::unique_ptr<CGradientCtrlImpl> m_pImpl;
};
