// Halvey: prints inspection reports from radiometric JPEG images.
#include "HalveyApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvey"));
    CHalveyApp theApp;
    theApp.InitInstance();
    return 0;
}
