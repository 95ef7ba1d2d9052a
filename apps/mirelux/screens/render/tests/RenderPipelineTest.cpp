// The renderer on frames that came through the whole pipeline from the simulated camera on loopback.
#include "screens/render/ImageViewRender.h"

#include "analysis/roi/VantorROI.h"

#include "camsim/CamSim.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "testkit/CameraData.h"
#include "testkit/WaitFor.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace {

// The arrow is drawn over a live picture, so a range of strong reds is accepted rather than one
// exact colour.
bool Reddish(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
}

} // namespace

TEST(RenderPipeline, PalettedFrameMarkersAndReadoutFromALiveCamera) {
    ASSERT_TRUE(qvtest::EnsureCameraData());
    camsim::Options o;
    // Port 0 lets the system choose a free port; the camera is told the real one through
    // sim.Port() once the simulator has started.
    o.port = 0;
    o.fps = 30;
    o.prerender = 4;
    camsim::Simulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;

    constexpr int kScreen = 0;
    CConfigMan config(0);
    _scr_option_info_* option = config.GetOption(kScreen);
    option->m_nAGCMode = 2;
    option->m_bShowMinMax = 1;
    CCameraDataInfo camera(FrameSource::Camera, kScreen, option);
    camera.SetConnectPort(sim.Port());
    ASSERT_EQ(camera.Connect(256, "127.0.0.1", 15001), 1);
    // The result of the wait is not used; the assertion after it repeats the condition and reports
    // a timeout.
    qvtest::WaitFor([&] { return camera.FramesSinceConnect() >= 3; });
    ASSERT_GE(camera.FramesSinceConnect(), 3u);

    const int w = camera.ImageWidth(), h = camera.ImageHeight();
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    option->m_nImageWidth = w;
    option->m_nImageHeight = h;
    // With view and image the same size, an ROI position can serve directly as a cursor or pixel
    // position, and drawing must not blend neighbouring pixels.
    option->m_rcView = QRect(0, 0, w, h); // one view pixel per image pixel

    CVantorROI roi(&camera, kScreen);
    roi.SetOption(option);
    CImageViewRender render;
    render.SetConfigMan(&config);
    render.SetROI(&roi);
    render.SetCamera(&camera);
    render.InitNavigator(kScreen, QRect(10, 150, 150, 100));
    // The index is used further down to address the ROI array, so -1 has to stop the test here.
    ASSERT_GE(roi.GetFrameROIIdx(), 0);

    QImage scene(w, h, QImage::Format_RGB32);
    bool sameColours = true;
    QPointF maxPoint;
    float maxTemp = 0, cursorTemp = 0;
    {
        // The camera is still streaming while grey levels, ROI statistics and published pixels are
        // compared with one another. They must belong to the same frame, so the record is held for
        // reading until the block ends.
        const CCameraDataInfo::ReadRecords records(camera);
        const _image_data_info_& d = records.Stream();
        const std::shared_ptr<const PublishedFrame> newest = camera.NewestFrame();
        ASSERT_TRUE(newest);
        // Wraps the published bytes without a copy; the shared pointer above keeps them alive
        // while the image is in use.
        const QImage frame(newest->paletted.data(), w, h, w * 4, QImage::Format_RGB32);
        QPainter p(&scene);
        QRect frameRect(0, 0, w, h);
        render.DrawImage(QRect(0, 0, w, h), kScreen, p, frame, 1.0f, frameRect);

        // Every pixel shows the palette entry of its grey level (entries are blue, green, red).
        const std::uint8_t* lut = camera.GetPaletteLUT();
        // Samples 69 rows of 128 pixels. The first mismatch ends both loops, so a wrong palette
        // gives one failure message instead of thousands.
        for (int y = 0; y < h && sameColours; y += 7)
            for (int x = 0; x < w; x += 5) {
                const std::uint8_t g = d.m_grey[std::size_t(y) * w + std::size_t(x)];
                const QRgb expected = qRgb(lut[3 * g + 2], lut[3 * g + 1], lut[3 * g]);
                if (scene.pixel(x, y) != expected) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    sameColours = false;
                    break;
                }
            }

        const _roi_stats_info_& whole = d.m_roi[std::size_t(roi.GetFrameROIIdx())];
        ASSERT_TRUE(whole.m_bUsed);
        maxPoint = QPointF(whole.m_ptMax.x, whole.m_ptMax.y);
        maxTemp = whole.m_fMax;
        // Taken from the published temperatures at the maximum's position, so it checks that the
        // statistics and the published plane agree.
        cursorTemp = newest->temp[std::size_t(whole.m_ptMax.y) * w + std::size_t(whole.m_ptMax.x)];

        render.DrawMinMaxMarkers(kScreen, p, false, 0, false, nullptr, nullptr);
        std::uint32_t tick = 5000;
        // Setting the source starts the interval at 5000; 5101 is then 101 ms later, just over the
        // 100 ms limit.
        render.SetTickSource([&tick] { return tick; });
        tick += 101; // the next draw samples
        render.DrawCursorTemp(kScreen, p, maxPoint);
    }
    EXPECT_TRUE(sameColours);
    EXPECT_FLOAT_EQ(render.GetSampledTemp(), cursorTemp);
    EXPECT_FLOAT_EQ(cursorTemp, maxTemp);

    // The maximum's arrow body lies 6 px from its point, turned by the label's angle.
    const auto label = CImageViewRender::PlaceMarkerLabel(maxPoint, true, QRectF(0, 0, w, h), false);
    const double a = label.angle * M_PI / 180.0;
    // Turns the offset (0, 6) by the label's angle: 0 degrees probes 6 px below the point, 90
    // degrees 6 px to its left and 180 degrees 6 px above.
    const QPointF body = maxPoint + QPointF(-6 * std::sin(a), 6 * std::cos(a));
    EXPECT_TRUE(Reddish(scene.pixel(body.toPoint()))) << body.x() << "," << body.y();

    // Shuts down from the consumer to the source: the stream thread first, then the connection,
    // and the simulator last.
    camera.StreamStopThread();
    camera.Close();
    sim.Stop();
}
