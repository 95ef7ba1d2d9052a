// The configuration manager's test fixture: a manager on a database in a temporary folder, with
// stand-in screen windows and a free-space watch on hooks.
#pragma once

#include "framework/config/ConfigMan.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "platform/sys/Event.h"
#include "platform/sys/ExeDir.h"
#include "framework/uithreads/UICameraThread.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace configtest {

// The function statics give the whole process one QApplication, built on the first call.
// QApplication keeps references to argc and argv, so these are static too and outlive the call.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "mirelux_config_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

using qvtest::TempDir;

// A stand-in screen window: it records its life and, like a live screen, sets its close event
// when it is destroyed.
struct ScreenLog {
    std::vector<std::string> lines;
};

// The record's m_pScreenWnd points at this window for exactly as long as it lives, which is how
// TearDown finds the windows it has to delete. The shared pointer keeps the record alive until the
// destructor has finished with it.
class FakeScreen : public QWidget {
public:
    FakeScreen(CConfigMan* manager, int index, ScreenLog* log, std::shared_ptr<_scr_option_info_> option)
        : m_manager(manager), m_index(index), m_log(log), m_option(std::move(option)) {
        log->lines.push_back("open " + std::to_string(index));
        if (m_option)
            m_option->m_pScreenWnd = this;
    }
    // The window pointer is cleared before the close event is set, so code woken by the event no
    // longer finds this window in the record. Indexes from kPlayerBase up set no event here.
    ~FakeScreen() override {
        m_log->lines.push_back("close " + std::to_string(m_index));
        if (m_option)
            m_option->m_pScreenWnd = nullptr;
        if (m_index < CConfigMan::kPlayerBase)
            m_manager->SetScreenCloseEvt(m_index);
    }

private:
    CConfigMan* m_manager;
    int m_index;
    ScreenLog* m_log;
    std::shared_ptr<_scr_option_info_> m_option;
};

// Camera IDs are zero-padded to ten digits, so the first is CA0000000001, the default camera of
// Field. Every group gets the same ID, and a count of 0 gives a group without cameras.
inline ScreenGroup MakeGroup(int cameras) {
    ScreenGroup g;
    g.groupId = "GR0000000001";
    for (int i = 0; i < cameras; ++i)
        g.cameras.push_back(
            {QString("CA%1").arg(i + 1, 10, 10, QChar('0')), QString("127.0.0.%1").arg(i + 2), nullptr});
    return g;
}

class ConfigManTest : public ::testing::Test {
protected:
    // App() comes first because no QWidget may be built without a QApplication. The tables must
    // exist before the manager is given the database.
    void SetUp() override {
        App();
        manager.BindFreeSpaceWatch(watch);
        platform::SetExecutableDirForTesting(dir.Path());
        ASSERT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        for (const char* table : {"CONFIG_INFO", "ENVIRONMENT_INFO", "TSQPLAYER_INFO"})
            ASSERT_GE(db.ExecuteQuery(SqlStatement(BuildCreateTableSql(*FindDbTableLayout(table), table)), true), 0);
        manager.SetDatabase(&db);
        manager.SetGroupSource([this](int index) -> std::optional<ScreenGroup> {
            if (index < 0 || index >= int(groups.size()))
                return std::nullopt;
            return groups[std::size_t(index)];
        });
        // The factories are set on the class, not on an object, and capture this fixture; TearDown
        // has to clear them before the fixture goes away.
        CUICameraThread::SetScreenFactories(
            [this](int index, const platform::ui::WindowHandle&, _camera_info_*,
                   const std::shared_ptr<_scr_option_info_>& option) {
                return new FakeScreen(&manager, index, &log, option);
            },
            [this](int index, const QString& path, const platform::ui::WindowHandle&,
                   const std::shared_ptr<_scr_option_info_>& option) {
                paths.push_back(path);
                return new FakeScreen(&manager, index, &log, option);
            });
    }
    // Order matters: posted window creations run first, so that no window appears after its slot
    // was cleaned up. Live screens go before players, and the queue is drained after each group.
    void TearDown() override {
        platform::ui::DrainPosted(); // hosts not yet started create their windows now
        for (int slot = 0; slot < 4; ++slot) {
            // Deleting a null window does nothing, so slots that a test left unused need no check
            // of the window pointer.
            delete manager.GetOption(slot)->m_pScreenWnd;
            manager.EraseUIThread(slot);
        }
        platform::ui::DrainPosted();
        for (int slot = 0; slot < 4; ++slot)
            if (auto option = manager.GetPlayerOption(1000 + slot))
                delete option->m_pScreenWnd;
        manager.EraseTSQPlayScreen(-1);
        platform::ui::DrainPosted();
        // Factories left in place would keep a dangling pointer to this fixture for the next test.
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
        platform::SetExecutableDirForTesting({});
    }

    // Reads one stored column back as text. A missing row or a failed query yields "<no row>",
    // which a test can tell from an empty value. Table and column are spliced into the text
    // because SQL placeholders can stand only for values.
    std::string Field(const char* table, const char* column, const char* camera = "CA0000000001") {
        db.Flush();
        auto q = db.SelectQuery(
            SqlStatement(std::string("SELECT ") + column + " FROM " + table + " WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                         {"GR0000000001", camera}));
        return q && q->HasRow() ? q->GetField(column) : std::string("<no row>");
    }
    // Both extra strings must begin with a comma, as in ", COL" with ", 1", since they are
    // appended directly after CAMERA_ID and its placeholder. A failed assertion leaves only this
    // helper, not the calling test.
    void InsertConfigRow(const char* camera, const std::string& extraColumns = "",
                         const std::string& extraValues = "") {
        ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID" + extraColumns +
                                                   ") VALUES ('GR0000000001', ?" + extraValues + ")",
                                               {camera}),
                                  true),
                  1);
    }

    // Free space per drive in MiB; a drive not listed cannot be read.
    void SetFree(const QString& drive, std::uint64_t mib) {
        // The freeBytes hook reads the map under this same lock, so a test may change the free
        // space while a watch is running.
        std::lock_guard lock(freeLock);
        freeMiB[drive] = mib;
    }
    CFreeSpaceWatch::Hooks WatchHooks() {
        CFreeSpaceWatch::Hooks hooks;
        hooks.freeBytes = [this](const QString& drive) -> std::optional<std::uint64_t> {
            std::lock_guard lock(freeLock);
            auto it = freeMiB.find(drive);
            if (it == freeMiB.end())
                return std::nullopt;
            // Shifting by 20 turns MiB into bytes: 3 becomes 3145728.
            return it->second << 20;
        };
        hooks.systemDrive = [] { return QStringLiteral("none"); };
        return hooks;
    }

    // Members are destroyed in reverse order, so the folder outlasts the database file that lies
    // in it.
    TempDir dir;
    CDBManager db;
    // The lock and the map are declared before the watch because its hook uses both; they must
    // still exist while the watch is destroyed.
    std::mutex freeLock;
    std::map<QString, std::uint64_t> freeMiB;
    CFreeSpaceWatch watch{WatchHooks()}; // outlives the manager bound to it
    CConfigMan manager;
    // Group indexes 0, 1 and 2 have three, four and no cameras; any other index makes the group
    // source return no group.
    std::vector<ScreenGroup> groups{MakeGroup(3), MakeGroup(4), MakeGroup(0)};
    // Destroyed before the manager, yet each FakeScreen writes here as it closes, so the windows
    // must be gone by the end of TearDown.
    ScreenLog log;
    std::vector<QString> paths;
};

} // namespace configtest
