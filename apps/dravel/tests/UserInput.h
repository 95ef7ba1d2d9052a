// Input as the user gives it: mouse and key events through the application to the real widgets
// of a shown, active window, so focus moves, fields correct themselves when left and buttons react
// to the press and the release.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace dravel_test::user {

// The window of the widget becomes the active one, as the window manager makes it on a click into it.
inline bool Activate(QWidget* w) {
    QWidget* window = w->window();
    if (QApplication::activeWindow() == window)
        return true;
    window->activateWindow();
    // A dialog counts as active while its parent window is; wait for the application's own word.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Shows the window and waits until it is active (keys go to the focus widget of the active window).
inline bool Show(QWidget& window) {
    window.show();
    return Activate(&window);
}

// Where a click hits the widget: a check box or radio on its indicator (a layout may stretch it
// beyond its text), anything else in its centre.
inline QPoint ClickPoint(QWidget* w) {
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        return {6, w->height() / 2};
    return w->rect().center();
}

// A left click at a point of the widget (see ClickPoint by default).
inline void ClickAt(QWidget* w, QPoint at = QPoint(-1, -1)) {
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    ASSERT_TRUE(Activate(w));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? ClickPoint(w) : at);
}

// Clicks into the field, selects its text and types over it.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    ClickAt(edit);
    ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Tab moves the focus on: the field left behind gets its focus-out.
inline void LeaveField() {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(nullptr, focus);
    QTest::keyClick(focus, Qt::Key_Tab);
}

// Chooses a list item with the keyboard: the list takes the focus (as by Tab), then Home and Down.
inline void ChooseByKeys(QComboBox* list, int index) {
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(Activate(list));
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus()) << list->objectName().toStdString();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(index, list->currentIndex());
}

} // namespace dravel_test::user
