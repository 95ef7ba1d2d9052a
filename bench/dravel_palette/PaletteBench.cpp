// Dravel's gradient editor with a colour scheme at the load limit (1 MiB, 131,068 pegs): reading the
// file, one paint of the editor at the palette page's size, and a press on a peg (hit test, selection,
// repaint). Each should stay well under a second.
#include "gradient/Gradient.h"
#include "gradient/GradientCtrl.h"
#include "gradient/GradientCtrlImpl.h"

#include "dravelkit/SchemeFiles.h"
#include "qttestkit/QtBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPegs = dravelkit::kPegsAtTheLimit; // 32 + 8 x 131,068 bytes = 1 MiB

const std::vector<std::uint8_t>& Scheme() {
    static const std::vector<std::uint8_t> bytes = dravelkit::SchemeOfManyPegs(kPegs);
    return bytes;
}

// The editor at the palette page's size (vertical, marks on the right).
void Editor(CGradientCtrl& ctrl) {
    ctrl.resize(107, 294);
    std::string error;
    if (!ctrl.GetGradient().Deserialize(Scheme(), error))
        throw std::runtime_error(error);
}

void BM_LoadScheme(benchmark::State& state) {
    for (auto _ : state) {
        CGradient g;
        std::string error;
        benchmark::DoNotOptimize(g.Deserialize(Scheme(), error));
    }
}
BENCHMARK(BM_LoadScheme)->Unit(benchmark::kMillisecond);

void BM_PaintScheme(benchmark::State& state) {
    CGradientCtrl ctrl;
    Editor(ctrl);
    for (auto _ : state) {
        QImage image = ctrl.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintScheme)->Unit(benchmark::kMillisecond);

void BM_PressOnAPeg(benchmark::State& state) {
    CGradientCtrl ctrl;
    Editor(ctrl);
    const QPoint at = ctrl.Impl().GetPegRect(kPegs / 2, 1).center();
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), ctrl.mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&ctrl, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), ctrl.mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&ctrl, &release);
        QImage image = ctrl.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PressOnAPeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return qvtest::RunQtBenchmarks<QApplication>(argc, argv);
}
