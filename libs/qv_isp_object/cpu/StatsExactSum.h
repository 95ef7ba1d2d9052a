// When do sums of floats in double precision come out exact, whatever the order of the additions?
// A plain left-to-right sum rounds only when a partial sum needs more than 53 bits; if no sum can,
// every order gives the same, exact, result, and the measurements may add in parallel.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ispcpu {

// Magnitude range of a set of floats, as biased exponents.
struct FloatSpread {
    std::uint32_t maxBits = 0;          // largest |v| as bits; >= 0x7f800000 means inf or NaN
    std::uint32_t minBits = 0x7fffffff; // smallest non-zero |v| as bits
};

inline void Widen(FloatSpread& s, const float* v, std::size_t n) {
    std::uint32_t maxBits = s.maxBits;
    std::uint32_t minBits = s.minBits;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(v[i]) & 0x7fffffffu;
        maxBits = b > maxBits ? b : maxBits;
        const std::uint32_t nz = b == 0 ? 0x7fffffffu : b;
        minBits = nz < minBits ? nz : minBits;
    }
    s.maxBits = maxBits;
    s.minBits = minBits;
}

inline int CeilLog2(std::uint64_t n) {
    return n <= 1 ? 0 : 64 - std::countl_zero(n - 1);
}

// True when sums of at most `terms` of these values, each value taken at most `reuse` times (a
// summed-area table adds a rectangle twice), are exact in double precision. Every value is a multiple
// of the last bit of the smallest one, 2^(Emin - 150), and below 2^(Emax - 126); such sums stay exact
// while they stay below 2^53 of those units.
inline bool SumsAreExact(const FloatSpread& s, std::uint64_t terms, int reuse = 1) {
    if (s.maxBits >= 0x7f800000u)
        return false;
    if (s.maxBits == 0)
        return true;
    const int emax = static_cast<int>(s.maxBits >> 23);
    const int emin = std::max(1, static_cast<int>(s.minBits >> 23));
    return emax - emin + CeilLog2(terms) + CeilLog2(static_cast<std::uint64_t>(reuse)) <= 29;
}

} // namespace ispcpu
