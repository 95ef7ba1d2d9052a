// Host of the busy overlay shown over the main view while groups open and close.
#pragma once

#include "platform/ui/UiThreadHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class INotifyObsvr;

// Lives as long as the main view; the view deletes it after it has ended (it does not delete itself).
class CUIShadowDlgThread : public platform::ui::UiThreadHost {
public:
    // The overlay registers how it is made; without it the host shows nothing.
    static void SetOverlayFactory(std::function<QWidget*()> factory);

    CUIShadowDlgThread();
    ~CUIShadowDlgThread() override;

    QPointer<QWidget> m_pShadowDlg;
    INotifyObsvr* m_pNotifyTarget = nullptr;

protected:
    bool InitInstance() override;
    int ExitInstance() override;
};
