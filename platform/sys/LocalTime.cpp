/*
 * Converts between system_clock moments and local calendar fields through the C library's tm,
 * whose years count from 1900 and months from 0.
 */
#include "platform/sys/LocalTime.h"

#include <ctime>

namespace platform {

std::optional<LocalTime> ToLocalTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the milliseconds from 0 to 999 before 1970 too: -0.3 s
    // becomes second -1 plus 700 ms.
    auto secs = floor<seconds>(t);
    std::time_t tt = system_clock::to_time_t(secs);
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return std::nullopt;
    LocalTime r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec;
    r.millisecond = static_cast<int>(duration_cast<milliseconds>(t - secs).count());
    r.dayOfWeek = tm.tm_wday;
    return r;
}

LocalTime LocalNow() {
    return ToLocalTime(std::chrono::system_clock::now()).value_or(LocalTime{});
}

std::optional<std::chrono::system_clock::time_point> FromLocalTime(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Negative lets mktime work out whether daylight saving time applies; LocalTime does not carry
    // that.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    if (tt == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(tt) + std::chrono::milliseconds(t.millisecond);
}

} // namespace platform
