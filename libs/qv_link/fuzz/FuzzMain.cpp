// libFuzzer entry for the packet parsers.
#include "ParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::RunParsers(data, size);
    return 0;
}
