// Data files beside the running program: the palette file and the WZ temperature tables.
#include "DataFiles.h"

#include "platform/sys/ExeDir.h"
#include "platform/sys/UserFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A regular file only: a pipe in the data file's place would hold the start for ever.
std::FILE* OpenBesideProgram(const char* name) {
    // The name is joined to the folder of the executable, so the current working directory plays
    // no part.
    return platform::OpenUserFileStream(platform::ExecutableDir() / name);
}

} // namespace

namespace qvlink {

// The caller provides room for 65536 floats (256 KiB). Values go straight into table as they are
// read, so after an error the front part may already be overwritten.
IRF_RESULT_T ReadTempMapTable(std::FILE* f, float* table) {
    static_assert(sizeof(float) == 4);
    unsigned char bytes[4096];
    std::size_t count = 0;
    while (count < 65536) {
        // A round takes at most 4096 / 4 = 1024 values, so a full table needs 64 rounds.
        const std::size_t want = std::min<std::size_t>(sizeof bytes / 4, 65536 - count);
        const std::size_t got = std::fread(bytes, 4, want, f);
        for (std::size_t i = 0; i < got; ++i) {
            // Building the word from its lowest byte up gives the same value on any host byte
            // order: 00 00 80 3F becomes 0x3F800000, which is 1.0f. The casts come before the
            // shifts so that a high top byte is not shifted into the sign bit of an int.
            const std::uint32_t bits =
                static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
            std::memcpy(&table[count + i], &bits, 4);
        }
        count += got;
        if (got < want)
            break;
    }
    return count == 65536 ? IRF_OK : IRF_BUFFER_ALLOCATION_ERROR;
}

// Palette 2 inverted starts at 2 * 1536 + 768 = 3840. A negative index skips the read, and an
// index behind the end of the file reads fewer than 768 bytes, so both end in the error below.
IRF_RESULT_T ReadImageLUT(std::FILE* f, std::uint8_t* lut, int index, int inverted) {
    const long offset = static_cast<long>(index) * 1536 + (inverted ? 768 : 0);
    std::size_t got = 0;
    if (index >= 0 && std::fseek(f, offset, SEEK_SET) == 0)
        got = std::fread(lut, 1, 768, f);
    return got == 768 ? IRF_OK : IRF_BUFFER_ALLOCATION_ERROR;
}

} // namespace qvlink

QVLINK_API IRF_RESULT_T GetTempMapTable(float* table, int which) {
    if (!table)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const char* name = which == 0 ? "TempMapTable_L.bin" : which == 1 ? "TempMapTable_M.bin" : nullptr;
    if (!name)
        return IRF_FILE_OPEN_ERROR;
    std::FILE* f = OpenBesideProgram(name);
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    const IRF_RESULT_T result = qvlink::ReadTempMapTable(f, table);
    std::fclose(f);
    return result;
}

QVLINK_API IRF_RESULT_T GetImageLUT(std::uint8_t* lut, int index, int inverted) {
    if (!lut)
        return IRF_BUFFER_ALLOCATION_ERROR;
    std::FILE* f = OpenBesideProgram("colormap.bin");
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    const IRF_RESULT_T result = qvlink::ReadImageLUT(f, lut, index, inverted);
    std::fclose(f);
    return result;
}

// Same call with the arguments in another order: here the buffer comes last.
QVLINK_API IRF_RESULT_T QVSDK_GetImageLUT(IRF_PALETTE_TYPE_T index, int inverted, std::uint8_t* lut) {
    return GetImageLUT(lut, index, inverted);
}

QVLINK_API IRF_RESULT_T GetError(void*, int flag) {
    return flag ? IRF_OK : IRF_BUFFER_ALLOCATION_ERROR;
}
