#include "platform/sys/Event.h"
#include "platform/ui/EventWatch.h"
#include "platform/ui/Message.h"
#include "platform/ui/UiThreadHost.h"

#include <QApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "platform_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class UiPlatform : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    void TearDown() override { DrainPosted(); }
};

struct Record {
    explicit Record(int* alive) : alive(alive) { ++*alive; }
    ~Record() { --*alive; }
    int* alive;
};

// A host that writes what it sees into a shared log that outlives it.
class LogHost : public UiThreadHost {
public:
    LogHost(std::shared_ptr<std::vector<std::string>> log, bool initOk = true)
        : m_log(std::move(log)), m_initOk(initOk) {}
    ~LogHost() override { m_log->push_back("deleted"); }

protected:
    bool InitInstance() override {
        m_log->push_back("init");
        return m_initOk;
    }
    int ExitInstance() override {
        m_log->push_back("exit");
        return 7;
    }
    void OnThreadMessage(unsigned msg, WPARAM w, LPARAM) override {
        m_log->push_back(std::to_string(msg) + ":" + std::to_string(w));
    }

private:
    std::shared_ptr<std::vector<std::string>> m_log;
    bool m_initOk;
};

} // namespace

TEST_F(UiPlatform, PostedMessagesKeepOrderAcrossThreadsAndStopAtAGoneWindow) {
    auto inbox = std::make_shared<MessageInbox>();
    std::vector<std::pair<WPARAM, LPARAM>> seen;
    inbox->on(kWmUser + 1, [&](WPARAM w, LPARAM l) {
        seen.emplace_back(w, l);
        return 0;
    });
    WindowHandle handle = inbox;

    std::thread worker([handle] {
        for (WPARAM i = 0; i < 100; ++i)
            EXPECT_TRUE(PostMessage(handle, kWmUser + 1, i, -static_cast<LPARAM>(i)));
    });
    worker.join();
    EXPECT_TRUE(PostMessage(handle, kWmUser + 2)); // no handler: ignored
    DrainPosted();
    ASSERT_EQ(seen.size(), 100u);
    for (WPARAM i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], std::make_pair(i, -static_cast<LPARAM>(i)));

    // Posted while alive, window gone before it is due: dropped, not delivered to freed memory.
    EXPECT_TRUE(PostMessage(handle, kWmUser + 1, 500));
    inbox.reset();
    DrainPosted();
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(PostMessage(handle, kWmUser + 1, 501));
    EXPECT_EQ(SendMessage(handle, kWmUser + 1), 0);
}

TEST_F(UiPlatform, OwnedRecordGoesToTheHandlerOrIsFreed) {
    int alive = 0;
    auto inbox = std::make_shared<MessageInbox>();
    inbox->on(kWmUser + 54, [&](WPARAM w, LPARAM l) {
        EXPECT_EQ(l, 1);
        delete reinterpret_cast<Record*>(w); // the handler owns what it is given
        return 0;
    });
    ASSERT_TRUE(PostOwned(WindowHandle(inbox), kWmUser + 54, std::make_unique<Record>(&alive), 1));
    EXPECT_EQ(alive, 1);
    DrainPosted();
    EXPECT_EQ(alive, 0);

    ASSERT_TRUE(PostOwned(WindowHandle(inbox), kWmUser + 54, std::make_unique<Record>(&alive), 1));
    inbox.reset();
    DrainPosted();
    EXPECT_EQ(alive, 0);
}

TEST_F(UiPlatform, HostRunsInitMessagesAndExitInOrderThenEnds) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto* host = new LogHost(log);
    HostHandle handle = host->Handle();
    auto ended = host->EndedEvent();

    // Posted while suspended: handled after InitInstance.
    EXPECT_TRUE(handle.PostThreadMessage(kWmUser + 5, 1));
    host->Resume();
    EXPECT_TRUE(handle.PostThreadMessage(kWmUser + 5, 2));
    EXPECT_TRUE(handle.PostQuit());
    EXPECT_TRUE(handle.PostThreadMessage(kWmUser + 5, 3)); // after the quit: never handled
    EXPECT_FALSE(ended->isSet());

    // A worker waits on the ended event the way a closing thread waits on a thread handle.
    bool workerSaw = false;
    std::thread waiter([&] { workerSaw = UiThreadHost::WaitEnded(ended, platform::kInfinite); });
    DrainPosted();
    waiter.join();
    EXPECT_TRUE(workerSaw);
    EXPECT_TRUE(handle.expired());
    EXPECT_EQ(*log, (std::vector<std::string>{"init", "1029:1", "1029:2", "exit", "deleted"}));
    EXPECT_FALSE(handle.PostThreadMessage(kWmUser + 5, 4));
}

TEST_F(UiPlatform, HostWhoseInitFailsEndsAtOnceAndGuiWaitDoesNotBlock) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto* host = new LogHost(log, false);
    auto ended = host->EndedEvent();
    host->Resume();
    EXPECT_TRUE(UiThreadHost::WaitEnded(ended, platform::kInfinite)); // GUI thread: runs the queue
    EXPECT_EQ(*log, (std::vector<std::string>{"init", "exit", "deleted"}));

    // Not asked to quit: the GUI-thread wait reports "still running" instead of hanging.
    auto log2 = std::make_shared<std::vector<std::string>>();
    auto* running = new LogHost(log2);
    running->Resume();
    EXPECT_FALSE(UiThreadHost::WaitEnded(running->EndedEvent(), platform::kInfinite));
    EXPECT_TRUE(running->IsRunning());
    auto ended2 = running->EndedEvent();
    running->PostQuit();
    EXPECT_TRUE(UiThreadHost::WaitEnded(ended2, platform::kInfinite));
}

TEST_F(UiPlatform, EventWatchRunsOnceAfterAllEventsAreSet) {
    platform::Event a(platform::Event::Reset::Manual), b(platform::Event::Reset::Manual);
    int runs = 0;
    EventWatch watch({&a, &b}, nullptr, [&] { ++runs; });
    std::thread([&] { a.set(); }).join();
    DrainPosted();
    EXPECT_EQ(runs, 0);
    std::thread([&] { b.set(); }).join();
    a.set();
    DrainPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(watch.Fired());
    b.reset();
    b.set();
    DrainPosted();
    EXPECT_EQ(runs, 1);

    // Already set at construction: runs without another set.
    auto early = PostWhenSet(a, nullptr, [&] { ++runs; });
    DrainPosted();
    EXPECT_EQ(runs, 2);
}

TEST_F(UiPlatform, EventWatchIsCancelledWithItsContextOrItself) {
    platform::Event e(platform::Event::Reset::Manual);
    int runs = 0;
    auto* context = new QObject;
    auto watch = PostWhenSet(e, context, [&] { ++runs; });
    e.set();
    delete context; // gone before the posted call is due
    DrainPosted();
    EXPECT_EQ(runs, 0);

    platform::Event f(platform::Event::Reset::Manual);
    auto watch2 = PostWhenSet(f, nullptr, [&] { ++runs; });
    f.set();
    watch2.reset();
    DrainPosted();
    EXPECT_EQ(runs, 0);
}
