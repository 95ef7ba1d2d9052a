// Finding a dialog's controls by id and typing into its edits as a user would.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace dialogtest {

template <class T>
T* Ctrl(QWidget& dlg, int id) {
    return dlg.findChild<T*>(QString::number(id));
}

inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace dialogtest
