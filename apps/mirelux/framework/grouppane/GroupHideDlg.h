// Strip that stands in for the collapsed group pane; a click opens the hide bar.
#pragma once

#include "platform/ui/Message.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CConfigMan;
class CGroupManager;
class CHideBar;

class CGroupHideDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 35;
    static constexpr unsigned kHoverColour = 0x3F7BBC; // COLORREF: RGB(188, 123, 63)

    CGroupHideDlg(platform::ui::WindowHandle pane, CGroupManager& store, CConfigMan& manager, QWidget* parent);

    [[nodiscard]] bool IsHovering() const { return m_bHover; }
    [[nodiscard]] CHideBar* HideBar() const { return m_pHideBar; }
    // Mouse at a point of the strip (also what mouse moves call).
    void OnMouseMove(QPoint pt);
    void OnLButtonDown();

protected:
    void paintEvent(QPaintEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void leaveEvent(QEvent* ev) override;

private:
    QImage m_icon;
    QRect m_rcHot{0, 15, 35, 116};
    bool m_bHover = false;
    platform::ui::WindowHandle m_hPane;
    CGroupManager& m_store;
    CConfigMan& m_manager;
    QPointer<CHideBar> m_pHideBar;
};
