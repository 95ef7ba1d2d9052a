// Output job records: one job (export or periodic record), its five frame snapshots and the kind table.
#pragma once

#include "framework/config/ScrOptionInfo.h"
#include "model/recording/RecordFileNames.h"
#include "platform/sys/Event.h"
#include "qv_link/QvLinkTypes.h"
#include "common/ThreadSafety.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QBrush;
class QPainter;
class QRectF;

constexpr int kOutputSnapshots = 5;
constexpr int kOutputRoiSlots = 20;
constexpr int kOutputConditionRois = 4;

// Output kinds; a stoppable kind's stop code is kind + 1.
enum OutputKind : std::uint32_t {
    kExportCSV = 0,
    kExportIsotherm = 1,
    kExportBMP = 2,
    kExportPNG = 3,
    kExportJPEG = 4,
    kExportROICSV = 5,
    kExportSingleFrame = 6,
    kRecordCSV = 7,
    kRecordROICSV = 9,
    kRecordStatROICSV = 11,
    kRecordImage = 13,
    kAlarmSingleFrame = 15,
    kAlarmCSV = 16,
    kAlarmROIsCSV = 18,
    kAlarmStatROIsCSV = 20,
    kAlarmImage = 22,
};

// Kinds 0 to 6 end after one file whatever their one-shot flag says.
[[nodiscard]] constexpr bool IsExportKind(std::uint32_t kind) {
    return kind <= kExportSingleFrame;
}
[[nodiscard]] constexpr bool IsImageKind(std::uint32_t kind) {
    return kind == kExportBMP || kind == kExportPNG || kind == kExportJPEG || kind == kRecordImage ||
           kind == kAlarmImage;
}

// One ROI as a snapshot needs it: definition and the frame's statistics, without the
// per-ROI temperature buffer (no writer reads it).
struct _output_roi_info_ {
    int m_nIndex = -1;
    int m_bInUse = 0;
    int m_bShowName = 1;
    int m_bLocalParam = 0;
    int m_nType = 2; // 0 point, 1 line, 2 rectangle, 3 ellipse, 4 polygon
    float m_fMin = 0, m_fMax = 0, m_fAvg = 0, m_fStd = 0;
    int m_nMinX = 0, m_nMinY = 0, m_nMaxX = 0, m_nMaxY = 0;
    int m_nPixelCount = 0;
    int m_nX1 = 0, m_nY1 = 0, m_nX2 = 0, m_nY2 = 0;           // the two defining points
    int m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0; // bounding box, edges inclusive
    std::vector<std::array<int, 2>> m_polygon;
    std::string m_strName;
    std::uint32_t m_color = 0;
    float m_fEmissivity = 0.95f, m_fAtmTemp = 20.0f, m_fAtmTrans = 1.0f, m_fZeroOffset = 0.0f;
};

// One alarm of the camera as a job needs it (names, condition ROIs) and an image draws it.
struct _output_alarm_info_ {
    int m_nIdx = -1; // slot in the camera's alarm-index mask
    int m_nPos = -1; // position in the camera's alarm list
    std::string m_strAlias;
    int m_bEnable = 1;
    int m_bOn = 0;
    int m_nScheduleType = 0;
    std::uint32_t m_emphasisColor = 255; // COLORREF 0x00BBGGRR
    int m_bFillROI = 0;
    float m_fFillAlpha = 0;
    int m_nLineWidth = 5;
    std::vector<int> m_conditionRois; // in condition order, repeats allowed
};

// The jobs read the screen's output settings (its ENVIRONMENT_INFO row) as a copy.
using _output_settings_ = _environment_info_;

// The screen's ROIs as an exported picture draws them: copied with the snapshot on the stream
// thread, drawn on the job's thread into the image area of the picture.
class IOutputROIDrawing {
public:
    virtual ~IOutputROIDrawing() = default;
    [[nodiscard]] virtual int Count() const = 0;
    virtual void Draw(QPainter& target, bool realSize, const QRectF& imageArea) const = 0;
};

// The screen's colour bar as an exported picture draws it: its isotherms copied with the snapshot on
// the stream thread, drawn on the job's thread by the bar's own drawing over the snapshot's scale.
class IOutputColorBarDrawing {
public:
    virtual ~IOutputColorBarDrawing() = default;
    virtual void Draw(QPainter& target, int darkTheme, const QBrush* scaleBrush, const std::array<float, 257>& scale,
                      const QRectF& area) const = 0;
};

// One frame snapshot of a job, allocated with the job and reused.
struct _output_frame_info_ {
    _output_frame_info_(int width, int height);
    _output_frame_info_(const _output_frame_info_&) = delete;
    _output_frame_info_& operator=(const _output_frame_info_&) = delete;

    // Zeroes what the stream thread fills before each use.
    void Clear();

    int m_nWidth, m_nHeight;
    std::vector<std::uint32_t> m_roiMask;
    std::vector<float> m_temp;
    std::array<std::vector<float>, kOutputConditionRois> m_roiTemp;
    std::array<bool, kOutputConditionRois> m_bRoiTempLocal{}; // kind 18: plane i holds ROI i's own temperatures
    std::array<float, 257> m_greyScale{};
    std::vector<std::uint32_t> m_colour; // 0xAARRGGBB (BGRA bytes)
    float m_fMin = 0, m_fMax = 0;
    float m_fMinX = 0, m_fMinY = 0, m_fMaxX = 0, m_fMaxY = 0;
    std::array<int, 4> m_roiBox{};                                         // left, top, right, bottom
    std::array<std::array<int, 4>, kOutputConditionRois> m_conditionBox{}; // kind 18
    int m_nROICount = 0;
    std::array<_output_roi_info_, kOutputRoiSlots> m_roi;
    std::array<std::uint8_t, 21> m_fileHeader{};
    std::array<std::uint8_t, 1001> m_dataHeader{};
    IRF_IR_CAM_DATA_T m_camData{};
    std::vector<std::uint16_t> m_raw; // width x (height + 1): the frame and its trailer row

    // Facts of the frame that the writers use, copied on the stream thread.
    QString m_strPath;                                    // the file made for this frame
    std::array<QString, kOutputConditionRois> m_roiPaths; // kinds 18 and 20
    QString m_strNameFault;                               // why no file could be named for this frame
    int m_nConditionCount = 0;                            // kinds 18 and 20
    std::array<int, kOutputConditionRois> m_conditionROIIdx{-1, -1, -1, -1};
    std::vector<_output_alarm_info_> m_alarms; // image kinds
    std::array<std::uint8_t, 768> m_palette{}; // colour-bar gradient, RGB
    int m_bAlarmOption = 0;                    // the screen's ALARM option
    int m_bZoomView = 0;
    int m_nClientWidth = 0, m_nClientHeight = 0; // the screen's client size
    std::uint8_t m_nDynamicRange = 0xFF;
    float m_fEmissivity = 0.95f, m_fAtmTemp = 20.0f, m_fAtmTrans = 1.0f, m_fZeroOffset = 0.0f;
    _output_settings_ m_settings;                             // the screen's output settings when the frame was taken
    std::shared_ptr<const IOutputROIDrawing> m_roiDrawing;    // image kinds; null when nobody draws ROIs
    std::shared_ptr<const IOutputColorBarDrawing> m_colorBar; // image kinds with the colour bar; null without
};

// One export or periodic record job.
struct _output_data_info_ {
    _output_data_info_(int screenIdx, int kind, int width, int height, int alarmIdx, int alarmNumber);
    ~_output_data_info_();
    _output_data_info_(const _output_data_info_&) = delete;
    _output_data_info_& operator=(const _output_data_info_&) = delete;

    // The trace name of a kind (alarm kinds always "Record ..."; kind 15 and unknown kinds empty).
    [[nodiscard]] QString GetTypeName(int kind) const;

    int m_nScreenIdx;
    int m_nAlarmIdx;
    int m_nAlarmNumber;
    int m_nIsoIdx = -1;
    std::uint32_t m_nKind;
    std::atomic<std::uint8_t> m_bFirstFrame{1};
    std::atomic<std::uint8_t> m_bFinished{0};
    std::atomic<std::uint8_t> m_bThreadBusy{0};
    std::uint32_t m_dwIntervalTick = 0;
    int m_nWidth, m_nHeight;
    // Named on the stream thread (kinds 11 and 20 keep their first-frame names).
    QString m_strNamedPath;
    std::array<QString, kOutputConditionRois> m_strNamedROIPaths;
    // Written last, on the job's thread (the end notice names it, or tells why no file was named).
    QString m_strFilePath, m_strWriteFault;
    std::array<QString, kOutputConditionRois> m_strROIFilePaths;
    std::array<recording::FileName, kOutputConditionRois> m_strROINameParts;
    // Manual naming: what the user chose in the save dialog.
    QString m_strFullPath, m_strFileName, m_strFileTitle, m_strExt, m_strFolder;
    std::uint32_t m_nClashCount = 0;
    std::uint32_t m_nTsqFrameCount = 0;
    void* m_hTsq = nullptr;
    std::uint8_t m_nModelCode = 0;

    std::array<std::unique_ptr<_output_frame_info_>, kOutputSnapshots> m_snapshots;
    qv::Mutex m_queueLock; // guards both queues
    std::deque<_output_frame_info_*> m_freeQueue QV_GUARDED_BY(m_queueLock);
    std::deque<_output_frame_info_*> m_dataQueue QV_GUARDED_BY(m_queueLock);
    platform::Event m_stopEvent{platform::Event::Reset::Manual};
    platform::Event m_dataEvent{platform::Event::Reset::Auto};
    platform::Event m_endedEvent{platform::Event::Reset::Manual};

    int m_nROIIdx = -1;
    std::array<int, kOutputConditionRois> m_conditionROIIdx{-1, -1, -1, -1};
    int m_nConditionCount = 0;
    QString m_strROIName; // kinds 5, 9, 11: the ROI's name
    QString m_strTitle;   // image kinds: the title, copied before each image on the job's thread
    // Image options, copied before each image.
    bool m_bRealSize = false, m_bIncColorBar = false, m_bShowMinMax = false, m_bShowROI = false, m_bShowROIName = false,
         m_bTimeStamp = false, m_bTitle = false;
    std::uint32_t m_nTimeStampDateType = 0, m_nTimeStampLoc = 0;
    int m_nImageWidth = 0, m_nImageHeight = 0;
    std::array<float, 4> m_imageRect{}; // left, top, right, bottom
    float m_fCanvasWidth = 0, m_fCanvasHeight = 0;

    std::atomic<std::uint8_t> m_bRunning{0};
    std::uint8_t m_bOneShot = 0;
    std::uint8_t m_bAlarmJob = 0;
    // Every write of the job succeeded so far.
    std::atomic<bool> m_bWriteOk{true};
    // The job's thread took a frame to write (the end notice tells only of such a job).
    std::atomic<bool> m_bWriteTried{false};
    // The job's thread: the start was told (once its first file was open); the failed write never
    // opened its file.
    bool m_bStartTold = false;
    bool m_bOpenFailed = false;
    // Stopped because its drive is full (the free-space watch's error): its end is a failure.
    std::atomic<bool> m_bDiskFull{false};
};

// Allocates a job; null when memory runs out.
[[nodiscard]] _output_data_info_* NewOutputDataInfo(int screenIdx, int kind, int width, int height, int alarmIdx,
                                                    int alarmNumber);

// The kind table.
[[nodiscard]] QString OutputDisplayName(std::uint32_t kind, const QString& roiName, int isoIdx, int alarmNumber,
                                        bool oneShot);
[[nodiscard]] QString OutputFileExtension(std::uint32_t kind);
// The stop code that ends a kind; -1 for kinds that cannot be stopped.
[[nodiscard]] int OutputStopCode(std::uint32_t kind);
// Bytes a job of this size holds for its life (its five snapshots).
[[nodiscard]] std::size_t OutputJobBytes(int width, int height);

// The save dialog of an export that the user names: default name ("*.csv") and filter, in the
// "text|pattern|...||" form; empty for kinds the manager always names.
struct OutputSaveDialog {
    QString defaultName;
    QString filter;
};
[[nodiscard]] OutputSaveDialog OutputSaveDialogOf(std::uint32_t kind);
// The name filters of such a filter for a file dialog ("CSV File (*.csv)", ...).
[[nodiscard]] QStringList DialogNameFilters(const QString& filter);
// Kinds 0, 2, 3, 4 and 6 ask for their file unless names are automatic; the others never ask.
[[nodiscard]] bool IsOutputNamedByUser(std::uint32_t kind, bool automaticFileName);
// The file chosen in the save dialog: full path, name, title, extension and folder of the job.
void SetOutputManualName(_output_data_info_& job, const QString& path);
