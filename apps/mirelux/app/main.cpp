// Mirelux: multi-camera viewer.
#include "app/MireluxApp.h"
#include "analysis/charts/ChartWindows.h"
#include "common/ConfigIni.h"
#include "framework/config/ConfigMan.h"
#include "framework/db/GroupManager.h"
#include "framework/discovery/ServiceDNSMan.h"
#include "framework/grouppane/GroupHideDlg.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/grouppane/HideBar.h"
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/mainview/ChildView.h"
#include "platform/sys/LargeBlocks.h"
#include "platform/ui/EndSignals.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/WindowSystemWatch.h"
#include "screens/live/CameraViewDlg.h"
#include "screens/player/TSQPlayerDlg.h"
#include "screens/screenbase/ScreenDlgBase.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/splash/LoadingDlg.h"
#include "framework/update/UpdaterHelper.h"
#include "framework/wizard/GroupPropertySheet.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <chrono>
#include <memory>
#include <optional>

namespace {

// Joins the program's parts: update check, splash, main frame, group pane and wizard.
MireluxAppHooks ProgramHooks(const QStringList& args) {
    MireluxAppHooks hooks;
    hooks.updateStart = [](const QString& language, const QString& version, const QString& path,
                           const QStringList& args) {
        std::vector<std::string> arguments;
        for (const QString& a : args)
            arguments.push_back(a.toStdString());
        return CUpdaterHelper::GetInstance().UpdateStart(language.toStdString(), version.toStdString(),
                                                         path.toStdString(), arguments);
    };
    hooks.splash = [] {
        CLoadingDlg splash(CLoadingDlg::FromHelper(CUpdaterHelper::GetInstance()));
        return splash.exec() == CLoadingDlg::IDOK;
    };
    hooks.mainFrame = []() -> QWidget* {
        auto* frame = new CMainFrame;
        // Every window of the program that another client destroys ends as its close would; the
        // frame's own end is its close button's, the boxes and dialogs in front of it ended first.
        auto* watch = new platform::ui::WindowSystemWatch(frame);
        QObject::connect(frame, &QObject::destroyed, [watch] { delete watch; });
        // Its connection killed, the program cannot stop the cameras' threads before Qt's exit()
        // destroys what they use: it ends at once instead.
        platform::ui::WindowSystemWatch::EndAtOnceWhenTheConnectionBreaks();
        // Cameras on the network are looked for from the moment the frame exists.
        CServiceDNSMan::GetInstance().CreateServiceDNS(frame);
        return frame;
    };
    // Screens and their chart windows finish closing (their streams stopped, their files closed)
    // before the frame that owns them goes.
    hooks.closeScreens = [](std::chrono::steady_clock::time_point deadline) {
        return CScreenDlgBase::CloseAllScreens(deadline);
    };
    // Developer switches for the exit's tests: "--qv-exit-wait-ms=N", the bound of the whole exit;
    // "--qv-stall-screen-close-ms=N", each screen's close first waits N ms (a finish that hangs).
    const auto number = [&args](const QString& key) -> std::optional<unsigned> {
        for (const QString& a : args)
            if (bool ok = false; a.startsWith(key)) {
                const unsigned ms = a.mid(key.size()).toUInt(&ok);
                if (ok)
                    return ms;
            }
        return std::nullopt;
    };
    if (const auto ms = number(QStringLiteral("--qv-exit-wait-ms=")))
        hooks.exitWaitMs = *ms;
    if (const auto ms = number(QStringLiteral("--qv-stall-screen-close-ms=")))
        CScreenDlgBase::SetCloseStallMs(*ms);
    return hooks;
}

// Developer switch "--qv-open-group=NAME" (`make run`): the pane opens that group once it is up,
// as a double-click on it would.
QString GroupToOpen(const QStringList& args) {
    static const QString kSwitch = QStringLiteral("--qv-open-group=");
    for (const QString& a : args)
        if (a.startsWith(kSwitch))
            return a.mid(kSwitch.size());
    return {};
}

void OpenGroupByName(CGroupListDlg* pane, const QString& name) {
    CGroupManager& groups = CGroupManager::GetInstance();
    for (int i = 0; i < groups.GetGroupCount(); ++i) {
        const _group_info_* group = groups.GetGroup(i);
        if (group && QString::fromStdString(group->strName) == name) {
            if (auto* list = pane->findChild<QListWidget*>()) {
                list->setCurrentRow(i);
                pane->OnGroupConnect();
            }
            return;
        }
    }
    std::fprintf(stderr, "mirelux: no group named '%s' to open\n", name.toLocal8Bit().constData());
}

void InstallGroupPane(const QString& openGroup) {
    // Live screens are the camera screens; a tsq file picked in the group pane opens a player screen.
    CConfigMan* manager = &CConfigMan::GetInstance();
    InstallLiveScreens(LiveScreenServices{}, MakeTSQPlayerScreen);
    CChildView::PaneFactories factories;
    factories.pane = [manager, openGroup](CChildView* view) -> QWidget* {
        CGroupListDlg::Services services;
        services.sdkType = CConfigIni::GetInstance().SDK_TYPE;
        auto* pane = new CGroupListDlg(view, view->Handle(), services);
        pane->m_fnGroupWizard = [](CGroupListDlg& owner, bool modify) {
            RunGroupWizard(CGroupManager::GetInstance(), CServiceDNSMan::GetInstance(), modify,
                           owner.GetSelectedGroupIndex(), &owner, &owner);
        };
        // Ping results of the open group's cameras go to their screens (WM_USER+9 code 4).
        pane->m_fnScreenPing = [manager](int screenIdx, int state) { PostScreenPing(*manager, screenIdx, state); };
        pane->OnInitDialog();
        if (!openGroup.isEmpty()) {
            // The list is first filled by a rebuild the ping worker asks for: open the group once it has run.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(pane, &CGroupListDlg::listRebuilt, pane, [pane, openGroup, once] {
                QObject::disconnect(*once);
                QTimer::singleShot(0, pane, [pane, openGroup] { OpenGroupByName(pane, openGroup); });
            });
        }
        return pane;
    };
    factories.strip = [](CChildView* view, QWidget* pane) -> QWidget* {
        auto* list = static_cast<CGroupListDlg*>(pane);
        return new CGroupHideDlg(list->Handle(), CGroupManager::GetInstance(), CConfigMan::GetInstance(), view);
    };
    CChildView::SetPaneFactories(std::move(factories));
}

} // namespace

int main(int argc, char** argv) {
    platform::GiveLargeBlocksTheirOwnPages();
    // SIGTERM, SIGINT and SIGHUP end the program the way closing its main window does.
    platform::ui::CatchEndSignals();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(CMireluxApp::kProductName));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::ui::KeepWindowsOnScreen(app);

    CMireluxApp theApp(QApplication::arguments().mid(1));
    theApp.SetHooks(ProgramHooks(QApplication::arguments().mid(1)));
    RegisterChartWindows();
    InstallGroupPane(GroupToOpen(QApplication::arguments().mid(1)));
    platform::ui::OnEndSignal(&app, [&theApp](int) { theApp.RequestQuit(); });
    return theApp.Run();
}
