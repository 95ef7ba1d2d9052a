/*
 * Draws a narrow vertical strip and opens a hide bar from it. Mouse moves and the pointer leaving
 * both go through OnMouseMove, which keeps the hover flag for the hot rectangle; painting picks
 * its colours by that flag, and a left press acts only while it is set.
 */
#include "framework/grouppane/GroupHideDlg.h"

#include "framework/grouppane/HideBar.h"
#include "framework/util/UtilManager.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The lowest byte is red, so 0x3F7BBC gives red 0xBC = 188, green 0x7B = 123 and blue 0x3F = 63.
QColor FromColorRef(unsigned c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

CGroupHideDlg::CGroupHideDlg(platform::ui::WindowHandle pane, CGroupManager& store, CConfigMan& manager,
                             QWidget* parent)
    : QWidget(parent), m_hPane(std::move(pane)), m_store(store), m_manager(manager) {
    setObjectName(QStringLiteral("275"));
    setMouseTracking(true);
    setFixedWidth(kWidth);
    m_icon = CUtilManager::GetInstance().D2DGetBitmapFromPNG(276);
}

void CGroupHideDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QColor accent = m_bHover ? FromColorRef(kHoverColour) : palette().color(QPalette::Mid);
    p.fillRect(QRect(QPoint(0, 15), QPoint(6, 129)), accent);
    if (!m_icon.isNull())
        p.drawImage(QRect(12, 13, 20, 20), m_icon);
    p.save();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(m_bHover ? FromColorRef(kHoverColour) : palette().color(QPalette::WindowText));
    // Laid out flat and turned a quarter about its centre (22.5, 80), the 125 by 20 box covers x
    // 12.5 to 32.5 and y 17.5 to 142.5.
    const QRectF box(-40, 70, 125, 20);
    p.translate(box.center());
    p.rotate(90);
    p.translate(-box.center());
    p.drawText(box, Qt::AlignCenter, QStringLiteral("Group Manager"));
    p.restore();
}

void CGroupHideDlg::OnMouseMove(QPoint pt) {
    const bool hover = m_rcHot.contains(pt);
    if (hover != m_bHover) {
        m_bHover = hover;
        update();
    }
}

void CGroupHideDlg::OnLButtonDown() {
    if (!m_bHover)
        return;
    m_pHideBar = new CHideBar(m_hPane, m_store, m_manager, window());
    m_pHideBar->setAttribute(Qt::WA_DeleteOnClose);
    m_pHideBar->show();
}

void CGroupHideDlg::mouseMoveEvent(QMouseEvent* ev) {
    OnMouseMove(ev->position().toPoint());
    QWidget::mouseMoveEvent(ev);
}

void CGroupHideDlg::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton)
        OnLButtonDown();
    QWidget::mousePressEvent(ev);
}

void CGroupHideDlg::leaveEvent(QEvent* ev) {
    // This point lies outside m_rcHot, so the hover ends.
    OnMouseMove(QPoint(-1, -1));
    QWidget::leaveEvent(ev);
}
