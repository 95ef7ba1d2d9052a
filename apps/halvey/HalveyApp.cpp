#include "HalveyApp.h"

#include "HalveyDlg.h"

bool CHalveyApp::InitInstance() {
    CHalveyDlg dlg;
    dlg.exec();
    return false;
}
