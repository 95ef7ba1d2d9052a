// Writes the WZ raw-to-temperature tables TempMapTable_L.bin and TempMapTable_M.bin:
// 65,536 little-endian floats each, rising with the raw count.
#include "Generator.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace gencam {
namespace {

// Low range: -40 degC at raw 0, 0.004 degC per count (about 222 degC at the top).
float LowCurve(std::uint32_t raw) {
    return static_cast<float>(raw * 0.004 - 40.0);
}

// Middle range: a gently steepening curve from -20 degC to about 677 degC.
float MiddleCurve(std::uint32_t raw) {
    const double r = raw;
    return static_cast<float>(-20.0 + 0.009 * r + 2.5e-8 * r * r);
}

bool WriteTable(const std::filesystem::path& path, float (*curve)(std::uint32_t), std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + path.string();
        return false;
    }
    for (std::uint32_t raw = 0; raw < 65536; ++raw) {
        const float value = curve(raw);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                               static_cast<char>((bits >> 16) & 0xFF), static_cast<char>(bits >> 24)};
        out.write(bytes, 4);
    }
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

const Register kTempTables{Generator{"temptables", "WZ temperature tables TempMapTable_L.bin and TempMapTable_M.bin",
                                     [](const std::filesystem::path& dir, std::string& error) {
                                         return WriteTable(dir / "TempMapTable_L.bin", LowCurve, error) &&
                                                WriteTable(dir / "TempMapTable_M.bin", MiddleCurve, error);
                                     }}};

} // namespace
} // namespace gencam
