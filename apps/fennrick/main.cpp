// Fennrick: the updater. Started by the main program with six arguments, or with "test" to preview
// its screens.
#include "FennrickApp.h"
#include "platform/ui/EndSignals.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // SIGTERM, SIGINT and SIGHUP end the run as its cancel does (CFennrickApp::InitInstance).
    platform::ui::CatchEndSignals();
    // Taken before Qt removes the arguments it knows.
    const std::vector<std::string> arguments(argv, argv + argc);
    QApplication app(argc, argv);
    CFennrickApp theApp;
    theApp.InitInstance(arguments);
    theApp.ExitInstance();
    return 0;
}
