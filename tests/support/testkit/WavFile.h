// Sound files for the tests of the sound path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

// A PCM WAV file: `samples` interleaved, `bits` 8 (unsigned) or 16 (signed). `declared` overrides
// the data chunk's size, as a file cut short in copying has it.
inline void WriteWav(const std::filesystem::path& path, int channels, int rate, int bits,
                     const std::vector<int>& samples, std::uint32_t declared = 0) {
    std::string data;
    for (int v : samples) {
        if (bits == 8) {
            data += char(v);
        } else {
            data += char(v & 0xff);
            data += char((v >> 8) & 0xff);
        }
    }
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&](std::uint16_t v) {
        out += char(v & 0xff);
        out += char(v >> 8);
    };
    const auto block = std::uint16_t(channels * bits / 8);
    out += "RIFF";
    u32(std::uint32_t(36 + (declared ? declared : data.size())));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate) * block);
    u16(block);
    u16(std::uint16_t(bits));
    out += "data";
    u32(declared ? declared : std::uint32_t(data.size()));
    out += data;
    std::ofstream(path, std::ios::binary) << out;
}

// A mono 16-bit WAV of `dataBytes` bytes of silence behind its 44-byte header, made as `truncate`
// makes it: the file is that large but holds no blocks of its own, so a test may make gigabytes.
inline void WriteSparseWav(const std::filesystem::path& path, int rate, std::uint32_t dataBytes) {
    WriteWav(path, 1, rate, 16, {}, dataBytes);
    std::filesystem::resize_file(path, 44 + std::uintmax_t(dataBytes));
}

} // namespace qvtest
