// One queued call on the GUI thread standing for every request made before it runs: many
// frames asking for a repaint from worker threads cost one repaint. Safe to request from any thread.
#pragma once

#include "platform/ui/Message.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <utility>

namespace platform::ui {

class CoalescedCall {
public:
    // `run` runs on the GUI thread, where `context` lives; keep the call a member of `context`: a call
    // due after the context has gone is dropped, so it never outlives what it touches.
    CoalescedCall(QObject* context, std::function<void()> run) : m_context(context), m_run(std::move(run)) {}
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void Request() {
        if (m_posted.exchange(true))
            return;
        PostToGui([context = m_context, this] {
            if (!context)
                return;
            // Cleared before the run: a request made while it runs posts the next one. An exchange,
            // not a store: the run must see what every request folded into it wrote before asking.
            m_posted.exchange(false);
            m_run();
        });
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_run;
    std::atomic<bool> m_posted{false};
};

} // namespace platform::ui
