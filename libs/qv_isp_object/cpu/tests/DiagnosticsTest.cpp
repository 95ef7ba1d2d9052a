// The engine's diagnostics land in its daily log file beside the other qv_dbg logs.
#include "IspTestUtil.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The log as narrow text (its lines are ASCII).
std::string ReadLog() {
    // The path is rebuilt from the working directory and today's local date as YYYYMMDD, so the
    // test must run in the directory where the engine writes LOG.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &t);
    std::ifstream f(fs::current_path() / "LOG" / (std::string("qv_ispcpu_sdk_") + date + ".log"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string text;
    // The first two bytes are skipped and the rest read as little-endian 16-bit units: 41 00 gives
    // 'A', and a unit with a non-zero high byte gives '?'. A log that could not be opened yields
    // an empty text, since i + 1 < 0 fails at once.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    return text;
}

TEST(EngineDiagnostics, LifecycleAndErrorLinesReachTheLogFile) {
    {
        // The object lives only in this inner block, because the deletion lines can be found only
        // if it is gone before the log is read.
        isptest::CpuObject o(2, 2);
        ASSERT_NE(o.handle(), 0u);
        std::uint8_t bitmap[16];
        const std::uint8_t grey[4] = {};
        // This refusal is wanted: it is what puts the "Invalid Bits Pixel 0" error line in the
        // log.
        EXPECT_EQ(QISPCPUSDK_GetPalettedImage(o.handle(), bitmap, grey), INVALID_BITS_PIXEL);
    }
    const std::string log = ReadLog();
    // Each fragment starts at the "]" that closes the line's prefix, so the varying part before it
    // is not compared. Only presence is checked, not order.
    for (const char* expected :
         {"] Process Attach\r\n", "] MSG: Create Object Start QISPCPUSDK_CreateObject ",
          "] MSG: ISP CPU SDK version: ", "] MSG: Create Object Success QISPCPUSDK_CreateObject ",
          "] Error: Invalid Bits Pixel 0 ISPVAR::GetPalettedImage ", "] MSG: Delete Object Start ISP_DeleteObject ",
          "] MSG: Memory Release Finish ISPVAR::~ISPVAR ", "] MSG: Delete Object Finish ISP_DeleteObject "}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    }
}

} // namespace
