// Shared set-up of the group pane tests: an application, a group database on disk, a screen
// manager of its own, captured trace lines and screens whose start can be delayed or withheld.
#pragma once

#include "framework/config/ConfigMan.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/ExeDir.h"
#include "platform/ui/Message.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The application is created on first use and deliberately not deleted, so one instance serves the
// tests of the whole process. QApplication keeps a reference to argc and uses argv for its whole
// life, which is why both are static rather than local.
inline QApplication& PaneApp() {
    static int argc = 1;
    static char name[] = "mirelux_grouppane_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the GUI thread's queue until the condition holds or 20 s passed.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    return qvtest::PumpUntil(done, std::chrono::milliseconds(ms), qvtest::DeferredDeletes::Run);
}

// Lines are added under the lock and handed out as copies, so a test can walk them while other
// threads go on tracing.
class TraceLog {
public:
    void Add(std::string_view text) {
        std::string line(text);
        // Trailing line ends are stripped so that tests compare bare text: "abc\r\n" is stored as
        // "abc", and "\n" becomes an empty line.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::lock_guard lock(m_lock);
        m_lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    void Clear() {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }
    // The lines of the group road, without the list refreshes the ping worker asks for.
    std::vector<std::string> Road() {
        std::vector<std::string> out;
        for (const std::string& l : Lines()) {
            // Noise wins over the other marks: a line with "CGroupListDlg::InitListBox" has the
            // pane's mark and is still dropped. A separator counts only if it starts with five
            // dashes and has no '[', so "----- [ x ]" is left out unless another mark keeps it.
            const bool pane = l.find("CGroupListDlg::") != std::string::npos;
            const bool resets = l.find("All ResetEvent") != std::string::npos;
            const bool dashes = l.rfind("-----", 0) == 0 && l.find('[') == std::string::npos;
            const bool noise =
                l.find("IPPingStartThread") != std::string::npos || l.find("InitListBox") != std::string::npos;
            if ((pane || resets || dashes) && !noise)
                out.push_back(l);
        }
        return out;
    }
    bool Contains(const std::string& part) {
        // Lines() takes the lock itself and std::mutex is not recursive, so m_lock must not be
        // held here.
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Records the pane's busy/done notices and whether the camera-exit event was set at each.
class NoticeLog : public IObserver {
public:
    explicit NoticeLog(CConfigMan& manager) : m_manager(manager) {}
    void Update(CSubject*, int code, WPARAM wParam, LPARAM) override {
        std::lock_guard lock(m_lock);
        // Both lists grow under one lock, so exitSetAt[i] belongs to notices[i]. Add to both or
        // the indexes drift apart.
        notices.emplace_back(code, int(wParam));
        exitSetAt.push_back(m_manager.CameraExitEvent().isSet());
    }
    std::vector<std::pair<int, int>> Notices() {
        std::lock_guard lock(m_lock);
        return notices;
    }
    bool Has(int code, int w) {
        for (auto& n : Notices())
            if (n == std::make_pair(code, w))
                return true;
        return false;
    }
    std::mutex m_lock;
    std::vector<std::pair<int, int>> notices;
    std::vector<bool> exitSetAt;

private:
    // Held by reference: the manager must outlive the log. In PaneTest it is declared earlier and
    // so destroyed later.
    CConfigMan& m_manager;
};

struct CameraSpec {
    const char* ip;
    const char* alias;
};

// A test normally calls AddGroup, then MakePane, then Connect, and waits with Opened. Each test
// has its own database, store and manager, while the application and the language library are
// shared by the process.
class PaneTest : public ::testing::Test {
protected:
    // Per screen index: how long it takes to report its start; -1 never.
    std::map<int, int> startDelayMs;
    // A screen of the test's own in place of the plain one (null: the plain one).
    std::function<QWidget*(int index, const std::shared_ptr<_scr_option_info_>& option)> makeScreen;
    TraceLog trace;

    void SetUp() override {
        PaneApp();
        // Loaded once per process. The result is kept too, so a failed load fails every later test
        // of this fixture at the assertion below.
        static const bool loaded = CUtilManager::GetInstance().LoadLanguageDLL(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/Language_eng_x64.so")).toStdString());
        ASSERT_TRUE(loaded);
        ASSERT_FALSE(tmp.Path().empty());
        dir = tmp.Path();
        platform::SetExecutableDirForTesting(dir);
        ASSERT_EQ(db.SetDBInfo(dir / "groupdb.db"), 1);
        ASSERT_TRUE(store.CreateDBTable());
        manager.SetDatabase(&db);
        manager.SetGroupStore(&store);
        // The sink and the screen factories below capture this fixture, so TearDown has to take
        // them out before it is destroyed.
        platform::SetDebugOutputSinkForTesting([this](std::string_view t) { trace.Add(t); });
        CUICameraThread::SetScreenFactories(
            [this](int index, const platform::ui::WindowHandle&, _camera_info_*,
                   const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
                // A screen from makeScreen is returned as it is: setting m_pScreenWnd and
                // reporting start and close are then up to the test. If makeScreen returns null,
                // the plain screen is used.
                if (makeScreen)
                    if (QWidget* own = makeScreen(index, option))
                        return own;
                auto* screen = new QWidget;
                option->m_pScreenWnd = screen;
                CConfigMan* mgr = &manager;
                QObject::connect(screen, &QObject::destroyed, [mgr, option, screen] {
                    // The pointer is cleared only if it still names this screen, so a newer screen
                    // under the same option is kept. That happens before the close event is set,
                    // so whoever waits for the event no longer finds the dying window.
                    if (option->m_pScreenWnd == screen)
                        option->m_pScreenWnd = nullptr;
                    mgr->SetScreenCloseEvt(*option);
                });
                // No entry means 0, and the start is reported before the screen is even returned.
                // 300 reports it after 300 ms unless the screen is destroyed first, and -1 matches
                // neither branch.
                const int delay = startDelayMs.count(index) ? startDelayMs[index] : 0;
                if (delay == 0)
                    mgr->SetScreenStartEvt(index);
                else if (delay > 0)
                    QTimer::singleShot(delay, screen, [mgr, index] { mgr->SetScreenStartEvt(index); });
                return screen;
            },
            nullptr);
    }

    void TearDown() override {
        // The pane is still null if SetUp or MakePane failed early, as TearDown runs after a fatal
        // failure too.
        if (pane) {
            pane->Detach(notices.get());
            delete pane;
            pane = nullptr;
        }
        // The condition never holds, so this runs the queue for the full 50 ms and leftover events
        // are handled while the factories and the sink are still in place.
        PumpUntil([] { return false; }, 50);
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
        platform::SetDebugOutputSinkForTesting({});
        platform::SetExecutableDirForTesting({});
    }

    // Call this before MakePane, which reads the group count once. The assertion at the end leaves
    // only this function, so the test body goes on after a failure.
    void AddGroup(const std::string& name, int colour, const std::vector<CameraSpec>& cameras) {
        _group_info_* g = store.CreatePendingGroup();
        g->strName = name;
        g->nColor = colour;
        for (const CameraSpec& c : cameras) {
            auto camera = std::make_unique<_camera_info_>();
            camera->strIP = c.ip;
            camera->strAlias = c.alias;
            camera->strModel = "RV";
            camera->nPort = 15001;
            store.AddPendingCamera(std::move(camera));
        }
        ASSERT_TRUE(store.AddGroup());
    }

    void MakePane() {
        store.InitLoadDB();
        // Taken after loading, as the number of rows the list must reach before MakePane returns.
        const int groups = store.GetGroupCount();
        CGroupListDlg::Services services;
        services.manager = &manager;
        services.store = &store;
        services.db = &db;
        services.connectDb = false;
        pane = new CGroupListDlg(nullptr, owner, services);
        // Questions are recorded and answered without a box on screen. The answer is read when the
        // question comes, so a test can change it between two questions.
        pane->m_fnAsk = [this](QWidget*, const QString& text, const QString&, unsigned) {
            asked.push_back(text);
            return answer;
        };
        // Attached before OnInitDialog so that notices sent during initialisation are recorded as
        // well.
        notices = std::make_unique<NoticeLog>(manager);
        pane->Attach(notices.get(), "NoticeLog");
        pane->resize(232, 600);
        ASSERT_TRUE(pane->OnInitDialog());
        ASSERT_TRUE(PumpUntil([this, groups] { return pane->List()->count() == groups; }));
    }

    // Selects a group and runs the connect command, as a double click does.
    void Connect(int index) {
        pane->List()->setCurrentRow(index);
        pane->OnGroupConnect();
    }

    // Waits up to 20 s and returns false on timeout instead of failing the test. The index is
    // checked because another group may be the open one, and PendingConnect must be back to 0.
    bool Opened(int index) {
        return PumpUntil([&] {
            return manager.CameraExitEvent().isSet() && manager.m_bGroupOpen && manager.m_nOpenGroupIdx == index &&
                   pane->PendingConnect() == 0;
        });
    }

    qvtest::TempDir tmp{"mirelux_pane_"}; // outlives the database kept in it
    std::filesystem::path dir;
    // Members are destroyed in reverse order, so the store goes before the database it was built
    // on; keep this order.
    CDBManager db;
    CGroupManager store{db};
    CConfigMan manager;
    std::shared_ptr<platform::ui::MessageInbox> ownerInbox = std::make_shared<platform::ui::MessageInbox>();
    platform::ui::WindowHandle owner = ownerInbox;
    CGroupListDlg* pane = nullptr;
    std::unique_ptr<NoticeLog> notices;
    std::vector<QString> asked;
    int answer = IDYES;
};
