// Window messages on the GUI thread: a posted message is a queued call of the receiver's handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

class QObject;

namespace platform::ui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmQuit = 0x0012;
inline constexpr unsigned kWmUser = 0x0400;
inline constexpr unsigned kMmMciNotify = 0x03B9;

// The message table of one window (or UI host). It lives on the GUI thread and is held by its
// window through a shared pointer; senders keep only a weak `WindowHandle`, so a message for a
// window that has gone is dropped instead of reaching freed memory.
class MessageInbox {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // GUI thread. A second handler for the same message replaces the first.
    void on(unsigned msg, Handler handler);
    [[nodiscard]] bool handles(unsigned msg) const;
    // Calls the handler; 0 when the message has none.
    LRESULT dispatch(unsigned msg, WPARAM wParam, LPARAM lParam);

    // GUI thread. A message that carries a value of its own type (a record, a window) instead of
    // numbers: `handler(T value)` or `handler(T value, LPARAM)`. It is kept apart from the numbered
    // handler of the same message, so one message may carry a record one way and a number the other.
    template <class T, class F>
    void onValue(unsigned msg, F handler) {
        ValueHandler entry{std::type_index(typeid(T)), nullptr};
        if constexpr (std::is_invocable_v<F&, T&&, LPARAM>)
            entry.call = [h = std::move(handler)](void* value, LPARAM l) mutable {
                h(std::move(*static_cast<T*>(value)), l);
            };
        else
            entry.call = [h = std::move(handler)](void* value, LPARAM) mutable {
                h(std::move(*static_cast<T*>(value)));
            };
        m_valueHandlers[msg] = std::move(entry);
    }

    // Calls the value handler when its type is `T`; false when there is none or it takes another type
    // (the value is then left to its owner, who frees it).
    template <class T>
    bool dispatchValue(unsigned msg, T& value, LPARAM lParam) {
        return dispatchErased(msg, std::type_index(typeid(T)), &value, lParam);
    }

private:
    struct ValueHandler {
        std::type_index type = std::type_index(typeid(void));
        std::function<void(void*, LPARAM)> call;
    };
    bool dispatchErased(unsigned msg, std::type_index type, void* value, LPARAM lParam);

    std::unordered_map<unsigned, Handler> m_handlers;
    std::unordered_map<unsigned, ValueHandler> m_valueHandlers;
};

using WindowHandle = std::weak_ptr<MessageInbox>;

// Any thread: queues the message for the GUI thread, behind everything posted before it.
// False when the window no longer exists or no application runs (the message is dropped).
bool PostMessage(const WindowHandle& window, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// GUI thread only: calls the handler at once (a send between two GUI objects).
LRESULT SendMessage(const WindowHandle& window, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Any thread: queues a call on the GUI thread in the same order as posted messages. Everything the
// poster wrote before the call is visible to it (ThreadSanitizer is told so too).
bool PostToGui(std::function<void()> fn);

// The same, dropped when `context` (an object of the GUI thread) is gone by the time it is due.
bool PostToGui(QObject* context, std::function<void()> fn);

// GUI thread: runs every message and call queued so far, in order, and what they post in turn.
void DrainPosted();

[[nodiscard]] bool IsGuiThread();

// Any thread: queues a message that carries `value` (moved to the GUI thread, then into the
// handler). When the window is gone by the time it is due, or has no handler for `T`, the value is
// destroyed here, so nothing leaks either way.
template <class T>
bool PostValue(const WindowHandle& window, unsigned msg, T value, LPARAM lParam = 0) {
    if (window.expired())
        return false;
    auto holder = std::make_shared<T>(std::move(value));
    return PostToGui([window, msg, holder, lParam] {
        if (auto inbox = window.lock())
            inbox->dispatchValue(msg, *holder, lParam);
    });
}

// GUI thread only: hands `value` to the handler at once. False when the window or the handler is
// missing.
template <class T>
bool SendValue(const WindowHandle& window, unsigned msg, T value, LPARAM lParam = 0) {
    auto inbox = window.lock();
    return inbox && inbox->dispatchValue(msg, value, lParam);
}

} // namespace platform::ui
