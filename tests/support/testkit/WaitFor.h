// Polls a condition another thread makes true.
#pragma once

#include <chrono>
#include <thread>

namespace qvtest {

// True once `done` holds; false when `limit` passed first. The limit is generous: it only ends a broken run.
template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace qvtest
