// Runs the GUI thread's queues (Qt events and posted window messages) until a condition holds.
#pragma once

#include "platform/ui/Message.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <thread>

namespace qvtest {

enum class DeferredDeletes { Keep, Run };

// True once `done` holds; false when `limit` passed first. The limit only ends a broken run.
// With DeferredDeletes::Run, objects given to deleteLater() are destroyed on the way, as the
// outer event loop would.
template <class Pred>
bool PumpUntil(Pred done, std::chrono::milliseconds limit, DeferredDeletes deletes = DeferredDeletes::Keep) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::ui::DrainPosted();
        if (deletes == DeferredDeletes::Run)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace qvtest
