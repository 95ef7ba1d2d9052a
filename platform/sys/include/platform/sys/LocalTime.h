// Local calendar date and time of a moment.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

struct LocalTime {
    int year = 0;   // e.g. 2026
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-60
    int millisecond = 0;
    int dayOfWeek = 0; // 0 Sunday - 6 Saturday
};

// Broken down in the local time zone; empty when the system cannot convert the moment.
std::optional<LocalTime> ToLocalTime(std::chrono::system_clock::time_point t);

// The local time now (falls back to a zeroed record only if the system cannot convert).
LocalTime LocalNow();

// The moment of a local calendar time (the inverse of ToLocalTime); empty when invalid.
std::optional<std::chrono::system_clock::time_point> FromLocalTime(const LocalTime& t);

} // namespace platform
