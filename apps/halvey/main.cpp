// Halvey: prints inspection reports from radiometric JPEG images.
#include "HalveyApp.h"
#include "platform/ui/EndSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // SIGTERM, SIGINT and SIGHUP end it as its close button does (CHalveyApp::InitInstance).
    platform::ui::CatchEndSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvey"));
    CHalveyApp theApp;
    theApp.InitInstance();
    return 0;
}
