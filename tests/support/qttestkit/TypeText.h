// Types any text into a widget key by key, as a keyboard with an input method sends it: characters
// beyond Latin-1 (direction marks, other scripts) arrive as key events that carry only their text.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace qvtest {

inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace qvtest
