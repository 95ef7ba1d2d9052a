/*
 * Paints a group's name in m_clrName and other names in the colour passed in, cutting a long name
 * with an ellipsis.
 */
#include "framework/controls/PropEx.h"

#include <QPainter>

CPropEx::CPropEx(const QString& groupName) : Property(groupName, 0) {}

void CPropEx::OnDrawName(QPainter& painter, const QRect& rect, const QColor& textColor) {
    painter.setPen(IsGroup() ? ColorFromRef(m_clrName) : textColor);
    const QRect r = rect.adjusted(3, 0, -3, 0);
    const QFontMetrics fm = painter.fontMetrics();
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fm.elidedText(GetName(), Qt::ElideRight, r.width()));
    // Measures the full name, since the elided one has already been cut to fit.
    SetNameTruncated(fm.horizontalAdvance(GetName()) > r.width());
}
