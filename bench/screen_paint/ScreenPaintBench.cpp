// Four screens' scenes painted through the image view renderer: a 640 x 480 paletted frame drawn into
// an 800 x 600 scene with min/max markers, cursor readout and zoom navigator. Reports frames per second.
#include "screens/render/ImageViewRender.h"

#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "qttestkit/QtBenchMain.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

constexpr int kScreens = 4;
constexpr int kW = 640, kH = 480;

// Everything one screen needs to paint without a window or a stream. Member order matters: roi is
// built with the camera's address, and frame uses memory owned by published, so each comes after
// what it depends on.
struct Screen {
    explicit Screen(CConfigMan& config, int idx) : camera(FrameSource::Camera, idx, nullptr), roi(&camera, idx) {
        option = config.GetOption(idx);
        option->m_nImageWidth = kW;
        option->m_nImageHeight = kH;
        option->m_rcView = QRect(0, 0, 800, 600);
        option->m_bZoomImage = idx % 2; // two screens zoomed, two whole
        option->m_bShowMinMax = 1;
        camera.InitObject();
        auto& d = camera.EditableRecords().Stream();
        d.m_nWidth = kW;
        d.m_nHeight = kH;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Four bytes a pixel, row by row: x = 1, y = 2 starts at (2 * 640 + 1) * 4 = 5124.
                std::uint8_t* px = &d.m_paletted[(std::size_t(y) * kW + std::size_t(x)) * 4];
                px[0] = std::uint8_t(x * 255 / kW);
                px[1] = std::uint8_t(y * 255 / kH);
                // The index shifts this channel by 40 a screen, so the four images differ; the
                // mask wraps it at 256.
                px[2] = std::uint8_t((x + y + idx * 40) & 0xFF);
                px[3] = 0xFF;
                // Temperatures rise along both axes, from 20.0 at the top left to 20 + 1118 / 100
                // = 31.18 at the bottom right.
                d.m_temp[std::size_t(y) * kW + std::size_t(x)] = 20.0f + float(x + y) / 100.0f;
            }
        d.m_roi[0].m_bUsed = 1;
        roi.SetFrameROIIdx(0);
        d.m_roi[0].m_ptMin.x = 40;
        d.m_roi[0].m_ptMin.y = 30;
        d.m_roi[0].m_ptMax.x = 600;
        d.m_roi[0].m_ptMax.y = 450;
        camera.SetConnectionStateForRigs(ConnectionState::Streaming);
        // The records must be filled before this call, and NewestFrame is asked only after it, so
        // that there is a frame to fetch.
        camera.PublishFrame();
        published = camera.NewestFrame();
        // This QImage constructor copies nothing: it reads the published buffer in place, with kW
        // * 4 bytes a row. Holding published keeps that memory alive.
        frame = QImage(published->paletted.data(), kW, kH, kW * 4, QImage::Format_RGB32);
        scene = QImage(800, 600, QImage::Format_RGB32);
        render.SetConfigMan(&config);
        render.SetROI(&roi);
        render.SetCamera(&camera);
        render.InitNavigator(idx, QRect(10, 150, 150, 100));
    }

    // The image goes first, since it would cover the markers, readout and navigator drawn over it.
    // The scene is reused from one call to the next.
    void Paint(int idx) {
        QPainter p(&scene);
        QRect frameRect(0, 0, 800, 600);
        render.DrawImage(QRect(0, 0, 800, 600), idx, p, frame, 1.0f, frameRect);
        // These match the frame's own data: 20 + (40 + 30) / 100 = 20.7 and 20 + (600 + 450) / 100
        // = 30.5. Change them together with the ROI points and the temperature formula.
        const _export_minmax_info_ stats{20.7f, 30.5f, 40, 30, 600, 450};
        const QRectF bounds(0, 0, 800, 600);
        render.DrawMinMaxMarkers(idx, p, true, 0, false, &stats, &bounds);
        render.DrawCursorTemp(idx, p, QPointF(400, 300));
        if (option->m_bZoomImage.load())
            render.DrawZoomNavigator(idx, &camera, p, frame);
    }

    _scr_option_info_* option = nullptr;
    CCameraDataInfo camera;
    std::shared_ptr<const PublishedFrame> published;
    CVantorROI roi;
    CImageViewRender render;
    QImage frame;
    QImage scene;
};

void BM_FourScreenPaint(benchmark::State& state) {
    CConfigMan config(0);
    // Held by pointer because a Screen must stay at one address: its renderer and ROI keep
    // pointers to its members. config is declared earlier and so outlives them.
    std::array<std::unique_ptr<Screen>, kScreens> screens;
    for (int i = 0; i < kScreens; ++i)
        screens[std::size_t(i)] = std::make_unique<Screen>(config, i);
    for (auto _ : state) {
        for (int i = 0; i < kScreens; ++i)
            screens[std::size_t(i)]->Paint(i);
        benchmark::DoNotOptimize(screens[0]->scene.constBits());
    }
    // Each iteration paints four scenes, so 2 ms an iteration reads as 2000 frames per second.
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * kScreens, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourScreenPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return qvtest::RunQtBenchmarks<QGuiApplication>(argc, argv);
}
