/*
 * Paints a group box in one of two ways, chosen anew at each paint: through QGroupBox with at most
 * a changed text colour, or as a filled box with a caption tab on its top edge. The second way
 * measures the title in CaptionFont and leaves the tab's size in m_nCaptionWidth and
 * m_nCaptionHeight, which start at 0.
 */
#include "framework/controls/BCGPGroupEx.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionGroupBox>

CBCGPGroupEx::CBCGPGroupEx(QWidget* parent) : QGroupBox(parent) {}

QFont CBCGPGroupEx::CaptionFont() const {
    return m_fontCaption ? *m_fontCaption : font();
}

int CBCGPGroupEx::CalcCaptionHeight() const {
    return QFontMetrics(CaptionFont()).boundingRect(QStringLiteral("CALC_TEST")).height() + 10;
}

void CBCGPGroupEx::paintEvent(QPaintEvent* ev) {
    if (m_bNoDraw)
        return;
    if (!m_bOwnLook || m_clrBox == kNone) {
        QPalette pal = palette();
        if (m_clrText != kNone && isEnabled())
            pal.setColor(QPalette::WindowText, ColorFromRef(m_clrText));
        // Replaced only when it differs, since a palette change schedules another paint.
        if (pal != palette())
            setPalette(pal);
        QGroupBox::paintEvent(ev);
        return;
    }
    QPainter painter(this);
    painter.setFont(CaptionFont());
    QColor text = m_clrText == kNone ? palette().color(QPalette::WindowText) : ColorFromRef(m_clrText);
    if (!isEnabled())
        text = m_clrDisabledText != kNone ? ColorFromRef(m_clrDisabledText)
                                          : palette().color(QPalette::Disabled, QPalette::WindowText);

    const QRect extent = painter.fontMetrics().boundingRect(title());
    // A title 60 by 14 gives a tab 80 by 24 whose last row is y = 23; the box starts at y = 22 and
    // overlaps it by two rows.
    QRect caption(15, 0, extent.width() + 20, extent.height() + 10);
    m_nCaptionWidth = caption.width();
    m_nCaptionHeight = caption.height();
    const QRect box(0, caption.bottom() - 1, width(), height() - caption.bottom() + 1);
    painter.setPen(ColorFromRef(m_clrBorder));
    painter.setBrush(ColorFromRef(m_clrBox));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    // Filling after the box wipes the box's top edge under the tab, so the tab, drawn without a
    // bottom line, opens into the box.
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.drawLine(caption.bottomLeft(), caption.topLeft());
    painter.drawLine(caption.topLeft(), caption.topRight());
    painter.drawLine(caption.topRight(), caption.bottomRight());
    painter.setPen(text);
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title(), Qt::ElideRight, caption.width()));
}
