// Halvey's application object: runs the report dialog as the program's one window.
#pragma once

class CHalveyApp {
public:
    // Runs the dialog modally; the program ends when it closes (the result is always false).
    bool InitInstance();
};
