// Meets the windows a command opens one after the other, as a user does: a context menu on the way
// gets its first command, each modal window is handed to the test and then closed with Escape.
// Needs Qt6::Test.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qvtest {

// Runs `open`; every modal window it shows goes to `meet` once. Answers how many were met.
inline int MeetModals(const std::function<void()>& open, const std::function<void(QWidget& modal)>& meet) {
    int met = 0;
    QPointer<QWidget> last;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Keys go in queued: what they open runs its own loop, in which this timer must fire again.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QMetaObject::invokeMethod(
                menu,
                [menu] {
                    QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Return);
                },
                Qt::QueuedConnection);
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last)
            return;
        last = modal;
        ++met;
        meet(*modal);
        QMetaObject::invokeMethod(
            modal, [modal] { QTest::keyClick(modal, Qt::Key_Escape); }, Qt::QueuedConnection);
    });
    driver.start(10);
    open();
    driver.stop();
    return met;
}

} // namespace qvtest
