/*
 * Draws frames and overlays into an off-screen 800 x 600 image and checks single pixels, so no
 * window has to be shown. The fixture builds one synthetic 640 x 480 frame, publishes it through
 * the camera object and hands the renderer its configuration, ROI set, camera and a hand-driven
 * clock. A test then changes options, ROI statistics or temperatures, publishes again where the
 * overlays need the new data, draws with a QPainter and compares colours. View positions are image
 * positions times 1.25 unless a test replaces the view rectangle.
 */
#include "screens/render/ImageViewRender.h"

#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kDrawScreen = 1;
constexpr int kW = 640, kH = 480;

// Palette indexes of the frame's four quadrants.
constexpr std::array<int, 4> kQuadrantIndex = {10, 80, 160, 240};

// FillFrame colours its pixels through this function and Quadrant() reads the expected colour
// through it too, so frame and expectation share one byte order. Index 80 gives (80, 175, 48),
// since 80 * 7 = 560 and 560 & 0xFF = 48.
QRgb PaletteColour(const _image_data_info_& d, int index) {
    const auto& pal = d.m_palette[0];
    return qRgb(pal[std::size_t(index) * 3], pal[std::size_t(index) * 3 + 1], pal[std::size_t(index) * 3 + 2]);
}

// Members are built in declaration order and destroyed in reverse: the configuration and the
// camera must stand before the ROI set and the renderer, which are given pointers to them.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        option = config.GetOption(kDrawScreen);
        option->m_nImageWidth = kW;
        option->m_nImageHeight = kH;
        // 800 / 640 and 600 / 480 are both 1.25, so image and view positions convert by one factor
        // on both axes.
        option->m_rcView = QRect(0, 0, 800, 600);
        camera.InitObject();
        render.SetConfigMan(&config);
        render.SetROI(&roi);
        render.SetCamera(&camera);
        // The renderer reads the member at each call, so a test moves time just by assigning to
        // tick. The first sampling interval counts from the 1000 it holds here.
        render.SetTickSource([this] { return tick; });
        render.InitNavigator(kDrawScreen, QRect(10, 150, 150, 100));
        {
            // The inner scope ends the edit before the frame is published below.
            CCameraDataInfo::EditRecords records(camera);
            FillFrame(records.Stream());
        }
        camera.SetConnectionStateForRigs(ConnectionState::Streaming);
        Publish();
    }

    // What the stream thread does at the end of a frame; the overlays read the published frame.
    void Publish() {
        camera.PublishFrame();
        // Holding the shared pointer keeps the pixels alive that Frame() wraps. Publishing again
        // replaces it, so an image obtained earlier must not be used after that.
        published = camera.NewestFrame();
    }

    // One temperature of the live (or frozen) record, published as the newest frame.
    void PublishTemp(std::size_t at, float value, bool frozen = false) {
        // The state is set on each call, so a call without the frozen flag also returns the camera
        // to streaming.
        camera.SetConnectionStateForRigs(frozen ? ConnectionState::Frozen : ConnectionState::Streaming);
        {
            CCameraDataInfo::EditRecords records(camera);
            (frozen ? records.Freeze() : records.Stream()).m_temp[at] = value;
        }
        Publish();
    }

    // A paletted frame as the pipeline leaves it: BGRA bytes of palette entries.
    void FillFrame(_image_data_info_& d) {
        d.m_nWidth = kW;
        d.m_nHeight = kH;
        for (int i = 0; i < 256; ++i) {
            d.m_palette[0][std::size_t(i) * 3] = std::uint8_t(i);
            d.m_palette[0][std::size_t(i) * 3 + 1] = std::uint8_t(255 - i);
            d.m_palette[0][std::size_t(i) * 3 + 2] = std::uint8_t((i * 7) & 0xFF);
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Bit 1 is the lower half and bit 0 the right half: 0 top left, 1 top right, 2
                // bottom left, 3 bottom right. Pixel (320, 239) is in quadrant 1, pixel (320, 240)
                // in quadrant 3.
                const int q = (y >= kH / 2 ? 2 : 0) + (x >= kW / 2 ? 1 : 0);
                const QRgb c = PaletteColour(d, kQuadrantIndex[std::size_t(q)]);
                std::uint8_t* px = &d.m_paletted[(std::size_t(y) * kW + std::size_t(x)) * 4];
                // Format_RGB32 keeps 0xffRRGGBB in a 32-bit word, which on a little-endian machine
                // lies in memory as blue, green, red, 0xFF.
                px[0] = std::uint8_t(qBlue(c));
                px[1] = std::uint8_t(qGreen(c));
                px[2] = std::uint8_t(qRed(c));
                px[3] = 0xFF;
            }
    }

    // The image wraps the published bytes without copying them, hence the explicit line length of
    // four bytes per pixel.
    QImage Frame() const { return QImage(published->paletted.data(), kW, kH, kW * 4, QImage::Format_RGB32); }

    static QImage Scene() {
        // A new QImage has undefined contents, so it is filled before use; the tests also rely on
        // black where nothing was drawn.
        QImage scene(800, 600, QImage::Format_RGB32);
        scene.fill(Qt::black);
        return scene;
    }

    QRgb Quadrant(int q) {
        const CCameraDataInfo::ReadRecords records(camera);
        return PaletteColour(records.Stream(), kQuadrantIndex[std::size_t(q)]);
    }

    std::uint32_t tick = 1000;
    CConfigMan config{0};
    _scr_option_info_* option = nullptr;
    CCameraDataInfo camera{FrameSource::Camera, kDrawScreen, nullptr};
    std::shared_ptr<const PublishedFrame> published;
    CVantorROI roi{&camera, kDrawScreen};
    CImageViewRender render;
};

// Compares channel by channel, each with its own tolerance, to absorb the rounding of blended
// colours.
bool Near(QRgb a, QRgb b, int tolerance = 1) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool Reddish(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
}

bool Bluish(QRgb p) {
    return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80;
}

} // namespace

TEST_F(Drawing, FrameFillsTheViewWithPaletteColours) {
    QImage scene = Scene();
    {
        QPainter p(&scene);
        QRect frameRect(0, 0, 800, 600);
        render.DrawImage(QRect(0, 0, 800, 600), kDrawScreen, p, Frame(), 1.0f, frameRect);
    }
    EXPECT_EQ(scene.pixel(200, 150), Quadrant(0));
    EXPECT_EQ(scene.pixel(600, 150), Quadrant(1));
    EXPECT_EQ(scene.pixel(200, 450), Quadrant(2));
    EXPECT_EQ(scene.pixel(600, 450), Quadrant(3));
    // The two extreme corners show that scaling leaves no uncovered border at the view's edges.
    EXPECT_EQ(scene.pixel(0, 0), Quadrant(0));
    EXPECT_EQ(scene.pixel(799, 599), Quadrant(3));
}

TEST_F(Drawing, ZoomViewShowsTheZoomSource) {
    option->m_bZoomImage = 1;
    // Source (213,144)-(426,336) straddles the quadrant corner at (320,240).
    QImage scene = Scene();
    {
        QPainter p(&scene);
        QRect frameRect(0, 0, 800, 600);
        render.DrawImage(QRect(0, 0, 800, 600), kDrawScreen, p, Frame(), 1.0f, frameRect);
    }
    // View (100, 100) falls on source x = 213 + 100 * 213 / 800, about 239, and y = 144 + 100 *
    // 192 / 600 = 176, still left of and above the corner. View (700, 500) falls on about (399,
    // 304), beyond it on both axes.
    EXPECT_EQ(scene.pixel(100, 100), Quadrant(0));
    EXPECT_EQ(scene.pixel(700, 100), Quadrant(1));
    EXPECT_EQ(scene.pixel(100, 500), Quadrant(2));
    EXPECT_EQ(scene.pixel(700, 500), Quadrant(3));
}

TEST_F(Drawing, DimmedFrameAtHalfOpacity) {
    QImage scene = Scene();
    {
        QPainter p(&scene);
        QRect empty;
        render.DrawImage(QRect(0, 0, 800, 600), kDrawScreen, p, Frame(), 0.5f, empty);
    }
    // Over black, half opacity halves each channel: entry 240 is (240, 15, 144), so about (120, 7,
    // 72) is expected.
    const QRgb c = Quadrant(3);
    EXPECT_TRUE(Near(scene.pixel(600, 450), qRgb(qRed(c) / 2, qGreen(c) / 2, qBlue(c) / 2), 2));
}

TEST_F(Drawing, AlarmFrameOutlineAndFill) {
    QImage scene = Scene();
    QRect frame(0, 0, 100, 80);
    {
        QPainter p(&scene);
        CImageViewRender::DrawAlarmFrame(p, frame, 0x0000FF, false, 1.0f, 4); // red as COLORREF
    }
    // The outline shrinks the caller's rectangle by half the line width on each side. A 4 px line
    // centred on that edge covers columns 0 to 3, which is why both 0 and 3 are red.
    EXPECT_EQ(frame, QRect(2, 2, 96, 76));
    EXPECT_EQ(scene.pixel(0, 40), qRgb(255, 0, 0));
    EXPECT_EQ(scene.pixel(3, 40), qRgb(255, 0, 0));
    EXPECT_EQ(scene.pixel(50, 40), qRgb(0, 0, 0));
    EXPECT_EQ(scene.pixel(150, 40), qRgb(0, 0, 0));

    QRect fill(0, 0, 100, 80);
    scene = Scene();
    {
        QPainter p(&scene);
        CImageViewRender::DrawAlarmFrame(p, fill, 0xFF0000, true, 0.5f, 4); // blue, half opaque
    }
    // A fill leaves the caller's rectangle as it was. Half of 255 over black gives 127 or 128, and
    // column 100 is the first one outside a width of 100.
    EXPECT_EQ(fill, QRect(0, 0, 100, 80));
    EXPECT_TRUE(Near(scene.pixel(50, 40), qRgb(0, 0, 128), 1));
    EXPECT_EQ(scene.pixel(100, 40), qRgb(0, 0, 0));
}

// A sample is taken only when more than 100 ms have passed since the last one; otherwise the
// earlier value stays. The steps below depend on each other, because every successful sample
// restarts the interval.
TEST_F(Drawing, CursorTemperatureIsSampledEvery100ms) {
    // 125 / 1.25 = 100 and 250 / 1.25 = 200, so the cursor stands on column 100 of row 200.
    const std::size_t at = 200 * kW + 100; // view (125, 250)
    PublishTemp(at, 25.5f);
    QImage scene = Scene();
    QPainter p(&scene);
    const auto sample = [&](std::uint32_t now) {
        tick = now;
        render.DrawCursorTemp(kDrawScreen, p, QPointF(125, 250));
        return render.GetSampledTemp();
    };
    EXPECT_EQ(sample(1050), 0.0f);
    EXPECT_EQ(sample(1100), 0.0f); // exactly 100 ms is not more than 100
    EXPECT_EQ(sample(1101), 25.5f);
    PublishTemp(at, 30.0f);
    EXPECT_EQ(sample(1150), 25.5f);
    // The last sample was at 1101, so 1201 is exactly 100 ms later and still too early; 1202 is
    // the first tick that reads the new value.
    EXPECT_EQ(sample(1201), 25.5f);
    EXPECT_EQ(sample(1202), 30.0f);
    EXPECT_EQ(render.GetReadoutText().strText, QStringLiteral("[ 30.00 ]\r\n[100, 200]"));
    // The box is centred on the cursor, 125 - 80 / 2 = 85, and starts 20 px below it.
    EXPECT_EQ(render.GetReadoutText().rcArea, QRect(85, 270, 80, 40));

    // Frozen: the frozen copy's plane.
    PublishTemp(at, 40.0f, true);
    EXPECT_EQ(sample(1303), 40.0f);
    PublishTemp(at, 30.0f);

    // The tick wraps.
    tick = 0xFFFFFFF0u;
    // Setting the source again restarts the interval at the current tick. Unsigned subtraction
    // then survives the wrap: 0x50 - 0xFFFFFFF0 = 0x60, which is 96.
    render.SetTickSource([this] { return tick; });
    EXPECT_EQ(sample(0x50), 40.0f); // 96 ms later
    EXPECT_EQ(sample(0x60), 30.0f); // 112 ms later

    // A point off the image does not read a neighbouring row.
    EXPECT_EQ(sample(0x1000), 30.0f);
    PublishTemp(at, 12.0f);
    tick = 0x2000;
    // View x = -10 is image column -8; used unchecked, 200 * 640 - 8 would land on column 632 of
    // row 199. The earlier sample stays instead.
    render.DrawCursorTemp(kDrawScreen, p, QPointF(-10, 250));
    EXPECT_EQ(render.GetSampledTemp(), 30.0f);
    p.end();

    // No temperature plane: no readout.
    CCameraDataInfo empty{FrameSource::Camera, kDrawScreen, nullptr};
    render.SetCamera(&empty);
    QImage blank = Scene();
    QPainter q(&blank);
    // Well over 100 ms after the last sample, so it is the missing plane and not the interval that
    // prevents a reading.
    tick = 0x3000;
    render.DrawCursorTemp(kDrawScreen, q, QPointF(125, 250));
    q.end();
    EXPECT_EQ(render.GetSampledTemp(), 30.0f);
    EXPECT_EQ(blank, Scene());
}

TEST_F(Drawing, MarkersAndNavigatorArtifact) {
    option->m_bShowMinMax = 1;
    _roi_stats_info_& whole = (*camera.EditableRecords().StreamROI(0));
    roi.SetFrameROIIdx(0);
    whole.m_bUsed = 1;
    whole.m_ptMin.x = 100;
    whole.m_ptMin.y = 100;
    whole.m_ptMax.x = 500;
    whole.m_ptMax.y = 400;
    {
        CCameraDataInfo::EditRecords records(camera);
        FillFrame(records.Stream());
    }
    // The overlays read the published frame, so the ROI statistics written above take effect only
    // with this publication.
    Publish();

    QImage scene = Scene();
    {
        QPainter p(&scene);
        QRect frameRect(0, 0, 800, 600);
        render.DrawImage(QRect(0, 0, 800, 600), kDrawScreen, p, Frame(), 1.0f, frameRect);
        // Repeats the positions written into the ROI above, so the same pixels are expected
        // whichever of the two the markers are drawn from.
        const _export_minmax_info_ stats{20.5f, 38.25f, 100, 100, 500, 400};
        const QRectF bounds(0, 0, 800, 600);
        render.DrawMinMaxMarkers(kDrawScreen, p, true, 0, false, &stats, &bounds);
        render.DrawZoomNavigator(kDrawScreen, &camera, p, Frame());
        // View (400, 300) divided by 1.25 is image (320, 240), the element set here; the 200 ms
        // step lets the next draw sample it.
        PublishTemp(240 * kW + 320, 31.75f);
        tick += 200;
        render.DrawCursorTemp(kDrawScreen, p, QPointF(400, 300));
    }
    EXPECT_EQ(render.GetSampledTemp(), 31.75f);
    // Min at view (125,125) with its label above, so its arrow turns up; max at (625,500), arrow below.
    EXPECT_TRUE(Bluish(scene.pixel(125, 117)));
    EXPECT_TRUE(Reddish(scene.pixel(625, 508)));
    // Navigator dots: min at (10 + 100 * 1.25 / 5.33, 150 + 100 * 1.25 / 6), max likewise.
    EXPECT_TRUE(Bluish(scene.pixel(33, 171)));
    EXPECT_TRUE(Reddish(scene.pixel(127, 233)));

    const char* dir = std::getenv("QV_ARTIFACT_DIR");
    const QString out = QString::fromUtf8(dir ? dir : ".");
    QDir().mkpath(out);
    EXPECT_TRUE(scene.save(out + QStringLiteral("/render_markers_navigator.png")));
}

// With the panels shown the picture lies below the caption bar and left of the colour-bar column: a
// marker at the picture's right edge and one at its top get their labels whole within the picture,
// none of their text under the panels.
TEST_F(Drawing, MarkerLabelsStayWithinThePictureBesideThePanels) {
    // The screen's window is 640 x 400; the picture its part beside the panels.
    QWidget window;
    // A QWidget needs a living QApplication even though this one is never shown.
    window.resize(640, 400);
    render.SetOwner(&window);
    const QRect picture(0, 35, 550, 305);
    option->m_rcView = picture;
    // The view rectangle changed after SetUp, so the scale has to follow: 550 / 640 across and 305
    // / 480 down, no longer equal.
    option->CalcScale();
    option->m_bShowMinMax = 1;
    _roi_stats_info_& whole = (*camera.EditableRecords().StreamROI(0));
    roi.SetFrameROIIdx(0);
    whole.m_bUsed = 1;
    whole.m_ptMin.x = kW / 2; // 38 px below the picture's top: its label goes above it
    whole.m_ptMin.y = 60;
    whole.m_ptMax.x = 617; // 20 px left of the picture's right edge, 110 px of the window's
    whole.m_ptMax.y = kH / 2;
    {
        CCameraDataInfo::EditRecords records(camera);
        FillFrame(records.Stream());
    }
    Publish();
    QImage scene = Scene();
    {
        QPainter p(&scene);
        // No frame is drawn beneath, so the bright pixels counted below can come only from the
        // markers.
        render.DrawMinMaxMarkers(kDrawScreen, p, false, 0, false, nullptr, nullptr);
    }
    const char* dir = std::getenv("QV_ARTIFACT_DIR");
    const QString out = QString::fromUtf8(dir ? dir : ".");
    QDir().mkpath(out);
    scene.save(out + QStringLiteral("/render_marker_labels_panels.png"));
    // The labels' white text, within the picture only.
    int inside = 0, outside = 0;
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x) {
            const QRgb c = scene.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200)
                ++(picture.contains(x, y) ? inside : outside);
        }
    // The lower limit keeps the test from passing when no label was drawn at all.
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // The window is local and dies before the fixture's renderer, so the renderer must let go of
    // it here.
    render.SetOwner(nullptr);
}
