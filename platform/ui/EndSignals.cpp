#include "platform/ui/EndSignals.h"

#include "platform/ui/WindowSystemWatch.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform::ui {
namespace {

// [0] read by the GUI thread, [1] written by the handler.
int g_pair[2] = {-1, -1};

void OnSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pair already holds a request to end: one more changes nothing.
    [[maybe_unused]] const auto n = ::send(g_pair[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

// What the GUI thread knows of the signals; touched on it alone.
struct Ends {
    QPointer<QSocketNotifier> notifier;
    QPointer<QObject> context; // the program's handler runs while this lives
    bool handlerSet = false;
    std::function<void(int)> onEnd;
    int kept = 0; // a signal taken before the program named its handler, not yet handed on
    bool requested = false;
};

Ends& State() {
    static Ends ends;
    return ends;
}

void Dispatch() {
    unsigned char buf[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::recv(g_pair[0], buf, sizeof buf, MSG_DONTWAIT)) > 0)
        last = buf[n - 1];
    if (last == 0)
        return;
    Ends& ends = State();
    ends.requested = true;
    if (ends.handlerSet && ends.context) {
        // A copy: the handler may name another one while it runs.
        if (const auto onEnd = ends.onEnd)
            onEnd(last);
        return;
    }
    // No handler of the program yet (a box of its start has the loop) or none any more: the boxes and
    // menus end as their Cancel, so the start goes on to where it asks EndRequested.
    ends.kept = last;
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    WindowSystemWatch::EndModalsInFront(nullptr);
}

// The one reader of the pair, made once the application object exists (it needs its event dispatcher).
void Listen() {
    Ends& ends = State();
    if (ends.notifier || g_pair[0] < 0 || !QCoreApplication::instance())
        return;
    ends.notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(ends.notifier.data(), &QSocketNotifier::activated, ends.notifier.data(), [] { Dispatch(); });
}

} // namespace

void CatchEndSignals() {
    static const bool caught = [] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
            return false;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            // A signal the starter chose to ignore (nohup, a background job's SIGINT) stays ignored.
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN && signal != SIGTERM)
                continue;
            struct sigaction sa {};
            sa.sa_handler = OnSignal;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            ::sigaction(signal, &sa, nullptr);
        }
        // Before the application object, its constructor starts the reader; a signal before then waits.
        if (QCoreApplication::instance())
            Listen();
        else
            qAddPreRoutine(Listen);
        return true;
    }();
    (void)caught;
}

void OnEndSignal(QObject* context, std::function<void(int)> onEnd) {
    CatchEndSignals();
    Listen();
    Ends& ends = State();
    ends.context = context;
    ends.handlerSet = true;
    ends.onEnd = std::move(onEnd);
    if (const int kept = std::exchange(ends.kept, 0); kept != 0 && context)
        QMetaObject::invokeMethod(
            context,
            [kept] {
                if (const Ends& now = State(); now.handlerSet && now.context)
                    if (const auto onEnd = now.onEnd)
                        onEnd(kept);
            },
            Qt::QueuedConnection);
}

void CloseOnEndSignal(QWidget* window) {
    OnEndSignal(window, [w = QPointer<QWidget>(window)](int) {
        if (w)
            WindowSystemWatch::CloseOnceDialogsEnded(w);
    });
}

bool EndRequested() {
    return State().requested;
}

} // namespace platform::ui
