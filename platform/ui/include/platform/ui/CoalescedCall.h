// One queued call on an object's thread standing for every request made before it runs: many
// frames asking for a repaint from worker threads cost one repaint. Safe to request from any thread.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>

namespace platform::ui {

class CoalescedCall {
public:
    // `run` runs on `context`'s thread; keep the call a member of `context`: Qt drops a queued call
    // whose context object is gone, so the call never outlives what it touches.
    CoalescedCall(QObject* context, std::function<void()> run) : m_context(context), m_run(std::move(run)) {}
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void Request() {
        if (m_posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // Cleared before the run: a request made while it runs posts the next one.
                m_posted = false;
                m_run();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::function<void()> m_run;
    std::atomic<bool> m_posted{false};
};

} // namespace platform::ui
