// Meets the windows a command opens one after the other, as a user does: a context menu on the way
// gets its first command, each modal window is handed to the test and then closed with Escape.
// Needs Qt6::Test and GoogleTest.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qvtest {

// How a window met reads in a failure: its class, its title and a box's text.
inline QString DescribeModal(const QWidget& modal) {
    QString text = QString::fromLatin1(modal.metaObject()->className());
    if (!modal.windowTitle().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(modal.windowTitle());
    if (const auto* box = qobject_cast<const QMessageBox*>(&modal))
        text += QStringLiteral(": \"%1\"").arg(box->text());
    return text;
}

// Runs `open`; every modal window it shows goes to `meet` once. A window met before that is in front
// again (a box it raised has been closed) gets Escape without being handed over again, so a dialog
// that keeps answering with a box ends instead of looping. `meet` runs from the event loop, not from
// the driver's timer, so the driver still sees a window that `meet` itself opens (Qt holds a timer
// back while its own handler runs). Bounded: once `limit` has passed or more than `maxWindows`
// windows were met, every menu and modal window still open is closed and the test fails with the
// windows it met. Answers how many were met.
inline int MeetModals(const std::function<void()>& open, const std::function<void(QWidget& modal)>& meet,
                      std::chrono::milliseconds limit = std::chrono::seconds(60), int maxWindows = 20) {
    struct State {
        bool running = true;
        bool givenUp = false;
        int met = 0;
        QPointer<QWidget> last;
        std::vector<QPointer<QWidget>> seen;
        QStringList names;
    };
    const auto state = std::make_shared<State>();
    const auto end = std::chrono::steady_clock::now() + limit;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [state, end, maxWindows, &meet] {
        State& st = *state;
        if (!st.givenUp && (std::chrono::steady_clock::now() > end || st.met > maxWindows)) {
            st.givenUp = true;
            ADD_FAILURE() << "the windows the command opened did not end (" << st.met
                          << " met): " << st.names.join(QStringLiteral(", ")).toStdString();
        }
        if (st.givenUp) {
            // Closes what is left; the command's own loops then return.
            if (QWidget* popup = QApplication::activePopupWidget())
                QMetaObject::invokeMethod(
                    popup, [popup] { popup->close(); }, Qt::QueuedConnection);
            else if (QWidget* modal = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(
                    modal,
                    [modal] {
                        if (auto* dialog = qobject_cast<QDialog*>(modal))
                            dialog->reject();
                        else
                            modal->close();
                    },
                    Qt::QueuedConnection);
            return;
        }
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
        if (!modal || modal == st.last)
            return;
        st.last = modal;
        const bool again = std::find(st.seen.begin(), st.seen.end(), QPointer<QWidget>(modal)) != st.seen.end();
        if (!again) {
            st.seen.emplace_back(modal);
            st.names << DescribeModal(*modal);
            ++st.met;
        }
        QMetaObject::invokeMethod(
            modal,
            [state, modal, again, &meet] {
                if (!state->running)
                    return;
                if (!again)
                    meet(*modal);
                QMetaObject::invokeMethod(
                    modal, [modal] { QTest::keyClick(modal, Qt::Key_Escape); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    driver.start(10);
    open();
    driver.stop();
    state->running = false;
    return state->met;
}

} // namespace qvtest
