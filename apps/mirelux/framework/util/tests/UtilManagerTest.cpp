/*
 * Tests CUtilManager: its plain static helpers with tables of input and wanted result, and its
 * instance parts with real interface libraries, a fake sound service and the ALSA-backed one. The
 * manager is one object for the whole process, so a loaded library or an installed sound service
 * outlives the test that set it; tests that install a service therefore put the default back.
 * Sound notices travel through a posted queue into an inbox, so a test sees them only after it
 * drains or pumps that queue on its own thread. Drawing is checked by counting pixels near a
 * colour, and layout by the numbers LayoutText returns.
 */
#include "framework/util/UtilManager.h"

#include "framework/util/MediaSoundService.h"

#include "platform/sys/ExeDir.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/TempDir.h"
#include "testkit/TraceLog.h"
#include "testkit/WavFile.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// QApplication keeps references to argc and argv for its whole life, so these are static rather
// than locals. The application is static too: the first test builds it and later calls return the
// same one, since a process may hold only one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "mirelux_util_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Each test starts with the application in place. TearDown runs what is still queued, so a late
// notice is handled here and not in the middle of the next test, which uses the same manager.
class UtilManager : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    void TearDown() override { platform::ui::DrainPosted(); }
    CUtilManager& util = CUtilManager::GetInstance();
};

// The libraries are looked for beside the test program, so the tests don't depend on the directory
// they are started from.
std::filesystem::path BesideTests(const char* name) {
    return platform::ExecutableDir() / name;
}

// Pixels close to a colour (antialiased edges blend into the background).
int CountPixels(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison adds 0 or 1, and all three channels must be less than 60 off. For
            // pure red, (200, 0, 20) counts because its red is 55 off, while (190, 0, 30) does not
            // at 65.
            n += std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                 std::abs(qBlue(p) - qBlue(colour)) < 60;
        }
    return n;
}

} // namespace

TEST_F(UtilManager, SdkErrorTexts) {
    // Two codes, 1 and -100, have an empty text of their own. A code outside the table, 0
    // included, gives "Unknown Error.", as -21 does right after the known -20.
    const std::pair<int, const char*> cases[] = {
        {1, ""},
        {-100, ""},
        {-1, "Invalid Handle."},
        {-6, "End of TSQ File."},
        {-11, "Disconnected from a Camera."},
        {-20, "Unsupported Packet Type."},
        {-1002, "INvalid Model Type."},
        {-1005, "Error Packet size."},
        {-21, "Unknown Error."},
        {2, "Unknown Error."},
        {0, "Unknown Error."},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(CUtilManager::GetSDKErrorText(code), QString::fromUtf8(text)) << code;
}

TEST_F(UtilManager, PairValueNeedsExactlyTwoFields) {
    // Three fields are refused as one field is: "a=b=c" gives an empty text, not "b" or "b=c".
    // "key=" has two fields and an empty value, so a caller cannot tell an empty value from a
    // refused text.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"key=value", "=", "value"}, {"key=", "=", ""}, {"a=b=c", "=", ""},
        {"plain", "=", ""},          {"", "=", ""},     {"txtvers=1", "=", "1"},
    };
    for (auto [text, delim, want] : cases)
        EXPECT_EQ(CUtilManager::GetPairValue(QString::fromUtf8(text), QString::fromUtf8(delim)),
                  QString::fromUtf8(want))
            << text;
}

TEST_F(UtilManager, KeysAndBinaryDigits) {
    // The flags are bits: 1 also admits 110 and 190, 2 also admits 109 and 189, and 3 admits both
    // pairs. Codes such as 8, 46 and the digit ranges 48..57 and 96..105 need no flag, and 112 is
    // refused even with both bits set.
    const std::tuple<unsigned, int, bool> keys[] = {
        {8, 0, true},   {46, 0, true},   {48, 0, true},   {57, 0, true},  {96, 0, true},   {105, 0, true},
        {65, 0, false}, {189, 0, false}, {189, 2, true},  {109, 2, true}, {109, 1, false}, {110, 0, false},
        {110, 1, true}, {190, 1, true},  {190, 2, false}, {110, 3, true}, {112, 3, false},
    };
    for (auto [vk, flags, want] : keys)
        EXPECT_EQ(CUtilManager::IsNumericKey(vk, flags), want) << vk << " flags " << flags;

    // The result is a decimal number that reads like the binary one: 5 is 101 in binary and
    // becomes one hundred and one. 1023 gives ten ones, 1111111111, which still fits an int; 1024
    // would need eleven digits and would not. Negative input gives 0.
    const std::pair<int, int> digits[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 101}, {127, 1111111}, {1023, 1111111111}};
    for (auto [n, want] : digits)
        EXPECT_EQ(CUtilManager::ToBinaryDigits(n), want) << n;
    // Day d sets the d-th digit from the right, so 3 gives 100 and 7 gives 1000000. Days outside
    // 1..7 give 0.
    const std::pair<int, int> days[] = {{0, 0}, {1, 1}, {3, 100}, {7, 1000000}, {8, 0}};
    for (auto [day, want] : days)
        EXPECT_EQ(CUtilManager::WeekDayToBinaryDigits(day), want) << day;
}

TEST_F(UtilManager, SegmentIntersectionAndProjection) {
    struct Case {
        QPointF a1, a2, b1, b2;
        bool cross;
    };
    // A vertical segment has no finite slope, so it is tried as the first, as the second and as
    // both. In the last two cases the lines y = x and x + y = 10 meet at (5, 5): the first pair
    // misses it on both sides, since one segment ends at x = 4 and the other at x = 6, while in
    // the second pair only the second segment stops short.
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true}, // X
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true},   // second vertical
        {{5, -5}, {5, 5}, {0, 0}, {10, 0}, true},   // first vertical
        {{0, 0}, {0, 10}, {3, 0}, {3, 10}, false},  // both vertical
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, false},  // parallel
        {{0, 0}, {4, 4}, {10, 0}, {6, 4}, false},   // lines meet beyond both segments
        {{0, 0}, {10, 10}, {10, 0}, {6, 4}, false}, // beyond the second only
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUtilManager::GetLineIntersection(c.a1, c.a2, c.b1, c.b2), c.cross)
            << c.a1.x() << "," << c.a1.y() << " " << c.b1.x() << "," << c.b1.y();

    EXPECT_EQ(CUtilManager::ProjectPointOnLine({0, 0}, {10, 0}, {3, 7}), QPointF(3, 0));
    // The share along the line is (10*10 + 0*10) / (10*10 + 10*10) = 0.5, which gives the midpoint
    // (5, 5). With both end points equal that divisor is zero, which the last check covers.
    EXPECT_EQ(CUtilManager::ProjectPointOnLine({0, 0}, {10, 10}, {10, 0}), QPointF(5, 5));
    EXPECT_EQ(CUtilManager::ProjectPointOnLine({0, 0}, {10, 0}, {-4, 2}), QPointF(-4, 0)); // not limited to the segment
    EXPECT_EQ(CUtilManager::ProjectPointOnLine({2, 3}, {2, 3}, {9, 9}), QPointF(2, 3));    // no NaN for one point
}

TEST_F(UtilManager, RoiColoursPathsAndStamps) {
    EXPECT_EQ(util.RoiColor(0), QColor(255, 0, 0));
    EXPECT_EQ(util.RoiColor(10), QColor(0, 254, 254));
    EXPECT_EQ(util.RoiColor(19), QColor(0, 0, 0));
    // The lowest byte is red, so 0xCBC0FF is red 255, green 192, blue 203, not the order in which
    // an HTML colour is written.
    EXPECT_EQ(util.m_clrTable[4], 0xCBC0FFu);

    // The folder ends in '/', so a file name can be appended to it directly.
    EXPECT_TRUE(CUtilManager::GetExeFolder().endsWith('/'));
    EXPECT_EQ(CUtilManager::GetExePath(false), CUtilManager::GetExeFolder());
    EXPECT_TRUE(CUtilManager::GetExePath(true).startsWith(CUtilManager::GetExeFolder()));
    // Version, date and stamp change from build to build or run to run, so only their shape is
    // checked: four numbers with dots, eight digits, and eight plus nine digits joined by an
    // underscore.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(CUtilManager::GetFileVersion()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{8}$").match(CUtilManager::GetDateString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{9}$").match(CUtilManager::GetTimeStamp()).hasMatch());
}

TEST_F(UtilManager, InterfaceLibrariesByName) {
    // The steps below build on each other: the failed loads further down are only telling because
    // the same ids were found here first.
    ASSERT_TRUE(util.LoadLanguageDLL(BesideTests("Language_eng_x64.so")));
    EXPECT_FALSE(util.LoadLangString(50000).isEmpty());
    EXPECT_FALSE(util.LoadLangString(50000).startsWith('#'));
    // Pins the number of %s places at one, so a reworded text that drops or doubles it fails here.
    EXPECT_EQ(util.LoadLangString(50353).count(QStringLiteral("%s")), 1);
    EXPECT_EQ(util.LoadLangString(59999), QStringLiteral("#59999"));

    ASSERT_TRUE(util.LoadResourceDLL(BesideTests("ResourceDLL_x64.so")));
    EXPECT_FALSE(util.D2DGetBitmapFromPNG(102).isNull());
    EXPECT_FALSE(util.GetIconImage(128).isNull());
    EXPECT_TRUE(util.D2DGetBitmapFromPNG(9999).isNull());

    // A library without the text table is refused; with no language library every text is empty.
    EXPECT_FALSE(util.LoadLanguageDLL(BesideTests("ResourceDLL_x64.so")));
    // The refused load has also dropped the English library loaded above. The text is now empty
    // instead of "#50000", because that marker is kept for a loaded library that lacks the id.
    EXPECT_FALSE(util.HasLanguageDLL());
    EXPECT_EQ(util.LoadLangString(50000), QString());
    EXPECT_FALSE(util.LoadResourceDLL(BesideTests("no_such_library.so")));
    // Image 102 was found before, so a failed load does not leave the earlier resource library in
    // use.
    EXPECT_TRUE(util.D2DGetBitmapFromPNG(102).isNull());
    // A refused load does not block a later one. The language library stays loaded in the manager
    // after this test, while the resource library does not.
    EXPECT_TRUE(util.LoadLanguageDLL(BesideTests("Language_eng_x64.so")));
}

namespace {

// Overrides only the pure virtual methods, so PlayWatched and Check are the interface's own
// defaults. That makes it the service that cannot tell when a sound is heard.
class FakeSound : public ISoundService {
public:
    SoundId Open(const QString& path, const QString& type, const QString&) override {
        opened.append(path + "|" + type);
        return path.contains("missing") ? 0 : 42;
    }
    bool Play(SoundId, std::function<void()> ended) override {
        // Queued rather than called here, so the end comes only when the queue is run, after Play
        // has returned.
        platform::ui::PostToGui(std::move(ended));
        return true;
    }
    bool Close(SoundId id) override {
        closed.append(id);
        return true;
    }
    QStringList opened;
    QList<SoundId> closed;
};

} // namespace

TEST_F(UtilManager, SoundFilesChooseTheirDeviceWhateverTheCase) {
    // Only the extension of the last path part counts: "/s/wav" has no dot, and in "/s.wav/a" the
    // dot belongs to the folder. An empty type means the file is not played.
    const std::pair<const char*, const char*> types[] = {
        {"/s/alarm.wav", "WaveAudio"},
        {"/s/ALARM.WAV", "WaveAudio"},
        {"/s/a.Mp3", "MPEGVideo"},
        {"/s/a.ogg", ""},
        {"/s/wav", ""},
        {"/s.wav/a", ""},
    };
    for (auto [path, type] : types)
        EXPECT_EQ(CUtilManager::GetSoundDeviceType(QString::fromUtf8(path)), QString::fromUtf8(type)) << path;

    auto fake = std::make_shared<FakeSound>();
    util.SetSoundService(fake);
    auto inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<std::pair<platform::ui::WPARAM, platform::ui::LPARAM>> notices;
    inbox->on(platform::ui::kMmMciNotify, [&](platform::ui::WPARAM w, platform::ui::LPARAM l) {
        notices.emplace_back(w, l);
        return 0;
    });
    EXPECT_EQ(util.PlaySoundFile("/s/ALARM.WAV", "a0", inbox), 42u);
    EXPECT_EQ(util.PlaySoundFile("/s/tune.flac", "a1", inbox), 0u); // not opened at all
    EXPECT_EQ(util.PlaySoundFile("/s/missing.mp3", "a2", inbox), 0u);
    platform::ui::DrainPosted();
    // The .flac path is absent because its empty device type stops it before the service is asked.
    // The missing .mp3 was asked for and refused with 0, and it adds no notice to the list checked
    // below.
    EXPECT_EQ(fake->opened, QStringList({"/s/ALARM.WAV|WaveAudio", "/s/missing.mp3|MPEGVideo"}));
    // A service that cannot tell when the sound is heard says so once it took it, before its end.
    using Notice = std::pair<platform::ui::WPARAM, platform::ui::LPARAM>;
    EXPECT_EQ(notices, (std::vector<Notice>{{CUtilManager::kSoundStarted, 42}, {CUtilManager::kSoundPlayedToEnd, 42}}));
    util.StopSound(42);
    EXPECT_EQ(fake->closed, QList<SoundId>({42}));
    // The manager outlives this test, so without this the fake would serve the sounds of later
    // ones.
    util.SetSoundService(nullptr);
}

namespace {

using namespace std::chrono_literals;

std::vector<std::int16_t> ReadS16(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    // Samples are stored low byte first: 0x18, 0xFC gives 0xFC18, which is -1000. Each byte goes
    // through uint8_t because char may be signed; the low byte of 1000 (0x03E8) would otherwise
    // widen to 0xFFE8 and overwrite the high byte. An odd last byte is ignored.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(std::uint16_t(std::uint8_t(bytes[2 * i])) |
                              std::uint16_t(std::uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

// Trace lines of the sound path, and the end-of-play notices of one inbox.
class SoundRig {
public:
    SoundRig() {
        // The handler holds this object's address, which is why the rig cannot be copied.
        inbox->on(platform::ui::kMmMciNotify, [this](platform::ui::WPARAM w, platform::ui::LPARAM l) {
            notices.emplace_back(w, l);
            return 0;
        });
    }
    // The body runs before the members are destroyed, so the trace and inbox still exist while the
    // test's service is replaced. It also runs when an ASSERT leaves the test early.
    ~SoundRig() { CUtilManager::GetInstance().SetSoundService(nullptr); }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;
    std::string Trace() const { return trace.Text(); }
    qvtest::TraceLog trace;
    std::shared_ptr<platform::ui::MessageInbox> inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<std::pair<platform::ui::WPARAM, platform::ui::LPARAM>> notices;
};

} // namespace

// The real sound path into ALSA's file device: every sample of the WAV reaches the device, in the
// device's 16-bit format, and the end-of-play notice names the sound.
TEST_F(UtilManager, AWavPlaysToItsEndOnTheAudioDevice) {
    qvtest::TempDir dir("sound_");
    // A declared value other than 0 is the data length the WAV header claims: the short file
    // claims 4000 bytes but holds three samples, 6 bytes. The heard list is what the device must
    // receive, always in 16 bits.
    struct Case {
        const char* name;
        int channels, rate, bits;
        std::vector<int> samples;
        std::uint32_t declared;
        std::vector<std::int16_t> heard;
    };
    std::vector<int> stereo;
    std::vector<std::int16_t> stereoHeard;
    for (int i = 0; i < 4000; ++i) { // half a second at 8 kHz, more than the device's buffer
        // The values sweep the whole 16-bit range and wrap around. The right channel is -v - 1
        // because -v alone would not fit for v = -32768, where this gives 32767; it also differs
        // from the left, so swapped channels would show.
        const int v = (i * 37) % 65536 - 32768;
        stereo.push_back(v);
        stereo.push_back(-v - 1);
        stereoHeard.push_back(std::int16_t(v));
        stereoHeard.push_back(std::int16_t(-v - 1));
    }
    // Eight-bit WAV samples are unsigned with silence at 128, so each is heard as (s - 128) * 256:
    // 0 becomes -32768, 255 becomes 32512 and 64 becomes -16384. The upper-case extension goes
    // through the real service here as well.
    const Case cases[] = {
        {"stereo16.wav", 2, 8000, 16, stereo, 0, stereoHeard},
        {"mono8.WAV", 1, 22050, 8, {0, 128, 255, 64}, 0, {-32768, 0, 32512, -16384}},
        // A copy cut short: what there is plays, and the sound still ends.
        {"short.wav", 1, 11025, 16, {1000, -1000, 7}, 4000, {1000, -1000, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRig rig;
        const auto wav = dir.Path() / c.name;
        const auto heard = dir.Path() / (std::string(c.name) + ".raw");
        qvtest::WriteWav(wav, c.channels, c.rate, c.bits, c.samples, c.declared);
        // ALSA's file device writes what it is given to this path; in raw format there is no
        // header, so the file can be compared sample by sample.
        util.SetSoundService(std::make_shared<MediaSoundService>("file:FILE=" + heard.string() + ",FORMAT=raw"));
        const SoundId id = util.PlaySoundFile(QString::fromStdString(wav.string()), "Alarm0", rig.inbox);
        ASSERT_NE(id, 0u) << rig.Trace();
        // Waits by pumping, not sleeping, because the notices are delivered on this very thread.
        // Thirty seconds is only the limit; the wait ends with the second notice.
        ASSERT_TRUE(qvtest::PumpUntil([&] { return rig.notices.size() >= 2; }, 30s)) << rig.Trace();
        // Heard once the device took the first samples, then played to its end.
        using Notice = std::pair<platform::ui::WPARAM, platform::ui::LPARAM>;
        EXPECT_EQ(rig.notices, (std::vector<Notice>{{CUtilManager::kSoundStarted, platform::ui::LPARAM(id)},
                                                    {CUtilManager::kSoundPlayedToEnd, platform::ui::LPARAM(id)}}));
        // The sound is closed before the file is read, so the device is no longer writing to it.
        util.StopSound(id);
        EXPECT_EQ(ReadS16(heard), c.heard);
        EXPECT_EQ(rig.Trace().find("Fail"), std::string::npos) << rig.Trace();
    }
}

// Without an audio device, without ALSA's configuration, or with a file that is no sound: the
// failure is traced, nothing is left open, no notice comes, and the program goes on (the next sound
// still plays).
TEST_F(UtilManager, ASoundThatCannotPlayIsTracedAndNothingMore) {
    qvtest::TempDir dir("nosound_");
    const auto wav = dir.Path() / "alarm.wav";
    qvtest::WriteWav(wav, 1, 8000, 16, std::vector<int>(800, 100));
    const auto noise = dir.Path() / "noise.wav";
    std::ofstream(noise, std::ios::binary) << std::string(3000, '\x5a');
    const auto empty = dir.Path() / "empty.wav";
    std::ofstream(empty, std::ios::binary) << "";
    const auto noConfig = dir.Path() / "asound-none.conf";
    std::ofstream(noConfig) << "# a machine without ALSA's configuration\n";

    struct Case {
        const char* name;
        std::string device;
        std::filesystem::path file;
        bool noAlsaConfig;
        bool opens;
        const char* traced;
    };
    // The traced step tells the causes apart: with a good file and a bad device the open succeeds
    // and the play fails, while a bad file already fails to open. PlaySoundFile returns 0 either
    // way.
    const Case cases[] = {
        {"no such device", "no_such_device", wav, false, false, "MCI_PLAY Fail"},
        {"no ALSA configuration", "default", wav, true, false, "MCI_PLAY Fail"},
        {"not a sound", "null", noise, false, false, "MCI_OPEN Fail"},
        {"empty file", "null", empty, false, false, "MCI_OPEN Fail"},
        {"no file", "null", dir.Path() / "gone.wav", false, false, "MCI_OPEN Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRig rig;
        // ALSA finds its configuration through this variable. It is set only around the one call
        // and removed straight after, so the sound played at the end of the round gets the normal
        // configuration again.
        if (c.noAlsaConfig)
            setenv("ALSA_CONFIG_PATH", noConfig.c_str(), 1);
        util.SetSoundService(std::make_shared<MediaSoundService>(c.device));
        const SoundId id = util.PlaySoundFile(QString::fromStdString(c.file.string()), "Alarm0", rig.inbox);
        unsetenv("ALSA_CONFIG_PATH");
        EXPECT_EQ(id != 0, c.opens);
        EXPECT_NE(rig.Trace().find(c.traced), std::string::npos) << rig.Trace();
        // The condition never holds, so this pumps for the full time and gives an unwanted notice
        // the chance to arrive.
        qvtest::PumpUntil([] { return false; }, 200ms);
        EXPECT_TRUE(rig.notices.empty());
        if (id)
            util.StopSound(id);

        // The same service plays the next sound that can play.
        util.SetSoundService(std::make_shared<MediaSoundService>("null"));
        const SoundId next = util.PlaySoundFile(QString::fromStdString(wav.string()), "Alarm1", rig.inbox);
        ASSERT_NE(next, 0u);
        EXPECT_TRUE(qvtest::PumpUntil(
            [&] { return !rig.notices.empty() && rig.notices.back().first == CUtilManager::kSoundPlayedToEnd; }, 30s))
            << rig.Trace();
        util.StopSound(next);
    }
}

// A file is checked as it is chosen for an alarm: what is no regular file is refused by its name and
// never opened (a pipe with no writer would hold the program), and so is a file with no sound in it
// and a sound too long for an alarm.
TEST_F(UtilManager, ASoundFileIsCheckedBeforeItIsTaken) {
    qvtest::TempDir dir("checksound_");
    const auto wav = dir.Path() / "bell.wav";
    qvtest::WriteWav(wav, 1, 8000, 16, std::vector<int>(800, 100));
    const auto fifo = dir.Path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = dir.Path() / "zero.wav";
    // The name ends in .wav but leads to a device, so the check has to judge what the link points
    // to.
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto text = dir.Path() / "notes.wav";
    std::ofstream(text) << "This is a shopping list, not a sound.\n";
    const auto headerOnly = dir.Path() / "silent.wav";
    qvtest::WriteWav(headerOnly, 1, 8000, 16, {});
    const auto folder = dir.Path() / "folder.wav";
    std::filesystem::create_directory(folder);
    const auto flac = dir.Path() / "tune.flac";
    // The same bytes as the accepted bell.wav, so only the extension can be the reason for
    // refusing it.
    std::filesystem::copy_file(wav, flac);
    // Silence of four minutes, of an hour (300 MiB) and of ten hours (3 GiB), each taken or refused from
    // the head of the file.
    const auto fourMinutes = dir.Path() / "four_minutes.wav";
    qvtest::WriteSparseWav(fourMinutes, 44100, 4 * 60 * 88200);
    const auto hour = dir.Path() / "hour.wav";
    // 44 bytes are the WAV header, which makes the whole file 300 MiB. At 88200 bytes a second
    // (44100 samples of two bytes) the data lasts 3566.6 s, reported as 59 min 26 s: the fraction
    // is cut, not rounded.
    qvtest::WriteSparseWav(hour, 44100, (300u << 20) - 44);
    const auto tenHours = dir.Path() / "ten_hours.wav";
    // 3u << 30 is 3221225472, which fits an unsigned 32-bit number but not a signed one. It lasts
    // 36521.8 s, that is 608 min 41 s.
    qvtest::WriteSparseWav(tenHours, 44100, 3u << 30);
    const struct {
        std::filesystem::path path;
        const char* reason; // the start of it; null when the file is taken
    } cases[] = {
        {wav, nullptr},
        {fifo, "It is a pipe, not a file."},
        {zero, "It is a device, not a file."},
        {text, "It is not a sound file that can be played ("},
        {headerOnly, "It holds no sound."},
        {folder, "It is a folder, not a file."},
        {dir.Path() / "gone.wav", "The file cannot be opened: No such file or directory."},
        {flac, "Only WAV and MP3 files are played."},
        {fourMinutes, nullptr},
        {hour, "It plays for 59 min 26 s, too long for an alarm's sound, which may last at most 5 min."},
        {tenHours, "It plays for 608 min 41 s, too long for an alarm's sound"},
    };
    util.SetSoundService(std::make_shared<MediaSoundService>("null"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const std::string reason = util.CheckSoundFile(QString::fromStdString(c.path.string()));
        if (c.reason)
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        else
            EXPECT_EQ(reason, "");
    }
    util.SetSoundService(nullptr);
}

// Stopped while it plays, a sound gives no end notice; stopping it twice is only traced.
TEST_F(UtilManager, AStoppedSoundGivesNoEndNotice) {
    qvtest::TempDir dir("stopsound_");
    const auto wav = dir.Path() / "long.wav";
    qvtest::WriteWav(wav, 1, 8000, 16, std::vector<int>(8000 * 30, 5)); // thirty seconds
    SoundRig rig;
    // Whether the device has taken every sample by the time the stop comes or not, no notice follows.
    util.SetSoundService(std::make_shared<MediaSoundService>("null"));
    const SoundId id = util.PlaySoundFile(QString::fromStdString(wav.string()), "Alarm0", rig.inbox);
    ASSERT_NE(id, 0u);
    // The queue is not run between play and stop, so the empty list below also covers a start
    // notice, not just the end one.
    util.StopSound(id);
    qvtest::PumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(rig.notices.empty());
    util.StopSound(id);
    EXPECT_NE(rig.Trace().find("MCI_CLOSE Fail"), std::string::npos);
}

TEST_F(UtilManager, OutlinedTextFillsStrokesAndElides) {
    const QRgb background = qRgb(0, 0, 128);
    auto draw = [&](const _d2d_text_info_& info) {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        EXPECT_TRUE(CUtilManager::D2DDrawText(p, info));
        // Painting is ended before the image is handed out, so no painter is active on it as it
        // leaves the function.
        p.end();
        return image;
    };
    _d2d_text_info_ info;
    info.strText = QStringLiteral("HOT 36.5");
    info.fFontSize = 24;
    info.rcArea = QRect(0, 0, 200, 40);
    info.clrFill = QColor(255, 255, 255);
    info.clrOutline = QColor(255, 0, 0);
    info.fOutlineWidth = 1.0f;

    // With fill and outline both off the call still succeeds and leaves all 8000 pixels as they
    // were.
    info.bFill = 0;
    info.bOutline = 0;
    EXPECT_EQ(CountPixels(draw(info), background), 200 * 40);

    info.bFill = 1;
    info.bOutline = 0;
    QImage filled = draw(info);
    // The limits are loose because the number of fully coloured pixels depends on the font found
    // on the machine.
    EXPECT_GT(CountPixels(filled, qRgb(255, 255, 255)), 20);
    EXPECT_EQ(CountPixels(filled, qRgb(255, 0, 0)), 0);

    info.bFill = 0;
    info.bOutline = 1;
    info.fOutlineWidth = 2.0f;
    QImage hollow = draw(info);
    // clrFill is still white here, so finding no white shows that bFill decides, not the colour.
    EXPECT_EQ(CountPixels(hollow, qRgb(255, 255, 255)), 0);
    EXPECT_GT(CountPixels(hollow, qRgb(255, 0, 0)), 20);

    // A range with an effect brush: filled with it even with fill off, stroked in white.
    info.nEffectCount = 1;
    // Start 0 and length 3 cover "HOT". Fill is still off, so the white pixels counted below can
    // only come from the stroke of this range.
    info.effects[0] = {0, 3, QBrush(QColor(0, 255, 0))};
    QImage effect = draw(info);
    EXPECT_GT(CountPixels(effect, qRgb(0, 255, 0)), 20);
    EXPECT_GT(CountPixels(effect, qRgb(255, 255, 255)), 0);

    // Too wide: one line ending in an ellipsis inside the box; alignment places the line.
    _d2d_text_info_ wide;
    wide.strText = QStringLiteral("A very long ROI name that cannot fit in the box");
    wide.fFontSize = 13;
    wide.rcArea = QRect(10, 10, 80, 20);
    TextLine line = CUtilManager::LayoutText(wide);
    EXPECT_TRUE(line.text.endsWith(QChar(0x2026)));
    EXPECT_LE(line.width, 80.0);
    // The box starts at x = 10 and the text is centred by default, so a line no wider than the box
    // cannot begin left of it.
    EXPECT_GE(line.baseline.x(), 10.0);

    _d2d_text_info_ right;
    right.strText = QStringLiteral("12.3");
    right.rcArea = QRect(0, 0, 100, 20);
    right.nTextAlign = 1;
    line = CUtilManager::LayoutText(right);
    // Trailing text ends at left plus width, 100. QRect::right() would give 99 for this box, which
    // the tolerance of 0.01 does not let through.
    EXPECT_NEAR(line.baseline.x() + line.width, 100.0, 0.01);
    right.nTextAlign = 0;
    EXPECT_EQ(CUtilManager::LayoutText(right).baseline.x(), 0.0);
}
