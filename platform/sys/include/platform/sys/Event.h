// Manual- and auto-reset events with timed waits on one or several of them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

namespace platform {

// Timeouts are in milliseconds; kInfinite waits without a limit.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Results of a wait on one object, with the values callers compare against.
enum WaitResult : std::uint32_t {
    kWaitObject0 = 0,
    kWaitTimeout = 258,
    kWaitFailed = 0xFFFFFFFFu,
};

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Manual reset: stays set and releases every waiter until reset.
    // Auto reset: releases exactly one waiter, which clears it.
    void set();
    void reset();
    [[nodiscard]] bool isSet() const;

    // True when the event was (or became) set within the timeout.
    bool wait(std::uint32_t timeoutMs = kInfinite);

    // Waits until any of the events is set. When several are set the first one in argument
    // order wins, and only that one is consumed if it auto-resets. Returns its index, or -1
    // when the timeout passed (or the list is empty).
    static int waitAny(std::span<Event* const> events, std::uint32_t timeoutMs);
    static int waitAny(std::initializer_list<Event*> events, std::uint32_t timeoutMs) {
        return waitAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
    }

    // Calls fn on the setting thread each time set() is called, after waiters were released.
    // This is the hook the GUI layer builds its "post when set" helper on. The handler must
    // not block and may not add or remove handlers of the same event. A set() racing with
    // removeSetHandler may still call the handler once.
    using HandlerId = std::uint64_t;
    HandlerId addSetHandler(std::function<void()> fn);
    void removeSetHandler(HandlerId id);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace platform
