// Device buffers: sizes, zeroed contents, whole and partial transfers, and their failures.
#include "ClImageSignalProcessingBuffer.h"

#include "ClTestSupport.h"
#include "processkit/ProcessWatch.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>

namespace qvcl::test {
namespace {

TEST(ClBuffer, InitSizesAndZeroesHostAndDevice) {
    auto& entry = SharedEntry();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 384, 288), SUCCESS);
    EXPECT_EQ(img.count, 110592);
    EXPECT_EQ(img.byte_size, 442368);
    EXPECT_TRUE(std::all_of(img.data, img.data + img.count, [](float v) { return v == 0.0f; }));
    std::fill(img.data, img.data + img.count, 7.0f);
    ASSERT_EQ(img.ReadBuf(entry, true), SUCCESS);
    EXPECT_TRUE(std::all_of(img.data, img.data + img.count, [](float v) { return v == 0.0f; }));

    __image_signal_processing_buffer__<int> hist;
    ASSERT_EQ(hist.Init(entry, 16384), SUCCESS);
    EXPECT_EQ(hist.width, 16384);
    EXPECT_EQ(hist.height, 1);
    EXPECT_EQ(hist.byte_size, 65536);
}

TEST(ClBuffer, ImagesGoUpAndComeBack) {
    auto& entry = SharedEntry();
    __image_signal_processing_buffer__<unsigned short> raw;
    ASSERT_EQ(raw.Init(entry, 7, 5), SUCCESS);
    std::vector<unsigned short> frame(35);
    std::iota(frame.begin(), frame.end(), 1000);
    ASSERT_EQ(raw.WriteBufDirect(entry, frame.data()), SUCCESS);
    std::vector<unsigned short> back(35, 0);
    ASSERT_EQ(raw.ReadBufDirect(entry, back.data()), SUCCESS);
    EXPECT_EQ(back, frame);

    // Host copy round trip, then a partial read of the first bytes only.
    ASSERT_EQ(raw.ReadBuf(entry, true), SUCCESS);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), raw.data));
    std::vector<unsigned short> part(35, 0xFFFF);
    ASSERT_EQ(raw.ReadBufPartial(entry, part.data(), 10 * sizeof(unsigned short)), SUCCESS);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 10, part.begin()));
    EXPECT_TRUE(std::all_of(part.begin() + 10, part.end(), [](unsigned short v) { return v == 0xFFFF; }));

    __image_signal_processing_buffer__<double> sat;
    ASSERT_EQ(sat.Init(entry, 3, 2), SUCCESS);
    for (int i = 0; i < 6; ++i)
        sat.data[i] = i * 0.5;
    ASSERT_EQ(sat.WriteBuf(entry, false), SUCCESS);
    entry.queue.finish(); // the host copy stays untouched until the queued write is done
    std::fill(sat.data, sat.data + 6, -1.0);
    ASSERT_EQ(sat.ReadBuf(entry, false), SUCCESS);
    entry.queue.finish();
    EXPECT_EQ(sat.data[5], 2.5);
}

TEST(ClBuffer, SetDataCopiesOrClearsOnNullSource) {
    auto& entry = SharedEntry();
    __image_signal_processing_buffer__<unsigned char> grey;
    ASSERT_EQ(grey.Init(entry, 4, 2), SUCCESS);
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(grey.SetData(src), SUCCESS);
    EXPECT_EQ(grey.data[7], 8);
    DiagCapture diag;
    EXPECT_EQ(grey.SetData(nullptr), COPY_FAILURE);
    EXPECT_TRUE(std::all_of(grey.data, grey.data + 8, [](unsigned char v) { return v == 0; }));
    EXPECT_TRUE(diag.Has("__image_signal_processing_buffer__<unsigned char>::SetData"));
}

TEST(ClBuffer, FailedTransferWritesOneErrorLine) {
    auto& entry = SharedEntry();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 4, 4), SUCCESS);
    DiagCapture diag;
    EXPECT_EQ(img.ReadBufDirect(entry, nullptr), CL_ERROR);
    ASSERT_EQ(diag.Lines().size(), 1u);
    EXPECT_TRUE(diag.Has("Error: clEnqueueReadBuffer -30 __image_signal_processing_buffer__<float>::ReadBufDirect"));

    __cl_context_info__ noQueue = entry;
    noQueue.queue = cl::CommandQueue();
    EXPECT_EQ(img.WriteBuf(noQueue, true), CL_ERROR);
}

TEST(ClBuffer, EmptyImageIsUsable) {
    auto& entry = SharedEntry();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 0, 10), SUCCESS);
    EXPECT_EQ(img.byte_size, 0);
    float dummy = 0;
    EXPECT_EQ(img.ReadBufDirect(entry, &dummy), SUCCESS);
    EXPECT_EQ(img.WriteBufDirect(entry, &dummy), SUCCESS);
}

// The runtime's copies of host memory are recorded for ThreadSanitizer through the queue's check, so a
// race with a transfer is reported with the project's suppressions in force, which hide everything the
// runtime's own threads do. The two programs below run as children, since a report is what one expects.
TEST(ClTransferCheck, DISABLED_HostWritesWhileATransferReads) {
    __cl_context_info__ entry = SharedEntry();
    entry.transfers = std::make_shared<TransferCheck>();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 64, 4), SUCCESS);
    ASSERT_EQ(img.WriteBuf(entry, false), SUCCESS);
    img.data[3] = 1.0f; // the queued write may still be reading it
    ASSERT_EQ(img.ReadBuf(entry, true), SUCCESS);
}

// The runtime's own worker copies the host range as soon as the queue is flushed; a write that lands after
// that copy (no wait orders the two) meets the runtime's intercepted copy first, which must not hide the
// transfer's record. Written from the issuing thread and from another one.
void WriteAfterTheRuntimeCopied(bool fromAnotherThread) {
    __cl_context_info__ entry = SharedEntry();
    entry.transfers = std::make_shared<TransferCheck>();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 256, 256), SUCCESS);
    ASSERT_EQ(img.WriteBuf(entry, false), SUCCESS);
    entry.queue.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the copy runs first: no wait syncs it
    if (fromAnotherThread)
        std::thread([&img] { img.data[100] = 1.0f; }).join();
    else
        img.data[100] = 1.0f;
    Finish(entry.queue, entry.transfers.get());
}

TEST(ClTransferCheck, DISABLED_HostWritesAfterTheRuntimeCopied) {
    WriteAfterTheRuntimeCopied(false);
}

TEST(ClTransferCheck, DISABLED_AnotherThreadWritesAfterTheRuntimeCopied) {
    WriteAfterTheRuntimeCopied(true);
}

TEST(ClTransferCheck, DISABLED_HostWritesAfterTheQueueFinished) {
    __cl_context_info__ entry = SharedEntry();
    entry.transfers = std::make_shared<TransferCheck>();
    __image_signal_processing_buffer__<float> img;
    ASSERT_EQ(img.Init(entry, 64, 4), SUCCESS);
    ASSERT_EQ(img.WriteBuf(entry, false), SUCCESS);
    Finish(entry.queue, entry.transfers.get());
    img.data[3] = 1.0f;
    ASSERT_EQ(img.ReadBuf(entry, false), SUCCESS);
    Finish(entry.queue, entry.transfers.get());
    EXPECT_EQ(img.data[3], 0.0f);
}

TEST(ClTransferCheck, ARaceWithATransferIsReportedUnderThreadSanitizer) {
#ifndef QV_CL_TRANSFER_TSAN
    GTEST_SKIP() << "the check records transfers in ThreadSanitizer builds only (make tsan)";
#else
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string options = "TSAN_OPTIONS=suppressions=" QV_TSAN_SUPPRESSIONS " log_path=stdout";
    struct Case {
        const char* test;
        bool reported;
    };
    for (const Case c :
         {Case{"HostWritesWhileATransferReads", true}, Case{"HostWritesAfterTheRuntimeCopied", true},
          Case{"AnotherThreadWritesAfterTheRuntimeCopied", true}, Case{"HostWritesAfterTheQueueFinished", false}}) {
        SCOPED_TRACE(c.test);
        const auto run = dbgtest::RunToEnd({"/usr/bin/env", options, self,
                                            std::string("--gtest_filter=ClTransferCheck.DISABLED_") + c.test,
                                            "--gtest_also_run_disabled_tests"},
                                           std::chrono::seconds(120));
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        const bool reported = run.output.find("WARNING: ThreadSanitizer: data race") != std::string::npos;
        EXPECT_EQ(reported, c.reported) << run.output;
        if (c.reported) {
            EXPECT_NE(run.output.find("TransferCheck::Issued"), std::string::npos) << "the report names the transfer\n"
                                                                                   << run.output;
        }
    }
#endif
}

} // namespace
} // namespace qvcl::test
