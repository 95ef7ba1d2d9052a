// Fennrick: the updater. Started by the main program with six arguments, or with "test" to preview
// its screens.
#include "FennrickApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Taken before Qt removes the arguments it knows.
    const std::vector<std::string> arguments(argv, argv + argc);
    QApplication app(argc, argv);
    CFennrickApp theApp;
    theApp.InitInstance(arguments);
    theApp.ExitInstance();
    return 0;
}
