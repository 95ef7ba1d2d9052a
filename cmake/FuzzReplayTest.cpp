// Replays a fuzz target's seed corpus (and the inputs it once failed on) through its entry point.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The suite is named after the fuzz target, so each replay reads as its own test.
#define QV_FUZZ_REPLAY_TEST(suite) TEST(suite, EverySeedRunsWithoutFault)

QV_FUZZ_REPLAY_TEST(QV_FUZZ_SUITE) {
    // Once a process, as libFuzzer calls it (a repeated test must not make its state twice).
    static const bool initialised = [] {
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char** argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
        return true;
    }();
    (void)initialised;
    const std::filesystem::path corpus = QV_FUZZ_CORPUS;
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
