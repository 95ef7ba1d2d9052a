/*
 * Drives a RawRecorder with generated 16-bit frames and checks the .tsq files, the notices and the
 * create and close counts that result. Requesters join by number with RequestRAWRecord, the next
 * frame opens the file, and the recording ends with the last FinishRAWRecord, a StopRAWRecord or a
 * full drive. The fixture's Feed passes frames to Streaming2RAW and remembers what was recorded
 * and where, and ReadFrames cuts a file back into frames for comparison. The test host sets the
 * drive state and collects the notices, while FileTsqApi can limit a file's size or refuse to
 * create it. The last test checks the two header builders byte by byte.
 */
#include "model/recording/RawRecorder.h"
#include "model/recording/RecordFileNames.h"
#include "RecordingTestSupport.h"
#include "qv_link/QvByteReader.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A frame on disk is the kH image rows plus one trailer row of the same width, which carries the
// requester mask.
constexpr std::size_t kFramePixels = static_cast<std::size_t>(kW) * (kH + 1);
constexpr std::size_t kFrameBytes = kFramePixels * 2;
// Frames start right after the file header and the data header, so this is also the size of a file
// that holds no frame.
constexpr std::size_t kHeaderBytes = kTsqFileHeaderSize + kTsqDataHeaderSize;

// The mask is a 32-bit little-endian value inside the row after the image, so the pointer must
// lead to a whole frame of kFramePixels. Bit n stands for requester n.
std::uint32_t TrailerMask(const std::uint16_t* frame) {
    return qvlink::ByteReader(std::as_bytes(std::span(frame + kW * kH, kW))).LE32At(kTrailerMaskOffset);
}

// Returns the whole frames of a file. A file that is missing or shorter than its headers gives an
// empty list, so callers must check the count as well as the contents.
std::vector<std::vector<std::uint16_t>> ReadFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::uint16_t>> frames;
    if (bytes.size() < kHeaderBytes)
        return frames;
    // A remainder means a frame was cut short or the headers have another size. The check fails
    // the test but does not stop it, and the loop below then leaves the partial tail out.
    EXPECT_EQ((bytes.size() - kHeaderBytes) % kFrameBytes, 0u) << path;
    for (std::size_t at = kHeaderBytes; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
        std::vector<std::uint16_t> f(kFramePixels);
        std::memcpy(f.data(), bytes.data() + at, kFrameBytes);
        frames.push_back(std::move(f));
    }
    return frames;
}

// Googletest builds a new fixture for each test, so folder, counters and notices start empty. A
// test that loops over cases shares them between its cases and has to clear them itself.
class RawRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.output = dir.string() + "/";
        // Must hold at least kFramePixels values, because Feed copies that many out of it, trailer
        // row included.
        buffer.assign(1024 * 769, 0);
        info.fill(0);
        // The header test expects the 0x21 back as the first byte of the file header, and the
        // whole block back inside the data header.
        info[4] = 0x21;
        info[5] = 0x20;
        info[7] = 1;
    }

    // Fills the image rows only and leaves the trailer row as it was. The returned frame points
    // into the shared buffer and info, so the next call overwrites its pixels. Values wrap at 16
    // bits: seed 1 gives pixel 2 the value 131 + 14 = 145, seed 2 gives it 276, so a lost, doubled
    // or swapped frame shows in a comparison.
    RawFrame Frame(int seed) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(kW) * kH; ++i)
            buffer[i] = static_cast<std::uint16_t>(seed * 131 + i * 7);
        RawFrame f;
        f.raw = buffer.data();
        f.width = kW;
        f.height = kH;
        f.cameraInfo = info.data();
        return f;
    }
    // Feeds frames and keeps what each one carried, and every file the recorder wrote, in order.
    void Feed(RawRecorder& rec, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            RawFrame f = Frame(i);
            rec.Streaming2RAW(f);
            // Asked after the frame was delivered, so a frame that ended the recording or could
            // not open a file is not counted as recorded.
            if (rec.IsRecording()) {
                // Copied after the call because the recorder puts the mask into the trailer row of
                // this same buffer. A copy taken before would differ from the file in that row.
                fed.emplace_back(buffer.begin(), buffer.begin() + kFramePixels);
                // A path is added only when it differs from the last one, so the list has one
                // entry for each file in the order of the splits.
                if (files.empty() || files.back() != rec.Path())
                    files.push_back(rec.Path());
            }
        }
    }

    // Has to stand before dir, which is initialised from it. The members are set up in the order
    // of their declaration.
    qvtest::TempDir tmp{"raw_recorder_"};
    fs::path dir = tmp.Path();
    TestHost host;
    FileTsqApi api;
    std::vector<std::uint16_t> buffer;
    std::array<std::uint8_t, 512> info{};
    std::vector<std::vector<std::uint16_t>> fed;
    std::vector<std::string> files;
};

TEST_F(RawRecorderTest, ThreeRequestersShareOneFileThatClosesWithTheLast) {
    RawRecorder rec(host, api);
    const auto name = recording::ManualTsqName(dir.string(), "127.0.0.1", "Gate", "20261217_050000000");
    ASSERT_TRUE(name);
    rec.RequestRAWRecord(0, name->path, name->nameTemplate);
    // The first requester named the file. Those that join later pass empty names and share it.
    rec.RequestRAWRecord(3, "", "");
    rec.RequestRAWRecord(7, "", "");
    EXPECT_EQ(rec.RecordMask(), 1u | 8u | 128u);
    Feed(rec, 0, 4);
    rec.FinishRAWRecord(0, true);
    Feed(rec, 4, 2);
    rec.FinishRAWRecord(3, true);
    EXPECT_TRUE(rec.IsRecording());
    Feed(rec, 6, 2);
    rec.FinishRAWRecord(7, true);
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(api.creates, 1);
    EXPECT_EQ(api.closes, 1);

    ASSERT_EQ(files, std::vector<std::string>{name->path});
    const auto frames = ReadFrames(name->path);
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames, fed);
    // The mask follows the requesters frame by frame: 1 + 8 + 128 = 137 for frames 0 to 3, 136 for
    // frames 4 and 5 once requester 0 has finished, and 128 for frames 6 and 7.
    EXPECT_EQ(TrailerMask(frames[0].data()), 1u | 8u | 128u);
    EXPECT_EQ(TrailerMask(frames[4].data()), 8u | 128u);
    EXPECT_EQ(TrailerMask(frames[7].data()), 128u);

    const std::vector<std::string> keys{"Record RAW Start",  "Record Alarm[3]RAW Start",  "Record Alarm[7]RAW Start",
                                        "Record RAW Finish", "Record Alarm[3]RAW Finish", "Record Alarm[7]RAW Finish"};
    EXPECT_EQ(host.Keys(), keys);
    // Index 4 follows three starts and the finish of requester 0. Requester 0 is the manual
    // recording, whose texts carry no alarm number.
    EXPECT_EQ(host.notices[4].text, "Record Alarm[3]RAW Finish - " + name->path);
    for (const auto& n : host.notices) {
        EXPECT_EQ(n.colour, kNoticeColourOk);
        EXPECT_TRUE(n.success);
        EXPECT_EQ(n.lifetimeMs, 5000);
    }
}

// The split at the size limit: every frame lands in exactly one file, in order, in files named
// from the template; user-named files continue as title(n) without replacing an existing file.
TEST_F(RawRecorderTest, SplitAtSizeLimitLosesAndDoublesNoFrame) {
    struct Case {
        const char* what;
        bool stamped;
    };
    for (const Case c : {Case{"stamped template", true}, Case{"user-named file", false}}) {
        SCOPED_TRACE(c.what);
        fed.clear();
        files.clear();
        // The numbering depends on which files exist, so the files of the case before must go
        // first.
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        FileTsqApi limited;
        // The headers count towards the limit, and a file exactly at the limit still takes a
        // frame. With two frames it is at the limit, the third takes it past, and the fourth opens
        // the next file.
        limited.limit = kHeaderBytes + 2 * kFrameBytes; // three frames a file
        RawRecorder rec(host, limited);
        std::string path, tmpl;
        if (c.stamped) {
            const auto name =
                recording::AlarmTsqName(dir.string(), "10.0.0.5", "", 2, "Over heat", "20261217_045959999");
            path = name->path;
            tmpl = name->nameTemplate;
        } else {
            // A template equal to the path carries no stamp to renew, so later files get a number
            // after the title.
            path = tmpl = (dir / "my recording.tsq").string();
            // Already there: the numbering must step over it, never reuse it.
            std::ofstream(dir / "my recording(2).tsq") << "keep";
        }
        rec.RequestRAWRecord(c.stamped ? 2 : 0, path, tmpl);
        Feed(rec, 100, 11);
        rec.FinishRAWRecord(c.stamped ? 2 : 0, true);
        EXPECT_EQ(limited.open, 0);

        ASSERT_EQ(files.size(), 4u);
        EXPECT_EQ(files[0], path);
        std::vector<std::vector<std::uint16_t>> readBack;
        std::vector<std::size_t> counts;
        for (const auto& f : files) {
            auto frames = ReadFrames(f);
            counts.push_back(frames.size());
            readBack.insert(readBack.end(), frames.begin(), frames.end());
        }
        // Eleven frames at three a file: 3 + 3 + 3 + 2.
        EXPECT_EQ(counts, (std::vector<std::size_t>{3, 3, 3, 2}));
        ASSERT_EQ(readBack.size(), 11u);
        EXPECT_TRUE(readBack == fed);
        if (c.stamped) {
            const std::string prefix = (dir / "10.0.0.5_Alarm[2]RAW(Over heat)_").string();
            std::set<std::string> distinct(files.begin(), files.end());
            EXPECT_EQ(distinct.size(), files.size());
            for (const auto& f : files) {
                EXPECT_EQ(f.rfind(prefix, 0), 0u) << f;
                // The stamp has 18 characters: eight digits, an underscore and nine digits, as in
                // 20261217_045959999.
                EXPECT_EQ(f.size(), prefix.size() + 18 + 4) << f; // stamp + ".tsq"
            }
        } else {
            EXPECT_EQ(files[1], (dir / "my recording(1).tsq").string());
            EXPECT_EQ(files[2], (dir / "my recording(3).tsq").string());
            // With (2) taken, three splits use the numbers 1, 3 and 4.
            EXPECT_EQ(files[3], (dir / "my recording(4).tsq").string());
            std::ifstream kept(dir / "my recording(2).tsq");
            std::string text;
            kept >> text;
            EXPECT_EQ(text, "keep");
        }
    }
}

TEST_F(RawRecorderTest, StampedSplitWithinOneMillisecondDoesNotReplaceTheEarlierFile) {
    // The host now gives the same stamp each time, so a name built from the template alone would
    // be the earlier file's name again.
    host.fixedStamp = true;
    FileTsqApi limited;
    // A file with headers only is at the limit and takes one frame, which puts it past. Three
    // frames therefore need three files.
    limited.limit = kHeaderBytes; // one frame a file
    RawRecorder rec(host, limited);
    const auto name = recording::PlayerManualTsqName(dir.string(), host.TimeStamp());
    rec.RequestRAWRecord(0, name->path, name->nameTemplate);
    Feed(rec, 0, 3);
    rec.FinishRAWRecord(0, true);
    std::set<std::string> distinct(files.begin(), files.end());
    EXPECT_EQ(distinct.size(), 3u);
    std::size_t total = 0;
    for (const auto& f : files)
        total += ReadFrames(f).size();
    // Three distinct names are not enough: a replaced file would show here as a missing frame.
    EXPECT_EQ(total, 3u);
}

// How a recording ends for three requesters decides the notices; only a full drive is reported
// as a disk-space failure, and the file is closed once in every case.
TEST_F(RawRecorderTest, StopFinishesEveryRequesterWithTheRealReason) {
    // One way to end a recording, with what the manual requester and alarm 10 are told. The
    // success flag and colour are the same for all three requesters.
    struct Case {
        const char* what;
        RawStopReason reason;
        const char* manualKey;
        const char* alarmKey;
        const char* manualText; // prefix
        bool success;
        std::uint32_t colour;
    };
    const Case cases[] = {
        // Stopped by the free-space watch: it says so, and what the file holds.
        {"drive full", RawStopReason::DiskFull, "Record RAW Stop", "Record Alarm[10]RAW Stop",
         "Record RAW Stop: Disk full, 2 frames kept - ", false, kNoticeColourFail},
        {"screen closed", RawStopReason::ScreenClosed, "Record RAW Stop", "Record Alarm[10]RAW Stop",
         "Record RAW Stop - ", true, kNoticeColourOk},
        {"camera lost", RawStopReason::CameraLost, "Record RAW Stop", "Record Alarm[10]RAW Stop",
         "Record RAW Stop (Camera Lost) - ", false, kNoticeColourFail},
        {"file not created", RawStopReason::CreateFailed, "RECORD_FILE_CREATE_ERR", "RECORD_FILE_CREATE_ERR",
         "Record RAW Fail - Cannot create ", false, kNoticeColourFail}, // no start notice before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.notices.clear();
        host.driveState = 0;
        // Hides the fixture's list of the same name inside this loop. Feed still adds its paths to
        // the fixture's list.
        FileTsqApi files;
        files.failCreate = c.reason == RawStopReason::CreateFailed;
        RawRecorder rec(host, files);
        const std::string path = (dir / (std::string(c.what) + ".tsq")).string();
        rec.RequestRAWRecord(0, path, path);
        rec.RequestRAWRecord(4, "", "");
        rec.RequestRAWRecord(10, "", "");
        EXPECT_TRUE(host.notices.empty()); // a start is told once its file is open
        Feed(rec, 0, 2);
        if (c.reason != RawStopReason::CreateFailed) {
            ASSERT_EQ(host.Keys(), (std::vector<std::string>{"Record RAW Start", "Record Alarm[4]RAW Start",
                                                             "Record Alarm[10]RAW Start"}));
            EXPECT_EQ(host.notices[0].text, "Record RAW Start - " + path);
            // Only the end is checked below. When the file could not be created there were no
            // starts, and the failure notices that Feed has already brought are kept.
            host.notices.clear();
        }
        if (c.reason == RawStopReason::DiskFull) {
            // No stop is called here: the recorder finds the drive full on its next frame and ends
            // by itself. That third frame is not written, hence the 2 frames kept in the text.
            host.driveState = 2;
            Feed(rec, 2, 1);
            EXPECT_EQ(host.errors.size(), 1u);
            host.errors.clear();
        } else if (c.reason != RawStopReason::CreateFailed) {
            rec.StopRAWRecord(c.reason);
        }
        EXPECT_EQ(rec.RecordMask(), 0u);
        EXPECT_FALSE(rec.IsRecording());
        // A file that was never created has nothing to close.
        EXPECT_EQ(files.closes, files.failCreate ? 0 : 1);
        EXPECT_EQ(files.open, 0);
        ASSERT_EQ(host.notices.size(), 3u);
        EXPECT_EQ(host.notices[0].key, c.manualKey);
        // Notices come in the order of the requester numbers 0, 4 and 10, so index 2 belongs to
        // alarm 10.
        EXPECT_EQ(host.notices[2].key, c.alarmKey);
        EXPECT_EQ(host.notices[0].text.rfind(c.manualText, 0), 0u) << host.notices[0].text;
        for (const auto& n : host.notices) {
            EXPECT_EQ(n.success, c.success);
            EXPECT_EQ(n.colour, c.colour);
        }
        rec.StopRAWRecord(c.reason); // nothing left: no more notices
        EXPECT_EQ(host.notices.size(), 3u);
    }
}

// A screen's close stops the recording while its stream thread still delivers frames: a frame that
// comes while the requesters hear of the stop opens no second file.
TEST_F(RawRecorderTest, AFrameArrivingWhileTheStopIsToldOpensNoNewFile) {
    // Keeps the notice first and then runs the hook on the thread that tells it, so the hook acts
    // while the recorder is still in the middle of its stop.
    struct StreamingHost : TestHost {
        std::function<void()> onNotice;
        void AddNotify(const RecordNotice& n) override {
            TestHost::AddNotify(n);
            if (onNotice)
                onNotice();
        }
    } streamingHost;
    streamingHost.output = host.output;
    RawRecorder rec(streamingHost, api);
    const auto name = recording::ManualTsqName(dir.string(), "127.0.0.1", "Gate", "20261217_050000000");
    ASSERT_TRUE(name);
    rec.RequestRAWRecord(0, name->path, name->nameTemplate);
    rec.RequestRAWRecord(2, "", "");
    Feed(rec, 0, 3);
    ASSERT_TRUE(rec.IsRecording());
    // Set only after the start notices, so it runs for the stop notices alone, once for each of
    // the two requesters.
    streamingHost.onNotice = [&] {
        // The stream thread's next frame, while the closing thread tells the stop.
        std::thread stream([&] { Feed(rec, 3, 1); });
        // Waiting here makes the frame arrive before the notice returns. A recorder that told its
        // notices while holding a lock the stream thread needs would hang at this point.
        stream.join();
    };
    rec.StopRAWRecord(RawStopReason::ScreenClosed);
    streamingHost.onNotice = nullptr;

    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(rec.RecordMask(), 0u);
    EXPECT_EQ(api.creates, 1);
    EXPECT_EQ(api.open, 0);
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(dir))
        written.push_back(entry.path());
    ASSERT_EQ(written, std::vector<fs::path>{name->path});
    // The late frames reached neither a new file nor the old one.
    EXPECT_EQ(ReadFrames(name->path).size(), 3u);
    std::vector<std::string> keys;
    for (const auto& n : streamingHost.notices)
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Record RAW Start", "Record Alarm[2]RAW Start", "Record RAW Stop",
                                              "Record Alarm[2]RAW Stop"}));
}

// A file that cannot be created was never started: each requester hears of the failure alone, its
// reason before the path (a narrow notice cuts the path's folders, not the reason).
TEST_F(RawRecorderTest, AFileThatCannotBeCreatedShowsOnlyItsFailureWithTheReasonFirst) {
    // A plain file stands where the path needs a folder, so the system refuses the creation with
    // "Not a directory".
    const fs::path plain = dir / "plain_file";
    qvtest::TempDir::Write(plain, "x");
    const std::string path = (plain / "rec.tsq").string();
    RawRecorder rec(host, api);
    rec.RequestRAWRecord(0, path, path);
    rec.RequestRAWRecord(3, "", "");
    // Two frames but one failure for each requester: the first frame ends the recording, and the
    // second finds nobody left to record for.
    Feed(rec, 0, 2);
    EXPECT_EQ(host.Keys(), (std::vector<std::string>{"RECORD_FILE_CREATE_ERR", "RECORD_FILE_CREATE_ERR"}));
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].text, "Record RAW Fail - Not a directory. Cannot create " + path);
    EXPECT_EQ(host.notices[1].text, "Record Alarm[3]RAW Fail - Not a directory. Cannot create " + path);
    for (const auto& n : host.notices) {
        EXPECT_EQ(n.colour, kNoticeColourFail);
        EXPECT_FALSE(n.success);
        EXPECT_EQ(n.path, path);
    }
    EXPECT_EQ(rec.RecordMask(), 0u);
    EXPECT_EQ(qvtest::TempDir::Read(plain), "x");

    // A requester that finishes before the file opens is not told of a start afterwards; one joining
    // an open file hears of its start at once.
    host.notices.clear();
    rec.RequestRAWRecord(2, dir.string() + "/alarm.tsq", dir.string() + "/alarm.tsq");
    rec.RequestRAWRecord(0, "", "");
    // Requester 0 leaves before any frame came, while requester 2 still waits. The frame below
    // opens the file and tells the start to requester 2 alone.
    rec.FinishRAWRecord(0, true);
    Feed(rec, 2, 1);
    EXPECT_EQ(host.Keys(), (std::vector<std::string>{"Record RAW Finish", "Record Alarm[2]RAW Start"}));
    rec.FinishRAWRecord(2, true);
    host.notices.clear();
    const std::string good = (dir / "good.tsq").string();
    rec.RequestRAWRecord(0, good, good);
    Feed(rec, 2, 1);
    // Joins with empty names, yet its notice carries the path of the file already open.
    rec.RequestRAWRecord(5, "", "");
    EXPECT_EQ(host.Keys(), (std::vector<std::string>{"Record RAW Start", "Record Alarm[5]RAW Start"}));
    EXPECT_EQ(host.notices[1].text, "Record Alarm[5]RAW Start - " + good);
}

TEST_F(RawRecorderTest, DriveStateGatesNoticesAndWrites) {
    RawRecorder rec(host, api);
    const std::string path = (dir / "gate.tsq").string();
    host.driveState = 1;
    rec.RequestRAWRecord(0, path, path);
    rec.RequestRAWRecord(5, "", "");
    rec.RequestRAWRecord(11, "", "");  // no such requester
    EXPECT_TRUE(host.notices.empty()); // joining without a start notice
    // 1 + 32 = 33: number 11 set no bit, while 10 is accepted in the stop test above.
    EXPECT_EQ(rec.RecordMask(), 1u | 32u);

    // Unknown free space: reported (the watch counts the notice), and the recording goes on.
    host.driveState = -1;
    Feed(rec, 0, 2);
    EXPECT_EQ(api.creates, 1);
    // One report for each frame, not one for the whole recording.
    EXPECT_EQ(host.unknowns.size(), 2u);
    EXPECT_EQ(rec.RecordMask(), 1u | 32u);

    host.driveState = 1;
    Feed(rec, 2, 2);
    // Two frames, two warnings. The requests made above in the same drive state added none.
    EXPECT_EQ(host.warnings.size(), 2u);
    EXPECT_EQ(host.warnings[0], dir.string());
    EXPECT_EQ(host.unknowns.size(), 2u);
    EXPECT_EQ(rec.FrameCounter(), 4u);
    rec.FinishRAWRecord(0, true);
    rec.FinishRAWRecord(5, true);
    // The frames fed under unknown free space and under the warning are all in the file.
    EXPECT_EQ(ReadFrames(path).size(), 4u);
}

TEST_F(RawRecorderTest, RequesterJoiningAfterTheLastFileClosedStartsANewFile) {
    RawRecorder rec(host, api);
    const std::string path = (dir / "named.tsq").string();
    rec.RequestRAWRecord(0, path, path);
    Feed(rec, 0, 2);
    rec.FinishRAWRecord(0, true);
    // No name is given and no file is open, so the recorder goes on from the last template. That
    // name exists by now, and the new file becomes named(1).tsq.
    rec.RequestRAWRecord(6, "", "");
    Feed(rec, 2, 1);
    rec.FinishRAWRecord(6, true);
    EXPECT_EQ(ReadFrames(path).size(), 2u);
    EXPECT_EQ(ReadFrames((dir / "named(1).tsq").string()).size(), 1u);
}

TEST_F(RawRecorderTest, PathTheUserConfirmedIsReplacedNotNumbered) {
    RawRecorder rec(host, api);
    const std::string path = (dir / "chosen.tsq").string();
    {
        std::ofstream old(path);
        old << "the user's earlier file";
    }
    // Lists the folder, so that a numbered copy beside the chosen file would be noticed.
    const auto onlyFiles = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    };
    // Chosen and confirmed in the save dialog: written there, then once more over the same name.
    for (const int frames : {2, 1}) {
        rec.RequestRAWRecord(0, path, path);
        Feed(rec, 0, frames);
        EXPECT_EQ(rec.Path(), path);
        rec.FinishRAWRecord(0, true);
        EXPECT_EQ(ReadFrames(path).size(), std::size_t(frames));
        EXPECT_EQ(onlyFiles(), std::set<std::string>{"chosen.tsq"});
    }
}

TEST_F(RawRecorderTest, HeadersCarryScreenAndCameraValues) {
    RawFrame f = Frame(0);
    f.emissivity = 0.8f;
    f.atmTemp = 25.5f;
    f.atmTrans = 0.9f;
    f.zeroOffset = -2.7f;
    f.dynamicRange = 2;
    const auto fh = BuildTsqFileHeader(f);
    EXPECT_EQ(fh[0], 0x21);
    qvlink::ByteReader file(fh);
    // Byte 0 was checked above. Then follow, without padding, two 16-bit sizes, three floats and a
    // 32-bit integer, little-endian, up to byte 20.
    file.Skip(1);
    const std::uint16_t w = file.LE16();
    const std::uint16_t h = file.LE16();
    const auto e = std::bit_cast<float>(file.LE32());
    const auto t = std::bit_cast<float>(file.LE32());
    const auto tr = std::bit_cast<float>(file.LE32());
    const auto zo = static_cast<std::int32_t>(file.LE32());
    EXPECT_FALSE(file.Overflow());
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_FLOAT_EQ(e, 0.8f);
    EXPECT_FLOAT_EQ(t, 25.5f);
    EXPECT_FLOAT_EQ(tr, 0.9f);
    // The fraction is dropped towards zero: -2.7 becomes -2, where rounding would give -3.
    EXPECT_EQ(zo, -2);

    const auto dh = BuildTsqDataHeader(f);
    EXPECT_EQ(dh[0], 2);
    qvlink::ByteReader data(dh);
    const auto year = static_cast<std::int32_t>(data.LE32At(1));
    const auto month = static_cast<std::int32_t>(data.LE32At(5));
    // The test does not set the date, so it can only check bounds.
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12);
    EXPECT_TRUE(std::all_of(&dh[25], &dh[29], [](std::uint8_t b) { return b == 0; }));
    // The camera block fills bytes 29 to 540, since 29 + 512 = 541, and the bytes after it stay
    // zero.
    EXPECT_EQ(std::memcmp(&dh[29], info.data(), 512), 0);
    EXPECT_TRUE(std::all_of(&dh[541], dh.data() + dh.size(), [](std::uint8_t b) { return b == 0; }));

    f.hasOptions = false;
    f.cameraInfo = nullptr;
    const auto bare = BuildTsqDataHeader(f);
    // Without options the first byte is 0xFF, although dynamicRange is still 2 in the frame.
    EXPECT_EQ(bare[0], 0xFF);
    // A null cameraInfo leaves the block zero and does not shorten the header.
    EXPECT_TRUE(std::all_of(&bare[29], &bare[541], [](std::uint8_t b) { return b == 0; }));
}

} // namespace
