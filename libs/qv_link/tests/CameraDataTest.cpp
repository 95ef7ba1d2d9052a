// Camera-data slots, range tables, raw/temperature conversions and the data files beside the program.
#include "linkkit/LinkTestSupport.h"

#include "CamDataRegistry.h"

#include "platform/sys/ExeDir.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// generator inherits the test's environment.
extern char** environ;

namespace {

using qvtest::CameraRecord;

// One range as the information block stores it: temperature limits in tenths of a degree, so -300
// is -30.0 degC, and the raw counts that belong to them.
struct RangeEntry {
    std::int16_t lowerTenth, upperTenth;
    std::uint16_t lowestRaw, highestRaw;
    const char* name;
};

// Stores low byte first, one byte at a time, so the result does not depend on the host's byte
// order and odd offsets such as 339 work. The caller keeps both bytes inside the block.
void Put16(IRF_CAMERA_INFO_T& info, int offset, std::uint16_t v) {
    auto* b = reinterpret_cast<std::uint8_t*>(&info);
    b[offset] = static_cast<std::uint8_t>(v);
    b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Fills a record's information block with an RV camera and its range entries in mask order.
void SetInfo(CameraRecord& c, std::uint8_t model, std::uint16_t mask, const std::vector<RangeEntry>& entries,
             std::uint8_t current = 0) {
    IRF_CAMERA_INFO_T& info = c.rec.cameraInfo;
    // Clears what an earlier call left behind, and supplies the zero that ends each name copied
    // below.
    std::memset(&info, 0, sizeof info);
    info.modelCode = model;
    info.resolutionCode = IRF_RES_384x288;
    info.dynamicRange = current;
    // Bit n set means range n is present. Entries are packed in the order of the set bits, not
    // placed by range number.
    Put16(info, 339, mask);
    // There is room for two entries: temperature limits at 347 to 354, raw limits at 355 to 362,
    // names from 363 in steps of ten bytes. A third entry would overwrite the first one's raw
    // limits.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const int i = static_cast<int>(k);
        Put16(info, 347 + 4 * i, static_cast<std::uint16_t>(entries[k].lowerTenth));
        Put16(info, 349 + 4 * i, static_cast<std::uint16_t>(entries[k].upperTenth));
        Put16(info, 355 + 4 * i, entries[k].lowestRaw);
        Put16(info, 357 + 4 * i, entries[k].highestRaw);
        // Copied without a terminator, so a name must stay shorter than ten characters to keep the
        // zero behind it.
        std::memcpy(reinterpret_cast<std::uint8_t*>(&info) + 363 + 10 * i, entries[k].name,
                    std::strlen(entries[k].name));
    }
}

// An RV record holding a slot with one range of -30..130 degC over raw 2000..14000 (and a high range).
struct RvRecord : CameraRecord {
    // The block has to be filled first, because creating the slot builds its ranges from it.
    // EXPECT is used since GoogleTest's ASSERT macros do not work in a constructor.
    explicit RvRecord(std::uint8_t current = 0) {
        SetInfo(*this, 0x21, 0x0003, {{-300, 1300, 2000, 14000, "NORMAL"}, {-100, 6500, 2000, 14000, "HIGH"}}, current);
        EXPECT_EQ(IRF_OK, CreateIRCamDataRV(&rec));
    }
    // Gives the slot back. A later test needs all 32 for itself and would fail if one were still
    // held.
    ~RvRecord() { CloseIRCamDataRV(&rec); }
};

TEST(RangeConversion, RawToTemperatureInsideAndOutsideTheRange) {
    RvRecord c;
    struct Case {
        int raw;
        float expected;
    };
    // 160 degrees over 12000 counts is 75 counts per degree, so raw 8000 is -30 + 6000 / 75 = 50.
    // Counts outside the range, however far, give the limit moved out by 0.1, which keeps them
    // apart from a reading exactly on the limit.
    for (const Case& k : std::vector<Case>{{1999, -30.1f},
                                           {14001, 130.1f},
                                           {8000, 50.0f},
                                           {2000, -30.0f},
                                           {14000, 130.0f},
                                           {-5, -30.1f},
                                           {70000, 130.1f}}) {
        EXPECT_NEAR(k.expected, ConvertRawToTempRV(&c.rec, nullptr, k.raw), 1e-3) << "raw " << k.raw;
    }
}

TEST(RangeConversion, TemperatureToRawClampsToTheRange) {
    // Selects range 1 as the current one, -10 to 650 degC. Conversions without an explicit range
    // use this field.
    RvRecord high(1);
    EXPECT_EQ(14000, ConvertTempToRawRV(&high.rec, nullptr, 1000.0f)); // range ends at 650 degC
    EXPECT_EQ(2000, ConvertTempToRawRV(&high.rec, nullptr, -50.0f));
    RvRecord normal;
    EXPECT_EQ(8000, ConvertTempToRawRV(&normal.rec, nullptr, 50.0f));
    // Raw counts are whole numbers, so the way there and back may be off by one.
    for (int raw : {2000, 2500, 9999, 14000}) {
        const float t = ConvertRawToTempRV(&normal.rec, nullptr, raw);
        EXPECT_NEAR(raw, ConvertTempToRawRV(&normal.rec, nullptr, t), 1) << raw;
    }
}

TEST(RangeConversion, BuiltinRangesOfModel0x20) {
    // No slot is created here: this model converts with ranges of its own.
    CameraRecord c;
    c.rec.cameraInfo.modelCode = 0x20;
    struct Case {
        std::uint8_t range;
        int raw;
        float expected;
    };
    // Outside these ranges the result is a whole degree beyond the limit, -31 or 131 for NORMAL
    // and -11 or 661 for the other, where ranges held in a slot go 0.1 beyond.
    for (const Case& k : std::vector<Case>{{0, 1500, -31.0f},
                                           {1, 1500, -11.0f},
                                           {0, 20000, 131.0f},
                                           {1, 20000, 661.0f},
                                           {0, 2000, -30.0f},
                                           {0, 14000, 130.0f},
                                           {1, 14000, 660.0f},
                                           {0, 8000, 50.0f},
                                           {2, 8000, 50.0f}}) { // any code but 1 means NORMAL
        c.rec.cameraInfo.dynamicRange = k.range;
        EXPECT_NEAR(k.expected, ConvertRawToTempRV(&c.rec, nullptr, k.raw), 2e-3)
            << "range " << int(k.range) << " raw " << k.raw;
    }
    // The loop ended on code 2, so the range is set back explicitly.
    c.rec.cameraInfo.dynamicRange = 0;
    EXPECT_EQ(14000, ConvertTempToRawRV(&c.rec, nullptr, 500.0f));
    EXPECT_EQ(2000, ConvertTempToRawRV(&c.rec, nullptr, -100.0f));
    std::vector<float> table(65536);
    // The range comes from the argument, 1, and not from the record, which is still set to 0. The
    // table has one entry for each 16-bit raw count.
    EXPECT_EQ(IRF_OK, GetTempMapTableRV(&c.rec, table.data(), 1));
    EXPECT_NEAR(660.0f, table[14000], 1e-3);
    // Below the range this table holds the limit itself, -10, while converting a single count
    // gives -11.
    EXPECT_NEAR(-10.0f, table[0], 1e-6);
}

TEST(RangeConversion, InvalidCallsReportTheirCodes) {
    CameraRecord wz;
    wz.rec.cameraInfo.modelCode = 0x10;
    // An RV model for which no slot was created, as opposed to wz, whose model the RV calls do not
    // accept.
    CameraRecord noSlot;
    noSlot.rec.cameraInfo.modelCode = 0x21;
    std::vector<float> table(65536);
    // A null record gives -1000, but a record that cannot be converted gives 0, which is also a
    // possible temperature.
    EXPECT_EQ(-1000.0f, ConvertRawToTempRV(nullptr, nullptr, 100));
    EXPECT_EQ(0.0f, ConvertRawToTempRV(&wz.rec, nullptr, 100));
    EXPECT_EQ(0.0f, ConvertRawToTempRV(&noSlot.rec, nullptr, 100));
    // This is -1000 modulo 65536, matching the null result of the opposite conversion.
    EXPECT_EQ(64536, ConvertTempToRawRV(nullptr, nullptr, 1.0f));
    EXPECT_EQ(0, ConvertTempToRawRV(&wz.rec, nullptr, 1.0f));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempMapTableRV(nullptr, table.data(), 0));
    // The missing output is reported before the missing slot: with a table, the same record gives
    // IRF_INVALID_ARGUMENT two lines down.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetTempMapTableRV(&noSlot.rec, nullptr, 0));
    EXPECT_EQ(IRF_INVALID_MODEL, GetTempMapTableRV(&wz.rec, table.data(), 0));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempMapTableRV(&noSlot.rec, table.data(), 0));
    RvRecord rv;
    // Range 3 is an error, whereas range 1 missing from a mask returns IRF_OK and leaves the table
    // alone, as the mask test shows.
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempMapTableRV(&rv.rec, table.data(), 3));
    rv.rec.cameraInfo.dynamicRange = 4;
    EXPECT_EQ(0.0f, ConvertRawToTempRV(&rv.rec, nullptr, 8000));
    EXPECT_EQ(IRF_NOT_SUPPORTED_PACKET, CreateIRCamDataRV(nullptr));
    EXPECT_EQ(IRF_NOT_SUPPORTED_PACKET, CloseIRCamDataRV(nullptr));
    EXPECT_EQ(IRF_NOT_SUPPORTED_PACKET, LoadIRCamDataRV(nullptr, nullptr));
    float lo, hi;
    std::uint16_t rlo, rhi;
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_GetTempRangeValue(&rv.rec, IRF_DYNAMIC_RANGE_T(4), lo, hi, rlo, rhi));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_GetTempRangeValue(&noSlot.rec, IRF_RANGE_0, lo, hi, rlo, rhi));
    // With a null first argument, 5 gives IRF_OK and 0 gives the allocation error, so here zero
    // stands for failure.
    EXPECT_EQ(IRF_OK, GetError(nullptr, 5));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetError(nullptr, 0));
}

TEST(RangeConversion, MaskSelectsRangeEntriesInBitOrder) {
    CameraRecord c;
    // Ranges 0 and 2: range 0 uses the first entry, range 2 the second.
    SetInfo(c, 0x22, 0x0005, {{-200, 1200, 1000, 9000, "FIRST"}, {1000, 5000, 3000, 11000, "SECOND"}});
    ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&c.rec));
    EXPECT_EQ(0x0005u, c.rec.rangeMask);
    float lo, hi;
    std::uint16_t rlo, rhi;
    ASSERT_EQ(IRF_OK, QVSDK_GetTempRangeValue(&c.rec, IRF_RANGE_2, lo, hi, rlo, rhi));
    EXPECT_FLOAT_EQ(100.0f, lo);
    EXPECT_FLOAT_EQ(500.0f, hi);
    EXPECT_EQ(3000, rlo);
    EXPECT_EQ(11000, rhi);
    // The slot is indexed by range number, so the second entry sits at ranges[2] and not at
    // ranges[1].
    EXPECT_STREQ("SECOND", c.rec.pSlot->ranges[2].name);
    ASSERT_EQ(IRF_OK, QVSDK_GetTempRangeValue(&c.rec, IRF_RANGE_0, lo, hi, rlo, rhi));
    EXPECT_FLOAT_EQ(-20.0f, lo);
    EXPECT_EQ(1000, rlo);
    ASSERT_EQ(IRF_OK, QVSDK_GetTempRangeValue(&c.rec, IRF_RANGE_1, lo, hi, rlo, rhi)); // absent: zeros
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(0.0f, hi);
    EXPECT_EQ(0, rlo);
    EXPECT_EQ(0, rhi);
    // Filled with a value the conversion would not give at 5000, so that an untouched table can be
    // told from a written one.
    std::vector<float> table(65536, 7.0f);
    EXPECT_EQ(IRF_OK, GetTempMapTableRV(&c.rec, table.data(), 1)); // absent range leaves the output alone
    EXPECT_EQ(7.0f, table[5000]);
    EXPECT_EQ(IRF_OK, GetTempMapTableRV(&c.rec, table.data(), 2));
    EXPECT_NEAR(100.0f, table[3000], 1e-4);
    // One count outside either limit already gives the limit moved by 0.1, so these tables match
    // the single conversion, unlike the built-in one.
    EXPECT_NEAR(99.9f, table[2999], 1e-4);
    EXPECT_NEAR(500.1f, table[11001], 1e-4);
    EXPECT_EQ(IRF_OK, CloseIRCamDataRV(&c.rec));
}

TEST(RangeConversion, DegenerateRangesAreRefusedNotDividedBy) {
    struct Case {
        const char* what;
        RangeEntry entry;
    };
    // Equal raw limits would divide by zero on the way to a temperature, equal temperatures on the
    // way back to a count. Swapped raw limits leave no valid span.
    for (const Case& k : std::vector<Case>{{"zero raw span", {-300, 1300, 5000, 5000, "FLAT"}},
                                           {"raw limits swapped", {-300, 1300, 9000, 5000, "SWAP"}},
                                           {"zero slope", {500, 500, 2000, 14000, "ZERO"}}}) {
        CameraRecord c;
        SetInfo(c, 0x21, 0x0001, {k.entry});
        // Creation itself succeeds. The bad entry is only left out of the slot's mask, and both
        // conversions then return 0.
        ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&c.rec)) << k.what;
        EXPECT_EQ(0u, c.rec.pSlot->mask) << k.what;
        EXPECT_EQ(0.0f, ConvertRawToTempRV(&c.rec, nullptr, 6000)) << k.what;
        EXPECT_EQ(0, ConvertTempToRawRV(&c.rec, nullptr, 20.0f)) << k.what;
        CloseIRCamDataRV(&c.rec);
    }
}

TEST(RangeConversion, RadiometricCorrection) {
    RvRecord c;
    IRF_CORRECTION_PARAM_T standard{0.95f, 20.0f, 1.0f};
    IRF_CORRECTION_PARAM_T lowEmissivity{0.90f, 20.0f, 1.0f};
    // These counts are about -23.3, 23.3, 50 and 103.3 degC, so each falls on one side of the 19.5
    // to 20.5 band left out below.
    for (int raw : {2500, 6000, 8000, 12000}) {
        const float plain = ConvertRawToTempRV(&c.rec, nullptr, raw);
        // Compared exactly: passing the standard set changes nothing at all, whereas the formulas
        // called directly at the end are only held to 0.01.
        EXPECT_EQ(plain, ConvertRawToTempRV(&c.rec, &standard, raw));
        const float corrected = ConvertRawToTempRV(&c.rec, &lowEmissivity, raw);
        // The lower first value moves readings away from 20 degrees, warmer ones up and colder
        // ones down. Close to 20 the shift is too small to test its direction.
        if (plain > 20.5f) {
            EXPECT_GT(corrected, plain) << raw;
        }
        if (plain < 19.5f) {
            EXPECT_LT(corrected, plain) << raw;
        }
        // Correcting and inverting lands on the raw count again.
        EXPECT_NEAR(raw, ConvertTempToRawRV(&c.rec, &lowEmissivity, corrected), 2) << raw;
    }
    // The formulas give back their input for the standard set.
    for (float t : {-20.0f, 0.0f, 37.0f, 120.0f}) {
        EXPECT_NEAR(t, qvlink::CorrectTemperature(t, standard), 0.01f);
        EXPECT_NEAR(t, qvlink::UncorrectTemperature(t, standard), 0.01f);
    }
}

TEST(CameraDataSlots, The33rdSlotIsRefusedAndFreedSlotsAreReused) {
    std::vector<std::unique_ptr<CameraRecord>> records;
    // Takes the whole pool, which works only if earlier tests have returned their slots.
    for (int i = 0; i < 32; ++i) {
        records.push_back(std::make_unique<CameraRecord>(16));
        SetInfo(*records.back(), 0x21, 0x0001, {{-300, 1300, 2000, 14000, "R"}});
        ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&records.back()->rec)) << i;
    }
    CameraRecord extra(16);
    SetInfo(extra, 0x21, 0x0001, {{-300, 1300, 2000, 14000, "R"}});
    EXPECT_EQ(IRF_HANDLE_ERROR, CreateIRCamDataRV(&extra.rec));
    // A refused record is left with no index and no pointer, so the conversion below gives 0 and
    // does not use another record's ranges.
    EXPECT_EQ(-1, extra.rec.slotIndex);
    EXPECT_EQ(nullptr, extra.rec.pSlot);
    EXPECT_EQ(0.0f, ConvertRawToTempRV(&extra.rec, nullptr, 8000));

    const int freed = records[5]->rec.slotIndex;
    EXPECT_EQ(IRF_OK, CloseIRCamDataRV(&records[5]->rec));
    EXPECT_EQ(IRF_OK, CreateIRCamDataRV(&extra.rec));
    // Only one slot was free, so the new record must have received that one.
    EXPECT_EQ(freed, extra.rec.slotIndex);
    EXPECT_NEAR(50.0f, ConvertRawToTempRV(&extra.rec, nullptr, 8000), 1e-3);
    // An unknown key releases nothing and returns 0, while all 32 slots are in use.
    EXPECT_EQ(0, qvlink::ReleaseSlot(0x1234)); // no such key
    CloseIRCamDataRV(&extra.rec);
    for (auto& r : records)
        CloseIRCamDataRV(&r->rec);
}

// A camera answers every refresh with its information block again. The same ranges keep the record's slot
// and tables as they are, so a reader converting through a copy of the record meanwhile never meets a
// slot half rebuilt; ranges that did change are built anew.
TEST(CameraDataSlots, TheSameInformationAgainKeepsTheTablesOtherRangesRebuildThem) {
    RvRecord c;
    const int slot = c.rec.slotIndex;
    ASSERT_GE(slot, 0);
    // The copy carries the same slot pointer as the original, so both convert through the same
    // tables.
    IRF_IR_CAM_DATA_T reader = c.rec; // what the window holds of the record
    ASSERT_NEAR(50.0f, ConvertRawToTempRV(&reader, nullptr, 8000), 1e-3);
    std::atomic<bool> done{false};
    // A plain int is enough: only the thread changes it, and it is read after join.
    int wrong = 0;
    std::thread converting([&] {
        IRF_IR_CAM_DATA_T copy = reader;
        while (!done)
            wrong += std::fabs(ConvertRawToTempRV(&copy, nullptr, 8000) - 50.0f) > 1e-3f ? 1 : 0;
    });
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&c.rec));
    // Has to come before join, since the thread loops until it sees this.
    done = true;
    converting.join();
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(slot, c.rec.slotIndex);

    struct Case {
        const char* what;
        std::vector<RangeEntry> entries;
        float at8000;
    };
    // Raw 8000 is halfway through -30 to 290, giving 130. With the raw span ending at 8000 it is
    // the upper limit, again 130. The third row returns to 50, so tables are also rebuilt when
    // earlier ranges come back.
    for (const Case& k : std::vector<Case>{
             {"another upper end", {{-300, 2900, 2000, 14000, "NORMAL"}, {-100, 6500, 2000, 14000, "HIGH"}}, 130.0f},
             {"another raw span", {{-300, 1300, 2000, 8000, "NORMAL"}, {-100, 6500, 2000, 14000, "HIGH"}}, 130.0f},
             {"the first block again", {{-300, 1300, 2000, 14000, "NORMAL"}, {-100, 6500, 2000, 14000, "HIGH"}}, 50.0f},
         }) {
        SCOPED_TRACE(k.what);
        // Changes only the block; the slot follows at the next CreateIRCamDataRV.
        SetInfo(c, 0x21, 0x0003, k.entries);
        ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&c.rec));
        EXPECT_NEAR(k.at8000, ConvertRawToTempRV(&c.rec, nullptr, 8000), 1e-3);
    }
    // A block without a usable range leaves none.
    SetInfo(c, 0x21, 0x0001, {{-300, -300, 2000, 14000, "FLAT"}});
    ASSERT_EQ(IRF_OK, CreateIRCamDataRV(&c.rec));
    // The 50 degrees of the previous ranges must not survive: equal temperature limits are refused
    // and no range is left.
    EXPECT_EQ(0.0f, ConvertRawToTempRV(&c.rec, nullptr, 8000));
}

// Redirects "beside the program" to a temporary folder for one test.
class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetExecutableDirForTesting(m_dir.Path()); }
    // Hands over an empty path so that later tests do not go on looking in this test's folder.
    void TearDown() override { platform::SetExecutableDirForTesting({}); }
    void WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
        // Binary mode keeps the bytes as given. The temporary stream closes at the end of the
        // statement, so the file is complete when this returns.
        std::ofstream(m_dir.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Being a member, it exists before SetUp and outlives TearDown.
    qvtest::TempDir m_dir;
};

TEST_F(DataFilesTest, PaletteFileIsReadByIndexAndForm) {
    // Three palettes of 1536 bytes, each with 768 bytes for the normal form followed by 768 for
    // the inverted one.
    std::vector<std::uint8_t> bytes(3 * 1536);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i / 768 * 40 + i % 7);
    WriteFile("colormap.bin", bytes);
    std::vector<std::uint8_t> lut(768);
    struct Case {
        int index, inverted;
        IRF_RESULT_T result;
        std::size_t offset;
    };
    // The offset is index * 1536, plus 768 for any nonzero form: 2 and 7 give 3072 + 768 = 3840.
    // Index 3 would start at 4608, exactly the file's length, and is refused.
    for (const Case& k : std::vector<Case>{{0, 0, IRF_OK, 0},
                                           {0, 1, IRF_OK, 768},
                                           {2, 0, IRF_OK, 3072},
                                           {2, 7, IRF_OK, 3840},
                                           {3, 0, IRF_BUFFER_ALLOCATION_ERROR, 0},
                                           {-1, 0, IRF_BUFFER_ALLOCATION_ERROR, 0}}) {
        // Wiped before each row so that a palette left from the previous one cannot pass the
        // comparison.
        std::fill(lut.begin(), lut.end(), 0xEE);
        EXPECT_EQ(k.result, GetImageLUT(lut.data(), k.index, k.inverted)) << k.index << "/" << k.inverted;
        if (k.result == IRF_OK) {
            EXPECT_TRUE(std::equal(lut.begin(), lut.end(), bytes.begin() + static_cast<long>(k.offset)));
        }
    }
    // Takes the index and form first and the buffer last, the reverse of GetImageLUT.
    EXPECT_EQ(IRF_OK, QVSDK_GetImageLUT(1, 1, lut.data()));
    EXPECT_TRUE(std::equal(lut.begin(), lut.end(), bytes.begin() + 1536 + 768));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetImageLUT(nullptr, 0, 0));
    // Once the file is gone the next call fails, so the palettes are not served from an earlier
    // read.
    std::filesystem::remove(m_dir.Path() / "colormap.bin");
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, GetImageLUT(lut.data(), 0, 0));
}

TEST_F(DataFilesTest, TemperatureTableFiles) {
    std::vector<float> table(65536);
    // The folder is still empty, so nothing can be opened.
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, GetTempMapTable(table.data(), 0));
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, GetTempMapTable(table.data(), 2));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetTempMapTable(nullptr, 0));
    WriteFile("TempMapTable_L.bin", std::vector<std::uint8_t>(65535 * 4, 0)); // one value short
    // A file that is too short gives the same code as a null buffer.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetTempMapTable(table.data(), 0));
}

TEST_F(DataFilesTest, GeneratedTablesRiseAndReadBack) {
    // Looked up in the working directory, so the test has to be started where the generator was
    // built.
    const std::string exe = (std::filesystem::current_path() / "gen_camera_data").string();
    const std::string dir = m_dir.Path().string();
    // posix_spawn wants pointers to non-const char, hence the casts. The array ends with a null
    // pointer, and exe and dir must stay alive for the call.
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--only"),
                               const_cast<char*>("temptables"), const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid;
    // Returns the error number itself and does not report through errno, so 0 is success.
    ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ));
    int status = 0;
    // Waiting also makes sure the generator has finished writing before the tables are read.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // The exit status means something only after a normal exit, so that is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int which : {0, 1}) {
        std::vector<float> table(65536);
        ASSERT_EQ(IRF_OK, GetTempMapTable(table.data(), which));
        // Starts at 1 because each value is compared with the one before it. Equal neighbours fail
        // too, so the table may have no flat stretch at either end.
        for (std::size_t i = 1; i < table.size(); ++i)
            ASSERT_LT(table[i - 1], table[i]) << "table " << which << " at " << i;
        EXPECT_LT(table.front(), 0.0f);
        EXPECT_GT(table.back(), 200.0f);
    }
}

} // namespace
