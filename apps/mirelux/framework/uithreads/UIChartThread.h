// Host of one chart window or statistics viewer of a screen.
#pragma once

#include "platform/ui/Message.h"
#include "platform/ui/UiThreadHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CCameraDataInfo;
class CVantorROI;
class CSubject;

// The series table of a chart window, read to learn whether it still shows an ROI.
class IChartSeriesTable {
public:
    virtual ~IChartSeriesTable() = default;
    [[nodiscard]] virtual int GetSeriesCount() const = 0;
    [[nodiscard]] virtual bool IsSeriesShown(int series) const = 0;
};

// What the screen's ROI set and the camera's stream thread call on a chart window (kinds 1-4).
class IChartWindow : public IChartSeriesTable {
public:
    // Stream thread, under the camera's chart-window lock: one processed frame (-1 live).
    virtual void SetChartData(int frameIndex) = 0;
    // WM_USER+49: a ROI got a new name or properties.
    virtual void OnROIChanged(int roiIndex) = 0;
    // WM_USER+52: a ROI was deleted.
    virtual void OnROIDeleted(int roiIndex) = 0;
};

class CUIChartThread : public platform::ui::UiThreadHost {
public:
    enum Kind { kStatistics = 0, kHistogram = 1, kProfile = 2, kOscilloscope = 3, kTimePlot = 4 };

    // The measurement windows register how they are made (by kind) and where a camera's screen
    // index comes from; without them a chart host shows nothing.
    struct Hooks {
        std::function<QWidget*(CUIChartThread& thread)> create;
        std::function<int(CCameraDataInfo* camera)> screenIndexOf;
    };
    static void SetHooks(Hooks hooks);

    CUIChartThread();
    ~CUIChartThread() override;

    // True when the chart (kinds 1-4) shows no ROI series any more.
    [[nodiscard]] bool IsChartEmpty() const;
    // Places a chart window at the screen's next cascade position, 550 x 400, and shows it.
    void ShowChartWindow(QWidget* window);

    // Filled by the creator before Resume().
    int m_nScreenIdx = -1;
    int m_nChartKind = -1;
    CCameraDataInfo* m_pCameraData = nullptr;
    CVantorROI* m_pROI = nullptr;
    platform::ui::WindowHandle m_hOwner;
    CSubject* m_pSubject = nullptr;
    int m_nROIIdx = -1;
    int m_nSeq = -1;
    // Where the chart window goes (its screen's cascade); unset places it at the corner.
    std::function<QPoint()> m_nextChartPosition;
    // Told of the chart window once it exists (null when none was made).
    std::function<void(QWidget* window)> m_onWindow;
    int m_nFrameCount = -1;

    QPointer<QWidget> m_pStatDlg;
    QPointer<QWidget> m_pProfileDlg;
    QPointer<QWidget> m_pHistogramDlg;
    QPointer<QWidget> m_pOscilloscopeDlg;
    QPointer<QWidget> m_pTimePlotDlg;

protected:
    bool InitInstance() override;
    int ExitInstance() override;

private:
    [[nodiscard]] QWidget* ChartWindow() const;
};
