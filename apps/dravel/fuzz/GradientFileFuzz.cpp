// libFuzzer entry for colour-scheme (.cip) files: a file taken must give a gradient whose colour
// table and colours can be built, and whose own file reads back to the same bytes.
#include "gradient/Gradient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CGradient gradient;
    std::string error;
    if (!gradient.Deserialize(std::span(data, size), error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::vector<std::uint8_t> table(3 * 256);
    gradient.BuildColourTable(table.data(), 256);
    for (const float pos : {0.0f, 0.25f, 0.5f, 1.0f})
        if (gradient.ColourAt(pos) > 0xFFFFFFu)
            std::abort();
    for (int i = 0; i < gradient.GetPegCount(); ++i)
        (void)gradient.FindSegment(gradient.GetPeg(i).m_fPos);

    const std::vector<std::uint8_t> written = gradient.Serialize();
    CGradient again;
    if (!again.Deserialize(written, error) || again.Serialize() != written)
        std::abort();
    return 0;
}
