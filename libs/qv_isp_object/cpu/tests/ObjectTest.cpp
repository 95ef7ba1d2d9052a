// Engine object life cycle: creation, handles, deletion and the version query.
#include "IspTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace isptest;

// Follows engine objects through the exported calls, from creation and reading back the
// configuration to deletion. The handle is the only link between the calls, so the tests check
// that it is nonzero on success, rises from one creation to the next and stays dead after
// deletion. Where a test creates objects directly and not through CpuObject, it also deletes them
// itself. The version query needs no object.
TEST(ObjectLifecycle, CreateAcceptsZeroSizeAndRefusesNegative) {
    struct Case {
        int width, height;
        __qv_camera_isp_sdk_error_code__ result;
    };
    for (const Case& c : {Case{0, 0, SUCCESS}, Case{0, 10, SUCCESS}, Case{-1, 10, INVALID_PARAM},
                          Case{10, -1, INVALID_PARAM}, Case{16, 12, SUCCESS}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto cfg = MakeConfig(c.width, c.height);
        __qv_camera_isp_sdk_error_code__ err = NONE;
        const std::uint64_t h = QISPCPUSDK_CreateObject(&cfg, nullptr, &err);
        EXPECT_EQ(err, c.result);
        EXPECT_EQ(h != 0, c.result == SUCCESS);
        if (h) {
            EXPECT_EQ(QISPCPUSDK_DeleteObject(h), SUCCESS);
        }
    }
}

TEST(ObjectLifecycle, GetInitCfgReturnsTheWholeConfiguration) {
    auto cfg = MakeConfig(8, 6, {kRange0, RangeSpec{2, 0.0f, 500.0f, 100, 60000}});
    cfg.engine_type = 0;
    std::strcpy(cfg.device.device_name, "ignored by the CPU engine");
    // A byte set in a reserved field must come back too, as the record is compared whole.
    cfg.reserved2[255] = 0x5A;
    CpuObject o(cfg);
    ASSERT_NE(o.handle(), 0u);
    __qv_camera_isp_initial_configuration__ out;
    // The engine's output starts as 0xCC, so a byte it fails to write differs from the mostly zero
    // configuration.
    std::memset(&out, 0xCC, sizeof out);
    ASSERT_EQ(QISPCPUSDK_GetInitCfg(o.handle(), &out), SUCCESS);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the engine hands back the stored record whole
    EXPECT_EQ(std::memcmp(&out, &cfg, sizeof cfg), 0);
}

TEST(ObjectHandles, UniqueWithinOneTickAndNeverReused) {
    auto cfg = MakeConfig(4, 4);
    std::vector<std::uint64_t> handles;
    std::set<std::uint64_t> seen;
    // The six objects stay alive together and are made without a pause, so handles drawn from a
    // clock alone could repeat.
    for (int i = 0; i < 6; ++i) {
        __qv_camera_isp_sdk_error_code__ err = NONE;
        const std::uint64_t h = QISPCPUSDK_CreateObject(&cfg, nullptr, &err);
        ASSERT_EQ(err, SUCCESS);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second) << "handle repeated: " << h;
        if (!handles.empty()) {
            EXPECT_GT(h, handles.back());
        }
        handles.push_back(h);
    }
    // A deleted handle stays dead even when new objects are made right after.
    const std::uint64_t old = handles.front();
    ASSERT_EQ(QISPCPUSDK_DeleteObject(old), SUCCESS);
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t h = QISPCPUSDK_CreateObject(&cfg, nullptr, nullptr);
        EXPECT_NE(h, old);
        handles.push_back(h);
    }
    __qv_camera_isp_initial_configuration__ out;
    EXPECT_EQ(QISPCPUSDK_GetInitCfg(old, &out), ISP_OBJECT_NOT_FOUND);
    // Index 0 holds the handle that is already deleted, so the clean-up starts at 1.
    for (std::size_t i = 1; i < handles.size(); ++i)
        EXPECT_EQ(QISPCPUSDK_DeleteObject(handles[i]), SUCCESS);
}

TEST(ObjectHandles, ZeroDeletedAndUnknownHandles) {
    auto cfg = MakeConfig(4, 4);
    const std::uint64_t h = QISPCPUSDK_CreateObject(&cfg, nullptr, nullptr);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(QISPCPUSDK_DeleteObject(h), SUCCESS);

    // The other arguments are real buffers and records, which leaves the handle as the thing each
    // call has to refuse.
    __qv_camera_isp_initial_configuration__ out;
    __qv_camera_isp_sdk_isotherm_config_param__ iso{};
    std::uint8_t palette[768];
    float t = 0;
    const __qv_camera_isp_sdk_thermal_correction_information__ corr{0.95f, 20.0f, 1.0f, 0.0f};
    struct Case {
        std::uint64_t handle;
        __qv_camera_isp_sdk_error_code__ expected;
    };
    // Zero is refused as a bad parameter, while a deleted handle and one never given out in this
    // test both count as not found.
    for (const Case& c :
         {Case{0, INVALID_PARAM}, Case{h, ISP_OBJECT_NOT_FOUND}, Case{h + 1000, ISP_OBJECT_NOT_FOUND}}) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(QISPCPUSDK_GetInitCfg(c.handle, &out), c.expected);
        EXPECT_EQ(QISPCPUSDK_SetIsotherm(c.handle, &iso, 0), c.expected);
        EXPECT_EQ(QISPCPUSDK_GetPaletteBuf(c.handle, palette), c.expected);
        EXPECT_EQ(QISPCPUSDK_Raw2TempSingle(c.handle, &t, 100, &corr, 0), c.expected);
    }
    // Deletion does not make that distinction: a second delete and handle 0 give the same code.
    EXPECT_EQ(QISPCPUSDK_DeleteObject(h), DELETE_ISP_OBJECT_FAILURE);
    EXPECT_EQ(QISPCPUSDK_DeleteObject(0), DELETE_ISP_OBJECT_FAILURE);
}

TEST(ObjectVersion, ReportsTheBuildVersion) {
    // Starting at -1 shows that all four numbers are written.
    int v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(QISPCPUSDK_GetVersion(v), SUCCESS);
    EXPECT_EQ(v[0], QV_VERSION_MAJOR);
    EXPECT_EQ(v[1], QV_VERSION_MINOR);
    EXPECT_EQ(v[2], QV_VERSION_PATCH);
    EXPECT_EQ(v[3], QV_VERSION_TWEAK);
}
