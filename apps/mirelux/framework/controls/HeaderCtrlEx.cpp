/*
 * Paints the header as flat tiles on a background strip, with colours taken from the palette when
 * it is built. ItemFillRect gives the tile within a section, and TitleWidth adds the same insets
 * back to find the section width a title needs, so the two must change together.
 */
#include "framework/controls/HeaderCtrlEx.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    const QPalette pal = palette();
    m_clrBack = pal.color(QPalette::Base);
    m_clrItem = pal.color(QPalette::Button);
    m_clrLine1 = pal.color(QPalette::Highlight);
    m_clrLine2 = pal.color(QPalette::Dark);
    m_clrText = pal.color(QPalette::ButtonText);
    setSectionsClickable(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QRect CHeaderCtrlEx::ItemFillRect(int section, const QRect& sectionRect) const {
    QRect r = sectionRect;
    int lastShown = -1;
    // Searches from the right in visual order, since sections can be hidden or moved; with none
    // shown, -1 matches no section.
    for (int visual = count() - 1; visual >= 0; --visual) {
        if (!isSectionHidden(logicalIndex(visual))) {
            lastShown = logicalIndex(visual);
            break;
        }
    }
    if (section == lastShown)
        r.setRight(r.right() - 3);
    // With an inset of 2, a section 100 px wide gives a tile of 96 px, or 93 px when it is the
    // last shown.
    return r.adjusted(m_nItemInset, m_nItemInset, -m_nItemInset, -m_nItemInset);
}

int CHeaderCtrlEx::TitleWidth(const QString& title) const {
    const QFontMetrics fm(m_font ? *m_font : font());
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return fm.horizontalAdvance(title) + 2 * (m_nItemInset + margin) + 3; // the last tile ends 3 px early
}

void CHeaderCtrlEx::paintEvent(QPaintEvent* ev) {
    // The whole strip is painted here (Qt buffers widgets), so gaps show the background colour.
    {
        // This painter must end before the base class opens its own on the same viewport, hence
        // the inner block.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), m_clrBack);
    }
    QHeaderView::paintEvent(ev);
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, m_clrBack);
    const QRect tile = ItemFillRect(logicalIndex, rect);
    painter->fillRect(tile, m_clrItem);
    painter->setFont(m_font ? *m_font : font());
    painter->setPen(m_clrText);
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString().left(512) : QString();
    painter->drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}
