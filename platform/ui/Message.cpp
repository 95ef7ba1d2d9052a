#include "platform/ui/Message.h"

#include "platform/ui/HandOff.h"
#include "platform/sys/ThreadSafety.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>

namespace platform::ui {
namespace {

// Calls posted and not yet run; lets a drain also run what the drained calls post.
std::atomic<long> g_pending{0};

QEvent::Type PostedCallType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A posted call is an event of ours rather than a queued functor of Qt's: its address marks the
// hand-off, released once the poster has filled it and acquired before the GUI thread touches it
// (in the destructor too: Qt deletes an event unrun when its receiver goes).
class PostedCall : public QEvent {
public:
    explicit PostedCall(std::function<void()> fn) : QEvent(PostedCallType()), m_fn(std::move(fn)) {}
    ~PostedCall() override { HandOffAcquire(this); }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;

    void Run() {
        --g_pending;
        m_fn();
    }

private:
    std::function<void()> m_fn;
};

class CallDispatcher : public QObject {
public:
    bool event(QEvent* ev) override {
        // Before even the type is read: the poster wrote the whole event.
        HandOffAcquire(ev);
        if (ev->type() != PostedCallType())
            return QObject::event(ev);
        static_cast<PostedCall*>(ev)->Run();
        return true;
    }
};

// One receiver for every posted message and call, so they all share one queue and keep the
// order in which they were posted.
QObject* Dispatcher() {
    static qv::Mutex lock;
    static QObject* dispatcher QV_GUARDED_BY(lock) = nullptr;
    qv::MutexLock guard(lock);
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!dispatcher || dispatcher->thread() != app->thread()) {
        // Any thread may be the first to post (the update check often is), and a parent in another
        // thread is refused: the receiver is made without one, handed to the GUI thread, and ends
        // with the application.
        auto* made = new CallDispatcher;
        made->moveToThread(app->thread());
        QObject::connect(app, &QObject::destroyed, [made] { delete made; });
        QObject::connect(made, &QObject::destroyed, [made] {
            qv::MutexLock inner(lock);
            if (dispatcher == made)
                dispatcher = nullptr;
        });
        dispatcher = made;
    }
    return dispatcher;
}

} // namespace

void MessageInbox::on(unsigned msg, Handler handler) {
    m_handlers[msg] = std::move(handler);
}

bool MessageInbox::handles(unsigned msg) const {
    return m_handlers.contains(msg) || m_valueHandlers.contains(msg);
}

LRESULT MessageInbox::dispatch(unsigned msg, WPARAM wParam, LPARAM lParam) {
    auto it = m_handlers.find(msg);
    if (it == m_handlers.end() || !it->second)
        return 0;
    // A handler may replace itself or close its window; keep it alive for this call.
    Handler handler = it->second;
    return handler(wParam, lParam);
}

bool MessageInbox::dispatchErased(unsigned msg, std::type_index type, void* value, LPARAM lParam) {
    auto it = m_valueHandlers.find(msg);
    if (it == m_valueHandlers.end() || it->second.type != type || !it->second.call)
        return false;
    // Kept alive for the call, as a numbered handler is.
    auto call = it->second.call;
    call(value, lParam);
    return true;
}

bool PostToGui(std::function<void()> fn) {
    QObject* dispatcher = Dispatcher();
    if (!dispatcher)
        return false;
    ++g_pending;
    auto* call = new PostedCall(std::move(fn));
    HandOffRelease(call);
    QCoreApplication::postEvent(dispatcher, call);
    return true;
}

bool PostToGui(QObject* context, std::function<void()> fn) {
    return PostToGui([guard = QPointer<QObject>(context), fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

bool PostMessage(const WindowHandle& window, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (window.expired())
        return false;
    return PostToGui([window, msg, wParam, lParam] {
        if (auto inbox = window.lock())
            inbox->dispatch(msg, wParam, lParam);
    });
}

LRESULT SendMessage(const WindowHandle& window, unsigned msg, WPARAM wParam, LPARAM lParam) {
    auto inbox = window.lock();
    return inbox ? inbox->dispatch(msg, wParam, lParam) : 0;
}

void DrainPosted() {
    QObject* dispatcher = Dispatcher();
    if (!dispatcher)
        return;
    // Bounded: something that keeps posting itself cannot hold the GUI thread here forever.
    for (int pass = 0; pass < 1000 && g_pending.load() > 0; ++pass)
        QCoreApplication::sendPostedEvents(dispatcher, PostedCallType());
}

bool IsGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace platform::ui
