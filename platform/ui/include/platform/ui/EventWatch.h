// Runs a function on the GUI thread once events are set, in place of blocking on them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace platform {
class Event;
}

namespace platform::ui {

// Once every event of the list is set (at construction or later, by any thread), `fn` is
// posted to the GUI thread and runs there once, unless the watch or the context object
// (a QObject on the GUI thread, may be null) has been destroyed by then. The events must
// outlive the watch.
class EventWatch {
public:
    EventWatch(std::vector<platform::Event*> events, QObject* context, std::function<void()> fn);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    [[nodiscard]] bool Fired() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Convenience for a single event.
std::unique_ptr<EventWatch> PostWhenSet(platform::Event& event, QObject* context, std::function<void()> fn);

} // namespace platform::ui
