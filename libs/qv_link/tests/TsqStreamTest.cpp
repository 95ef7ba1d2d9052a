// IR-stream recordings on disk: both header layouts, every frame shape, forward and backward reading, the size
// limit, failed writes and damaged files.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvLinkTsq.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>

namespace {

// One recording layout. A frame is a 4-byte marker and a 4-byte value, followed either directly by
// the pixels (models 5 and 17) or by a time and zeros that fill up a whole row (model 20 and
// above). Models from 0x20 on also store one telemetry row: for 384 x 288 that makes 768 + 2 * 384
// * 289 = 222720 bytes.
struct Shape {
    std::uint8_t model;
    std::uint8_t resolution;
    int width, height;
    long first;        // where the first frame starts
    std::uint64_t len; // bytes per frame
    // Larger than width * height where a telemetry row is stored: 384 * 289 = 110976 against
    // 110592. Buffers are sized by this number, while the library calls are given width * height.
    long stored;       // u16 values stored per frame
};

IRF_IR_FILE_HEADER_T FileHeader(const Shape& s) {
    IRF_IR_FILE_HEADER_T h{};
    h.modelCode = s.model;
    h.width = static_cast<std::uint16_t>(s.width);
    h.height = static_cast<std::uint16_t>(s.height);
    h.emissivity = 0.95f;
    h.ambientTemp = 20.0f;
    h.transmission = 1.0f;
    // Non-zero so that a header read in full can be told from the 17-byte form, which lacks this
    // field and must give 0.
    h.offsetValue = 7;
    return h;
}

IRF_IR_DATA_HEADER_T DataHeader(const Shape& s) {
    IRF_IR_DATA_HEADER_T d;
    std::memset(&d, 0, sizeof d);
    d.year = 2026;
    d.month = 12;
    d.day = 17;
    d.cameraInfo.modelCode = s.model;
    d.cameraInfo.resolutionCode = s.resolution;
    d.cameraInfo.rangeMask = 1;
    const std::int16_t lower = -300, upper = 1300;
    const std::uint16_t lowest = 2000, highest = 14000;
    // The fields below start at odd byte offsets, so they are copied in as bytes; a store through
    // a wider pointer could be misaligned.
    auto* b = reinterpret_cast<std::uint8_t*>(&d.cameraInfo);
    std::memcpy(b + 347, &lower, 2);
    std::memcpy(b + 349, &upper, 2);
    std::memcpy(b + 355, &lowest, 2);
    std::memcpy(b + 357, &highest, 2);
    std::memcpy(b + 363, "R0", 2);                      // NOLINT(bugprone-not-null-terminated-result): a two-byte field
    std::memset(d.reserved2, 0xAB, sizeof d.reserved2); // the writer stores zeros whatever the caller left here
    return d;
}

// Makes a pattern that changes from pixel to pixel and from frame to frame: pixel 0 is 2000 in
// frame 0 and 3013 in frame 1, pixel 1 is 2007 in frame 0. The remainder keeps the values in 2000
// to 13999, within the 2000 and 14000 that DataHeader writes.
std::vector<std::uint16_t> Pixels(const Shape& s, int frame) {
    std::vector<std::uint16_t> p(static_cast<std::size_t>(s.stored));
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<std::uint16_t>(2000 + (i * 7 + static_cast<std::size_t>(frame) * 1013) % 12000);
    return p;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A written recording of a few frames, kept open for reading by the test.
class TsqStreamTest : public ::testing::Test {
protected:
    std::string PathFor(const char* name) { return (m_dir.Path() / name).string(); }

    // Writes frames with the values 0, 1, 2, ... (0 is stored as 33).
    std::string Record(const Shape& s, int frames, const char* name = "rec.tsq") {
        std::string path = PathFor(name);
        IRF_IR_FILE_HEADER_T h = FileHeader(s);
        IRF_IR_DATA_HEADER_T d = DataHeader(s);
        void* f = nullptr;
        // EXPECT is used because a fatal ASSERT returns void and cannot stand in a function that
        // has a result.
        EXPECT_EQ(IRF_OK, QVSDK_CreateTSQ(&f, path.data(), &h, &d));
        std::uint32_t counter = 0;
        for (int n = 0; n < frames; ++n) {
            auto px = Pixels(s, n);
            // The count names the image alone; px already carries the telemetry row where the
            // model has one, and the writer stores that row as well.
            EXPECT_EQ(IRF_OK, QVSDK_Write(f, px.data(), static_cast<std::uint32_t>(s.width * s.height),
                                          static_cast<std::uint32_t>(n), &counter, s.model));
        }
        EXPECT_EQ(static_cast<std::uint32_t>(frames), counter);
        std::fclose(static_cast<FILE*>(f));
        return path;
    }

    qvtest::TempDir m_dir;
};

// Every frame shape: RV with telemetry row (time row), WZ 640 with a data header, WZ small without one.
const Shape kShapes[] = {
    {0x21, 0x20, 384, 288, 1022, 2ull * 384 * 290, 384 * 289},
    {0x21, 0x21, 640, 480, 1022, 2ull * 640 * 482, 640 * 481},
    {0x22, 0x22, 1024, 768, 1022, 2ull * 1024 * 770, 1024 * 769},
    {0x20, 0x20, 384, 288, 1022, 2ull * 384 * 290, 384 * 289},
    {20, 1, 640, 480, 1022, 2ull * 640 * 481, 640 * 480},
    {17, 1, 640, 480, 1022, 2ull * 640 * 480 + 8, 640 * 480},
    {5, 0, 320, 240, 21, 2ull * 320 * 240 + 8, 320 * 240},
};

TEST_F(TsqStreamTest, FramesComeBackAsWrittenInEveryLayout) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(::testing::Message() << "model " << int(s.model) << " " << s.width << "x" << s.height);
        constexpr int kFrames = 4;
        const std::string path = Record(s, kFrames);
        const auto bytes = FileBytes(path);
        // The file must be exactly headers plus frames: for 384 x 288 that is 1022 + 4 * 222720 =
        // 891902 bytes.
        ASSERT_EQ(s.first + kFrames * s.len, bytes.size());
        EXPECT_EQ((bytes.size() - s.first) / s.len, static_cast<std::size_t>(kFrames));

        FILE* f = nullptr;
        long size = 0;
        std::string name = path;
        ASSERT_EQ(IRF_OK, LoadIRImage(&f, name.data(), &size));
        IRF_IR_FILE_HEADER_T h{};
        IRF_IR_DATA_HEADER_T d{};
        long first = 0;
        ASSERT_EQ(IRF_OK, GetIRHeaders(f, &h, &d, &first));
        EXPECT_EQ(s.first, first);
        EXPECT_EQ(s.model, h.modelCode);
        EXPECT_EQ(s.width, +h.width);
        EXPECT_EQ(7, +h.offsetValue);
        if (s.model > 16) {
            EXPECT_EQ(2026, +d.year);
            EXPECT_EQ(s.resolution, d.cameraInfo.resolutionCode);
            for (std::uint8_t b : d.reserved2)
                ASSERT_EQ(0, b);
        }

        std::vector<std::uint16_t> buf(static_cast<std::size_t>(s.stored));
        unsigned long pos = static_cast<unsigned long>(first);
        const long count = s.width * s.height;
        for (int n = 0; n < kFrames; ++n) {
            int value = -1;
            long long when = 0;
            const IRF_RESULT_T r = GetIRImageFromStream_v2(f, buf.data(), count, static_cast<unsigned long>(size), &pos,
                                                           &value, &when, false, s.model);
            // The last frame arrives with IRF_END_OF_FILE instead of IRF_OK; its value and pixels
            // are valid and are checked like the others.
            EXPECT_EQ(n + 1 < kFrames ? IRF_OK : IRF_END_OF_FILE, r) << "frame " << n;
            EXPECT_EQ(n == 0 ? 33 : n, value);
            EXPECT_EQ(Pixels(s, n), buf) << "frame " << n;
            // Models 5 and 17 have only eight bytes before the pixels, which leaves no room for a
            // time. For the others the stored time is in seconds and may differ from the present
            // clock by up to 600.
            if (s.model >= 20) {
                EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(when), 600.0);
            }
        }
        // At the end the last frame comes again with -6; with wrap the next read starts over.
        int value = 0;
        long long when = 0;
        EXPECT_EQ(IRF_END_OF_FILE, GetIRImageFromStream_v2(f, buf.data(), count, static_cast<unsigned long>(size), &pos,
                                                           &value, &when, false, s.model));
        EXPECT_EQ(kFrames - 1, value);
        // With wrap, reading the last frame gives IRF_OK and moves pos back to the first frame, so
        // the call after it returns frame 0 with its stored value 33.
        EXPECT_EQ(IRF_OK, GetIRImageFromStream_v2(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                  &when, true, s.model));
        EXPECT_EQ(static_cast<unsigned long>(first), pos);
        EXPECT_EQ(IRF_OK, GetIRImageFromStream_v2(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                  &when, true, s.model));
        EXPECT_EQ(33, value);
        EXPECT_EQ(Pixels(s, 0), buf);
        std::fclose(f);
    }
}

// Checks the bytes of one frame without the library's reader: marker at 0, value at 4, time at 8,
// zeros from 16 to 767, and the first pixel at 768, which is one row of 384 two-byte values.
TEST_F(TsqStreamTest, StoredFrameCarriesMarkerValueAndTimeRow) {
    const Shape& s = kShapes[0];
    const auto bytes = FileBytes(Record(s, 1));
    const std::uint8_t* frame = bytes.data() + 1022;
    std::uint32_t marker, value;
    std::memcpy(&marker, frame, 4);
    std::memcpy(&value, frame + 4, 4);
    EXPECT_EQ(0x499602D2u, marker);
    EXPECT_EQ(33u, value);
    std::int64_t when;
    std::memcpy(&when, frame + 8, 8);
    EXPECT_GT(when, 1700000000);
    for (int i = 16; i < 768; ++i)
        ASSERT_EQ(0, frame[i]) << i; // 752 zero bytes complete the row
    std::uint16_t firstPixel;
    std::memcpy(&firstPixel, frame + 768, 2);
    EXPECT_EQ(Pixels(s, 0)[0], firstPixel);
}

// A backward read delivers the frame at pos and then steps pos back by one frame: 446462, 223742,
// 1022. IRF_BEGIN_OF_FILE already comes with the second frame, because that step lands on the
// first; the first frame itself still needs one more call.
TEST_F(TsqStreamTest, BackwardReadingStopsAtTheFirstFrame) {
    const Shape& s = kShapes[0];
    const std::string path = Record(s, 3);
    void* f = nullptr;
    IRF_IR_FILE_HEADER_T h{};
    qvtest::CameraRecord cam;
    long size = 0, first = 0;
    std::string name = path;
    ASSERT_EQ(IRF_OK, QVSDK_OpenTSQ(&f, name.data(), &h, &cam.rec, &size, &first));
    std::vector<std::uint16_t> buf(static_cast<std::size_t>(s.stored));
    unsigned long pos = static_cast<unsigned long>(first + 2 * s.len);
    int value = 0;
    long long when = 0;
    const long count = s.width * s.height;
    EXPECT_EQ(IRF_OK, QVSDK_ReadBackword(f, buf.data(), count, &pos, &value, &when, s.model, &cam.rec));
    EXPECT_EQ(2, value);
    EXPECT_EQ(first + s.len, pos);
    // From the second frame: that frame with -7, and the position on the first.
    EXPECT_EQ(IRF_BEGIN_OF_FILE, QVSDK_ReadBackword(f, buf.data(), count, &pos, &value, &when, s.model, &cam.rec));
    EXPECT_EQ(1, value);
    EXPECT_EQ(Pixels(s, 1), buf);
    EXPECT_EQ(static_cast<unsigned long>(first), pos);
    EXPECT_EQ(IRF_BEGIN_OF_FILE, QVSDK_ReadBackword(f, buf.data(), count, &pos, &value, &when, s.model, &cam.rec));
    EXPECT_EQ(33, value);
    EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&f, &cam.rec));
    EXPECT_EQ(nullptr, f);
}

// Opening sets up the record's slot and closing clears it. Each read in between must refill
// pSmoothed, including the one that returns IRF_END_OF_FILE.
TEST_F(TsqStreamTest, PlayingKeepsTheSmoothedFrameOfTheFrameShown) {
    const Shape& s = kShapes[0];
    const std::string path = Record(s, 2);
    void* f = nullptr;
    IRF_IR_FILE_HEADER_T h{};
    qvtest::CameraRecord cam;
    long size = 0, first = 0;
    std::string name = path;
    ASSERT_EQ(IRF_OK, QVSDK_OpenTSQ(&f, name.data(), &h, &cam.rec, &size, &first));
    ASSERT_NE(nullptr, cam.rec.pSlot);
    EXPECT_EQ(s.model, cam.rec.cameraInfo.modelCode);
    std::vector<std::uint16_t> buf(static_cast<std::size_t>(s.stored));
    unsigned long pos = static_cast<unsigned long>(first);
    int value = 0;
    long long when = 0;
    for (IRF_RESULT_T expected : {IRF_OK, IRF_END_OF_FILE}) {
        ASSERT_EQ(expected, QVSDK_ReadForward(f, buf.data(), s.width * s.height, static_cast<unsigned long>(size), &pos,
                                              &value, &when, false, s.model, &cam.rec));
        // An interior pixel of the smoothed buffer is the 3 x 3 mean of the frame just read.
        const int x = 10, y = 10;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += buf[static_cast<std::size_t>((y + dy) * s.width + x + dx)];
        // Integer division drops the fraction. At x = 10, y = 10 the index is 3850; frame 0 holds
        // 2000 + 26950 % 12000 = 4950 there, and as the neighbours differ evenly on both sides the
        // mean is 4950 too. In frame 1 it is 5963, so a buffer left over from the frame before
        // fails.
        EXPECT_EQ(sum / 9, cam.rec.pSmoothed[y * s.width + x]);
    }
    EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&f, &cam.rec));
    EXPECT_EQ(nullptr, cam.rec.pSlot);
}

// Writes an older recording by hand: a 17-byte file header, the data header, then frames at 1018.
std::vector<std::uint8_t> OldLayoutFile(const Shape& s, int frames) {
    IRF_IR_FILE_HEADER_T h = FileHeader(s);
    IRF_IR_DATA_HEADER_T d = DataHeader(s);
    // DataHeader fills reserved2 with 0xAB for the library's writer to clear; no such writer runs
    // here, so it is zeroed by hand.
    std::memset(d.reserved2, 0, sizeof d.reserved2);
    // The file header stops at 17 bytes, which leaves out offsetValue; with the 1001 bytes of the
    // data header the first frame begins at 1018.
    std::vector<std::uint8_t> out(17 + sizeof d);
    std::memcpy(out.data(), &h, 17);
    std::memcpy(out.data() + 17, &d, sizeof d);
    for (int n = 0; n < frames; ++n) {
        std::vector<std::uint8_t> frame(s.len, 0);
        const std::uint32_t marker = IRF_FRAME_MARKER, value = static_cast<std::uint32_t>(100 + n);
        std::memcpy(frame.data(), &marker, 4);
        std::memcpy(frame.data() + 4, &value, 4);
        const auto px = Pixels(s, n);
        // Placing the pixels against the end of the frame leaves the time row zero apart from
        // marker and value: 222720 - 221952 = 768 bytes for 384 x 288.
        std::memcpy(frame.data() + (s.len - 2 * px.size()), px.data(), 2 * px.size());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// The two layouts differ by four header bytes, so a wrong guess would shift the frames by four.
// Each case compares the offset that opening reports; the cases with frames then check that
// wrapping and backward reading use that offset and not a fixed 1022.
TEST_F(TsqStreamTest, LayoutIsRecognisedByTheFrameMarker) {
    struct Case {
        const char* what;
        Shape shape;
        // Decides the expected start of the frames. shape.first is not read in this test, which
        // lets kShapes[0] serve for both layouts.
        bool old;
        int frames;
    };
    const Case cases[] = {
        // A 1024 x 768 recording of a newer model sets bit 0x02 of the resolution code; it is still the new layout.
        {"new 1024x768", {0x23, 0x22, 1024, 768, 1022, 2ull * 1024 * 770, 1024 * 769}, false, 2},
        {"new 384x288", kShapes[0], false, 2},
        {"old 384x288", kShapes[0], true, 2},
        {"old 1024x768", {0x22, 0x22, 1024, 768, 1018, 2ull * 1024 * 770, 1024 * 769}, true, 2},
        {"old without frames", kShapes[1], true, 0},
        {"new without frames", kShapes[1], false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        if (c.old) {
            path = PathFor("old.tsq");
            const auto bytes = OldLayoutFile(c.shape, c.frames);
            // The temporary stream closes at the end of this statement, so the bytes are written
            // out before the file is opened below.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        } else {
            path = Record(c.shape, c.frames);
        }
        void* f = nullptr;
        IRF_IR_FILE_HEADER_T h{};
        qvtest::CameraRecord cam;
        long size = 0, first = 0;
        ASSERT_EQ(IRF_OK, QVSDK_OpenTSQ(&f, path.data(), &h, &cam.rec, &size, &first));
        EXPECT_EQ(c.old ? 1018 : 1022, first);
        EXPECT_EQ(c.shape.width, +h.width);
        EXPECT_EQ(c.shape.height, +h.height);
        // The 17-byte header has no offset value, so it must read as 0 and not pick up bytes of
        // the data header that follows.
        EXPECT_EQ(c.old ? 0 : 7, +h.offsetValue);
        EXPECT_EQ(c.shape.resolution, cam.rec.cameraInfo.resolutionCode);
        if (c.frames > 0) {
            std::vector<std::uint16_t> buf(static_cast<std::size_t>(c.shape.stored));
            unsigned long pos = static_cast<unsigned long>(first);
            int value = 0;
            long long when = 0;
            const long count = c.shape.width * c.shape.height;
            EXPECT_EQ(IRF_OK, QVSDK_ReadForward(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                &when, true, c.shape.model, &cam.rec));
            EXPECT_EQ(Pixels(c.shape, 0), buf);
            // Wrapping and stepping back land on the file's own first frame.
            EXPECT_EQ(IRF_OK, QVSDK_ReadForward(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                &when, true, c.shape.model, &cam.rec));
            EXPECT_EQ(static_cast<unsigned long>(first), pos);
            // Set to the second frame, from which one step back must land on 1018 in an old file
            // and on 1022 in a new one.
            pos = static_cast<unsigned long>(first + c.shape.len);
            EXPECT_EQ(IRF_BEGIN_OF_FILE,
                      QVSDK_ReadBackword(f, buf.data(), count, &pos, &value, &when, c.shape.model, &cam.rec));
            EXPECT_EQ(static_cast<unsigned long>(first), pos);
            EXPECT_EQ(Pixels(c.shape, 1), buf);
        }
        EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&f, &cam.rec));
    }
}

// The limit is compared with the size before the write, so a file of exactly IRF_TSQ_SIZE_LIMIT
// takes one more frame and ends 222720 bytes above it; the next write then finds the file too
// large.
TEST_F(TsqStreamTest, WriteAtTheSizeLimitSucceedsOnceThenIsRefused) {
    const Shape& s = kShapes[0];
    std::string path = PathFor("big.tsq");
    IRF_IR_FILE_HEADER_T h = FileHeader(s);
    IRF_IR_DATA_HEADER_T d = DataHeader(s);
    void* f = nullptr;
    ASSERT_EQ(IRF_OK, QVSDK_CreateTSQ(&f, path.data(), &h, &d));
    // A sparse file that holds exactly 600 MiB.
    ASSERT_EQ(0, ::ftruncate(fileno(static_cast<FILE*>(f)), IRF_TSQ_SIZE_LIMIT));
    auto px = Pixels(s, 0);
    std::uint32_t counter = 0;
    EXPECT_EQ(IRF_OK, QVSDK_Write(f, px.data(), 384 * 288, 1, &counter, s.model));
    EXPECT_EQ(1u, counter);
    // ftruncate does not move the stream's position, so this size also shows that the frame was
    // appended at the end and not written right after the headers.
    const auto full = std::filesystem::file_size(path);
    EXPECT_EQ(static_cast<std::uintmax_t>(IRF_TSQ_SIZE_LIMIT) + s.len, full);
    EXPECT_EQ(IRF_FILE_LIMIT_ERROR, QVSDK_Write(f, px.data(), 384 * 288, 2, &counter, s.model));
    EXPECT_EQ(1u, counter);
    EXPECT_EQ(full, std::filesystem::file_size(path));
    std::int16_t small = 0;
    EXPECT_EQ(IRF_FILE_LIMIT_ERROR,
              SetIRImageToStream_v2(static_cast<FILE*>(f), px.data(), 384 * 288, 0, &small, s.model));
    EXPECT_EQ(IRF_FILE_LIMIT_ERROR, SetIRImageToStream(static_cast<FILE*>(f), px.data(), 384 * 288, 0, &small));
    std::fclose(static_cast<FILE*>(f));

    // The older writer also stops after 9600 frames.
    FILE* g = nullptr;
    std::string other = PathFor("count.tsq");
    ASSERT_EQ(IRF_OK, SaveIRImage(&g, other.data(), &h));
    // The test is on the counter passed in, not on the frames in the file, which has none yet:
    // 9601 is refused, while 9600 is accepted and becomes 9601.
    small = 9601;
    EXPECT_EQ(IRF_FILE_LIMIT_ERROR, SetIRImageToStream(g, px.data(), 384 * 288, 5, &small));
    small = 9600;
    EXPECT_EQ(IRF_OK, SetIRImageToStream(g, px.data(), 384 * 288, 5, &small));
    EXPECT_EQ(9601, small);
    std::fclose(g);
    // One frame in the plain form: 21 header bytes, 221184 bytes of pixels and 8 more. The refused
    // call added nothing.
    EXPECT_EQ(21u + 2 * 384 * 288 + 8, std::filesystem::file_size(other));
}

// Lets writes fail part-way through a frame: the file may grow to a byte limit only.
class FileSizeLimit {
public:
    // Lowers only the soft limit, so the old one can be restored without privileges. The limit
    // holds for the whole process, so the object should live just around the writes under test.
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ ends the process by default; once ignored, it lets the write fail with an error
        // instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit is lifted before the signal handler goes back to its old setting, so no write can
    // meet the limit with the default action in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A write that fails half-way must put the file back to its last whole frame, or the frames
// written later would sit at wrong offsets.
TEST_F(TsqStreamTest, FailedWriteLeavesNoPartialFrame) {
    const Shape& s = kShapes[1];
    const std::string path = PathFor("cut.tsq");
    IRF_IR_FILE_HEADER_T h = FileHeader(s);
    IRF_IR_DATA_HEADER_T d = DataHeader(s);
    void* f = nullptr;
    std::string name = path;
    ASSERT_EQ(IRF_OK, QVSDK_CreateTSQ(&f, name.data(), &h, &d));
    std::uint32_t counter = 0;
    const std::uint32_t count = 640 * 480;
    auto px = Pixels(s, 0);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_Write(f, px.data(), 0, 1, &counter, s.model));
    ASSERT_EQ(IRF_OK, QVSDK_Write(f, px.data(), count, 1, &counter, s.model));
    // Read while the stream is still open, so the check relies on a write having reached the file
    // when it returns.
    const auto whole = std::filesystem::file_size(path);
    {
        // With frames of 616960 bytes the limit is 617982 + 308480 = 926462, half a frame past the
        // end. Leaving the block lifts it again for the later write.
        FileSizeLimit limit(whole + s.len / 2);
        EXPECT_EQ(IRF_IR_IMAGE_WRITE_ERROR, QVSDK_Write(f, px.data(), count, 2, &counter, s.model));
        std::int16_t small = 0;
        EXPECT_EQ(IRF_IR_IMAGE_WRITE_ERROR,
                  SetIRImageToStream_v2(static_cast<FILE*>(f), px.data(), static_cast<int>(count), 2, &small, s.model));
    }
    EXPECT_EQ(1u, counter);
    EXPECT_EQ(whole, std::filesystem::file_size(path));
    // Once space is back the recording goes on with whole frames.
    auto second = Pixels(s, 1);
    ASSERT_EQ(IRF_OK, QVSDK_Write(f, second.data(), count, 3, &counter, s.model));
    std::fclose(static_cast<FILE*>(f));
    EXPECT_EQ(1022 + 2 * s.len, std::filesystem::file_size(path));

    FILE* r = nullptr;
    long size = 0;
    ASSERT_EQ(IRF_OK, LoadIRImage(&r, name.data(), &size));
    std::vector<std::uint16_t> buf(static_cast<std::size_t>(s.stored));
    unsigned long pos = 1022;
    int value = 0;
    long long when = 0;
    EXPECT_EQ(IRF_OK, GetIRImageFromStream_v2(r, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                              &when, false, s.model));
    EXPECT_EQ(IRF_END_OF_FILE, GetIRImageFromStream_v2(r, buf.data(), count, static_cast<unsigned long>(size), &pos,
                                                       &value, &when, false, s.model));
    // The second frame carries value 3 and the new pixels, so nothing of the two failed attempts
    // with value 2 remains between the frames.
    EXPECT_EQ(3, value);
    EXPECT_EQ(second, buf);
    std::fclose(r);
}

// Two whole frames come first; the damage is in the third, which begins at 1022 + 2 * 222720 =
// 446462. Opening still succeeds, and the damage shows only when a read reaches that frame.
TEST_F(TsqStreamTest, DamagedFilesReadUpToTheLastWholeFrame) {
    const Shape& s = kShapes[0];
    const long count = s.width * s.height;
    struct Case {
        const char* what;
        std::uint64_t cutAt; // file size after the damage (0: not cut)
        bool badMarker;      // the third frame's marker overwritten
        IRF_RESULT_T third;  // result of the read that reaches the third frame
    };
    const Case cases[] = {
        {"cut in the pixels", 1022 + 2 * s.len + s.len / 2, false, IRF_IR_IMAGE_READ_ERROR},
        {"cut in the marker", 1022 + 2 * s.len + 2, false, IRF_IR_IMAGE_READ_ERROR},
        {"cut in the time row", 1022 + 2 * s.len + 12, false, IRF_IR_IMAGE_READ_ERROR},
        {"bad marker", 0, true, IRF_FRAME_MARKER_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Record(s, 3);
        if (c.cutAt)
            std::filesystem::resize_file(path, c.cutAt);
        if (c.badMarker) {
            // Opening with both in and out keeps the contents; an output-only stream would empty
            // the file.
            std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
            io.seekp(static_cast<std::streamoff>(1022 + 2 * s.len));
            io.write("XXXX", 4);
        }
        void* f = nullptr;
        IRF_IR_FILE_HEADER_T h{};
        qvtest::CameraRecord cam;
        long size = 0, first = 0;
        ASSERT_EQ(IRF_OK, QVSDK_OpenTSQ(&f, path.data(), &h, &cam.rec, &size, &first));
        std::vector<std::uint16_t> buf(static_cast<std::size_t>(s.stored));
        unsigned long pos = static_cast<unsigned long>(first);
        int value = 0;
        long long when = 0;
        for (int n = 0; n < 2; ++n) {
            // Wrap is on, yet the second read must move on to the third frame even when only two
            // bytes of it exist; taking the second frame for the last would send pos back to the
            // start.
            ASSERT_EQ(IRF_OK, QVSDK_ReadForward(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                &when, true, s.model, &cam.rec));
            EXPECT_EQ(Pixels(s, n), buf);
        }
        // The damaged frame stops the reader where it begins, read after read, with or without wrap.
        for (bool wrap : {false, true, true}) {
            EXPECT_EQ(c.third, QVSDK_ReadForward(f, buf.data(), count, static_cast<unsigned long>(size), &pos, &value,
                                                 &when, wrap, s.model, &cam.rec));
            EXPECT_EQ(first + 2 * s.len, pos);
        }
        // A failed read leaves the buffer alone, so it still shows the second frame, even where
        // half of the third could be read.
        EXPECT_EQ(Pixels(s, 1), buf);
        EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&f, &cam.rec));
    }
}

TEST_F(TsqStreamTest, OpeningRefusesWhatItCannotPlay) {
    const Shape& rv = kShapes[0];
    qvtest::CameraRecord cam;
    IRF_IR_FILE_HEADER_T h{};
    long size = 0, first = 0;
    void* f = reinterpret_cast<void*>(1);
    struct Case {
        const char* what;
        std::string path;
        IRF_RESULT_T expected;
    };
    const std::string good = Record(rv, 1, "good.tsq");
    const std::string upper = Record(rv, 1, "UPPER.TSQ");
    const std::string wz = Record(kShapes[5], 1, "wz.tsq");
    const std::string small = Record(kShapes[6], 1, "small.tsq");
    const std::string shortHeader = PathFor("short.tsq");
    std::filesystem::copy_file(good, shortHeader);
    // Past the 21-byte file header but inside the data header, which ends at 1022.
    std::filesystem::resize_file(shortHeader, 500);
    const std::string tiny = PathFor("tiny.tsq");
    std::filesystem::copy_file(good, tiny);
    std::filesystem::resize_file(tiny, 10);
    // The same bytes under another extension: the refusal comes from the name alone.
    const std::string other = PathFor("good.raw");
    std::filesystem::copy_file(good, other);
    const Case cases[] = {
        {"upper-case extension", upper, IRF_OK},
        {"other extension", other, IRF_FILE_OPEN_ERROR},
        {"missing file", PathFor("none.tsq"), IRF_FILE_OPEN_ERROR},
        {"WZ 640 recording", wz, IRF_NOT_SUPPORTED_MODEL},
        {"WZ small recording", small, IRF_NOT_SUPPORTED_MODEL},
        {"data header cut", shortHeader, IRF_BUFFER_ALLOCATION_ERROR},
        {"file header cut", tiny, IRF_BUFFER_ALLOCATION_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.path;
        // Set again for each case: a non-null dummy makes the null check below prove that a failed
        // open, or the close after a good one, clears the handle.
        f = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, QVSDK_OpenTSQ(&f, path.data(), &h, &cam.rec, &size, &first));
        EXPECT_EQ(c.path, path); // the caller's name is left as it was
        if (c.expected == IRF_OK) {
            EXPECT_EQ(IRF_OK, QVSDK_CloseTSQ(&f, &cam.rec));
        }
        EXPECT_EQ(nullptr, f);
    }
    std::string path = good;
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_OpenTSQ(&f, path.data(), nullptr, &cam.rec, &size, &first));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_Write(nullptr, nullptr, 10, 0, nullptr, 0x21));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_CloseTSQ(nullptr, &cam.rec));
    IRF_IR_DATA_HEADER_T d{};
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, QVSDK_CreateTSQ(&f, path.data(), nullptr, &d));
    EXPECT_EQ(nullptr, f);
    std::string folder = m_dir.Path().string() + "/no/such/folder/x.tsq";
    h.modelCode = 0x21;
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, QVSDK_CreateTSQ(&f, folder.data(), &h, &d));
    EXPECT_EQ(nullptr, f);
    std::uint16_t px[4] = {};
    // This call lacks both pixels and file and reports the pixels; with pixels given, the next one
    // reports the file. The null counter shows in neither result.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, SetIRImageToStream_v2(nullptr, nullptr, 4, 0, nullptr, 0x21));
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, SetIRImageToStream_v2(nullptr, px, 4, 0, nullptr, 0x21));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetIRHeaders(nullptr, &h, &d, &first));
    std::string empty;
    FILE* g = nullptr;
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, LoadIRImage(&g, empty.data(), &size));
}

} // namespace
