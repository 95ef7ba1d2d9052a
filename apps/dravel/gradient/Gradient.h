// A colour gradient: start and end colours, sorted colour stops between them, one of ten blends,
// optional quantization and background; its colour table and its colour-scheme file (.cip).
#pragma once

#include "gradient/Peg.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CGradient {
public:
    // Peg indices with a meaning of their own.
    static constexpr int PEG_NONE = -1;
    static constexpr int PEG_END = -2;
    static constexpr int PEG_START = -3;
    static constexpr int PEG_BACKGROUND = -4;

    enum Method : int {
        Linear = 0,
        FlatStart = 1,
        FlatMiddle = 2,
        FlatEnd = 3,
        Cosine = 4,
        HslClockwise = 5,
        HslAntiClockwise = 6,
        HslShortest = 7,
        HslLongest = 8,
        Reverse = 9,
    };
    static constexpr int kMethodCount = 10;
    // Size of the colour-scheme file: a fixed part, then one record a peg.
    static constexpr std::size_t kFileHeaderSize = 32;
    static constexpr std::size_t kFilePegSize = 8;

    CGradient();

    // Appends a peg (position limited to 0..1); the index it has after sorting, or -1.
    int AddPeg(COLORREF colour, float pos);
    // Throws std::invalid_argument outside 0..n-1.
    void RemovePeg(int index);
    // 0..n-1 a peg, -3 start, -2 end, any other negative the background; throws at n and above.
    CPeg GetPeg(int index) const;
    // Start, end, background (-3, -2, -4): only the colour, result -1. A peg: colour and position
    // (limited to 0..1), then the index it has after sorting. Throws for other indices.
    int SetPeg(int index, COLORREF colour, float pos);
    int GetPegCount() const { return static_cast<int>(m_arrPegs.size()); }
    // -3 before the first peg, else the first i with p(i) <= pos <= p(i+1), else -1. Throws when
    // there are no pegs.
    int FindSegment(float pos) const;
    int FindPegById(std::uint32_t id) const;
    COLORREF ColourAt(float pos) const;
    // count entries of blue, green, red; entry i at position i / count.
    void BuildColourTable(std::uint8_t* out, int count) const;

    COLORREF GetBackgroundColour() const { return m_pegBackground.m_clrColour; }
    void SetBackgroundColour(COLORREF colour) { m_pegBackground.m_clrColour = colour; }
    bool GetUseBackground() const { return m_bUseBackground != 0; }
    void SetUseBackground(bool use) { m_bUseBackground = use ? 1 : 0; }
    int GetQuantization() const { return m_nQuantize; }
    void SetQuantization(int entries) { m_nQuantize = entries; }
    int GetInterpolationMethod() const { return m_nMethod; }
    void SetInterpolationMethod(int method) { m_nMethod = method; }

    // The colour-scheme file: 32 + 8n bytes, little-endian.
    std::vector<std::uint8_t> Serialize() const;
    // Reads a colour-scheme file. The whole file is checked first: on a bad file nothing changes,
    // the result is false and error says why. Colours lose their top byte, positions are limited
    // to 0..1 and the pegs sorted; every peg takes a fresh id.
    bool Deserialize(std::span<const std::uint8_t> file, std::string& error);

    // The blends, each (first colour, second colour, position, segment start, segment end).
    static COLORREF Interpolate(int method, COLORREF c1, COLORREF c2, float p, float s, float e);
    static void RgbToHsl(float r, float g, float b, float& h, float& s, float& l);
    static void HslToRgb(float h, float s, float l, float& r, float& g, float& b);

private:
    void SortPegs();
    float Quantize(float pos) const;
    COLORREF Lookup(float pos) const;

    std::vector<CPeg> m_arrPegs;
    CPeg m_pegStart;
    CPeg m_pegEnd;
    CPeg m_pegBackground;
    std::int32_t m_bUseBackground = 0;
    std::int32_t m_nQuantize = -1;
    std::int32_t m_nMethod = Cosine;
};
