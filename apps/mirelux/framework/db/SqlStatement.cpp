/*
 * Builds the marker list for an IN (...) clause and writes reals as fixed-point text, falling back
 * to "0" when 64 characters are too few.
 */
#include "framework/db/SqlStatement.h"

#include <charconv>

std::string SqlPlaceholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

std::string SqlRealText(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}
