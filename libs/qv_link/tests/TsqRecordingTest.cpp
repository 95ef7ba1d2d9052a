// Recording a live stream from the simulator and playing it back: the file holds exactly the frames received.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvLinkTsq.h"

namespace {

class TsqRecordingTest : public qvtest::SimulatorTest {};

// Each round streams from a simulated camera, writes eight frames, closes the file, then checks
// its size, camera information and pixels against what the simulator sent.
TEST_F(TsqRecordingTest, RecordingHoldsExactlyTheFramesReceived) {
    struct Case {
        std::uint8_t model, resolution;
        int width, height;
    };
    for (const Case& k : {Case{0x21, 0x20, 384, 288}, Case{0x22, 0x22, 1024, 768}}) {
        // The cast prints a number; a std::uint8_t would be traced as a character.
        SCOPED_TRACE(int(k.resolution));
        camsim::Options o;
        o.model = k.model;
        o.resolution = k.resolution;
        o.fps = 200.0;
        StartSim(o);
        qvtest::Connection c;
        ASSERT_EQ(IRF_OK, c.Open(port()));
        ASSERT_EQ(IRF_OK, QVSDK_SendCommand(c.sock, &c.timer, _IRF_STREAM_ON));

        qvtest::TempDir dir;
        std::string path = (dir.Path() / "live.tsq").string();
        IRF_IR_FILE_HEADER_T h{};
        h.modelCode = c.camera.rec.cameraInfo.modelCode;
        h.width = static_cast<std::uint16_t>(k.width);
        h.height = static_cast<std::uint16_t>(k.height);
        h.emissivity = 0.95f;
        h.ambientTemp = 20.0f;
        h.transmission = 1.0f;
        IRF_IR_DATA_HEADER_T d{};
        d.dynamicRange = c.camera.rec.cameraInfo.dynamicRange;
        d.cameraInfo = c.camera.rec.cameraInfo;
        void* file = nullptr;
        ASSERT_EQ(IRF_OK, QVSDK_CreateTSQ(&file, path.data(), &h, &d));

        // The count covers the image only, though a stored frame also holds a telemetry row: 384 x
        // 288 = 110592 values are named here and 384 x 289 are written.
        const std::uint32_t count = static_cast<std::uint32_t>(k.width * k.height);
        constexpr int kFrames = 8;
        std::uint32_t counter = 0;
        for (int n = 0; n < kFrames; ++n) {
            ASSERT_EQ(IRF_OK, c.Next()) << n;
            ASSERT_EQ(IRF_KIND_IMAGE, c.camera.rec.packetKind);
            // Numbers start at 1, since a value of 0 would come back as 33 and break the plain n +
            // 1 check below.
            ASSERT_EQ(IRF_OK, QVSDK_Write(file, c.camera.rec.pFrame, count, static_cast<std::uint32_t>(n + 1), &counter,
                                          h.modelCode));
        }
        ASSERT_EQ(IRF_OK, QVSDK_CloseTSQ(&file, &c.camera.rec));
        QVSDK_SendCommand(c.sock, &c.timer, _IRF_STREAM_OFF);

        // Height + 2 counts the time row and the telemetry row. For 384 x 288 a frame is 2 * 384 *
        // 290 = 222720 bytes and the whole file 1022 + 8 * 222720 = 1782782. The 2ull makes the
        // product 64 bits wide.
        const std::uint64_t frameBytes = 2ull * k.width * (k.height + 2);
        const auto size = std::filesystem::file_size(path);
        EXPECT_EQ(static_cast<std::uint32_t>(kFrames), counter);
        ASSERT_EQ(1022 + kFrames * frameBytes, size);

        qvtest::CameraRecord player;
        IRF_IR_FILE_HEADER_T ph{};
        long fileSize = 0, first = 0;
        ASSERT_EQ(IRF_OK, QVSDK_OpenTSQ(&file, path.data(), &ph, &player.rec, &fileSize, &first));
        EXPECT_EQ(0, std::memcmp(&player.rec.cameraInfo, &c.camera.rec.cameraInfo, sizeof(IRF_CAMERA_INFO_T)));
        std::vector<std::uint16_t> buf(static_cast<std::size_t>(k.width) * (k.height + 1));
        unsigned long pos = static_cast<unsigned long>(first);
        int value = 0;
        long long when = 0;
        for (int n = 0; n < kFrames; ++n) {
            const IRF_RESULT_T r = QVSDK_ReadForward(file, buf.data(), count, static_cast<unsigned long>(fileSize),
                                                     &pos, &value, &when, false, ph.modelCode, &player.rec);
            // The last frame is delivered together with IRF_END_OF_FILE, so the eighth read is
            // still checked for its value and pixels.
            ASSERT_EQ(n + 1 < kFrames ? IRF_OK : IRF_END_OF_FILE, r) << n;
            EXPECT_EQ(n + 1, value);
            // Comparing by index from 0 means a lost, repeated or reordered frame fails, not only
            // a damaged one.
            const auto sent = sim().SentFrame(n);
            ASSERT_EQ(buf.size(), sent.size());
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buf.begin())) << "frame " << n;
        }
        EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&file, &player.rec));
        m_sim->Stop();
    }
}

} // namespace
