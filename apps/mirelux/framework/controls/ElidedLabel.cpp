/*
 * Keeps the whole text apart from the text the label shows and recuts it line by line when the
 * text, the width or the font changes, so a label that grows wider shows again what was cut.
 */
#include "framework/controls/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

CElidedLabel::CElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode) {
    // Ignored keeps the size hint, which follows the shown text, out of the layout's choice of
    // width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CElidedLabel::SetWholeText(const QString& text) {
    m_whole = text;
    Fit();
}

void CElidedLabel::resizeEvent(QResizeEvent* ev) {
    QLabel::resizeEvent(ev);
    Fit();
}

void CElidedLabel::changeEvent(QEvent* ev) {
    QLabel::changeEvent(ev);
    if (ev->type() == QEvent::FontChange)
        Fit();
}

namespace {

// Cut in the middle, nearer the start: a third of what shows is the line's start, two thirds its end,
// which tells names alike in their starts apart.
QString ElideKeepingTheEnd(const QString& line, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(line) <= width)
        return line;
    const QString dots(QChar(0x2026));
    for (qsizetype shown = line.size() - 1; shown > 0; --shown) {
        // With 9 units shown, 3 come from the start and 6 from the end.
        const qsizetype head = shown / 3;
        QString cut = line.left(head) + dots + line.right(shown - head);
        if (fm.horizontalAdvance(cut) <= width)
            return cut;
    }
    return fm.horizontalAdvance(dots) <= width ? dots : QString();
}

} // namespace

void CElidedLabel::Fit() {
    const QFontMetrics fm = fontMetrics();
    const int width = contentsRect().width();
    QStringList lines = m_whole.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = m_mode == Qt::ElideMiddle ? ElideKeepingTheEnd(line, fm, width) : fm.elidedText(line, m_mode, width);
    const QString shown = lines.join(QLatin1Char('\n'));
    // Fit runs inside resize events and setText makes the layout recalculate, so text that did not
    // change is not set again.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_whole ? QString() : m_whole);
}
