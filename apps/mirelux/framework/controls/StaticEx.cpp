/*
 * Keeps one text and draws it in paintEvent, which gets the lines from SplitText and elides each
 * to the width. The mouse handlers hand their message numbers to Notify. The public fields are
 * read at paint or click time, so a changed look shows at the next repaint.
 */
#include "framework/controls/StaticEx.h"

#include <QMouseEvent>
#include <QPainter>

CStaticEx::CStaticEx(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CStaticEx::SetText(const QString& text) {
    // An empty text is ignored here, so clearing the control takes SetWindowText.
    if (text.isEmpty() || text == m_text)
        return;
    const bool shown = isVisible();
    hide();
    m_text = text;
    if (shown)
        show();
    ++m_nRefreshes;
}

void CStaticEx::SetWindowText(const QString& text) {
    m_text = text;
    update();
}

CStaticEx::Layout CStaticEx::SplitText() const {
    Layout out;
    const qsizetype at = m_bTwoLines ? m_text.indexOf(QStringLiteral("\r\n")) : -1;
    if (at < 0) {
        out.upper = m_text;
        return out;
    }
    out.twoLines = true;
    out.upper = m_text.left(at);
    // Skips both break characters: "ab\r\ncd" breaks at 2, giving "ab" and, from 4, "cd". Later
    // breaks stay in the lower line.
    out.lower = m_text.mid(at + 2);
    return out;
}

void CStaticEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const auto drawFrame = [&] {
        if (!m_bFrame)
            return;
        QPen pen(Qt::black, 0, m_nFramePenStyle);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPoint pts[5] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
        p.drawPolyline(pts, 5);
    };
    if (m_text.isEmpty()) {
        if (m_bFillBack)
            p.fillRect(r, ColorFromRef(hasFocus() ? m_clrFocusBack : m_clrBack));
        drawFrame();
        return;
    }
    p.setFont(font());
    // The focus colour wins over the alternative one, and that over the normal one.
    if (!m_bTransparent && m_bFillBack)
        p.fillRect(r, ColorFromRef(hasFocus() ? m_clrFocusBack : (m_bAlt ? m_clrAltBack : m_clrBack)));
    p.setPen(ColorFromRef(m_clrText));
    const int flags = static_cast<int>(m_nFormat);
    const Layout lines = SplitText();
    const auto draw = [&](const QRect& area, const QString& text) {
        p.drawText(area, flags, p.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    };
    if (lines.twoLines) {
        // A height of 21 puts mid at 10: 10 rows above and 11 below, without a gap.
        const int mid = r.top() + r.height() / 2;
        draw(QRect(r.left(), r.top(), r.width(), mid - r.top()), lines.upper);
        draw(QRect(r.left(), mid, r.width(), r.bottom() + 1 - mid), lines.lower);
    } else {
        draw(r, lines.upper);
    }
    // Drawn after the fill and the text so that neither covers it.
    drawFrame();
    if (m_bUnderline) {
        p.setPen(QPen(ColorFromRef(m_clrUnderline), 0));
        p.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    }
}

void CStaticEx::Notify(unsigned msg) {
    // Message number 0 means that nothing is sent.
    if (m_hNotifyWnd.expired() || msg == 0)
        return;
    platform::ui::PostMessage(m_hNotifyWnd, msg, static_cast<platform::ui::WPARAM>(m_nID),
                              reinterpret_cast<platform::ui::LPARAM>(this));
}

void CStaticEx::mouseReleaseEvent(QMouseEvent* ev) {
    // A release outside is no click. A double click brings two releases, so the click message goes
    // out twice.
    if (ev->button() == Qt::LeftButton && rect().contains(ev->position().toPoint()))
        Notify(m_nClickMsg);
    QWidget::mouseReleaseEvent(ev);
}

void CStaticEx::mouseDoubleClickEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton)
        Notify(m_nDblClickMsg);
    QWidget::mouseDoubleClickEvent(ev);
}

void CStaticEx::focusInEvent(QFocusEvent* ev) {
    QWidget::focusInEvent(ev);
    // The fill depends on hasFocus(), so a focus change needs a repaint.
    update();
}

void CStaticEx::focusOutEvent(QFocusEvent* ev) {
    QWidget::focusOutEvent(ev);
    update();
}
