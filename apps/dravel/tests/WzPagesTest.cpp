// The WZ Video, Display, Comm, System and Isotherm pages on their own, against a host that records
// every setting they send.
#include "DravelTestKit.h"
#include "PageControls.h"

#include "pages/ColourButton.h"
#include "platform/ui/SpinButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>

#include <cstring>

namespace dravel_test {
namespace {

// One recorded SendCommand call. The defaulted comparison covers all five fields, so comparing
// whole vectors checks order, count, code and every parameter at once.
struct WzSent {
    std::uint16_t code;
    std::int16_t p1;
    std::uint32_t p2, p3, p4;
    bool operator==(const WzSent&) const = default;
};

// GoogleTest prints a WzSent through this operator when a comparison fails. The code and p2 to p4
// come out in hex and p1 in decimal, as it can be negative. The closing std::dec keeps hex from
// leaking into later output on the same stream.
std::ostream& operator<<(std::ostream& os, const WzSent& s) {
    return os << std::hex << "{0x" << s.code << ", " << std::dec << s.p1 << ", 0x" << std::hex << s.p2 << ", 0x" << s.p3
              << ", 0x" << s.p4 << std::dec << "}";
}

// Only SendCommand keeps a record. Messages, palettes and firmware blocks just return
// sendsSucceed, so an empty sent list speaks for commands alone.
class RecordingHost : public IDravelPageHost {
public:
    bool SendCommand(std::uint16_t code, std::int16_t p1, std::uint32_t p2, std::uint32_t p3,
                     std::uint32_t p4) override {
        // The call is stored before the result is chosen, so a command the host refuses still
        // appears in sent.
        sent.push_back({code, p1, p2, p3, p4});
        return sendsSucceed;
    }
    bool SendMessage(std::uint32_t, std::uint16_t, std::uint16_t, std::uint32_t, std::int32_t, std::int32_t) override {
        return sendsSucceed;
    }
    bool SendUserPalette(const std::uint8_t*) override { return sendsSucceed; }
    bool SendFirmwareBlock(const std::uint8_t*) override { return sendsSucceed; }
    IRF_CAMERA_INFO_T CameraInfo() const override { return info; }
    bool IsConnected() const override { return true; }
    CDravelApp& App() override { return app; }

    // For tests that care about which settings go out and in what order, but not about their
    // values.
    std::vector<std::uint16_t> Codes() const {
        std::vector<std::uint16_t> codes;
        for (const WzSent& s : sent)
            codes.push_back(s.code);
        return codes;
    }

    CDravelApp app;
    // Stays all zero in these tests: they hand their blocks straight to a page's SetCameraInfo.
    IRF_CAMERA_INFO_T info{};
    std::vector<WzSent> sent;
    // False makes every kind of send report failure, while commands are still recorded.
    bool sendsSucceed = true;
};

// A WZ block: model 0x11, Celsius, range 0, with the given bytes.
class Block {
public:
    // 0x11 is 17, above the boundary between models 10 and 11 that the Display and System tests
    // probe by writing offset 4 again.
    Block() { Set(4, 0x11); }
    // Returns the block so that calls chain; a later write to the same offset wins. The offset
    // must be 0 to 511, as the array index is not checked.
    Block& Set(int offset, std::uint8_t v) {
        bytes[static_cast<std::size_t>(offset)] = v;
        return *this;
    }
    // Low byte first, negative values in two's complement: -200 is 0xFF38 and is stored as 0x38,
    // 0xFF.
    Block& Set16(int offset, int v) {
        Set(offset, static_cast<std::uint8_t>(v & 0xFF));
        return Set(offset + 1, static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    // Low half first, so all four bytes are little-endian: 0xC0A80064 is stored as 64 00 A8 C0.
    Block& Set32(int offset, std::uint32_t v) {
        Set16(offset, static_cast<int>(v & 0xFFFF));
        return Set16(offset + 2, static_cast<int>(v >> 16));
    }
    // Isotherm record k (0 or 1).
    Block& Iso(int k, bool on, std::uint32_t colour, int upper, int lower) {
        // Records are 12 bytes apart, at 295 and 307. Within one, the on flag is at 0, the colour
        // at 1 to 4, the upper bound at 5 and the lower at 7; the last three bytes are left alone.
        // Bounds are signed tenths of a degree Celsius.
        const int at = 295 + 12 * k;
        Set(at, on ? 1 : 0);
        Set32(at + 1, colour);
        Set16(at + 5, upper);
        return Set16(at + 7, lower);
    }
    IRF_CAMERA_INFO_T Info() const {
        IRF_CAMERA_INFO_T info{};
        // The bytes are laid over the struct as they stand, so the offsets in the tests must match
        // its layout and it must be at least 512 bytes long.
        std::memcpy(&info, bytes.data(), 512);
        return info;
    }
    // Starts at zero, so a test writes only the bytes it is about and every other field reads as
    // 0.
    std::array<std::uint8_t, 512> bytes{};
};

// GoogleTest builds a new fixture for each test, so boxes and sent commands never carry over from
// one test to the next. Within a test they do add up, even across several pages, which is why
// loops clear them.
class WzPagesTest : public ::testing::Test {
protected:
    // From here on the pages' message boxes land in m_ui.boxes, and questions are answered with
    // m_ui.answer.
    void SetUp() override { pagekit::SetUi(&m_ui); }
    // The global pointer must be dropped before m_ui is destroyed with the fixture, or it would
    // dangle.
    void TearDown() override { pagekit::SetUi(nullptr); }

    // Ids mean something only within one page: "1031" is a radio button on Display and System but
    // a push button on Comm.
    template <class T>
    static T* Find(QWidget& page, const char* id) {
        return In<T>(page, id);
    }
    static QString Text(QWidget& page, const char* id) { return Find<QLabel>(page, id)->text(); }
    // Texts in the order the boxes were raised, so one comparison checks both wording and number.
    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const auto& b : m_ui.boxes)
            texts.push_back(b.text);
        return texts;
    }

    RecordingUi m_ui;
    RecordingHost m_host;
};

// ---- Video ----

TEST_F(WzPagesTest, VideoConversionsRoundAsTheCameraExpects) {
    // Levels shift by 32 and spans only scale: 30.0 °C is 86.0 °F, hence 860 tenths, while a span
    // of 20.0 is 36.0, hence 360.
    struct Case {
        float value;
        int tenths;
    } cases[] = {
        {CTabOneDlg::ToC(-4.0), -199}, // truncated toward zero, not -200
        {CTabOneDlg::ToF(120), 2480},    {CTabOneDlg::ToF(650), 12020},     {CTabOneDlg::ToF(30.0f), 860},
        {CTabOneDlg::ToC(86.0f), 300},   {CTabOneDlg::SpanToF(20.0f), 360}, {CTabOneDlg::SpanToC(36.0f), 200},
        {CTabOneDlg::SpanToF(2.0f), 36}, {CTabOneDlg::SpanToC(3.6f), 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tenths, CTabOneDlg::Tenths(c.value)) << c.value;
}

// Limits are kept in tenths of the shown unit. The top level of 120 °C becomes 248 °F, or 2480,
// and the widest span of 120 degrees becomes 216.0, or 2160, without the offset of 32. The
// Fahrenheit minimum is expected as -39, not -40, although its label reads -4.
TEST_F(WzPagesTest, VideoLimitsAndLabelsByUnitAndRange) {
    struct Case {
        int unit, range;
        int levelMin, levelMax, spanMin, spanMax;
        const char* level;
        const char* span;
    } cases[] = {
        {0, 0, -200, 1200, 20, 1200, "Level (-20 ~ 120°C)", "Span (2 ~ 120°C)"},
        {0, 1, -200, 6500, 20, 6500, "Level (-20 ~ 650°C)", "Span (2 ~ 650°C)"},
        {1, 0, -39, 2480, 36, 2160, "Level (-4 ~ 248°F)", "Span (3.6 ~ 216.0°F)"},
        {1, 1, -39, 12020, 36, 11700, "Level (-4 ~ 1202°F)", "Span (3.6 ~ 1170.0°F)"},
    };
    for (const Case& c : cases) {
        CTabOneDlg page(m_host);
        // Byte 21 is the unit and byte 7 the range. Level at 10 and span at 12 are Celsius tenths
        // whatever the unit; 30.0 and 20.0 fit inside all four sets of limits.
        page.SetCameraInfo(Block().Set(21, c.unit).Set(7, c.range).Set16(10, 300).Set16(12, 200).Info());
        SCOPED_TRACE(c.level);
        EXPECT_EQ(c.levelMin, page.m_nLevelMin);
        EXPECT_EQ(c.levelMax, page.m_nLevelMax);
        EXPECT_EQ(c.spanMin, page.m_nSpanMin);
        EXPECT_EQ(c.spanMax, page.m_nSpanMax);
        EXPECT_EQ(QString::fromUtf8(c.level), Text(page, "1033"));
        EXPECT_EQ(QString::fromUtf8(c.span), Text(page, "1034"));
        EXPECT_EQ(c.levelMax, Find<QSlider>(page, "1002")->maximum());
        EXPECT_EQ(c.spanMax, Find<QSlider>(page, "1004")->maximum());
        // Looks for the UTF-8 bytes of the degree sign directly. If the page's and the test's
        // literals were both misread in the same way, the comparisons above would still agree.
        EXPECT_TRUE(Text(page, "1033").toUtf8().contains("\xC2\xB0"));
    }
    EXPECT_TRUE(m_host.sent.empty()) << "a block sends nothing";
}

TEST_F(WzPagesTest, VideoBlockFillsListsAndLevelControls) {
    CTabOneDlg page(m_host);
    EXPECT_FALSE(Find<QSlider>(page, "1002")->isEnabled()) << "disabled before the first block";
    // Byte 14 at 0 is the AGC mode that enables level and span. Bytes 27, 23 and 25 hold 5, 10 and
    // 3, yet both lists and the zoom are expected at 0, so these values are not shown as they
    // arrive.
    page.SetCameraInfo(Block().Set(14, 0).Set(27, 5).Set(23, 10).Set(25, 3).Set(15, 1).Info());
    EXPECT_TRUE(Find<QSlider>(page, "1002")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(page, "1009")->isEnabled());
    EXPECT_EQ(0, Find<QComboBox>(page, "1023")->currentIndex());
    EXPECT_EQ(0, Find<QComboBox>(page, "1013")->currentIndex());
    EXPECT_EQ(0, page.m_nZoom);
    EXPECT_TRUE(Find<QRadioButton>(page, "1015")->isChecked());
    // With a block, either nonzero AGC mode locks the level controls. InitDefaults behaves
    // differently, as VideoRadiosListsAndDefaults shows.
    for (int agc : {1, 2}) {
        page.SetCameraInfo(Block().Set(14, agc).Info());
        EXPECT_FALSE(Find<QLineEdit>(page, "1003")->isEnabled()) << agc;
        EXPECT_EQ(agc, Find<QComboBox>(page, "1024")->currentIndex());
    }
    EXPECT_TRUE(m_host.sent.empty());
}

// The label gives the window around the level, half the span to each side: 30.0 with a span of
// 20.0 runs from 20.0 to 40.0.
TEST_F(WzPagesTest, VideoRangeLabel) {
    CTabOneDlg page(m_host);
    page.SetCameraInfo(Block().Set16(10, 300).Set16(12, 200).Info());
    EXPECT_EQ(QString::fromUtf8("Range : (20.0 ~ 40.0 °C)"), Text(page, "1035"));
    // A span of 2.5 gives one whole degree each side, 29.0 to 31.0, and not 28.75 to 31.25.
    page.SetCameraInfo(Block().Set16(10, 300).Set16(12, 25).Info());
    EXPECT_EQ(QString::fromUtf8("Range : (29.0 ~ 31.0 °C)"), Text(page, "1035"));
    // Level 86.0 °F with a span of 36.0 gives 86 - 18 = 68 and 86 + 18 = 104.
    page.SetCameraInfo(Block().Set16(10, 300).Set16(12, 200).Set(21, 1).Info());
    EXPECT_EQ(QString::fromUtf8("Range : (68.0 ~ 104.0 °F)"), Text(page, "1035"));
    EXPECT_EQ(QStringLiteral("86"), Find<QLineEdit>(page, "1003")->text());
    EXPECT_EQ(QStringLiteral("36"), Find<QLineEdit>(page, "1005")->text()) << "a 20 degree span is 36 in Fahrenheit";
}

// The window, level plus and minus half the span, has to stay within -20.0 to 120.0 °C. The
// control being moved decides which value gives way, and only that control's own setting is sent,
// always in Celsius tenths.
TEST_F(WzPagesTest, VideoArrowsAndSlidersKeepTheWindowInside) {
    // Worked cases: at level 0 and span 400 the lower edge is already -200, so the step is refused
    // but 0 is still sent. At level 1100 the span can be at most 2 * (1200 - 1100) = 200. Span 400
    // pushes level 1100 down to 1200 - 200 = 1000. Level -150 leaves a span of 2 * 50 = 100. In
    // Fahrenheit, level 859 is 29.94 °C and goes out as 299; span 361 is 20.05 degrees and goes
    // out as 200.
    struct Case {
        const char* what;
        int level, span, unit;
        std::function<void(CTabOneDlg&)> act;
        WzSent expected;
        int levelAfter, spanAfter;
    } cases[] = {
        {"level << at the bottom",
         0,
         400,
         0,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1006")->click(); },
         {setting::wz::kLevel, 0, 0, 0, 0},
         0,
         400},
        {"level >>",
         300,
         200,
         0,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1007")->click(); },
         {setting::wz::kLevel, 301, 0, 0, 0},
         301,
         200},
        {"span >> at the top",
         1100,
         300,
         0,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1009")->click(); },
         {setting::wz::kSpan, 200, 0, 0, 0},
         1100,
         200},
        {"span << at the least",
         300,
         20,
         0,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1008")->click(); },
         {setting::wz::kSpan, 20, 0, 0, 0},
         300,
         20},
        {"span slider moves the level, sends the span",
         1100,
         200,
         0,
         [](CTabOneDlg& p) { Find<QSlider>(p, "1004")->setValue(400); },
         {setting::wz::kSpan, 400, 0, 0, 0},
         1000,
         400},
        {"level slider narrows the span, sends the level",
         300,
         200,
         0,
         [](CTabOneDlg& p) { Find<QSlider>(p, "1002")->setValue(-150); },
         {setting::wz::kLevel, -150, 0, 0, 0},
         -150,
         100},
        {"Fahrenheit level << sends Celsius tenths",
         300,
         200,
         1,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1006")->click(); },
         {setting::wz::kLevel, 299, 0, 0, 0},
         859,
         360},
        {"Fahrenheit span >> sends Celsius tenths",
         300,
         200,
         1,
         [](CTabOneDlg& p) { Find<QPushButton>(p, "1009")->click(); },
         {setting::wz::kSpan, 200, 0, 0, 0},
         860,
         361},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTabOneDlg page(m_host);
        // The AGC byte must be 0 here, or the arrows and sliders would be disabled and the clicks
        // would do nothing.
        page.SetCameraInfo(Block().Set(14, 0).Set16(10, c.level).Set16(12, c.span).Set(21, c.unit).Info());
        // The host is shared by all cases, so commands of the previous one have to go first.
        m_host.sent.clear();
        c.act(page);
        // ASSERT rather than EXPECT, as the next check indexes the first element.
        ASSERT_EQ(1u, m_host.sent.size());
        EXPECT_EQ(c.expected, m_host.sent[0]);
        EXPECT_EQ(c.levelAfter, page.m_nLevel);
        EXPECT_EQ(c.spanAfter, page.m_nSpan);
        // The level box must follow even where only the span was sent, as when the span slider
        // moves the level from 110.0 to 100.0.
        EXPECT_EQ(pagekit::FormatFloat(c.levelAfter * 0.1f), Find<QLineEdit>(page, "1003")->text());
    }
}

// The page has to remember which unit its numbers are in. Converting 86.0 as if it were Celsius a
// second time would give 186.8.
TEST_F(WzPagesTest, VideoUnitChangesConvertOnceFromTheShownUnit) {
    CTabOneDlg page(m_host);
    page.SetCameraInfo(Block().Set16(10, 300).Set16(12, 200).Info());
    page.SetTempUnit(1);
    EXPECT_EQ(860, page.m_nLevel);
    EXPECT_EQ(360, page.m_nSpan);
    page.SetTempUnit(1);
    EXPECT_EQ(860, page.m_nLevel) << "a second Fahrenheit converts nothing";
    EXPECT_EQ(360, page.m_nSpan);
    page.SetTempUnit(0);
    EXPECT_EQ(300, page.m_nLevel);
    EXPECT_EQ(200, page.m_nSpan);
    // From a Fahrenheit block to Celsius and back.
    page.SetCameraInfo(Block().Set16(10, 300).Set16(12, 200).Set(21, 1).Info());
    page.SetTempUnit(0);
    EXPECT_EQ(300, page.m_nLevel);
    EXPECT_EQ(200, page.m_nSpan);
    EXPECT_EQ(QString::fromUtf8("Span (2 ~ 120°C)"), Text(page, "1034"));
    // Range 0 bounds what a unit change leaves.
    page.SetCameraInfo(Block().Set16(10, 1250).Set16(12, 1300).Info());
    // 125.0 °C would be 257.0 °F and a span of 130.0 would be 234.0; both are cut to the range 0
    // limits in Fahrenheit, 248.0 and 216.0.
    page.SetTempUnit(1);
    EXPECT_EQ(2480, page.m_nLevel);
    EXPECT_EQ(2160, page.m_nSpan);
    EXPECT_TRUE(m_host.sent.empty());
}

TEST_F(WzPagesTest, VideoRadiosListsAndDefaults) {
    CTabOneDlg page(m_host);
    // Invert starts on, so that the first click hits a checked button, and AGC starts at 2, so
    // that choosing entry 0 below is a real change.
    page.SetCameraInfo(Block().Set(15, 1).Set(14, 2).Info());
    Find<QRadioButton>(page, "1015")->click(); // already checked: sends again
    Find<QRadioButton>(page, "1014")->click();
    Find<QRadioButton>(page, "1017")->click();
    Find<QRadioButton>(page, "1022")->click();
    Find<QRadioButton>(page, "1020")->click();
    Choose(page, "1013", 8);
    Choose(page, "1023", 4);
    Choose(page, "1024", 0);
    const std::vector<WzSent> expected = {{setting::kInvert, 1, 0, 0, 0},      {setting::kInvert, 0, 0, 0, 0},
                                          {setting::wz::kMirror, 1, 0, 0, 0},  {setting::wz::kFlip, 1, 0, 0, 0},
                                          {setting::kZoom, 2, 0, 0, 0},        {setting::kPalette, 8, 0, 0, 0},
                                          {setting::kImageFilter, 4, 0, 0, 0}, {setting::kAgcMode, 0, 0, 0, 0}};
    EXPECT_EQ(expected, m_host.sent);
    EXPECT_TRUE(Find<QSlider>(page, "1002")->isEnabled()) << "AGC off enables level and span";

    m_host.sent.clear();
    // Defaults send seven settings in a fixed order beginning with AGC. Level and span are not
    // among them.
    page.InitDefaults();
    const std::vector<std::uint16_t> codes = {setting::kAgcMode,    setting::kPalette,  setting::kInvert,
                                              setting::wz::kMirror, setting::wz::kFlip, setting::kZoom,
                                              setting::kImageFilter};
    EXPECT_EQ(codes, m_host.Codes());
    EXPECT_EQ(1, m_host.sent[0].p1);
    EXPECT_EQ(1, Find<QComboBox>(page, "1024")->currentIndex());
    // A block with the same AGC mode 1 disables the slider; InitDefaults leaves it as the earlier
    // switch to AGC off had set it.
    EXPECT_TRUE(Find<QSlider>(page, "1002")->isEnabled()) << "enabled although Histogram";
    EXPECT_TRUE(Find<QRadioButton>(page, "1018")->isChecked());
}

// Holding the arrow steps on a timer, and letting go adds the step of the ordinary click. The test
// separates the two by sending press and release by hand.
TEST_F(WzPagesTest, VideoHeldArrowRepeatsUntilReleased) {
    CTabOneDlg page(m_host);
    page.resize(600, 500);
    // The button needs its real geometry, as the mouse events are aimed at its centre.
    page.show();
    page.SetCameraInfo(Block().Set(14, 0).Set16(10, 300).Set16(12, 200).Info());
    auto* up = Find<QPushButton>(page, "1007");
    const QPointF centre = QRectF(up->rect()).center();
    const QPointF global = up->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(up, &press);
    // Three sends with no release in between can only come from the repeat. The 20 seconds are a
    // ceiling for slow machines; the wait ends as soon as the condition holds.
    ASSERT_TRUE(qvtest::PumpUntil([&] { return m_host.sent.size() >= 3; }, std::chrono::seconds(20)));
    // No events are pumped between this count and the next one, and sendEvent runs synchronously,
    // so the timer cannot slip in a step and the difference is the click's alone.
    const std::size_t beforeRelease = m_host.sent.size();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(up, &release);
    const std::size_t afterRelease = m_host.sent.size();
    EXPECT_EQ(beforeRelease + 1, afterRelease) << "the click's own step on release";
    // The repeat has stopped: a later click adds exactly its own step.
    qvtest::PumpUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(afterRelease, m_host.sent.size());
    // Starting from 300, the sends must read 301, 302, 303 and so on, which rules out skipped and
    // doubled steps alike.
    for (std::size_t i = 0; i < m_host.sent.size(); ++i) {
        EXPECT_EQ(setting::wz::kLevel, m_host.sent[i].code);
        EXPECT_EQ(301 + static_cast<int>(i), m_host.sent[i].p1) << "one step a send, the click's own included";
    }
    // The 600 ms wait above covers three periods of this length; a longer period would call for a
    // longer wait.
    EXPECT_EQ(200, CTabOneDlg::kRepeatMs);
}

// In a QDialog, Return that no child handles presses the default button. The page sits between its
// combo box and the dialog and has to stop the key there.
TEST_F(WzPagesTest, VideoSwallowsEnter) {
    QDialog dialog;
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    // Created on the heap because the dialog becomes its parent and deletes it.
    auto* page = new CTabOneDlg(m_host);
    page->setParent(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Qt passes an unhandled key event up from the widget to its parents, so it starts at the
    // combo box and reaches the page before the dialog.
    QCoreApplication::sendEvent(Find<QComboBox>(*page, "1024"), &enter);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(m_host.sent.empty());
}

// ---- Display ----

TEST_F(WzPagesTest, DisplayModelGroupsAndDefaults) {
    CTabTwoDlg page(m_host);
    page.show();
    // Model 10 is the last one without the three groups. Byte 19 is set to 3, which fits neither
    // temperature info button, and byte 24 to 7, for which the transparency list falls back to its
    // first entry.
    page.SetCameraInfo(Block().Set(4, 10).Set(20, 1).Set(19, 3).Set(24, 7).Info());
    for (const char* id : {"1114", "1115", "1116"})
        EXPECT_TRUE(Find<QGroupBox>(page, id)->isHidden()) << id;
    EXPECT_FALSE(Find<QRadioButton>(page, "1025")->isChecked() || Find<QRadioButton>(page, "1026")->isChecked())
        << "a value other than 0 or 1 checks neither button";
    EXPECT_EQ(0, Find<QComboBox>(page, "1027")->currentIndex());
    page.InitDefaults();
    // Up to model 10 the defaults stop after four settings. From model 11 on, the indicator and
    // correction settings follow, and the Min/Max button is reset as well.
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kColorBar, setting::kTempInfo, setting::kTempUnit,
                                          setting::kTransparency}),
              m_host.Codes());
    EXPECT_TRUE(Find<QRadioButton>(page, "1031")->isChecked()) << "Min/Max kept below model 11";

    page.SetCameraInfo(Block().Set(4, 11).Set(20, 1).Info());
    for (const char* id : {"1114", "1115", "1116"})
        EXPECT_FALSE(Find<QGroupBox>(page, id)->isHidden()) << id;
    m_host.sent.clear();
    page.InitDefaults();
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kColorBar, setting::kTempInfo, setting::kTempUnit,
                                          setting::kTransparency, setting::kMinMaxIndicator, setting::kCenterIndicator,
                                          setting::kSpotIndicator, setting::kCorrectionInfo}),
              m_host.Codes());
    EXPECT_TRUE(Find<QRadioButton>(page, "1030")->isChecked());
}

TEST_F(WzPagesTest, DisplayRadiosSendTheirValues) {
    CTabTwoDlg page(m_host);
    page.SetCameraInfo(Block().Info());
    // The block is all zeros for these settings, so the first click of each pair is a change and
    // the second goes back. Each click must send its own setting once, and the partner button that
    // gets unchecked must send nothing.
    for (const char* id : {"1024", "1023", "1026", "1031", "1029", "1028", "1033", "1035", "1034", "1037"})
        Find<QRadioButton>(page, id)->click();
    Choose(page, "1027", 4);
    const std::vector<WzSent> expected = {
        {setting::kColorBar, 1, 0, 0, 0},        {setting::kColorBar, 0, 0, 0, 0},
        {setting::kTempInfo, 1, 0, 0, 0},        {setting::kMinMaxIndicator, 1, 0, 0, 0},
        {setting::kTempUnit, 1, 0, 0, 0},        {setting::kTempUnit, 0, 0, 0, 0},
        {setting::kCenterIndicator, 1, 0, 0, 0}, {setting::kSpotIndicator, 1, 0, 0, 0},
        {setting::kSpotIndicator, 0, 0, 0, 0},   {setting::kCorrectionInfo, 1, 0, 0, 0},
        {setting::kTransparency, 4, 0, 0, 0}};
    EXPECT_EQ(expected, m_host.sent);
}

// ---- Comm ----

TEST_F(WzPagesTest, CommValidatesTheIdAndSendsOnSet) {
    CTabThreeDlg page(m_host);
    // Byte 8 is the camera ID and byte 9 the index into the baud rate list.
    page.SetCameraInfo(Block().Set(8, 5).Set(9, 3).Info());
    Find<QLineEdit>(page, "1028")->setText(QStringLiteral("300"));
    Find<QPushButton>(page, "1029")->click();
    // The second button sets the network, yet it too refuses to send while the ID is out of range,
    // which accounts for the second box.
    Find<QPushButton>(page, "1031")->click();
    EXPECT_TRUE(m_host.sent.empty());
    ASSERT_EQ(2u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Please enter an integer between 0 and 255."), m_ui.boxes[0].text);

    m_ui.boxes.clear();
    // 0 is the lowest ID accepted. The baud rate goes out with it, still index 3 from the block,
    // and one box reports both.
    Find<QLineEdit>(page, "1028")->setText(QStringLiteral("0"));
    Find<QPushButton>(page, "1029")->click();
    EXPECT_EQ((std::vector<WzSent>{{setting::kCameraId, 0, 0, 0, 0}, {setting::kBaudRate, 3, 0, 0, 0}}), m_host.sent);
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Completed RS-485 setting."), m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Information"), m_ui.boxes[0].caption);

    // A baud index the list cannot show: no selection, and "Set" sends the ID alone.
    page.SetCameraInfo(Block().Set(8, 5).Set(9, 9).Info());
    EXPECT_EQ(-1, Find<QComboBox>(page, "1030")->currentIndex());
    m_host.sent.clear();
    Find<QPushButton>(page, "1029")->click();
    EXPECT_EQ((std::vector<WzSent>{{setting::kCameraId, 5, 0, 0, 0}}), m_host.sent);
}

TEST_F(WzPagesTest, CommAddressesAndDhcp) {
    CTabThreeDlg page(m_host);
    // Three 32-bit values at 31, 35 and 39, which go out as p2, p3 and p4 in the same order. The
    // DHCP byte is left at 0, so the address fields can be edited.
    page.SetCameraInfo(Block().Set32(31, 0xC0A80064u).Set32(35, 0xFFFFFF00u).Set32(39, 0xC0A80001u).Info());
    auto* address = Find<CIPAddressCtrl>(page, "1057");
    EXPECT_EQ(QStringLiteral("192"), address->Field(0)->text()) << "most significant byte is the first field";
    EXPECT_TRUE(address->isEnabled());
    Find<QPushButton>(page, "1031")->click();
    EXPECT_EQ((WzSent{setting::kNetwork, 0, 0xC0A80064u, 0xFFFFFF00u, 0xC0A80001u}), m_host.sent.back());
    EXPECT_EQ(QStringLiteral("Completed IP setting."), m_ui.boxes.back().text);

    Find<QCheckBox>(page, "1052")->click();
    EXPECT_EQ(1, page.m_bDhcp);
    EXPECT_FALSE(address->isEnabled());
    // With DHCP on, p1 is 1 and the fields still hold the block's addresses, which must not be
    // sent.
    Find<QPushButton>(page, "1031")->click();
    EXPECT_EQ((WzSent{setting::kNetwork, 1, 0, 0, 0}), m_host.sent.back())
        << "zero addresses whatever the controls show";

    // Defaults on a page already on DHCP: the page and the command agree.
    m_host.sent.clear();
    // The checkbox, m_bDhcp and the command must all say DHCP on. Applying the default by toggling
    // the box would switch it off here.
    page.InitDefaults();
    EXPECT_TRUE(Find<QCheckBox>(page, "1052")->isChecked());
    EXPECT_EQ(1, page.m_bDhcp);
    EXPECT_EQ((std::vector<WzSent>{
                  {setting::kNetwork, 1, 0, 0, 0}, {setting::kCameraId, 1, 0, 0, 0}, {setting::kBaudRate, 2, 0, 0, 0}}),
              m_host.sent);
    EXPECT_EQ(2, Find<QComboBox>(page, "1030")->currentIndex());

    // A send that fails is not reported as done.
    m_host.sendsSucceed = false;
    m_ui.boxes.clear();
    // The first button sends two commands but gives a single failure box, so two presses make two
    // boxes.
    Find<QPushButton>(page, "1029")->click();
    Find<QPushButton>(page, "1031")->click();
    ASSERT_EQ(2u, m_ui.boxes.size());
    for (const auto& box : m_ui.boxes) {
        EXPECT_EQ(QStringLiteral("Failed to send the setting to the camera!"), box.text);
        EXPECT_EQ(QStringLiteral("Warning Message"), box.caption);
    }
}

// ---- System ----

TEST_F(WzPagesTest, SystemTvQuestionNucAndRangeGroup) {
    CTabFourDlg page(m_host);
    // Byte 6 at 1 means PAL, the 16-bit value at 28 is the NUC entry, and byte 129, left at 0,
    // says whether the high range is offered.
    page.SetCameraInfo(Block().Set(6, 1).Set16(28, 2).Info());
    EXPECT_TRUE(Find<QGroupBox>(page, "1115")->isHidden()) << "no high range offered";
    Find<QRadioButton>(page, "1032")->click();
    EXPECT_TRUE(m_ui.boxes.empty()) << "PAL is in force: no question";
    EXPECT_TRUE(m_host.sent.empty());

    // Changing the TV mode asks first. On Cancel the page must put the old button back and send
    // nothing.
    m_ui.answer = pagekit::IDCANCEL;
    Find<QRadioButton>(page, "1031")->click();
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Do you want to really change TV mode. \t\n(Mode change need to camera reboot)"),
              m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Information"), m_ui.boxes[0].caption);
    EXPECT_EQ(pagekit::BoxIcon::Question, m_ui.boxes[0].icon);
    EXPECT_TRUE(Find<QRadioButton>(page, "1032")->isChecked()) << "Cancel returns to PAL";
    EXPECT_TRUE(m_host.sent.empty());

    m_ui.answer = pagekit::IDOK;
    // Only the first click asks and sends. By the second one the new mode is in force, so the box
    // count ends at two: the cancelled question and this one.
    Find<QRadioButton>(page, "1031")->click();
    Find<QRadioButton>(page, "1031")->click();
    EXPECT_EQ((std::vector<WzSent>{{setting::kTvMode, 0, 0, 0, 0}}), m_host.sent);
    EXPECT_EQ(0, page.m_nTvModeCamera);
    EXPECT_EQ(2u, m_ui.boxes.size());

    m_host.sent.clear();
    // The button always sends 7, whatever the list shows, while choosing from the list sends the
    // index itself.
    Find<QPushButton>(page, "1054")->click();
    Choose(page, "1053", 4);
    EXPECT_EQ((std::vector<WzSent>{{setting::wz::kNuc, 7, 0, 0, 0}, {setting::wz::kNuc, 4, 0, 0, 0}}), m_host.sent);

    // 9 is not in the list, so nothing is selected. Byte 129 at 1 makes the range group appear.
    page.SetCameraInfo(Block().Set16(28, 9).Set(129, 1).Info());
    EXPECT_EQ(-1, Find<QComboBox>(page, "1053")->currentIndex());
    EXPECT_FALSE(Find<QGroupBox>(page, "1115")->isHidden());
    page.SetCameraInfo(Block().Set(4, 10).Set(129, 1).Info());
    EXPECT_TRUE(Find<QGroupBox>(page, "1115")->isHidden()) << "byte 129 counts as 0 up to model 10";
    m_host.sent.clear();
    // With the range group hidden, the defaults leave the range setting out and send only the NUC
    // entry.
    page.InitDefaults();
    EXPECT_EQ((std::vector<WzSent>{{setting::wz::kNuc, 1, 0, 0, 0}}), m_host.sent);
    // Starts in range 1, so the checked range 0 button at the end shows that the defaults moved
    // it.
    page.SetCameraInfo(Block().Set(129, 1).Set(7, 1).Info());
    m_host.sent.clear();
    page.InitDefaults();
    EXPECT_EQ((std::vector<WzSent>{{setting::wz::kNuc, 1, 0, 0, 0}, {setting::kTempRange, 0, 0, 0, 0}}), m_host.sent);
    EXPECT_TRUE(Find<QRadioButton>(page, "1080")->isChecked());
}

// ---- Isotherm ----

TEST_F(WzPagesTest, IsothermFillFromRecords) {
    CTabIsothermDlg page(m_host);
    // An upper bound of 30000 or a lower bound of -30000 marks an open side. Isotherm 1 is
    // therefore "above 25.0" and isotherm 2 "below 100.0". The box of the open side is disabled
    // and shows a value one degree beyond the other: 26 and 99.
    page.SetCameraInfo(Block().Iso(0, true, 0x0000FF00u, 30000, 250).Iso(1, false, 0x00123456u, 1000, -30000).Info());
    EXPECT_TRUE(Find<QRadioButton>(page, "1119")->isChecked());
    EXPECT_EQ(QStringLiteral("25"), Find<QLineEdit>(page, "1125")->text());
    EXPECT_EQ(QStringLiteral("26"), Find<QLineEdit>(page, "1123")->text());
    EXPECT_FALSE(Find<QLineEdit>(page, "1123")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(page, "1125")->isEnabled());
    EXPECT_EQ(0x0000FF00u, Find<ColourButton>(page, "1122")->ColorRef());
    EXPECT_TRUE(Find<QRadioButton>(page, "1131")->isChecked());
    EXPECT_EQ(QStringLiteral("100"), Find<QLineEdit>(page, "1132")->text());
    EXPECT_EQ(QStringLiteral("99"), Find<QLineEdit>(page, "1134")->text());
    EXPECT_FALSE(Find<QRadioButton>(page, "1131")->isEnabled()) << "isotherm 2 is off";
    EXPECT_EQ(QString::fromUtf8("(°C)"), Text(page, "1077"));
    EXPECT_TRUE(m_host.sent.empty());

    // p3 packs the lower bound in the high half and the upper in the low half: 0x00FA7530 is 250
    // and 30000, and -30000 is 0x8AD0. The open side goes out as its marker and not as the 26 or
    // 99 shown. In p1, 0x200 is isotherm 2 switched off; kAgcMode serves here only as the number
    // for isotherm 1 switched on.
    Find<QPushButton>(page, "1050")->click();
    EXPECT_EQ((std::vector<WzSent>{{setting::wz::kIsotherm, setting::kAgcMode, 0x0000FF00u, 0x00FA7530u, 0},
                                   {setting::wz::kIsotherm, 0x200, 0x00123456u, (0x8AD0u << 16) | 1000u, 0}}),
              m_host.sent);
}

TEST_F(WzPagesTest, IsothermTypedAndSteppedBounds) {
    // One edit on a fresh page. k picks the isotherm whose bounds are checked, and messages lists
    // the expected boxes in order, empty when the value is accepted as entered.
    struct Case {
        const char* what;
        int k;
        std::function<void(CTabIsothermDlg&)> act;
        int high, low;
        std::vector<QString> messages;
    };
    const QString upper = QStringLiteral("Upper bound limit!");
    const QString lower = QStringLiteral("Lower bound limit!");
    const QString maxMsg = QStringLiteral("Maximum is greater than minimum!");
    const QString minMsg = QStringLiteral("Minimum is less than maximum!");
    // Builds an action that types text into a bound's box. The ids and texts are literals, so
    // capturing the pointers by value is enough.
    auto type = [](const char* id, const char* text) {
        return [=](CTabIsothermDlg& p) { Type(p, id, QString::fromLatin1(text)); };
    };
    // Builds an action that steps a spin button by delta tenths. A null text steps from the
    // block's value; otherwise the text is put in the box first.
    auto step = [](const char* spin, const char* edit, const char* text, int delta) {
        return [=](CTabIsothermDlg& p) {
            if (text)
                Find<QLineEdit>(p, edit)->setText(QString::fromLatin1(text));
            Find<platform::ui::SpinButton>(p, spin)->Step(delta);
        };
    };
    // Interval records: isotherm 1 50.0..80.0, isotherm 2 -19.0..-20.0 (upper, lower).
    const Case cases[] = {
        {"max 130 above the limit", 0, type("1123", "130"), 1200, 500, {upper}},
        {"max 40 under the minimum 50", 0, type("1123", "40"), 501, 500, {maxMsg}},
        {"min -30 under the limit", 0, type("1125", "-30"), 800, -200, {lower}},
        {"min 90 over the maximum", 0, type("1125", "90"), 800, 799, {minMsg}},
        {"min 20.04", 0, type("1125", "20.04"), 800, 200, {}},
        {"min 20.06", 0, type("1125", "20.06"), 800, 201, {}},
        {"min -10.04", 0, type("1125", "-10.04"), 800, -100, {}},
        {"min -10.06", 0, type("1125", "-10.06"), 800, -101, {}},
        {"max up a tenth", 0, step("1124", "1123", nullptr, 1), 801, 500, {}},
        {"min down a tenth", 0, step("1126", "1125", nullptr, -1), 800, 499, {}},
        {"max up past the limit", 0, step("1124", "1123", "120", 1), 1200, 500, {upper}},
        {"min up onto the maximum", 0, step("1126", "1125", "79.9", 1), 800, 799, {minMsg}},
        {"isotherm 1 max down past the limit", 0, step("1124", "1123", "-20", -1), -200, 500, {lower}},
        {"isotherm 2 max down past the limit: both messages",
         1,
         step("1133", "1132", "-20", -1),
         -199,
         -200,
         {lower, maxMsg}},
    };
    // A value past a limit is cut to it: 130 becomes 1200. A bound that meets or crosses the other
    // stops a tenth short: maximum 40 against minimum 50.0 gives 501, minimum 90 against maximum
    // 80.0 gives 799. Typed values round to the nearest tenth, so 20.06 is 201 and -10.06 is -101.
    // For isotherm 2, -20.1 is first cut to -200, which equals the minimum, then raised to -199,
    // hence two messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTabIsothermDlg page(m_host);
        page.SetCameraInfo(Block().Iso(0, true, 0xFF, 800, 500).Iso(1, true, 0xFF0000, -190, -200).Info());
        // m_ui serves all cases, so boxes of the previous one must not count here.
        m_ui.boxes.clear();
        c.act(page);
        const std::int16_t high = c.k == 0 ? page.m_nIso1High : page.m_nIso2High;
        const std::int16_t low = c.k == 0 ? page.m_nIso1Low : page.m_nIso2Low;
        EXPECT_EQ(c.high, high);
        EXPECT_EQ(c.low, low);
        EXPECT_EQ(c.messages, BoxTexts());
        for (const auto& box : m_ui.boxes)
            EXPECT_EQ(QStringLiteral("Status Message"), box.caption);
    }
    EXPECT_TRUE(m_host.sent.empty()) << "bounds go out with Send Isotherm only";
}

TEST_F(WzPagesTest, IsothermPositionsAndSends) {
    CTabIsothermDlg page(m_host);
    page.SetCameraInfo(Block().Iso(0, false, 0xFF, 30000, 250).Iso(1, true, 0xFF0000, 1000, 500).Info());
    // Top to Interval with the upper bound not above the lower: one degree above.
    Find<QCheckBox>(page, "1118")->click();
    EXPECT_TRUE(Find<QRadioButton>(page, "1120")->isEnabled());
    // With the top open, the lower bound may pass the unused upper one, which stays at 260.
    Type(page, "1125", QStringLiteral("30"));
    EXPECT_EQ(300, page.m_nIso1Low);
    EXPECT_EQ(260, page.m_nIso1High);
    // Interval needs both bounds, and 260 is not above 300, so the upper one becomes 300 + 10 =
    // 310.
    Find<QRadioButton>(page, "1120")->click();
    EXPECT_EQ(310, page.m_nIso1High);
    EXPECT_TRUE(Find<QLineEdit>(page, "1123")->isEnabled());
    Find<QRadioButton>(page, "1121")->click();
    EXPECT_FALSE(Find<QLineEdit>(page, "1125")->isEnabled());
    Find<QCheckBox>(page, "1118")->click();
    EXPECT_FALSE(Find<QLineEdit>(page, "1123")->isEnabled()) << "off disables the bounds";

    Find<QPushButton>(page, "1050")->click();
    ASSERT_EQ(2u, m_host.sent.size());
    // An isotherm that is off is still sent with its colour and bounds. Bottom replaces the lower
    // bound with -30000, while the 310 from the Interval step remains.
    EXPECT_EQ((WzSent{setting::wz::kIsotherm, 0x100, 0xFF, (0x8AD0u << 16) | 310u, 0}), m_host.sent[0])
        << "Bottom, off";
    // kColorBar stands here for the p1 number of isotherm 2 switched on, not for the colour bar
    // setting.
    EXPECT_EQ((WzSent{setting::wz::kIsotherm, setting::kColorBar, 0xFF0000, (500u << 16) | 1000u, 0}), m_host.sent[1]);

    m_host.sent.clear();
    // The defaults switch both isotherms off and send them at once, without the Send button.
    // Isotherm 2 keeps its bounds of 100.0 and 50.0.
    page.InitDefaults();
    ASSERT_EQ(2u, m_host.sent.size());
    EXPECT_EQ(0x100, m_host.sent[0].p1);
    EXPECT_EQ(0xFFu, m_host.sent[0].p2);
    EXPECT_EQ(0x200, m_host.sent[1].p1);
    EXPECT_EQ(0xFF0000u, m_host.sent[1].p2);
    EXPECT_EQ((500u << 16) | 1000u, m_host.sent[1].p3);
    EXPECT_FALSE(Find<QCheckBox>(page, "1127")->isChecked());
}

TEST_F(WzPagesTest, IsothermBoundsFollowTheUnit) {
    CTabIsothermDlg page(m_host);
    // The records are Celsius tenths even in a Fahrenheit block: 1000 is shown as 212 and 250 as
    // 77.
    page.SetCameraInfo(Block().Set(21, 1).Iso(0, true, 0xFF, 1000, -30000).Iso(1, true, 0xFF0000, 30000, 250).Info());
    EXPECT_EQ(QStringLiteral("212"), Find<QLineEdit>(page, "1123")->text()) << "100.0 C shown in Fahrenheit";
    EXPECT_EQ(QStringLiteral("77"), Find<QLineEdit>(page, "1134")->text());
    EXPECT_EQ(QString::fromUtf8("(°F)"), Text(page, "1080"));
    EXPECT_EQ(2480, page.m_nTempMax);
    Find<QPushButton>(page, "1050")->click();
    ASSERT_EQ(2u, m_host.sent.size());
    // Commands carry Celsius tenths too, so showing a bound in Fahrenheit must not cost it a tenth
    // on the way back.
    EXPECT_EQ(1000u, m_host.sent[0].p3 & 0xFFFF) << "an untouched bound goes back unchanged";
    EXPECT_EQ(250u, m_host.sent[1].p3 >> 16);

    page.SetTempUnit(0);
    EXPECT_EQ(QStringLiteral("100"), Find<QLineEdit>(page, "1123")->text());
    EXPECT_EQ(1200, page.m_nTempMax);
    // Range and unit both decide the limits and can change in either order: 650 °C is 6500, and
    // the following switch to Fahrenheit makes it 12020.
    page.SetRange(1);
    EXPECT_EQ(6500, page.m_nTempMax);
    page.SetTempUnit(1);
    EXPECT_EQ(12020, page.m_nTempMax);
    EXPECT_EQ(-39, page.m_nTempMin);
}

TEST_F(WzPagesTest, IsothermColourComesFromTheColourDialog) {
    // Answers the colour dialog with a fixed colour and keeps the one it was opened with, so both
    // directions of the conversion can be checked.
    struct PickingUi : RecordingUi {
        std::optional<QColor> PickColour(QWidget*, const QColor& initial) override {
            offered = initial;
            return QColor(1, 2, 3);
        }
        QColor offered;
    } ui;
    pagekit::SetUi(&ui);
    CTabIsothermDlg page(m_host);
    page.SetCameraInfo(Block().Iso(0, true, 0xFF, 800, 500).Iso(1, true, 0xFF0000, 800, 500).Info());
    Find<ColourButton>(page, "1128")->click();
    // 0xFF0000 has its set byte on top, which is blue in a COLORREF, so the dialog has to open
    // with pure blue.
    EXPECT_EQ(QColor(0, 0, 255), ui.offered);
    Find<QPushButton>(page, "1050")->click();
    ASSERT_EQ(2u, m_host.sent.size());
    // Isotherm 1 keeps its colour: the button pressed belongs to isotherm 2.
    EXPECT_EQ(0xFFu, m_host.sent[0].p2);
    EXPECT_EQ(0x030201u, m_host.sent[1].p2) << "COLORREF: red in the low byte";
    // ui lives only as long as this test body, so the global pointer goes back to the fixture's
    // own UI.
    pagekit::SetUi(&m_ui);
}

} // namespace
} // namespace dravel_test
