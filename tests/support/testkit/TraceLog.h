// Collects the debugger output of a test.
#pragma once

#include "platform/sys/DebugOutput.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

// Collects the trace lines of a test so that it can look for one. The lines and their lock live on
// the heap: a stack mutex is never destroyed, so ThreadSanitizer would take the next test's lock at
// the same address for this one and report a lock-order cycle that does not exist.
class TraceLog {
public:
    TraceLog() : m_log(std::make_shared<Log>()) {
        platform::SetDebugOutputSinkForTesting([log = m_log](std::string_view text) {
            std::lock_guard lock(log->lock);
            log->text.append(text);
            log->lines.emplace_back(text);
        });
    }
    ~TraceLog() { platform::SetDebugOutputSinkForTesting({}); }
    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
    std::string Text() const {
        std::lock_guard lock(m_log->lock);
        return m_log->text;
    }
    // Each piece as written: one line of the console each.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_log->lock);
        return m_log->lines;
    }
    int Count(const std::string& piece) const {
        const std::string text = Text();
        int n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

private:
    struct Log {
        std::mutex lock;
        std::string text;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Log> m_log;
};

} // namespace qvtest
