// One colour stop of a gradient: colour, position and an identity that survives re-sorting.
#pragma once

#include <atomic>
#include <cstdint>

// Colours as the program and its files keep them: 0x00BBGGRR, red in the low byte.
using COLORREF = std::uint32_t;

class CPeg {
public:
    // A new peg takes the next id; a copy keeps the id of the peg it copies.
    CPeg() : m_nPegId(NextId()) {}
    CPeg(COLORREF colour, float pos) : m_clrColour(colour), m_fPos(pos), m_nPegId(NextId()) {}

    static std::uint32_t NextId() {
        static std::atomic<std::uint32_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }

    COLORREF m_clrColour = 0;
    float m_fPos = 0.0f;
    std::uint32_t m_nPegId;
};
