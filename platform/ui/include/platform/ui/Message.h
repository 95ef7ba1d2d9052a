// Window messages on the GUI thread: a posted message is a queued call of the receiver's handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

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

private:
    std::unordered_map<unsigned, Handler> m_handlers;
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

// Posts a message whose WPARAM is a heap record handed to the receiver: the handler owns the
// pointer it is given. When the window is gone by the time the message is due, the record is
// freed here, so nothing leaks either way.
template <class T>
bool PostOwned(const WindowHandle& window, unsigned msg, std::unique_ptr<T> data, LPARAM lParam = 0) {
    auto holder = std::make_shared<std::unique_ptr<T>>(std::move(data));
    return PostToGui([window, msg, holder, lParam] {
        if (auto inbox = window.lock()) {
            T* raw = holder->release();
            inbox->dispatch(msg, reinterpret_cast<WPARAM>(raw), lParam);
        }
    });
}

} // namespace platform::ui
