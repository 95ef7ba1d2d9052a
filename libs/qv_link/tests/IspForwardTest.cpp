// The image-processing exports reach the engine: the same inputs through qv_link and straight into the CPU engine
// give the same images, values and codes.
#include "qv_link/QvLinkIsp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Sends the same input down two paths, the QVSDK_ functions of qv_link and the QISPCPUSDK_
// functions of the CPU engine, and compares results and codes for exact equality. The fixture
// creates one object on each side from one configuration. In the pipeline test each side feeds its
// own output into its next stage, with A buffers for qv_link and B buffers for the engine, so an
// early difference also reaches later stages. Null handles, the version and the device count are
// compared with the QISPSDK_ functions instead.
constexpr int kWidth = 8;
constexpr int kHeight = 6;
constexpr int kPixels = kWidth * kHeight;

// Zeroing the whole struct first leaves each field not set below at 0, so both sides start from
// the same defined values.
__qv_camera_isp_initial_configuration__ Config() {
    __qv_camera_isp_initial_configuration__ cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.engine_type = 0;
    cfg.image.width = kWidth;
    cfg.image.height = kHeight;
    cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
    // Only bit 0 is set, for the one range filled in above. Range index 0 is therefore the valid
    // one in these tests, and index 3 serves as the bad one.
    cfg.range_mask = 1;
    return cfg;
}

// Each test gets a fresh pair of objects and its own raw frame, so nothing a test changes in them
// carries over to the next.
class IspForward : public ::testing::Test {
protected:
    void SetUp() override {
        const auto cfg = Config();
        __qv_camera_isp_sdk_error_code__ code = NONE;
        m_sdk = QVSDK_CreateObject(&cfg, &code);
        ASSERT_NE(nullptr, m_sdk);
        ASSERT_EQ(SUCCESS, code);
        m_engine = QISPCPUSDK_CreateObject(&cfg, nullptr, &code);
        ASSERT_NE(0u, m_engine);
        ASSERT_EQ(SUCCESS, code);
        // The counts run from 6000 at i = 0 to 11468 at i = 44 (6000 + 4268 + 1200), inside the
        // 2000 to 14000 of range 0. The i % 5 part breaks the even slope, so blur and sharpening
        // have something to change.
        for (int i = 0; i < kPixels; ++i)
            m_raw.push_back(static_cast<std::uint16_t>(6000 + 97 * i + (i % 5) * 300));
    }
    // gtest calls TearDown even after an ASSERT in SetUp has failed, so either handle may still be
    // empty here.
    void TearDown() override {
        if (m_sdk) {
            EXPECT_EQ(SUCCESS, QVSDK_DeleteObject(m_sdk));
        }
        if (m_engine)
            QISPCPUSDK_DeleteObject(m_engine);
    }

    void* m_sdk = nullptr;
    std::uint64_t m_engine = 0;
    std::vector<std::uint16_t> m_raw;
};

TEST_F(IspForward, ThePipelineGivesTheEngineImages) {
    const __qv_camera_isp_sdk_thermal_correction_information__ corr{0.9f, 25.0f, 0.95f, 0.5f};
    const __qv_camera_isp_sdk_agc_config_param__ agc{0, 20.0f, 60.0f, 0, 100, 1.0f};

    // MirrorFlip works in place, so each side needs its own copy of the frame.
    auto rawA = m_raw, rawB = m_raw;
    ASSERT_EQ(QISPCPUSDK_MirrorFlip(m_engine, rawB.data(), 1, 1), QVSDK_MirrorFlip(m_sdk, rawA.data(), 1, 1));
    EXPECT_EQ(rawB, rawA);

    std::vector<float> tempA(kPixels), tempB(kPixels);
    ASSERT_EQ(SUCCESS, QVSDK_Raw2Temp(m_sdk, tempA.data(), rawA.data(), 0));
    ASSERT_EQ(SUCCESS, QISPCPUSDK_Raw2Temp(m_engine, tempB.data(), rawB.data(), 0));
    EXPECT_EQ(tempB, tempA);
    // These three stages also overwrite their input. The codes are compared one by one, the
    // temperatures once after the last stage.
    EXPECT_EQ(QISPCPUSDK_TempCorr(m_engine, tempB.data(), &corr, 0), QVSDK_TempCorr(m_sdk, tempA.data(), &corr, 0));
    EXPECT_EQ(QISPCPUSDK_BoxBlur(m_engine, tempB.data(), 1), QVSDK_BoxBlur(m_sdk, tempA.data(), 1));
    EXPECT_EQ(QISPCPUSDK_SharpeningFilter(m_engine, tempB.data()), QVSDK_SharpeningFilter(m_sdk, tempA.data()));
    EXPECT_EQ(tempB, tempA);

    std::vector<std::uint8_t> greyA(kPixels), greyB(kPixels);
    std::vector<float> tableA(257), tableB(257);
    ASSERT_EQ(SUCCESS, QVSDK_GetGreyImage(m_sdk, greyA.data(), tableA.data(), tempA.data(), &agc));
    ASSERT_EQ(SUCCESS, QISPCPUSDK_GetGreyImage(m_engine, greyB.data(), tableB.data(), tempB.data(), &agc));
    EXPECT_EQ(greyB, greyA);
    EXPECT_EQ(tableB, tableA);

    std::vector<std::uint8_t> bitmapA(kPixels * 4), bitmapB(kPixels * 4), isoA(kPixels * 4), isoB(kPixels * 4);
    EXPECT_EQ(QISPCPUSDK_GetPalettedImage(m_engine, bitmapB.data(), greyB.data()),
              QVSDK_GetPalettedImage(m_sdk, bitmapA.data(), greyA.data()));
    EXPECT_EQ(bitmapB, bitmapA);
    EXPECT_EQ(QISPCPUSDK_GetIsoImage(m_engine, isoB.data(), bitmapB.data(), tempB.data(), greyB.data()),
              QVSDK_GetIsoImage(m_sdk, isoA.data(), bitmapA.data(), tempA.data(), greyA.data()));
    EXPECT_EQ(isoB, isoA);

    // Four bins have five edges, so the edge arrays are one longer than the bin arrays; both sizes
    // follow the 4 in hist.
    int binsA[4] = {}, binsB[4] = {};
    float edgesA[5] = {}, edgesB[5] = {};
    const __qv_camera_isp_sdk_histogram_config__ hist{0, 4, 20.0f, 60.0f};
    EXPECT_EQ(QISPCPUSDK_GetHistogram(m_engine, binsB, edgesB, tempB.data(), &hist),
              QVSDK_GetHistogram(m_sdk, binsA, edgesA, tempA.data(), &hist));
    EXPECT_TRUE(std::equal(binsA, binsA + 4, binsB));
    EXPECT_TRUE(std::equal(edgesA, edgesA + 5, edgesB));

    float singleA = 0, singleB = 0;
    std::uint16_t rawSingleA = 0, rawSingleB = 0;
    EXPECT_EQ(QISPCPUSDK_Raw2TempSingle(m_engine, &singleB, 8000, &corr, 0),
              QVSDK_Raw2TempSingle(m_sdk, &singleA, 8000, &corr, 0));
    EXPECT_EQ(singleB, singleA);
    EXPECT_EQ(QISPCPUSDK_Temp2RawSingle(m_engine, &rawSingleB, 40.0f, &corr, 0),
              QVSDK_Temp2RawSingle(m_sdk, &rawSingleA, 40.0f, &corr, 0));
    EXPECT_EQ(rawSingleB, rawSingleA);
}

TEST_F(IspForward, EngineCodesComeBackUnchanged) {
    __qv_camera_isp_sdk_roi_config_param__ roiA{}, roiB{};
    __qv_camera_isp_sdk_isotherm_config_param__ isoA{}, isoB{};
    // The calls run while the table is being built, and the loop afterwards only compares the
    // stored codes.
    struct Case {
        const char* name;
        __qv_camera_isp_sdk_error_code__ sdk, engine;
    } cases[] = {
        {"GetROI out of range", QVSDK_GetROI(m_sdk, &roiA, 99), QISPCPUSDK_GetROI(m_engine, &roiB, 99)},
        {"GetROI negative", QVSDK_GetROI(m_sdk, &roiA, -1), QISPCPUSDK_GetROI(m_engine, &roiB, -1)},
        {"GetIsotherm out of range", QVSDK_GetIsotherm(m_sdk, &isoA, 9), QISPCPUSDK_GetIsotherm(m_engine, &isoB, 9)},
        {"BoxBlur null", QVSDK_BoxBlur(m_sdk, nullptr, 1), QISPCPUSDK_BoxBlur(m_engine, nullptr, 1)},
        {"Raw2Temp bad range", QVSDK_Raw2Temp(m_sdk, nullptr, m_raw.data(), 3),
         QISPCPUSDK_Raw2Temp(m_engine, nullptr, m_raw.data(), 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.engine, c.sdk) << c.name;
        // Equality alone would also hold if both sides accepted the bad argument, so the code must
        // be negative too.
        EXPECT_LT(c.sdk, 0) << c.name;
    }
    // A handle qv_isp does not know is refused by qv_isp itself.
    EXPECT_EQ(QISPSDK_GetROI(nullptr, &roiA, 0), QVSDK_GetROI(nullptr, &roiA, 0));
    EXPECT_EQ(QISPSDK_DeleteObject(nullptr), QVSDK_DeleteObject(nullptr));

    __qv_camera_isp_initial_configuration__ cfg{};
    ASSERT_EQ(SUCCESS, QVSDK_GetInitCfg(m_sdk, &cfg));
    EXPECT_EQ(kWidth, cfg.image.width);

    int wrapperA[4] = {}, engineA[4] = {}, wrapperB[4] = {}, engineB[4] = {};
    // QVSDK_GetVersion takes a third argument that QISPSDK_GetVersion lacks. Passing null for it
    // must still give the same code and numbers.
    EXPECT_EQ(QISPSDK_GetVersion(wrapperB, engineB), QVSDK_GetVersion(wrapperA, engineA, nullptr));
    EXPECT_TRUE(std::equal(wrapperA, wrapperA + 4, wrapperB));
    EXPECT_TRUE(std::equal(engineA, engineA + 4, engineB));
    // No real count is -1, so if just one side failed to write its count, the two would differ.
    int countA = -1, countB = -1;
    EXPECT_EQ(QISPSDK_GetCLDeviceCounts(&countB), QVSDK_GetCLDeviceCounts(&countA));
    EXPECT_EQ(countB, countA);
}

TEST_F(IspForward, TempCorr2CorrectsACopy) {
    const __qv_camera_isp_sdk_thermal_correction_information__ corr{0.9f, 25.0f, 0.95f, 0.0f};
    // -99 lies outside the source values, which run from 20 to 43.5, so an element that was not
    // written stands out.
    std::vector<float> source(kPixels), expected(kPixels), destination(kPixels, -99.0f);
    for (int i = 0; i < kPixels; ++i)
        source[i] = 20.0f + 0.5f * i;
    const auto original = source;

    // Unknown handle: 0, destination untouched.
    EXPECT_EQ(0, QVSDK_TempCorr2(nullptr, source.data(), destination.data(), &corr, 0));
    EXPECT_EQ(std::vector<float>(kPixels, -99.0f), destination);

    // TempCorr corrects in place, so it runs on a copy to give the reference. TempCorr2 must reach
    // the same values and code in a separate buffer and leave its source as it was.
    expected = source;
    const auto want = QVSDK_TempCorr(m_sdk, expected.data(), &corr, 0);
    EXPECT_EQ(want, QVSDK_TempCorr2(m_sdk, source.data(), destination.data(), &corr, 0));
    EXPECT_EQ(expected, destination);
    EXPECT_EQ(original, source);
}

} // namespace
