// Mirelux: multi-camera viewer.
#include "app/MireluxApp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Index 0 is the read end and 1 the write end; the pair is global because a signal handler is
// passed no context.
int g_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    // write() may be called in a signal handler, Qt functions may not. A full pipe loses nothing,
    // since its unread bytes already wake the notifier.
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM and SIGINT end the program the way closing its main window does.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa {};
        sa.sa_handler = OnTerminate;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(CMireluxApp::kProductName));
    QApplication::setQuitOnLastWindowClosed(true);

    CMireluxApp theApp(QApplication::arguments().mid(1));
    QSocketNotifier quitNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, [&theApp] {
        char buf[16];
        // Empties the pipe, or the notifier would fire again; O_NONBLOCK makes the last read fail
        // instead of waiting.
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        theApp.RequestQuit();
    });
    return theApp.Run();
}
