// The network log: one file a day in the Log folder beside the running program.
#pragma once

#include <filesystem>

namespace qvlink {

// Path of today's log file ("Log/net_YYYYMMDD.log" beside the program).
std::filesystem::path NetLogPath();

// Appends "[date time] text"; the text carries its own line end. Silent when the Log folder is missing.
void NetLogStep(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends "[date time]\ttag\tsystem text" for an errno value.
void NetLogError(const char* tag, int error);

} // namespace qvlink
