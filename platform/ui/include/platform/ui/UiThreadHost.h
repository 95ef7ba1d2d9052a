// Host of a "UI thread": an object on the GUI thread that owns its windows and takes posted messages.
#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <tuple>

namespace platform {
class Event;
}

namespace platform::ui {

class UiThreadHost;

// Weak reference through which any thread may post to a host; posts to a host that has ended
// are dropped.
class HostHandle {
public:
    HostHandle() = default;
    bool PostThreadMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostQuit() const { return PostThreadMessage(kWmQuit); }
    [[nodiscard]] bool expired() const { return m_core.expired(); }

private:
    friend class UiThreadHost;
    struct Core;
    explicit HostHandle(std::weak_ptr<Core> core) : m_core(std::move(core)) {}
    std::weak_ptr<Core> m_core;
};

// Stands in for a thread with its own message loop. It is created "suspended" (fields filled by
// the creator), Resume() queues InitInstance, posted messages run in order after it, and a posted
// quit runs ExitInstance after everything queued before it; then the host is deleted when it
// deletes itself, and its ended event (in place of the thread handle) is set.
class UiThreadHost {
public:
    UiThreadHost();
    virtual ~UiThreadHost();
    UiThreadHost(const UiThreadHost&) = delete;
    UiThreadHost& operator=(const UiThreadHost&) = delete;

    // Any thread, once. InitInstance runs on the GUI thread next in line.
    void Resume();

    [[nodiscard]] HostHandle Handle() const;
    // Only while the host surely exists; otherwise post through Handle().
    bool PostThreadMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostQuit() const { return PostThreadMessage(kWmQuit); }

    // Set once the host has run ExitInstance (and has been deleted when it deletes itself).
    [[nodiscard]] std::shared_ptr<platform::Event> EndedEvent() const { return m_ended; }

    // Waits for the end. A worker thread blocks on the ended event; the GUI thread never blocks:
    // it runs what is queued (so a quit already posted takes effect) and then reports the state.
    static bool WaitEnded(const std::shared_ptr<platform::Event>& ended, std::uint32_t timeoutMs);

    [[nodiscard]] bool IsRunning() const { return m_state == State::Running; }
    [[nodiscard]] int ExitCode() const { return m_exitCode; }

protected:
    virtual bool InitInstance() = 0;
    virtual int ExitInstance() { return 0; }
    virtual void OnThreadMessage(unsigned msg, WPARAM wParam, LPARAM lParam);

    // Self-deleting hosts (the default) are deleted after ExitInstance.
    void SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }

private:
    friend class HostHandle;
    enum class State { Suspended, Starting, Running, Ended };

    void Start();
    void Deliver(unsigned msg, WPARAM wParam, LPARAM lParam);
    void End();

    std::shared_ptr<HostHandle::Core> m_core;
    std::shared_ptr<platform::Event> m_ended;
    State m_state = State::Suspended;
    bool m_bAutoDelete = true;
    int m_exitCode = 0;
    std::deque<std::tuple<unsigned, WPARAM, LPARAM>> m_early;
};

} // namespace platform::ui
