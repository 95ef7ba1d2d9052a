// Colour-scheme files (.cip) made to measure for Dravel's palette page: n pegs of pseudo-random colours and
// positions, sorted as a save writes them (the same bytes every run).
#pragma once

#include "gradient/Gradient.h"
#include "qv_link/QvByteWriter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace dravelkit {

inline std::vector<std::uint8_t> SchemeOfManyPegs(int n) {
    std::vector<std::pair<float, std::uint32_t>> pegs;
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < n; ++i) {
        const std::uint32_t colour = next() & 0x00FFFFFFu;
        pegs.emplace_back(static_cast<float>(next() % 100000) / 100000.0f, colour);
    }
    std::stable_sort(pegs.begin(), pegs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint8_t> bytes = CGradient().Serialize();
    bytes.resize(CGradient::kFileHeaderSize + CGradient::kFilePegSize * pegs.size());
    qvlink::ByteWriter w(bytes);
    w.LE64At(24, pegs.size());
    for (std::size_t i = 0; i < pegs.size(); ++i) {
        w.LE32At(CGradient::kFileHeaderSize + 8 * i, pegs[i].second);
        w.LE32At(CGradient::kFileHeaderSize + 8 * i + 4, std::bit_cast<std::uint32_t>(pegs[i].first));
    }
    return bytes;
}

// The size limit of a scheme the page loads (1 MiB) holds this many pegs.
inline constexpr int kPegsAtTheLimit = 131068;

} // namespace dravelkit
