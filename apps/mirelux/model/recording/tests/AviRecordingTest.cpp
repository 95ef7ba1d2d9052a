#include "model/recording/AviMovieWriter.h"
#include "model/recording/AviRecorder.h"
#include "model/recording/RecordFileNames.h"
#include "RecordingTestSupport.h"
#include "testkit/MoviePlayback.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <future>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    ::pclose(p);
    return out;
}

// key=value lines of ffprobe's default writer without section wrappers.
std::map<std::string, std::string> Probe(const std::string& path) {
    const std::string out =
        RunCommand("/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                   "stream=codec_name,codec_tag,r_frame_rate,width,height,nb_frames,nb_read_frames -of default=nw=1 '" +
                   path + "'");
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// Frame n decoded to B,G,R,x bytes.
std::vector<std::uint8_t> DecodeFrame(const std::string& path, int n, const std::string& tmp) {
    RunCommand("/usr/bin/ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
               ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr0 '" + tmp + "'");
    std::ifstream in(tmp, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// A smooth scene with a square that moves with n, as B,G,R,x.
std::vector<std::uint8_t> Scene(int n, int w = kW, int h = kH) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool square = x >= 40 + 2 * n && x < 104 + 2 * n && y >= 80 && y < 144;
            p[0] = square ? 250 : static_cast<std::uint8_t>(x * 255 / w);
            p[1] = square ? 250 : static_cast<std::uint8_t>(y * 255 / h);
            p[2] = square ? 30 : 128;
            p[3] = 0;
        }
    return px;
}

// Mean absolute difference per colour channel.
double MeanError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n)
            sum += std::abs(int(a[i + c]) - int(b[i + c]));
    return sum / static_cast<double>(n);
}

// As the pipeline runs the recorder: the frame under the frame lock, then the wait for room after it.
void Frame(AviRecorder& rec, const AviFrameSource& s) {
    rec.Streaming2AVI(s);
    rec.WaitForRoom();
}

// A close's deadline far beyond what a finish on a drive that answers takes.
AviRecorder::Deadline Within(std::chrono::seconds bound = std::chrono::seconds(60)) {
    return std::chrono::steady_clock::now() + bound;
}

class AviRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.screen = 1001;
        host.output = dir.string() + "/";
    }

    AviFrameSource Source(const std::vector<std::uint8_t>& paletted, const std::vector<std::uint8_t>& iso,
                          int isothermsOn, int w = kW, int h = kH) {
        AviFrameSource s;
        s.paletted = paletted.data();
        s.isotherm = iso.data();
        s.width = w;
        s.height = h;
        s.bitsPerPixel = 32;
        s.isothermsOn = isothermsOn;
        return s;
    }

    qvtest::TempDir tmp{"avi_recording_"};
    fs::path dir = tmp.Path();
    TestHost host;
};

TEST_F(AviRecordingTest, MovieReadsBackAsVideo1At30FramesPerSecond) {
    const auto path = recording::PlayerAviName(dir.string(), 2, "20261217_050000000");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (dir / "TSQPlayer2_Record_20261217_050000000.avi").string());
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kW) * kH * 4, 255);
    const std::vector<std::uint8_t> big = Scene(0, 640, 480);
    std::vector<std::vector<std::uint8_t>> shown;
    {
        AviRecorder rec(host);
        rec.StartAVIRecord(*path);
        EXPECT_EQ(host.notices.size(), 0u) << "told once the first frame has opened the file";
        EXPECT_FALSE(fs::exists(*path));
        Frame(rec, Source(Scene(0), white, 0));
        shown.push_back(Scene(0));
        ASSERT_TRUE(qvtest::WaitFor([&] { return host.NoticeCount() == 1; }));
        EXPECT_EQ(host.notices[0].text, "Record AVI Start - " + *path);
        EXPECT_EQ(host.notices[0].key, "Record AVI Start");
        EXPECT_EQ(host.notices[0].colour, kNoticeColourOk);
        for (int n = 1; n < 90; ++n) {
            const auto scene = Scene(n);
            if (n == 60) {
                Frame(rec, Source(scene, white, 1)); // isotherms on: the isotherm image is recorded
                shown.push_back(white);
            } else if (n == 70) {
                Frame(rec, Source(big, big, 0, 640, 480)); // another size: scaled to the movie's
                shown.push_back(scene);
            } else {
                Frame(rec, Source(scene, white, 0));
                shown.push_back(scene);
            }
        }
        rec.StopAVIRecord();
        EXPECT_EQ(host.notices.size(), 1u); // the stop shows on the next frame
        const auto scene = Scene(0);
        Frame(rec, Source(scene, scene, 0));
        EXPECT_FALSE(rec.IsRecording());
        // Told once the finishing thread has written the index.
        ASSERT_TRUE(qvtest::WaitFor([&] { return host.NoticeCount() == 2; }));
        EXPECT_EQ(host.notices[1].text, "Record AVI Stop - " + *path);
        EXPECT_EQ(host.notices[1].key, "Record AVI Stop");
        EXPECT_FALSE(rec.IsRecording());
    }
    const auto info = Probe(*path);
    EXPECT_EQ(info.at("codec_name"), "msvideo1");
    EXPECT_EQ(info.at("codec_tag"), "0x4356534d");
    EXPECT_EQ(info.at("r_frame_rate"), "30/1");
    EXPECT_EQ(info.at("width"), std::to_string(kW));
    EXPECT_EQ(info.at("height"), std::to_string(kH));
    EXPECT_EQ(info.at("nb_frames"), "90");
    EXPECT_EQ(info.at("nb_read_frames"), "90");

    const std::string keys = RunCommand("/usr/bin/ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                                        "-of csv=p=0 '" +
                                        *path + "'");
    // A key frame at most 10 frames after the last; the encoder may add one where a whole frame
    // changes (frames 60 and 61), and counts on from there.
    std::istringstream flags(keys);
    int n = 0;
    int lastKey = 0;
    for (std::string f; std::getline(flags, f); ++n) {
        if (f == "K_")
            lastKey = n;
        EXPECT_LT(n - lastKey, CAviMovieWriter::kKeyFrameInterval) << "frame " << n;
        if (n < 60) {
            EXPECT_EQ(f, n % CAviMovieWriter::kKeyFrameInterval == 0 ? "K_" : "__") << "frame " << n;
        }
    }
    EXPECT_EQ(n, 90);

    const std::string tmp = (dir / "frame.raw").string();
    // The encoder keeps 5 bits a channel and approximates 4 x 4 blocks.
    for (int n : {0, 9, 10, 45, 60, 89}) {
        const double err = MeanError(DecodeFrame(*path, n, tmp), shown[n]);
        EXPECT_LT(err, 8.0) << "frame " << n;
    }
    const auto scaled = DecodeFrame(*path, 70, tmp);
    EXPECT_LT(MeanError(scaled, Scene(0)), 12.0);
}

// Frames are encoded on the writer's own threads: a movie many runs long reads back whole and in
// order, key frames every ten frames, though the caller refills one buffer for every frame and
// closes the moment the last is appended.
TEST_F(AviRecordingTest, LongMovieKeepsEveryFrameInOrder) {
    constexpr int kFrames = 95;
    const std::string path = (dir / "long.avi").string();
    std::vector<std::uint8_t> buffer;
    {
        AviRecorder rec(host);
        rec.StartAVIRecord(path);
        for (int n = 0; n < kFrames; ++n) {
            buffer = Scene(n);
            Frame(rec, Source(buffer, buffer, 0));
            std::fill(buffer.begin(), buffer.end(), std::uint8_t(0)); // the recorder kept its own copy
        }
        rec.Close(Within());
    }
    const auto info = Probe(path);
    EXPECT_EQ(info.at("nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(info.at("nb_read_frames"), std::to_string(kFrames));

    const std::string keys = RunCommand("/usr/bin/ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                                        "-of csv=p=0 '" +
                                        path + "'");
    std::istringstream flags(keys);
    int n = 0;
    for (std::string f; std::getline(flags, f); ++n) {
        if (n % CAviMovieWriter::kKeyFrameInterval == 0) {
            EXPECT_EQ(f, "K_") << "frame " << n;
        }
    }
    EXPECT_EQ(n, kFrames);

    // The whole movie decoded at once; each frame is nearest to its own scene, not a neighbour's.
    const std::string raw = (dir / "long.raw").string();
    RunCommand("/usr/bin/ffmpeg -v error -y -i '" + path + "' -vsync 0 -f rawvideo -pix_fmt bgr0 '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    const std::size_t frameBytes = std::size_t(kW) * kH * 4;
    ASSERT_EQ(all.size(), frameBytes * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<std::uint8_t> got(all.begin() + std::ptrdiff_t(frameBytes * i),
                                            all.begin() + std::ptrdiff_t(frameBytes * (i + 1)));
        const double own = MeanError(got, Scene(i));
        EXPECT_LT(own, 8.0) << "frame " << i;
        for (int other : {i - 3, i + 3}) {
            if (other >= 0 && other < kFrames) {
                EXPECT_LT(own, MeanError(got, Scene(other))) << "frame " << i << " against " << other;
            }
        }
    }
}

// Each way a movie ends leaves a finished file: index and frame count written.
TEST_F(AviRecordingTest, EveryStopPathFinishesTheFile) {
    enum class Stop { Command, DriveFull, ScreenClosed };
    for (const Stop how : {Stop::Command, Stop::DriveFull, Stop::ScreenClosed}) {
        SCOPED_TRACE(static_cast<int>(how));
        host.notices.clear();
        host.driveState = 0;
        const std::string path = (dir / ("stop" + std::to_string(static_cast<int>(how)) + ".avi")).string();
        AviRecorder rec(host);
        rec.StartAVIRecord(path);
        for (int n = 0; n < 12; ++n) {
            const auto scene = Scene(n);
            Frame(rec, Source(scene, scene, 0));
        }
        const auto scene = Scene(0);
        if (how == Stop::Command) {
            rec.StopAVIRecord();
            Frame(rec, Source(scene, scene, 0));
            rec.Close(Within()); // the file is finished off the stream thread
        } else if (how == Stop::DriveFull) {
            host.driveState = 2;
            Frame(rec, Source(scene, scene, 0));
            EXPECT_EQ(host.errors.size(), 1u);
            host.errors.clear();
            rec.Close(Within());
        } else {
            rec.Close(Within());
        }
        EXPECT_FALSE(rec.IsRecording());
        ASSERT_EQ(host.notices.size(), 2u);
        EXPECT_EQ(host.notices[0].text, "Record AVI Start - " + path);
        const RecordNotice& end = host.notices[1];
        EXPECT_EQ(end.key, "Record AVI Stop");
        if (how == Stop::DriveFull) {
            // Not the user's stop: why, and what the file holds.
            EXPECT_EQ(end.text, "Record AVI Stop: Disk full, 12 frames kept - " + path);
            EXPECT_EQ(end.colour, kNoticeColourFail);
            EXPECT_FALSE(end.success);
        } else {
            EXPECT_EQ(end.text, "Record AVI Stop - " + path);
            EXPECT_EQ(end.colour, kNoticeColourOk);
            EXPECT_TRUE(end.success);
        }
        const auto info = Probe(path);
        EXPECT_EQ(info.at("nb_frames"), "12");
        EXPECT_EQ(info.at("nb_read_frames"), "12");
    }
}

TEST_F(AviRecordingTest, DriveStateUnknownOrWarningReportsAndRecords) {
    const std::string path = (dir / "drive.avi").string();
    AviRecorder rec(host);
    rec.StartAVIRecord(path);
    const auto scene = Scene(0);
    host.driveState = -1;
    Frame(rec, Source(scene, scene, 0));
    EXPECT_EQ(host.unknowns, std::vector<std::string>{dir.string()});
    host.driveState = 1;
    Frame(rec, Source(scene, scene, 0));
    Frame(rec, Source(scene, scene, 0));
    EXPECT_EQ(host.warnings.size(), 2u);
    EXPECT_EQ(host.unknowns.size(), 1u);
    rec.Close(Within());
    EXPECT_EQ(Probe(path).at("nb_read_frames"), "3");
}

// A program killed mid-recording leaves its frames readable; only the index and final counts are missing.
TEST_F(AviRecordingTest, KilledWriterLeavesReadableFrames) {
    const std::string path = (dir / "killed.avi").string();
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        CAviMovieWriter w(path, CAviMovieWriter::kMsVideo1, 30);
        for (int n = 0; n < 15; ++n) {
            const auto scene = Scene(n);
            AviFrameImage img{scene.data(), kW, kH, 32};
            if (!w.AppendNewFrame(img))
                ::_exit(2);
        }
        w.WaitWritten();
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto info = Probe(path);
    EXPECT_EQ(info.at("codec_name"), "msvideo1");
    EXPECT_EQ(info.at("nb_read_frames"), "15");
}

TEST_F(AviRecordingTest, UnsupportedFirstFrameReleasesTheWriter) {
    CAviMovieWriter w((dir / "odd.avi").string(), CAviMovieWriter::kMsVideo1, 30);
    EXPECT_EQ(w.LastError(), "Method Succeeded");
    const std::vector<std::uint8_t> px(static_cast<std::size_t>(30) * 30 * 4);
    EXPECT_FALSE(w.AppendNewFrame(AviFrameImage{px.data(), 30, 30, 32})); // not whole 4 x 4 blocks
    EXPECT_EQ(w.State(), 0);
    EXPECT_EQ(w.LastError(), "Selected codec does not supported: Check your CODEC options");
    const auto scene = Scene(0);
    EXPECT_FALSE(w.AppendNewFrame(AviFrameImage{scene.data(), kW, kH, 32}));
}

// A movie whose drive cannot take it ends at once with a failure notice that says why, never the
// stop notice of a finished movie. On a drive that fills up, the frames written before play to the
// end with their index; the room kept for that index goes back to the drive.
TEST_F(AviRecordingTest, AMovieThatCannotBeWrittenIsToldWithTheReasonAndKeepsWhatWasWritten) {
    qvtest::SmallFileSystem small(256 * 1024);
    struct Case {
        const char* name;
        std::string path;
        bool framesKept;
    };
    std::vector<Case> cases = {{"/dev/full", "/dev/full", false}};
    ASSERT_TRUE(fs::exists("/dev/full"));
    if (!small.Path().empty())
        cases.push_back({"a drive that fills up", (small.Path() / "movie.avi").string(), true});
    else
        std::cout << "[ SKIPPED  ] the drive that fills up: " << small.Why() << "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.notices.clear();
        AviRecorder rec(host);
        rec.StartAVIRecord(c.path);
        int appended = 0;
        for (; appended < 400 && rec.IsRecording(); ++appended) {
            const auto scene = Scene(appended);
            Frame(rec, Source(scene, scene, 0));
        }
        EXPECT_FALSE(rec.IsRecording()) << "the failure ended the recording";
        rec.Close(Within());
        // A start only where the file was begun: /dev/full takes no header.
        ASSERT_EQ(host.NoticeCount(), c.framesKept ? 2u : 1u);
        if (c.framesKept) {
            EXPECT_EQ(host.notices[0].key, "Record AVI Start");
        }
        const RecordNotice& end = host.notices.back();
        EXPECT_EQ(end.key, "Record AVI Fail");
        EXPECT_EQ(end.text, "Record AVI Fail: No space left on device - " + c.path);
        EXPECT_EQ(end.colour, kNoticeColourFail);
        EXPECT_FALSE(end.success);
        if (!c.framesKept)
            continue;
        const qvtest::MoviePlayback movie = qvtest::PlayMovie(c.path);
        EXPECT_EQ(movie.codec, "msvideo1");
        EXPECT_GT(movie.decodedFrames, 10);
        EXPECT_LT(movie.decodedFrames, appended);
        EXPECT_EQ(movie.indexedFrames, movie.decodedFrames) << "the index names every frame in the file";
        EXPECT_EQ(movie.decodeNotes, "");
        EXPECT_GT(small.FreeBytes(), 32u * 1024) << "the room kept for the index is the drive's again";
    }
    EXPECT_TRUE(fs::exists("/dev/full")) << "a device written to is left as it was";
}

// A movie whose file was never begun ends with one notice, no start, and leaves no file: refused by
// the free-space watch at its first frame, stopped before any frame came, or refused by the system,
// whose own reason is told.
TEST_F(AviRecordingTest, AMovieThatNeverBeganIsToldWithoutAStartAndLeavesNoFile) {
    qvtest::SmallFileSystem readOnly(256 * 1024);
    struct Case {
        const char* name;
        std::string path;
        int driveState;
        int frames;
        std::string text;
        std::string key;
    };
    const std::string folderless = (dir / "no such folder" / "m.avi").string();
    std::vector<Case> cases = {
        {"drive full", (dir / "full.avi").string(), 2, 3, "Record AVI Fail: No free hard disk space - ",
         "Record AVI Fail"},
        {"stopped before a frame", (dir / "none.avi").string(), 0, 0, "Record AVI Stop: No frame recorded - ",
         "Record AVI Stop"},
        {"no such folder", folderless, 0, 3, "Record AVI Fail: No such file or directory - ", "Record AVI Fail"},
    };
    if (!readOnly.Path().empty() &&
        ::mount(nullptr, readOnly.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
        cases.push_back({"read-only file system", (readOnly.Path() / "ro.avi").string(), 0, 3,
                         "Record AVI Fail: Read-only file system - ", "Record AVI Fail"});
    else
        std::cout << "[ SKIPPED  ] the read-only file system: " << readOnly.Why() << "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.notices.clear();
        host.errors.clear();
        host.driveState = c.driveState;
        AviRecorder rec(host);
        rec.StartAVIRecord(c.path);
        for (int n = 0; n < c.frames; ++n) {
            const auto scene = Scene(n);
            Frame(rec, Source(scene, scene, 0));
        }
        rec.StopAVIRecord();
        const auto scene = Scene(0);
        Frame(rec, Source(scene, scene, 0));
        rec.Close(Within());
        ASSERT_EQ(host.NoticeCount(), 1u);
        const RecordNotice& end = host.notices[0];
        EXPECT_EQ(end.text, c.text + c.path);
        EXPECT_EQ(end.key, c.key);
        EXPECT_EQ(end.colour, kNoticeColourFail);
        EXPECT_FALSE(end.success);
        EXPECT_EQ(host.errors.size(), c.driveState == 2 ? 1u : 0u);
        EXPECT_FALSE(fs::exists(c.path));
    }
}

// A finish that cannot end (its drive stopped taking bytes: here a pipe nobody reads) holds a close
// no longer than its deadline, and the recorder goes without waiting for it; once the drive takes
// bytes again the finish ends on its own.
TEST_F(AviRecordingTest, ACloseWaitsForAStuckFinishOnlyUntilItsDeadline) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string path = (dir / "stuck.avi").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 8192), 0); // takes the header, fills with the first run
    {
        AviRecorder rec(host);
        rec.StartAVIRecord(path);
        for (int n = 0; n < 30; ++n) {
            const auto scene = Scene(n);
            Frame(rec, Source(scene, scene, 0));
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(rec.Close(started + std::chrono::milliseconds(300)));
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_LT(waited, std::chrono::seconds(5)) << "the close kept to its deadline";
        EXPECT_FALSE(rec.Close(Within())) << "a close that gave up waits no more";
    } // the recorder goes while its finish is stuck
    // Drained: the finish gets its bytes out and closes its end of the pipe.
    ::fcntl(reader, F_SETFL, 0);
    char buf[65536];
    ssize_t got = 0;
    std::size_t total = 0;
    while ((got = ::read(reader, buf, sizeof buf)) > 0)
        total += std::size_t(got);
    ::close(reader);
    EXPECT_GT(total, 16u * 1024) << "the frames reached the drive";
    EXPECT_EQ(host.NoticeCount(), 1u) << "only the start: the end is told to nobody once the recorder is gone";
}

// A drive that stops answering (here the movie's path is a pipe: nobody opens it, so the file's
// open never returns, or its reader takes nothing, so the writes never do) holds only the movie's
// own threads. The stream thread goes on through every frame, however many come; once no frame
// has reached the drive for the stall bound the movie is given up and told so, with the frames its
// file holds. A close then waits for its finish only until its deadline, and once the drive
// answers again every frame queued before the give-up reaches it: the file keeps what was written.
TEST_F(AviRecordingTest, ADriveThatStopsAnsweringHoldsOnlyTheMovieAndIsGivenUp) {
    std::signal(SIGPIPE, SIG_IGN);
    constexpr auto kStall = std::chrono::milliseconds(1000);
    struct Case {
        const char* name;
        bool reader; // a reader that takes nothing: the open returns, the writes block
    };
    for (const Case c : {Case{"nobody opens the pipe", false}, Case{"its reader takes nothing", true}}) {
        SCOPED_TRACE(c.name);
        host.notices.clear();
        const std::string path = (dir / (std::string(c.reader ? "reader" : "noreader") + ".avi")).string();
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        int reader = -1;
        if (c.reader) {
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 8192), 0); // takes the header, fills with the first run
        }
        {
            AviRecorder rec(host, kStall);
            rec.StartAVIRecord(path);
            // On a thread of its own, so that a frame that waited for the drive would not hang the test.
            constexpr int kFrames = 3 * CAviMovieWriter::kMaxQueuedFrames;
            auto stream = std::async(std::launch::async, [&] {
                for (int n = 0; n < kFrames; ++n) {
                    const auto scene = Scene(n);
                    Frame(rec, Source(scene, scene, 0));
                }
            });
            ASSERT_EQ(stream.wait_for(std::chrono::seconds(120)), std::future_status::ready)
                << "a frame waited for the drive";
            EXPECT_FALSE(rec.IsRecording()) << "the stalled movie was given up";
            std::vector<std::string> keys = host.Keys();
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.front() == "Record AVI Start", c.reader) << "told started once its file is open";
            const RecordNotice& end = host.notices.back();
            EXPECT_EQ(end.key, "Record AVI Stop");
            EXPECT_EQ(end.text.rfind("Record AVI Stop: Drive not answering, ", 0), 0u) << end.text;
            EXPECT_NE(end.text.find(" kept - " + path), std::string::npos) << end.text;
            EXPECT_EQ(end.colour, kNoticeColourFail);
            EXPECT_FALSE(end.success);
            EXPECT_EQ(host.NoticeCount(), c.reader ? 2u : 1u);

            auto close = std::async(std::launch::async, [&] { return rec.Close(Within(std::chrono::seconds(1))); });
            ASSERT_EQ(close.wait_for(std::chrono::seconds(30)), std::future_status::ready)
                << "the close kept to its deadline";
            EXPECT_FALSE(close.get()) << "the finish still waits for the drive";
        } // the recorder goes while its finish is stuck
        EXPECT_EQ(AviRecorder::FinishesLeftRunning(), 1);

        // The drive answers again: the finish writes what was queued and lets go of the file.
        if (reader < 0)
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ::fcntl(reader, F_SETFL, 0);
        const std::string kept = (dir / (std::string(c.reader ? "reader" : "noreader") + "_kept.avi")).string();
        {
            std::ofstream out(kept, std::ios::binary);
            char buf[65536];
            for (ssize_t got = 0; (got = ::read(reader, buf, sizeof buf)) > 0;)
                out.write(buf, got);
        }
        ::close(reader);
        EXPECT_TRUE(qvtest::WaitFor([] { return AviRecorder::FinishesLeftRunning() == 0; }))
            << "the finish ended once its drive answered";
        const qvtest::MoviePlayback movie = qvtest::PlayMovie(kept);
        EXPECT_EQ(movie.codec, "msvideo1");
        EXPECT_GE(movie.decodedFrames, CAviMovieWriter::kMaxQueuedFrames) << "the frames queued before the give-up";
        EXPECT_EQ(host.NoticeCount(), c.reader ? 2u : 1u) << "a movie given up is told once";
    }
}

// A movie that ends is finished on the recorder's own thread: the next movie's start, frames and
// stop wait for nothing of one still finishing (here one held in its stop notice).
TEST_F(AviRecordingTest, TheNextMovieWaitsForNothingOfTheOneFinishing) {
    struct HeldHost : TestHost {
        void AddNotify(const RecordNotice& n) override {
            TestHost::AddNotify(n);
            if (n.key != "Record AVI Stop" || n.path != held)
                return;
            std::unique_lock lock(gate);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        void Release() {
            std::lock_guard lock(gate);
            released = true;
            changed.notify_all();
        }
        bool Holding() {
            std::lock_guard lock(gate);
            return holding;
        }
        std::string held;
        std::mutex gate;
        std::condition_variable changed;
        bool holding = false, released = false;
    } held;
    held.held = (dir / "first.avi").string();
    constexpr int kFrames = 12;
    AviRecorder rec(held);
    const auto record = [&](const std::string& path) {
        rec.StartAVIRecord(path);
        for (int n = 0; n < kFrames; ++n) {
            const auto scene = Scene(n);
            Frame(rec, Source(scene, scene, 0));
        }
        rec.StopAVIRecord();
        const auto scene = Scene(0);
        Frame(rec, Source(scene, scene, 0)); // ends it
    };
    record(held.held);
    ASSERT_TRUE(qvtest::WaitFor([&] { return held.Holding(); }));
    // On a thread of its own, so that a start or frame that waited for the finish would not hang the test.
    auto cycles = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i)
            record((dir / ("next" + std::to_string(i) + ".avi")).string());
    });
    const bool ranThrough = cycles.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.Release();
    cycles.wait();
    EXPECT_TRUE(ranThrough) << "a start or a frame waited for the movie being finished";
    rec.Close(Within());
    EXPECT_EQ(held.NoticeCount(), 8u);
    for (const std::string name : {"first", "next0", "next1", "next2"}) {
        const qvtest::MoviePlayback movie = qvtest::PlayMovie(dir / (name + ".avi"));
        EXPECT_EQ(movie.indexedFrames, kFrames) << name;
        EXPECT_EQ(movie.decodedFrames, kFrames) << name;
    }
}

} // namespace
