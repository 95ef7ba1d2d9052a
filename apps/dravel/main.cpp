// Dravel: sets up one camera at a time.
#include "DravelApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravel"));
    CDravelApp app;
    return app.InitInstance(QApplication::arguments().contains(QStringLiteral("--qv-connect")));
}
