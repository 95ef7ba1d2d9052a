#include "platform/ui/WindowSystemWatch.h"

#include "WindowSystemFilter.h"

#include "platform/ui/CloseRequestWatch.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

bool IsModal(const QWidget* w) {
    return w->isModal() || (w->windowHandle() && w->windowHandle()->modality() != Qt::NonModal);
}

// Ends a window that is still there (a box in front of one that went) as its close does, at once.
void EndNow(QWidget* window) {
    QPointer<QWidget> w(window);
    w->close();
    EndIfStillUp(w);
}

QtMessageHandler g_nextHandler = nullptr;

// Qt tells of the broken connection in a warning, then calls exit(1) on the same thread.
void EndAtOnceOnBrokenConnection(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_nextHandler)
        g_nextHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtWarningMsg && WindowSystemWatch::ConnectionBroken()) {
        std::fprintf(stderr, "The connection to the window system broke; the program ends at once.\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

} // namespace

void WindowSystemWatch::EndAtOnceWhenTheConnectionBreaks() {
    static const bool installed = [] {
        g_nextHandler = qInstallMessageHandler(EndAtOnceOnBrokenConnection);
        return true;
    }();
    (void)installed;
}

WindowSystemWatch::WindowSystemWatch(QWidget* window, std::function<void(Gone)> onGone)
    : m_window(window), m_onGone(std::move(onGone)) {
    WindowSystemFilter::Get().Add(this);
}

WindowSystemWatch::~WindowSystemWatch() {
    WindowSystemFilter::Get().Remove(this);
}

bool WindowSystemWatch::ConnectionBroken() {
    const auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

bool WindowSystemWatch::CheckConnection() {
    if (!ConnectionBroken())
        return false;
    Fire(Gone::ConnectionBroken);
    return true;
}

void WindowSystemWatch::EndModalsInFront(const QWidget* window) {
    // Each one ended leaves the modal list at once; the guard stops a box that opens another.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == window)
            break;
        EndNow(modal);
    }
}

namespace {

void CloseOnceUnwound(const QPointer<QWidget>& window, const std::function<void()>& stuck, int tries) {
    if (!window)
        return;
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    WindowSystemWatch::EndModalsInFront(window);
    // A window that is itself the modal dialog whose loop is the program's own (a program that is one
    // dialog) closes once it is the front one again.
    const QWidget* front = QApplication::activeModalWidget();
    if (QThread::currentThread()->loopLevel() <= 1 && (!front || front == window)) {
        window->close();
        return;
    }
    if (tries < 100)
        QTimer::singleShot(10, window.data(), [window, stuck, tries] { CloseOnceUnwound(window, stuck, tries + 1); });
    else if (stuck)
        stuck();
}

} // namespace

void WindowSystemWatch::CloseOnceDialogsEnded(QWidget* window, const std::function<void()>& stuck) {
    CloseOnceUnwound(QPointer<QWidget>(window), stuck, 0);
}

void WindowSystemWatch::EndAsClosed(QWidget* window) {
    if (!window)
        return;
    // A modal window returns from its exec() only once the boxes it opened have returned from theirs.
    if (IsModal(window) && window->isVisible())
        EndModalsInFront(window);
    // The window's own close road is the one its title bar's button takes.
    if (!WindowSystemFilter::Get().SendCloseRequest(static_cast<xcb_window_t>(window->internalWinId())))
        EndNow(window);
}

void WindowSystemWatch::OnDestroyed() {
    if (m_fired)
        return;
    QWidget* front = QApplication::activeModalWidget();
    if (!front || front == m_window) {
        Fire(Gone::Destroyed);
        return;
    }
    // The window's own end runs once the loops of the boxes in front have returned.
    EndModalsInFront(m_window);
    QMetaObject::invokeMethod(
        this, [this] { Fire(Gone::Destroyed); }, Qt::QueuedConnection);
}

void WindowSystemWatch::Fire(Gone gone) {
    if (m_fired)
        return;
    m_fired = true;
    if (m_onGone)
        m_onGone(gone);
    else if (m_window)
        m_window->close();
}

} // namespace platform::ui
