/*
 * Runs a function at most once on the GUI thread, after a check has found all the watched events
 * set at the same moment. Each event's set handler calls Check, and the first one to succeed posts
 * the function through PostToGui. The destructor takes its handlers off the events, so the events
 * must outlive the watch.
 */
#include "platform/ui/EventWatch.h"

#include "platform/sys/Event.h"
#include "platform/ui/Message.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>

namespace platform::ui {

struct EventWatch::State {
    std::vector<platform::Event*> events;
    std::vector<std::uint64_t> handlers;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void()> fn;
    std::atomic<bool> posted{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fired{false};

    void Check(const std::shared_ptr<State>& self) {
        if (cancelled.load())
            return;
        for (auto* e : events)
            if (!e->isSet())
                return;
        // Several setters may find everything set at once; the exchange lets just one of them
        // post.
        if (posted.exchange(true))
            return;
        PostToGui([self] {
            // A null context can mean none was given or that it has been destroyed; hasContext
            // tells them apart, and only the second drops the call.
            if (self->cancelled.load() || (self->hasContext && !self->context))
                return;
            self->fired = true;
            if (self->fn)
                self->fn();
        });
    }
};

EventWatch::EventWatch(std::vector<platform::Event*> events, QObject* context, std::function<void()> fn)
    : m_state(std::make_shared<State>()) {
    m_state->events = std::move(events);
    m_state->context = context;
    m_state->hasContext = context != nullptr;
    m_state->fn = std::move(fn);
    // Weak, so that a handler does not keep the state alive by itself.
    std::weak_ptr<State> weak = m_state;
    for (auto* e : m_state->events) {
        m_state->handlers.push_back(e->addSetHandler([weak] {
            if (auto s = weak.lock())
                s->Check(s);
        }));
    }
    // Events set before their handler was added would otherwise go unnoticed.
    m_state->Check(m_state);
}

EventWatch::~EventWatch() {
    // A call already posted holds the state and may still arrive; this flag makes it return
    // without running the function.
    m_state->cancelled = true;
    for (std::size_t i = 0; i < m_state->events.size(); ++i)
        m_state->events[i]->removeSetHandler(m_state->handlers[i]);
}

bool EventWatch::Fired() const {
    return m_state->fired.load();
}

std::unique_ptr<EventWatch> PostWhenSet(platform::Event& event, QObject* context, std::function<void()> fn) {
    return std::make_unique<EventWatch>(std::vector<platform::Event*>{&event}, context, std::move(fn));
}

} // namespace platform::ui
