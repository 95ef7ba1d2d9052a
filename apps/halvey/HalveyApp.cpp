/*
 * Registers the dialog for end signals before its modal loop starts.
 */
#include "HalveyApp.h"

#include "HalveyDlg.h"
#include "platform/ui/EndSignals.h"

bool CHalveyApp::InitInstance() {
    CHalveyDlg dlg;
    platform::ui::CloseOnEndSignal(&dlg);
    dlg.exec();
    return false;
}
