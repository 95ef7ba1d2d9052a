// Dravel: sets up one camera at a time.
#include "DravelApp.h"
#include "platform/ui/EndSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // SIGTERM, SIGINT and SIGHUP end it as its close button does (CDravelApp::InitInstance).
    platform::ui::CatchEndSignals();
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravel"));
    CDravelApp app;
    return app.InitInstance(QApplication::arguments().contains(QStringLiteral("--qv-connect")));
}
