#include "platform/ui/EndSignals.h"

#include "platform/ui/WindowSystemWatch.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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

QPointer<QSocketNotifier>& Notifier() {
    static QPointer<QSocketNotifier> notifier;
    return notifier;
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
        return true;
    }();
    (void)caught;
}

void OnEndSignal(QObject* context, std::function<void(int)> onEnd) {
    CatchEndSignals();
    if (g_pair[0] < 0)
        return;
    delete Notifier().data();
    auto* notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, context);
    Notifier() = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onEnd = std::move(onEnd)] {
        unsigned char buf[16];
        ssize_t n = 0;
        int last = 0;
        while ((n = ::recv(g_pair[0], buf, sizeof buf, MSG_DONTWAIT)) > 0)
            last = buf[n - 1];
        if (last != 0 && onEnd)
            onEnd(last);
    });
}

void CloseOnEndSignal(QWidget* window) {
    OnEndSignal(window, [w = QPointer<QWidget>(window)](int) {
        if (w)
            WindowSystemWatch::CloseOnceDialogsEnded(w);
    });
}

} // namespace platform::ui
