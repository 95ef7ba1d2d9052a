#include "platform/sys/Event.h"
#include "platform/ui/CoalescedCall.h"
#include "platform/ui/EndSignals.h"
#include "platform/ui/EventWatch.h"
#include "platform/ui/Message.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/UiThreadHost.h"
#include "platform/ui/WindowSystemWatch.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/SmallScreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QScreen>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

// The program's one application object (qv_qt_test_app), gone before the exit handlers run: windows
// shown by a test would otherwise outlive it.
QApplication& App() {
    return *qApp;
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

TEST_F(UiPlatform, ARecordPostedAsAValueGoesToItsHandlerOrIsFreed) {
    int alive = 0;
    auto inbox = std::make_shared<MessageInbox>();
    std::vector<std::pair<std::string, LPARAM>> seen;
    // One message carries a record one way and a number the other, as a box and its close notice do.
    inbox->onValue<std::unique_ptr<Record>>(kWmUser + 54, [&](std::unique_ptr<Record> record, LPARAM l) {
        EXPECT_EQ(alive, 1);
        seen.emplace_back("record", l);
        record.reset();
        EXPECT_EQ(alive, 0); // the handler owns what it is given
    });
    inbox->on(kWmUser + 54, [&](WPARAM w, LPARAM l) {
        seen.emplace_back("number " + std::to_string(w), l);
        return 0;
    });
    inbox->onValue<QString>(kWmUser + 55, [&](const QString& text) { seen.emplace_back(text.toStdString(), 0); });

    std::thread worker([&] {
        EXPECT_TRUE(PostValue(WindowHandle(inbox), kWmUser + 54, std::make_unique<Record>(&alive), 1));
        EXPECT_TRUE(PostMessage(WindowHandle(inbox), kWmUser + 54, 48, 0));
        EXPECT_TRUE(PostValue(WindowHandle(inbox), kWmUser + 55, QStringLiteral("text")));
    });
    worker.join();
    DrainPosted();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, LPARAM>>{{"record", 1}, {"number 48", 0}, {"text", 0}}));
    EXPECT_EQ(alive, 0);

    // A value of another type than the handler takes is not handed over: it is freed where it waited.
    EXPECT_TRUE(PostValue(WindowHandle(inbox), kWmUser + 55, std::make_unique<Record>(&alive)));
    EXPECT_EQ(alive, 1);
    DrainPosted();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(SendValue(WindowHandle(inbox), kWmUser + 56, QStringLiteral("no handler")));
    EXPECT_TRUE(SendValue(WindowHandle(inbox), kWmUser + 55, QStringLiteral("sent")));
    EXPECT_EQ(seen.back().first, "sent");

    // Posted while the window lives, window gone before it is due: freed, never delivered.
    EXPECT_TRUE(PostValue(WindowHandle(inbox), kWmUser + 54, std::make_unique<Record>(&alive), 1));
    const WindowHandle handle(inbox);
    inbox.reset();
    DrainPosted();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(PostValue(handle, kWmUser + 54, std::make_unique<Record>(&alive), 1));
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

// Requests from several threads before the call runs cost one run; a request made while it runs
// asks for the next one; a context gone first drops the call.
TEST_F(UiPlatform, CoalescedCallRunsOnceForEveryRequestBeforeIt) {
    struct Target : QObject {
        int runs = 0;
        CoalescedCall call{this, [this] {
                               if (++runs == 1)
                                   call.Request();
                           }};
    };
    Target target;
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i)
        askers.emplace_back([&] {
            for (int n = 0; n < 100; ++n)
                target.call.Request();
        });
    for (std::thread& t : askers)
        t.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(target.runs, 1);
    QCoreApplication::sendPostedEvents(); // the request made inside the first run
    EXPECT_EQ(target.runs, 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(target.runs, 2);

    auto* gone = new Target;
    gone->call.Request();
    delete gone;
    QCoreApplication::sendPostedEvents(); // nothing left to run, nothing touched
}

// What a worker wrote before posting is what the GUI thread's call reads, on every road a post
// takes. The worker stays alive, synchronised with nothing, until the call has run: only the hand-off
// orders the write before the read, and ThreadSanitizer reports the pair when a road loses it.
TEST_F(UiPlatform, ACallSeesWhatItsPosterWroteOnEveryRoad) {
    struct Seen {
        int written[2] = {0, 0}; // plain on purpose
        int read[2] = {0, 0};
        std::atomic<bool> ran{false}, posted{false}, asked{false}, done{false};
        void WaitDone() const {
            while (!done.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
        // GUI thread: runs what is posted until the call has run (bounded).
        void RunPosted() const {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ran && std::chrono::steady_clock::now() < end)
                QCoreApplication::sendPostedEvents();
        }
    };
    struct Target : QObject {
        Seen* seen = nullptr;
        CoalescedCall call{this, [this] {
                               seen->read[0] = seen->written[0];
                               seen->read[1] = seen->written[1];
                               seen->ran = true;
                           }};
    };
    struct Road {
        const char* name;
        // Runs on the worker: writes written[0] and posts a call that reads it.
        std::function<void(Seen&, Target&, platform::Event&)> post;
    };
    auto inbox = std::make_shared<MessageInbox>();
    Seen* current = nullptr;
    inbox->on(kWmUser + 7, [&current](WPARAM, LPARAM) {
        current->read[0] = current->written[0];
        current->ran = true;
        return LRESULT(0);
    });
    const Road roads[] = {
        {"PostToGui",
         [](Seen& s, Target&, platform::Event&) {
             s.written[0] = 41;
             PostToGui([&s] {
                 s.read[0] = s.written[0];
                 s.ran = true;
             });
         }},
        {"PostToGui with a context",
         [](Seen& s, Target& t, platform::Event&) {
             s.written[0] = 42;
             PostToGui(&t, [&s] {
                 s.read[0] = s.written[0];
                 s.ran = true;
             });
         }},
        {"PostMessage",
         [&inbox](Seen& s, Target&, platform::Event&) {
             s.written[0] = 43;
             PostMessage(WindowHandle(inbox), kWmUser + 7);
         }},
        {"CoalescedCall",
         [](Seen& s, Target& t, platform::Event&) {
             s.written[0] = 44;
             t.call.Request();
         }},
        {"EventWatch",
         [](Seen& s, Target&, platform::Event& e) {
             s.written[0] = 45;
             e.set();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Seen seen;
        current = &seen;
        Target target;
        target.seen = &seen;
        platform::Event event(platform::Event::Reset::Manual);
        auto watch = PostWhenSet(event, &target, [&seen] {
            seen.read[0] = seen.written[0];
            seen.ran = true;
        });
        std::thread worker([&] {
            road.post(seen, target, event);
            seen.WaitDone();
        });
        seen.RunPosted();
        seen.done = true;
        worker.join();
        EXPECT_TRUE(seen.ran);
        EXPECT_EQ(seen.read[0], seen.written[0]);
    }

    // A request folded into one already posted: its writes are seen by the one run too.
    Seen seen;
    Target target;
    target.seen = &seen;
    std::thread first([&] {
        seen.written[0] = 1;
        target.call.Request();
        seen.posted = true;
        seen.WaitDone();
    });
    std::thread second([&] {
        while (!seen.posted.load(std::memory_order_relaxed))
            std::this_thread::yield();
        seen.written[1] = 2;
        target.call.Request();
        seen.asked = true;
        seen.WaitDone();
    });
    // Relaxed waits: they order the run after both requests without ordering their memory.
    while (!seen.asked.load(std::memory_order_relaxed))
        std::this_thread::yield();
    seen.RunPosted();
    seen.done = true;
    first.join();
    second.join();
    EXPECT_EQ(seen.read[0], 1);
    EXPECT_EQ(seen.read[1], 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen.read[1], 2);
}

// A held arrow steps by the acceleration entry of the time held; the position stays in range and
// the hook may cancel a step.
TEST_F(UiPlatform, SpinButtonHeldArrowAcceleratesAndStaysInRange) {
    SpinButton spin;
    spin.SetRange(0, 100);
    spin.SetPos(50);
    spin.SetAccel({{0, 1}, {4, 5}, {8, 20}});
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    spin.SetClock([&now] { return now; });
    std::vector<int> deltas;
    bool cancel = false;
    spin.m_onDeltaPos = [&](int, int delta) {
        deltas.push_back(delta);
        return cancel;
    };
    const auto pressed = now;
    emit spin.UpButton()->pressed();
    const struct {
        int ms;
        int pos;
    } repeats[] = {{3999, 52}, {4000, 57}, {7999, 62}, {8000, 82}, {9000, 100}, {9100, 100}};
    for (const auto& r : repeats) {
        now = pressed + std::chrono::milliseconds(r.ms);
        spin.RepeatHeld();
        EXPECT_EQ(r.pos, spin.GetPos()) << r.ms;
    }
    emit spin.UpButton()->released();
    spin.RepeatHeld();
    EXPECT_EQ((std::vector<int>{1, 1, 5, 5, 20, 20, 20}), deltas) << "the hook sees each step, at the bound too";

    cancel = true;
    spin.DownButton()->click();
    EXPECT_EQ(100, spin.GetPos()) << "a cancelled step leaves the position";
    EXPECT_EQ(-1, deltas.back()) << "a fresh press starts at the first entry";
}

namespace {

std::unique_ptr<QWidget> ShownOn(QScreen* screen, std::unique_ptr<QWidget> w, QPoint at, QSize size) {
    w->resize(size);
    w->move(screen->availableGeometry().topLeft() + at);
    w->show();
    w->windowHandle()->setScreen(screen);
    QApplication::processEvents();
    return w;
}

} // namespace

// Windows kept within their screen, on the program's 1024 x 768 offscreen screen.
// A window asked to close from inside the loop of a dialog or menu in front of it (which its close
// may delete): the dialog or menu ends as its Cancel, and the window closes once that loop has
// returned, from the loop below it.
TEST_F(UiPlatform, AWindowClosesOnlyOnceTheLoopsInFrontOfItHaveReturned) {
    struct Case {
        const char* what;
        std::function<void(QWidget& window)> run; // runs the dialog or menu modally
    };
    const Case cases[] = {
        {"dialog",
         [](QWidget& window) {
             QDialog dialog(&window);
             EXPECT_EQ(dialog.exec(), QDialog::Rejected);
         }},
        {"menu",
         [](QWidget& window) {
             QMenu menu(&window);
             menu.addAction(QStringLiteral("Item"));
             EXPECT_EQ(menu.exec(window.mapToGlobal(QPoint(10, 10))), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.show();
        std::vector<std::string> order;
        int closedAtLevel = -1;
        // The program's own loop, and the dialog or menu run from it.
        QEventLoop program;
        struct Filter : QObject {
            std::function<void()> closed;
            bool eventFilter(QObject*, QEvent* ev) override {
                if (ev->type() == QEvent::Close)
                    closed();
                return false;
            }
        } filter;
        filter.closed = [&] {
            order.emplace_back("closed");
            closedAtLevel = QThread::currentThread()->loopLevel();
            QTimer::singleShot(0, &program, &QEventLoop::quit);
        };
        window.installEventFilter(&filter);
        QTimer::singleShot(0, &window, [&] {
            QTimer::singleShot(0, &window, [&] {
                order.emplace_back("asked");
                WindowSystemWatch::CloseOnceDialogsEnded(&window);
            });
            c.run(window);
            order.emplace_back("returned");
        });
        QTimer::singleShot(10000, &program, &QEventLoop::quit); // bounded
        program.exec();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(order, (std::vector<std::string>{"asked", "returned", "closed"}));
        EXPECT_EQ(closedAtLevel, 1) << "closed from the program's own loop";
        window.removeEventFilter(&filter);
    }
}

// A signal to end that comes while a box of the start is open, before the program named its handler:
// the box ends as its Cancel, the start learns it is to end, and the handler named afterwards is told
// at once; from then on each signal goes to that handler.
TEST_F(UiPlatform, AnEndSignalDuringABoxOfTheStartEndsTheBoxAndReachesTheLaterHandler) {
    CatchEndSignals();
    EXPECT_FALSE(EndRequested());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Start"), QStringLiteral("A box of the start."),
                    QMessageBox::Ok);
    QTimer::singleShot(0, &box, [] { ::raise(SIGTERM); });
    QTimer::singleShot(10000, &box, [&box] { box.done(-1); }); // bounded: a box the signal missed
    EXPECT_EQ(box.exec(), QMessageBox::Ok) << "ended as its one button, Cancel and OK in one";
    EXPECT_TRUE(EndRequested());
    EXPECT_FALSE(box.isVisible());

    std::vector<int> told;
    {
        QObject context;
        OnEndSignal(&context, [&told](int signal) { told.push_back(signal); });
        EXPECT_TRUE(told.empty()) << "handed on from the event loop, not inside the call";
        EXPECT_TRUE(qvtest::PumpUntil([&] { return told.size() == 1; }, std::chrono::seconds(10)));
        ::raise(SIGHUP);
        EXPECT_TRUE(qvtest::PumpUntil([&] { return told.size() == 2; }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(told, (std::vector<int>{SIGTERM, SIGHUP}));
}

TEST(ScreenFit, WindowsShrinkAndMoveIntoTheirScreenFramelessOnesAreLeftAlone) {
    App();
    QScreen* small = qvtest::SmallScreen();
    ASSERT_NE(small, nullptr) << "the program runs on two offscreen screens";
    const QRect area = small->availableGeometry();
    KeepWindowsOnScreen(App());
    struct Case {
        const char* name;
        QPoint at;
        QSize size;
    };
    const Case cases[] = {
        {"wider and taller than the screen", {0, 0}, {1220, 900}},
        {"past the right and bottom edges", {700, 500}, {600, 400}},
        {"inside already", {100, 100}, {400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = ShownOn(small, std::make_unique<QDialog>(), c.at, c.size);
        EXPECT_TRUE(area.contains(w->frameGeometry()));
        EXPECT_EQ(w->size(), c.size.boundedTo(AvailableClientSize(w.get())));
        // Grown by its own code later, it is kept inside again.
        w->resize(1500, 300);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(w->frameGeometry()));
    }
    // A frameless window is placed by its owner, wherever it asks.
    auto frameless = std::make_unique<QWidget>();
    frameless->setWindowFlag(Qt::FramelessWindowHint, true);
    frameless = ShownOn(small, std::move(frameless), {900, 100}, {400, 300});
    EXPECT_EQ(frameless->width(), 400);
    EXPECT_GT(frameless->geometry().right(), area.right());
}
