// Host of one camera or player screen, with its own message order on the GUI thread.
#pragma once

#include "framework/camoption/FrameSource.h"
#include "platform/ui/Message.h"
#include "platform/ui/UiThreadHost.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct _camera_info_;
struct _scr_option_info_;

class CUICameraThread : public platform::ui::UiThreadHost {
public:
    // The screens register how their windows are made; a host without a factory shows nothing.
    // A screen shares its option record: a close that outlasts the group pane's wait keeps it.
    using LiveScreenFactory =
        std::function<QWidget*(int index, const platform::ui::WindowHandle& owner, _camera_info_* camera,
                               const std::shared_ptr<_scr_option_info_>& option)>;
    using PlayerScreenFactory =
        std::function<QWidget*(int index, const QString& path, const platform::ui::WindowHandle& owner,
                               const std::shared_ptr<_scr_option_info_>& option)>;
    static void SetScreenFactories(LiveScreenFactory live, PlayerScreenFactory player);

    CUICameraThread();
    ~CUICameraThread() override;

    // Filled by the creator before Resume(); a recording's screen is a player.
    FrameSource m_source = FrameSource::Camera;
    int m_nScreenIdx = -1;
    platform::ui::WindowHandle m_hOwner;
    std::shared_ptr<_camera_info_> m_pCameraInfo;
    QString m_strFilePath;
    std::shared_ptr<_scr_option_info_> m_spOption;

    // Set by InitInstance; the windows delete themselves when closed.
    QPointer<QWidget> m_pCameraViewDlg;
    QPointer<QWidget> m_pTSQPlayerDlg;

protected:
    bool InitInstance() override;
    int ExitInstance() override;
};
