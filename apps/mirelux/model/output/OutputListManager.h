// Output jobs of a screen: the job lists, a worker thread per job, the frame hand-over and the file writers.
#pragma once

#include "framework/camoption/FrameSource.h"
#include "model/output/OutputDataInfo.h"

#include "platform/sys/LocalTime.h"
#include "common/ThreadSafety.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CFreeSpaceWatch;
struct OutputWriteResult;
enum class NoticeKind;
class CThreadPoolEx;
class ITsqFileApi;
class QImage;
class QWidget;

// Tick and local time of the output jobs: due frames, file-name stamps, statistics rows, image stamps.
class IOutputClock {
public:
    virtual ~IOutputClock() = default;
    // Milliseconds, wrapping at 32 bits.
    [[nodiscard]] virtual std::uint32_t Tick() = 0;
    [[nodiscard]] virtual platform::LocalTime Now() = 0;
};

// The frame just processed, as views valid while StartOutputWork runs on the stream thread.
struct _output_frame_view_ {
    int m_nWidth = 0, m_nHeight = 0;
    const float* m_pTemp = nullptr;           // width x height
    const float* m_pGreyScale = nullptr;      // 257
    const std::uint32_t* m_pColour = nullptr; // width x height BGRA; null while not connected
    const IRF_IR_CAM_DATA_T* m_pCamData = nullptr;
    const std::uint16_t* m_pRaw = nullptr; // width x (height + 1)
    int m_nFrameROIIdx = -1, m_nZoomROIIdx = -1;
    // Extremes of the shown record's whole-frame ROI (the zoom ROI while the zoom view is on).
    bool m_bMinMax = false;
    float m_fMin = 0, m_fMax = 0, m_fMinX = 0, m_fMinY = 0, m_fMaxX = 0, m_fMaxY = 0;
};

// What the jobs read of the camera and the screen, on the stream thread between frames. GetROI,
// GetAlarms, GetViewFacts and the drawings copy under their owner's lock (the frame lock held shared,
// the alarm list lock). GetFrame, GetLocalTemp and GetROIMask take no lock for the frame buffers:
// GetFrame holds the newest published frame and points into it and into the stream record's frame
// buffers, GetLocalTemp points into the record (it reads the ROI's flags under the frame lock held
// shared), GetROIMask copies from it. Only the stream thread writes those buffers, so the
// pointers hold until its next frame.
class IOutputFrameSource {
public:
    virtual ~IOutputFrameSource() = default;
    [[nodiscard]] virtual bool GetFrame(_output_frame_view_& view) = 0;
    // False when the index is outside 0-19 or the ROI is not in use.
    [[nodiscard]] virtual bool GetROI(int index, _output_roi_info_& roi) = 0;
    // The ROI's corrected temperatures when it has local correction, else null.
    [[nodiscard]] virtual const float* GetLocalTemp(int index) = 0;
    // The combined ROI mask into out (width x height); false when it could not be made.
    [[nodiscard]] virtual bool GetROIMask(std::uint32_t* out) = 0;
    [[nodiscard]] virtual std::vector<_output_alarm_info_> GetAlarms() = 0;
    // Isotherms, palette, ALARM option, zoom flag, client size, dynamic range, radiometric values.
    virtual void GetViewFacts(_output_frame_info_& snapshot) = 0;
    [[nodiscard]] virtual _output_settings_ GetSettings() = 0;
    // The screen's ROIs for a picture, copied now; null when the source draws none.
    [[nodiscard]] virtual std::shared_ptr<const IOutputROIDrawing> GetROIDrawing() { return nullptr; }
    // The screen's colour bar for a picture, its isotherms copied now; null when the source has none.
    [[nodiscard]] virtual std::shared_ptr<const IOutputColorBarDrawing> GetColorBarDrawing() { return nullptr; }
    // The bounds of the colour bar's isotherm in a slot as they are now; false when the slot holds
    // none. The one reader called on a job's own thread, as its file is written.
    [[nodiscard]] virtual bool GetIsothermBounds(int /*slot*/, float& /*low*/, float& /*high*/) { return false; }
};

class COutputListManager {
public:
    // What lies outside the manager. Unset members use the program's own.
    struct Services {
        IOutputClock* clock = nullptr;
        CFreeSpaceWatch* watch = nullptr;
        // Asks the free-space thread to measure the watched drives now.
        std::function<void()> requestDriveCheck;
        // A fading notice on the screen (text, path, key, colour, kind).
        std::function<void(const QString&, const QString&, const QString&, std::uint32_t, NoticeKind)> notify;
        CThreadPoolEx* pool = nullptr;
        ITsqFileApi* tsq = nullptr;
        // Test rigs: runs on a job's thread before each write (a slow or blocked writer).
        std::function<void(const _output_data_info_&)> beforeWrite;
    };

    COutputListManager(int screenIdx, FrameSource source);
    ~COutputListManager();
    COutputListManager(const COutputListManager&) = delete;
    COutputListManager& operator=(const COutputListManager&) = delete;

    // Binds the camera (address and alias: empty for players) and the frame source; called after
    // each connect, it opens a closed manager again. The source must outlive the jobs (until Close).
    void Initialize(const QString& cameraIP, const QString& cameraAlias, int darkTheme, QWidget* view,
                    IOutputFrameSource* source, Services services);
    void SetServices(Services services);

    // Takes the job and starts its thread; false (the caller keeps the job) when the manager is closing
    // or closed.
    bool AddOutput(_output_data_info_* job);
    // Stream thread, once per processed frame.
    void StartOutputWork();
    void StopOutput(_output_data_info_* job, int stopCode, int index);
    void StopOutputs(int stopCode, int index);
    void StopAndDeleteAll();
    // Ends and deletes every job. The manager stays closed until the next Initialize: an alarm that
    // outlived the end of its screen's stream starts no job after the close.
    void Close();
    [[nodiscard]] bool HasWork() const;
    // Kinds of the active and pending jobs (menu states).
    [[nodiscard]] std::vector<std::uint32_t> JobKinds() const;
    [[nodiscard]] bool HasJob(std::uint32_t kind, int roiIdx = -1) const;
    [[nodiscard]] QString GetOutputName(const _output_data_info_& job) const;

    // Steps, public for the screen and its tests.
    [[nodiscard]] bool IsOutputDue(_output_data_info_& job, const _output_settings_& settings);
    [[nodiscard]] static bool IsTimeElapsed(std::uint32_t& stamp, std::uint32_t interval, std::uint32_t now);
    [[nodiscard]] QString GetFileNamePart(_output_data_info_& job, _output_frame_info_& snapshot,
                                          const std::vector<_output_alarm_info_>& alarms);
    // The path of a manual name: the chosen path, or the first free "title(n).ext" when it is taken.
    [[nodiscard]] static QString MakeUniqueFileName(_output_data_info_& job);
    [[nodiscard]] static QString GetDateTimeText(std::uint32_t order, const platform::LocalTime& t);
    [[nodiscard]] static std::string FormatStatROIRow(const platform::LocalTime& t, const _output_roi_info_& roi);

    // Writers; each is true when its file was written whole, and `result` tells whether the file was
    // opened and the system's error of the step that failed.
    // A writer that makes a new file creates it exclusively; a taken name becomes the first free
    // "title(n).ext" and path says where the file went.
    [[nodiscard]] static bool OutputFrameCSV(QString& path, const _output_frame_info_& snapshot,
                                             OutputWriteResult* result = nullptr);
    [[nodiscard]] static bool OutputIsothermCSV(QString& path, const _output_frame_info_& snapshot, float low,
                                                float high, OutputWriteResult* result = nullptr);
    [[nodiscard]] static bool OutputROICSV(QString& path, const _output_frame_info_& snapshot, int roiIdx, int slot,
                                           OutputWriteResult* result = nullptr);
    // Appends a row to its own file (header first when the file is new).
    [[nodiscard]] bool OutputStatROICSV(const QString& path, const _output_frame_info_& snapshot, int roiIdx,
                                        OutputWriteResult* result = nullptr);
    [[nodiscard]] bool OutputSingleFrame(_output_data_info_& job, _output_frame_info_& snapshot, QString& path,
                                         OutputWriteResult* result = nullptr);
    [[nodiscard]] bool OutputImage(_output_frame_info_& snapshot, _output_data_info_& job, QString& path,
                                   OutputWriteResult* result = nullptr);
    void CopyImageOptions(_output_data_info_& job, const _output_settings_& settings);
    static void CalcImageLayout(_output_data_info_& job, const _output_frame_info_& snapshot);
    // The rendered picture of a snapshot (canvas size of the job's layout).
    [[nodiscard]] QImage DrawOutputImage(_output_data_info_& job, const _output_frame_info_& snapshot);

    // Image text: the font family drawn with ("Arial" unless a test loads its own).
    static void SetTextFontFamily(const QString& family);

private:
    using JobList = std::list<_output_data_info_*>;

    int ThreadProc(void* arg);
    [[nodiscard]] bool WriteOutput(_output_data_info_& job, _output_frame_info_& snapshot, OutputWriteResult& result);
    // Whether the job tells its start (a periodic record, once its first file is open).
    [[nodiscard]] static bool TellsStart(const _output_data_info_& job);
    void NotifyOutputState(_output_data_info_& job, bool starting);
    [[nodiscard]] bool MakeOutputFileName(_output_data_info_& job, _output_frame_info_& snapshot,
                                          const _output_settings_& settings,
                                          const std::vector<_output_alarm_info_>& alarms);
    // The name part of a job's kind, its users' pieces marked so a too long name cuts them alone.
    [[nodiscard]] recording::FileName NamePart(_output_data_info_& job, _output_frame_info_& snapshot,
                                               const std::vector<_output_alarm_info_>& alarms);
    [[nodiscard]] recording::FileName AutomaticName(const recording::FileName& namePart);
    void FillFrameInfo(_output_data_info_& job, _output_frame_info_& snapshot, const _output_frame_view_& frame,
                       const std::vector<_output_alarm_info_>& alarms);
    [[nodiscard]] int DriveState(const QString& path) const;
    // Adds the folder's drive to the watch and asks for a check; false when it was watched already.
    bool WatchFolder(const QString& folder);
    // False when the frame must not be served (drive full: jobs stopped and deleted).
    bool CheckDrive(const _output_settings_& settings);
    [[nodiscard]] IOutputFrameSource* Source() const { return m_pSource.load(); }
    [[nodiscard]] IOutputClock& Clock() const;
    [[nodiscard]] CFreeSpaceWatch& Watch() const;
    [[nodiscard]] ITsqFileApi& Tsq() const;
    static void WaitAndDelete(JobList& jobs);

    int m_nScreenIdx;
    FrameSource m_source;
    std::atomic<int> m_nDarkTheme{0}; // the colour bar's labels in pictures
    QWidget* m_pView = nullptr;
    std::atomic<IOutputFrameSource*> m_pSource{nullptr}; // read by the writers too
    QString m_strCameraIP, m_strCameraAlias;
    Services m_services;
    std::unique_ptr<IOutputClock> m_ownClock;
    std::unique_ptr<ITsqFileApi> m_ownTsq;

    mutable qv::RecursiveMutex m_lock; // both lists
    JobList m_active QV_GUARDED_BY(m_lock);
    JobList m_pending QV_GUARDED_BY(m_lock);
    bool m_bClosed QV_GUARDED_BY(m_lock) = false; // from Close until the next Initialize
};
