/*
 * Registers two factories that make bare widgets for camera and player slots. A window enters
 * itself in its option record and leaves it when destroyed. Camera windows also signal the
 * manager's start and close events, player windows neither. The manager is held by raw pointer, so
 * it must outlive the camera windows.
 */
#include "framework/grouppane/PlaceholderScreen.h"

#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/uithreads/UICameraThread.h"

#include <QPointer>
#include <QWidget>

void InstallPlaceholderScreens(CConfigMan& manager) {
    CConfigMan* mgr = &manager;
    CUICameraThread::SetScreenFactories(
        [mgr](int index, const platform::ui::WindowHandle&, _camera_info_*,
              const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
            auto* screen = new QWidget;
            screen->setObjectName(QStringLiteral("ScreenPlaceholder%1").arg(index));
            if (option)
                option->m_pScreenWnd = screen;
            QObject::connect(screen, &QObject::destroyed, [mgr, index, option, screen] {
                if (!option) {
                    mgr->SetScreenCloseEvt(index);
                    return;
                }
                // The record may name another window by now; screen is only compared, as it is
                // being destroyed.
                if (option->m_pScreenWnd == screen)
                    option->m_pScreenWnd = nullptr;
                // Signals through the record, not the index, so a late close cannot count for a
                // newer screen in the same slot.
                mgr->SetScreenCloseEvt(*option);
            });
            // Comes last, so whoever waits for the start finds the record filled.
            mgr->SetScreenStartEvt(index);
            return screen;
        },
        [](int index, const QString&, const platform::ui::WindowHandle&,
           const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
            return MakePlayerPlaceholder(index, option);
        });
}

QWidget* MakePlayerPlaceholder(int index, const std::shared_ptr<_scr_option_info_>& option) {
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("PlayerPlaceholder%1").arg(index));
    if (option)
        option->m_pScreenWnd = screen;
    QObject::connect(screen, &QObject::destroyed, [option, screen] {
        if (option && option->m_pScreenWnd == screen)
            option->m_pScreenWnd = nullptr;
    });
    return screen;
}
