// libFuzzer entry for the packet parsers.
#include "ParserFuzz.h"

#include "platform/sys/ExeDir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No "Log" folder there: the network log stays off instead of growing by a line per read.
    platform::SetExecutableDirForTesting("/nonexistent/qv-link-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qvfuzz::RunParsers(data, size);
    return 0;
}
