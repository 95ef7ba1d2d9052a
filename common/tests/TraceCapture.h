// Collects the debugger output of a test.
#pragma once

#include "platform/sys/DebugOutput.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class TraceCapture {
public:
    // The sink captures this, so the object must outlive its own registration; the destructor
    // replaces the sink with an empty one.
    TraceCapture() {
        platform::SetDebugOutputSinkForTesting([this](std::string_view t) {
            std::lock_guard lock(m_lock);
            // The view is copied into an owned string, because the lines are read after the call
            // that delivered them has returned.
            m_lines.emplace_back(t);
        });
    }
    ~TraceCapture() { platform::SetDebugOutputSinkForTesting({}); }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

    // Index of the first line equal to text, or -1.
    int Find(const std::string& text) const {
        std::lock_guard lock(m_lock);
        auto it = std::find(m_lines.begin(), m_lines.end(), text);
        return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
