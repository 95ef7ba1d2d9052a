// Finding a dialog's controls by id and typing into its edits as a user would.
#pragma once

#include "qttestkit/TypeText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>

namespace dialogtest {

template <class T>
T* Ctrl(QWidget& dlg, int id) {
    return dlg.findChild<T*>(QString::number(id));
}

inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    qvtest::TypeText(edit, text);
}

// The labels of a shown window whose text has fewer than `room` pixels to spare, one a line.
inline std::string LabelsWithoutRoom(QWidget& window, int room) {
    std::string out;
    for (const QLabel* l : window.findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        const int spare = l->contentsRect().width() - QFontMetrics(l->font()).horizontalAdvance(l->text());
        if (spare < room)
            out += "\"" + l->text().toStdString() + "\" has " + std::to_string(spare) + " px to spare\n";
    }
    return out;
}

} // namespace dialogtest
