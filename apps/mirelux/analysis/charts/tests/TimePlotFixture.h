// The time plot tests' fixtures: a plot window over a camera data object filled by hand, live or
// on a player's frame slots.
#pragma once

#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/TimePlotDlg.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "mireluxkit/ROIFixture.h"

#include "platform/ui/UiThreadHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdio>

namespace timeplottest {

using roitest::RoiRig;

class TimePlot : public ::testing::Test {
protected:
    explicit TimePlot(int screen = 0) : rig(screen) {}
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
    }
    std::unique_ptr<CTimePlotDlg> Open(int frameCount = -1) {
        auto dlg =
            std::make_unique<CTimePlotDlg>(rig.option.m_nScreenIdx, &rig.cam, &rig.roi, rig.inbox, 0, frameCount);
        dlg->OnInitDialog();
        dlg->resize(800, 500);
        return dlg;
    }
    // The statistics of `roi` as the stream thread leaves them: mean v, minimum v - 1, maximum v + 1,
    // tick `tick` ms; the clock time follows the tick from 10:00:00.000.
    void SetStats(int roi, float v, std::uint32_t tick) {
        CCameraDataInfo::EditRecords records(rig.cam);
        for (auto* image : {&records.Stream(), &records.Freeze()}) {
            _roi_stats_info_& r = image->m_roi[std::size_t(roi)];
            r.m_fAvg = v;
            r.m_fMin = v - 1;
            r.m_fMax = v + 1;
            r.m_dwStatTick = tick;
            r.m_stStatTime = {2026,
                              12,
                              4,
                              17,
                              std::uint16_t(10 + tick / 3600000),
                              std::uint16_t(tick / 60000 % 60),
                              std::uint16_t(tick / 1000 % 60),
                              std::uint16_t(tick % 1000)};
        }
    }
    // Feeds one frame with value v at tick t, storing the waiting samples before the buffers run out.
    void Feed(CTimePlotDlg& dlg, int frame, float v, std::uint32_t t, int roi = 0) {
        SetStats(roi, v, t);
        dlg.SetChartData(frame);
        if (dlg.DrawQueueSize() >= std::size_t(CTimePlotDlg::kBuffers))
            dlg.StoreWaitingSamples();
    }
    // Live: n samples, sample j (from 1) with value j and tick 1000 + 100 * j.
    void FeedLive(CTimePlotDlg& dlg, int from, int to, std::uint32_t step = 100) {
        for (int j = from; j <= to; ++j)
            Feed(dlg, -1, float(j), 1000 + step * std::uint32_t(j));
    }
    static QImage Paint(CTimePlotDlg& dlg) { return dlg.grab().toImage(); }
    static QString XLabel(CTimePlotDlg& dlg, int i, int n) {
        QString text;
        dlg.GetXAxisLabel(text, i, n, dlg.GetPlotRect());
        return text;
    }
    static std::pair<int, int> Window(const CTimePlotDlg& dlg) { return {dlg.m_nViewStart, dlg.m_nViewEnd}; }
    // Types `text` into the span box key by key, then Enter (press and release).
    static void Type(CTimePlotDlg& dlg, const QString& text, bool enter = true) {
        QLineEdit* box = dlg.SpanBox();
        for (QChar ch : text) {
            const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                            : ch == '.'   ? int(Qt::Key_Period)
                                          : Qt::Key_0 + (ch.unicode() - '0');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(box, &press);
        }
        if (enter) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &release);
        }
    }
    static void SetSpanBox(CTimePlotDlg& dlg, const QString& text) {
        dlg.SpanBox()->selectAll();
        dlg.SpanBox()->del();
        Type(dlg, text);
    }

    RoiRig rig;
};

class PlayerTimePlot : public TimePlot {
protected:
    PlayerTimePlot() : TimePlot(1000) {}
    // Frames [from, to] played in order, frame f with value f and tick 40 * f.
    void Play(CTimePlotDlg& dlg, int from, int to, int step = 1) {
        for (int f = from; step > 0 ? f <= to : f >= to; f += step)
            Feed(dlg, f, float(f), 40 * std::uint32_t(f));
    }
};

} // namespace timeplottest
