// Data side of one camera screen: connection or recording, stream thread, frame pipeline and settings.
// CCameraDataInfo is the one object the rest of Mirelux uses; the work is done by its parts, each
// with its own header saying who calls it, on which thread and under which lock:
//   CCameraLink      (CameraLink.h)      connect, set-up sequence, close, socket, commands, stream thread
//   CFramePipeline   (FramePipeline.h)   the steps of a frame, the recorders' hook, publishing
//   CImageEngine     (ImageEngine.h)     the engine object, palette, isotherms, ROI definitions
//   CAnalysisFeeds   (AnalysisFeeds.h)   histograms, profiles, the chart feed
//   CRecordingSource (RecordingSource.h) a player's recording: open, read a frame, close
//   CameraDataStore.cpp                  the stored ROIs and alarm schedules read at connect
//
// The locks it owns (the frame lock, the ROI-set lock, the alarm list lock, the range lock) and their
// place among the program's other locks: docs/architecture.md, "Lock order".
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "model/camdata/AnalysisFeeds.h"
#include "model/camdata/CameraLink.h"
#include "model/camdata/CameraSetUp.h"
#include "model/camdata/FramePipeline.h"
#include "model/camdata/FrameReceiver.h"
#include "model/camdata/ImageEngine.h"
#include "model/camdata/IspApi.h"
#include "model/camdata/ImageDataInfo.h"
#include "model/camdata/PublishedFrame.h"
#include "model/camdata/RecordingSource.h"
#include "model/camdata/ROISetHost.h"

#include "common/Subject.h"
#include "common/ThreadSafety.h"
#include "platform/sys/Event.h"
#include "qv_link/QvLinkTypes.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CDBManager;

// One isotherm of a screen as the colour bar keeps it; SetIsoTherm reads the first eight fields.
struct _isotherm_info_ {
    int m_nIndex = -1;
    int m_bEnable = 0;
    int m_nTrackBy = 1; // 1 temperature, 0 grey value
    float m_fLowTemp = 0, m_fHighTemp = 0;
    int m_nLowGrey = 0, m_nHighGrey = 0;
    std::uint32_t m_color = 0xFFFFFFFFu; // COLORREF: 0x00BBGGRR
    int m_nType = 0;                     // 1 interval, 2 above, 3 below
    // Pointer and drag state of the colour bar.
    int m_bHoverBand = 0, m_bHoverUpper = 0, m_bHoverLower = 0;
    int m_bDragUpper = 0, m_bDragLower = 0;
    int m_bNewDrag = 0; // just inserted, button still down
    int m_bBandMove = 0;
    int m_nPressY = 0;
    int m_nOffsetAbove = 0; // press y minus the upper edge's y
    int m_nOffsetBelow = 0; // lower edge's y minus press y
};

// Connection state of one camera or player slot; ordered, so "start complete" is one comparison.
enum class ConnectionState : int {
    Disconnected = 0,
    Connected = 1, // link up, camera set-up still running
    Frozen = 2,    // set-up complete, the picture held
    Streaming = 3, // set-up complete, the picture follows the camera
    Closing = 4,   // Close() is taking the connection down
};

class CCameraDataInfo : public CSubject {
public:
    // kPlayFailed: a recording's frame (wParam) could not be read; lParam 1: play holds on the last
    // frame read, 0: its stream thread has ended.
    enum NotifyCode { kFrame = 0, kCameraLost = 1, kPaletteSet = 3, kStartDone = 4, kPlayEnd = 5, kPlayFailed = 6 };
    // The play period a frame's recorded interval gives: never below kMinPlayPeriodMs, and the
    // players' stepping pace for an interval of 0 (not recorded, as in every recording's first frame).
    static constexpr std::uint32_t kMinPlayPeriodMs = 5;
    static constexpr std::uint32_t kUnrecordedPlayPeriodMs = 33;

    // source: a camera (Connect with an address) or a recording (Connect with a tsq path), for the
    // object's life; option: the screen's settings (may be null); isp: the image-processing binding,
    // null uses the library's.
    CCameraDataInfo(FrameSource source, int screenIdx, _camera_option_info_* option, CIspApi* isp = nullptr);
    ~CCameraDataInfo() override;
    CCameraDataInfo(const CCameraDataInfo&) = delete;
    CCameraDataInfo& operator=(const CCameraDataInfo&) = delete;

    // Where the frames come from: what a screen asks to tell a live camera from a recording.
    [[nodiscard]] FrameSource Source() const { return m_source; }
    [[nodiscard]] bool IsRecording() const { return m_source == FrameSource::Recording; }

    // Live camera (CCameraLink). The port is used only in traces; the camera listens on the connect port (15001).
    int Connect(int histogramBins, const QString& address, int port);
    // Player on a tsq recording (CRecordingSource).
    int Connect(int histogramBins, const QString& tsqPath);
    void CloseTSQPlay();
    int InitObject();
    int StreamStopThread();
    int Close();
    int Disconnect();
    int RequestStreamStart();

    // The frame lock: held exclusively while the stream thread processes a frame and by whoever changes
    // the records (a connect's reset, set-up, ROI edits, freezing), shared by their readers (output jobs,
    // alarm conditions, dialogs, chart samples and the ROI set's paint by try-lock). Painting never
    // waits for it.
    [[nodiscard]] qv::SharedMutex& FrameLock() const QV_RETURN_CAPABILITY(m_frameLock) { return m_frameLock; }

    // The records. Both are made with the object and live as long as it: a connect (InitObject) resets
    // them in place under the frame lock, so an address into them (a ROI slot a dialog, chart or
    // alarm condition keeps) stays valid for the object's life.
    //   Stream(): the streaming record, what every streaming frame writes (temperatures, statistics,
    //     pictures) and where the ROI definitions, histograms and profiles live. Publishing swaps the
    //     shown record's m_temp, m_paletted and m_iso with a pool frame's, so after a frame these hold an
    //     older frame's values: the frame just processed is NewestFrame(). A record filled by hand and
    //     never published holds its own.
    //   Freeze(): the frozen record, built from the streaming frame when the picture freezes and
    //     rewritten by every frozen frame; while the picture streams only its ROI definitions follow.
    //     Publishing swaps its buffers alike while the picture is frozen.
    //   Shown(): the streaming record while the picture streams, else the frozen one.
    //   StreamROI(slot) / FreezeROI(slot): a ROI slot of either, null for a slot outside the table.
    // Each way to them names its lock in its type:
    //   ReadRecords view(cam)    takes the frame lock shared for its scope, reads;
    //   EditRecords view(cam)    takes it exclusively for its scope, reads and writes;
    //   cam.Records()            reads under the lock the caller already holds (shared is enough);
    //   cam.EditableRecords()    writes under the lock the caller already holds exclusively;
    //   cam.StreamThreadRecords() reads on the stream thread between frames, without the lock;
    //   cam.Lists()              the members the frame lock does not guard, under their own locks;
    //   cam.StreamROISlotAddress(slot) where a slot lives, reading nothing.
    // The views' members are outside the analysis: the lock their type names covers them. A view is
    // never copied, and what it gives is reached only through a named view or the object's own
    // (Records(), EditableRecords(), StreamThreadRecords()): a reference taken from a temporary
    // ReadRecords or EditRecords would outlive the lock it stood on, so that does not compile.
    class RecordsView {
    public:
        RecordsView(const RecordsView&) = delete;
        RecordsView& operator=(const RecordsView&) = delete;

        [[nodiscard]] const _image_data_info_& Stream() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_cam.m_pStreamData;
        }
        [[nodiscard]] const _image_data_info_& Freeze() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_cam.m_pFreezeData;
        }
        [[nodiscard]] const _image_data_info_& Shown() const& { return m_cam.IsStreaming() ? Stream() : Freeze(); }
        [[nodiscard]] const _roi_stats_info_* StreamROI(int slot) const& { return SlotOf(Stream(), slot); }
        [[nodiscard]] const _roi_stats_info_* FreezeROI(int slot) const& { return SlotOf(Freeze(), slot); }
        const _image_data_info_& Stream() const&& = delete;
        const _image_data_info_& Freeze() const&& = delete;
        const _image_data_info_& Shown() const&& = delete;
        const _roi_stats_info_* StreamROI(int slot) const&& = delete;
        const _roi_stats_info_* FreezeROI(int slot) const&& = delete;

    protected:
        explicit RecordsView(const CCameraDataInfo& cam) : m_cam(cam) {}
        ~RecordsView() = default;
        static const _roi_stats_info_* SlotOf(const _image_data_info_& record, int slot) {
            return slot >= 0 && slot < kRoiCount ? &record.m_roi[std::size_t(slot)] : nullptr;
        }

    private:
        friend class CCameraDataInfo;
        const CCameraDataInfo& m_cam;
    };
    class EditableRecordsView : public RecordsView {
    public:
        using RecordsView::Freeze;
        using RecordsView::FreezeROI;
        using RecordsView::Stream;
        using RecordsView::StreamROI;
        [[nodiscard]] _image_data_info_& Stream() & { return const_cast<_image_data_info_&>(RecordsView::Stream()); }
        [[nodiscard]] _image_data_info_& Freeze() & { return const_cast<_image_data_info_&>(RecordsView::Freeze()); }
        [[nodiscard]] _roi_stats_info_* StreamROI(int slot) & {
            return const_cast<_roi_stats_info_*>(RecordsView::StreamROI(slot));
        }
        [[nodiscard]] _roi_stats_info_* FreezeROI(int slot) & {
            return const_cast<_roi_stats_info_*>(RecordsView::FreezeROI(slot));
        }
        _image_data_info_& Stream() && = delete;
        _image_data_info_& Freeze() && = delete;
        _roi_stats_info_* StreamROI(int slot) && = delete;
        _roi_stats_info_* FreezeROI(int slot) && = delete;

    protected:
        // Only from a non-const object: the records are the object's own, so the casts above are sound.
        explicit EditableRecordsView(CCameraDataInfo& cam) : RecordsView(cam) {}
        ~EditableRecordsView() = default;

    private:
        friend class CCameraDataInfo;
    };
    class QV_SCOPED_CAPABILITY ReadRecords : public RecordsView {
    public:
        explicit ReadRecords(const CCameraDataInfo& cam) QV_ACQUIRE_SHARED(cam.m_frameLock)
            : RecordsView(cam), m_lock(cam.m_frameLock) {}
        ~ReadRecords() QV_RELEASE() {}
        ReadRecords(const ReadRecords&) = delete;
        ReadRecords& operator=(const ReadRecords&) = delete;

    private:
        qv::ReadLock m_lock;
    };
    class QV_SCOPED_CAPABILITY EditRecords : public EditableRecordsView {
    public:
        explicit EditRecords(CCameraDataInfo& cam) QV_ACQUIRE(cam.m_frameLock)
            : EditableRecordsView(cam), m_lock(cam.m_frameLock) {}
        ~EditRecords() QV_RELEASE() {}
        EditRecords(const EditRecords&) = delete;
        EditRecords& operator=(const EditRecords&) = delete;

    private:
        qv::WriteLock m_lock;
    };
    [[nodiscard]] const RecordsView& Records() const QV_REQUIRES_SHARED(m_frameLock) { return m_recordsView; }
    [[nodiscard]] EditableRecordsView& EditableRecords() QV_REQUIRES(m_frameLock) { return m_editableView; }
    // The stream thread's own view between frames (the output jobs started in the frame's hand-over,
    // the chart feed's samples after the frame lock is released). Only the stream thread writes the
    // streaming record's frame buffers (raw frame, camera data, grey scale, local temperatures, ROI
    // mask) and the ROI statistics, and it is busy with the job, so they hold still; freezing writes
    // the frozen record's statistics before the picture counts as frozen. The ROI definitions change
    // under the frame lock on other threads: whoever copies them takes the lock (ReadRecords).
    class StreamThreadView {
    public:
        StreamThreadView(const StreamThreadView&) = delete;
        StreamThreadView& operator=(const StreamThreadView&) = delete;
        [[nodiscard]] const _image_data_info_& Stream() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_cam.m_pStreamData;
        }
        [[nodiscard]] const _image_data_info_& Shown() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return m_cam.IsStreaming() ? *m_cam.m_pStreamData : *m_cam.m_pFreezeData;
        }
        const _image_data_info_& Stream() const&& = delete;
        const _image_data_info_& Shown() const&& = delete;

    private:
        friend class CCameraDataInfo;
        explicit StreamThreadView(const CCameraDataInfo& cam) : m_cam(cam) {}
        const CCameraDataInfo& m_cam;
    };
    [[nodiscard]] const StreamThreadView& StreamThreadRecords() const { return m_streamThreadView; }
    // The streaming record's members the frame lock does not guard: the histogram and profile lists
    // under their own locks, and the alarm index mask (atomic, changed under m_alarmListLock, under
    // which the frame lock may not be taken). The record is replaced only in place, by a connect
    // (InitObject), which empties both lists under their locks.
    class RecordLists {
    public:
        qv::Mutex& histLock;
        std::vector<std::shared_ptr<_histogram_info_>>& histograms QV_GUARDED_BY(histLock);
        qv::RecursiveMutex& profileLock;
        std::vector<std::shared_ptr<_profile_info_>>& profiles QV_GUARDED_BY(profileLock);
        // The alarm indices in use (see _image_data_info_::GetIdx, UseIdx and ReleaseIdx).
        std::atomic<std::int32_t>& alarmIdxMask;
        int GetIdx(int screenIdx, int seq) { return m_record.GetIdx(screenIdx, seq); }
        void UseIdx(int screenIdx, int n, int row) { m_record.UseIdx(screenIdx, n, row); }
        void ReleaseIdx(int screenIdx, int n, int scheduleValue) { m_record.ReleaseIdx(screenIdx, n, scheduleValue); }

    private:
        friend class CCameraDataInfo;
        // Binding the references reads nothing.
        explicit RecordLists(_image_data_info_& record) QV_NO_THREAD_SAFETY_ANALYSIS
            : histLock(record.m_histLock),
              histograms(record.m_histograms),
              profileLock(record.m_profileLock),
              profiles(record.m_profiles),
              alarmIdxMask(record.m_dwAlarmIdxMask),
              m_record(record) {}
        _image_data_info_& m_record;
    };
    [[nodiscard]] RecordLists Lists() QV_NO_THREAD_SAFETY_ANALYSIS { return RecordLists(*m_pStreamData); }
    // Where a streaming ROI slot lives, for whoever keeps the address (alarm conditions, ROI dialogs,
    // charts) and reads through it under the frame lock: taking the address reads nothing. Only the
    // alarm look (atomics) is read through it without the lock, and the test rigs read it between
    // events, with no connect under way. Null for a slot outside the table.
    [[nodiscard]] _roi_stats_info_* StreamROISlotAddress(int slot) const;
    // The image size, 0 before the first set-up; any thread, without the frame lock. The set-up
    // sequence writes it before kStartDone (a reconnect only when the camera reports another size)
    // through an atomic view of the field, and these read it the same way.
    [[nodiscard]] int ImageWidth() const;
    [[nodiscard]] int ImageHeight() const;
    // The newest processed frame, or null before the first. Never waits for the stream thread; a
    // reader keeps the value as long as it needs it. Under the frame lock it is the frame the
    // records describe.
    [[nodiscard]] std::shared_ptr<const PublishedFrame> NewestFrame() const;
    // Publishes the shown record's picture, temperatures and overlay values as the newest frame,
    // swapping buffers with a frame nobody reads. The stream thread calls it at the end of each
    // frame under the frame lock; rigs that fill the records by hand call it the same way.
    void PublishFrame();
    // Frames the pipeline has processed since the object was made.
    [[nodiscard]] std::uint64_t FramesProcessed() const;
    // The camera library's result that ended the stream thread's last connection (1 while none did),
    // and the frames that connection (or the recording opened) delivered; both start again at each
    // connect.
    [[nodiscard]] int LastStreamError() const;
    [[nodiscard]] std::uint32_t FramesSinceConnect() const;
    [[nodiscard]] bool InfoNotUnderstood() const;
    // The model code of a camera the last connect refused for its family; -1 when none was.
    [[nodiscard]] int RefusedModelCode() const;
    // A frame whose size does not fit the camera's information block: every frame of the
    // connection will be refused alike.
    [[nodiscard]] static bool IsFrameSizeError(int code);
    // After a frame, on the stream thread and outside the frame lock: feeds the chart windows and
    // tells the observers (kFrame). Rigs call it after filling the records by hand.
    void SetDrawImage();

    // Consumers.
    void AddHistogram(int id);
    // A ROI slot's histogram copied (see CAnalysisFeeds::CopyHistogram); false when it has none.
    bool CopyHistogram(int id, std::span<std::int32_t> counts, std::span<float> edges);
    int ReleaseHistogram(int id);
    int AddProfile(int roi, int statistic); // -1 when all profile slots are taken
    bool SetProfile(int id, int statistic, std::uint32_t direction);
    _profile_info_* GetProfile(int id);
    const float* GetProfileData(int id);
    const std::int32_t* GetProfileCount(int id);
    void UpdateProfiles(bool streaming) QV_REQUIRES(m_frameLock);
    // A ROI's name, empty for an unused slot: the caller holds the frame lock (shared is enough).
    std::string GetROIName(int slot) const QV_REQUIRES_SHARED(m_frameLock);
    // The measurement range of the camera's current dynamic range, 0 until set-up is complete. Any
    // thread: set-up, an information packet and a connect change it under the range lock (a leaf).
    float GetRangeMinTemp() const;
    float GetRangeMaxTemp() const;
    static const char* GetISPErrorString(int code);

    // Settings and camera commands.
    int SetStreaming(int on);
    int SetChangePalette(int index);
    int SetInvert(int inverted);
    int GetPaletteType();
    // The shown palette's table (256 RGB entries), any thread and without a lock: it lies in the
    // streaming record, where set-up writes a table only when the palette files give another one.
    // All zero before the first set-up.
    const std::uint8_t* GetPaletteLUT();
    int SetIsoTherm(const _isotherm_info_& iso);
    bool SetConfigROI(_roi_stats_info_* roi) QV_REQUIRES(m_frameLock);
    bool ClearConfigROI(int slot) QV_REQUIRES(m_frameLock);
    int SendMessageToCamera(int reserved, std::uint16_t code, std::uint16_t value, std::uint32_t extra);
    void SetAlarmDigitalOutput(int port, int enable);
    // The state the camera last took for a digital output port (0 or 1); any thread.
    [[nodiscard]] int DigitalOutput(int port);
    void SetFrameRateSkip(int level);
    void SendNUC();
    static int FrameRateSkipOf(int level);
    // The windows' commands: they return at once (CCameraLink's Post functions).
    void PostMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra,
                             CCameraLink::CommandDone done = {});
    void PostNUC(CCameraLink::CommandDone done = {});
    void PostFrameRateSkip(int level, CCameraLink::CommandDone done = {});
    void WaitForPostedCommands();

    // Stored data of a live camera (rows of its group and camera).
    void DBLoadROIInfo();
    void DBLoadAlarmScheduleInfo();
    void DBLoadAlarmROICondition(_alarm_schedule_info_& alarm);
    // The database the loads read; null uses the program's.
    void SetDatabase(CDBManager* db) { m_pDB = db; }
    // Texts of the camera library's result codes for the traces; unset traces the code alone.
    void SetErrorTexts(std::function<std::string(int code)> texts) { m_errorText = std::move(texts); }
    // Where a palette chosen on the screen is kept; unset writes the option record only.
    void SetPaletteStore(std::function<void(int palette)> store) { m_paletteStore = std::move(store); }
    // The camera's alarms in list order; changed and walked under m_alarmListLock.
    AlarmList m_alarms QV_GUARDED_BY(m_alarmListLock);
    mutable qv::Mutex m_alarmListLock;

    // A player's controls of its recording's play (see PlayControls); unused on a live camera's object.
    [[nodiscard]] PlayControls& Player() { return m_recording.Controls(); }
    [[nodiscard]] const PlayControls& Player() const { return m_recording.Controls(); }
    // The recording a Connect opened (read after it returns, on the thread that called it): its frame
    // count, and why the last Connect to a recording failed, as its trace says it (empty when it opened).
    [[nodiscard]] int TotalFrames() const;
    [[nodiscard]] const std::string& OpenFault() const;
    // Tests: the open recording's bytes from one frame to the next, and whether one is open.
    [[nodiscard]] long RecordingFrameStride() const;
    [[nodiscard]] bool IsRecordingOpen() const;

    // Where the whole-frame ROI lives (-1 while absent); any thread. Set-up places it and a connect
    // clears it; the screen's ROI set reads and moves it through these.
    int GetFrameROIIdx() const { return m_nFrameROIIdx.load(); }
    void SetFrameROIIdx(int slot) { m_nFrameROIIdx = slot; }
    // The screen's ROI set, which rebuilds the stored ROIs at camera start: attached by its
    // constructor and detached by its destructor (GUI thread). The connect thread calls it under
    // m_roiSetLock, so the set cannot go while a call is under way.
    void SetROISet(IROISetHost* roiSet) {
        qv::MutexLock lock(m_roiSetLock);
        m_pROISet = roiSet;
    }
    // The ROI set's first selected ROI for the ROI range mode; unset means no selection.
    void SetSelectionSource(std::function<int()> firstSelected) { m_firstSelected = std::move(firstSelected); }
    // Chart windows of the screen, fed after the frame lock is released (frame index: -1 live).
    void SetChartFeed(std::function<void(int frameIndex)> feed);
    // The chart-window lock: held by the feed and by whoever changes the screen's chart-window list.
    [[nodiscard]] qv::Mutex& ChartLock() QV_RETURN_CAPABILITY(m_feeds.ChartLock());
    // Recorders of the screen, run at the end of the pipeline under the frame lock.
    void SetRecorders(std::function<void()> toAvi, std::function<void()> toRaw);
    // Rigs whose image-processing binding fakes the engine: makes the engine object through the binding
    // as set-up does (false when it made none), and whether one exists.
    bool CreateEngine();
    [[nodiscard]] bool HasEngine() const { return m_pISP.load() != nullptr; }
    // Rigs and tests: the TCP port the camera listens on.
    void SetConnectPort(std::uint16_t port);
    // The camera as its connection found it: the port it was reached on and its model as its
    // information block tells it ("RV 640x480 (0x21)"). Empty model before a camera answered.
    struct ConnectedCamera {
        std::string model;
        int port = 0;
    };
    [[nodiscard]] ConnectedCamera Connected() const;
    // Rigs: the pause that ends every connect (1000 ms), shortened where a test connects many times.
    void SetConnectPauseMs(std::uint32_t ms);
    // Tests: see CCameraLink::SetDoorHookForTesting.
    void SetLinkDoorHookForTesting(std::function<void(CCameraLink::DoorStep)> hook);

    // Fixed with the object: the screen's index (traces, stored rows) and its settings (may be null).
    const int m_nScreenIdx;
    _camera_option_info_* const m_pOption;
    // The engine's configuration as set-up made it, or as the engine gave it back after a ROI it
    // refused (under the frame lock); rigs copy it under the frame lock.
    [[nodiscard]] __qv_camera_isp_initial_configuration__ IspConfig() const QV_REQUIRES_SHARED(m_frameLock) {
        return m_ispCfg;
    }
    // The connection's socket is open (from a connect until its close); the link owns it.
    [[nodiscard]] bool HasSocket() const;
    // A command without a value to the camera; 1 when it went out.
    int SendCommand(eIR_COMMAND_TYPE type);
    // The connection's state, any thread; the link and the recording change it.
    ConnectionState GetConnectionState() const { return m_connState.load(); }
    // Rigs that fill the records by hand: the state a connect and set-up would have left.
    void SetConnectionStateForRigs(ConnectionState state) { m_connState = state; }
    bool IsConnected() const { return m_connState.load() != ConnectionState::Disconnected; }
    bool IsStartComplete() const { return m_connState.load() >= ConnectionState::Frozen; }
    bool IsStreaming() const { return m_connState.load() == ConnectionState::Streaming; }
    bool IsClosing() const { return m_connState.load() == ConnectionState::Closing; }
    // Counters and states any thread reads; the comment says who writes each.
    std::atomic<int> m_nIsoOnCount{0};            // isotherms enabled: SetIsoTherm
    std::atomic<std::uint32_t> m_dwRecordMask{0}; // recorders running: the recorders, a close
    std::atomic<int> m_nStreamPeriod;             // the stream thread's wait in ms (-1: until woken): the player,
                                                  // its recording's frames
    static constexpr int kDisplayBpp = 32;        // the pictures' bits per pixel
    // Histogram bins of the records: written by a connect before its set-up, read after it.
    int m_nHistogramBins = 256;
    // The stream thread's events: a player's screen sets m_wakeEvent for its next step; the thread
    // sets m_endedEvent when its loop has ended (set while none runs), which the screens wait for.
    platform::Event m_wakeEvent{platform::Event::Reset::Manual, true};
    platform::Event m_endedEvent{platform::Event::Reset::Manual, true};

private:
    // The parts that do the object's work on its own state (see each part's header), not callers:
    friend class CCameraLink;      // connect, set-up, close and the stream thread write the whole object
    friend class CFramePipeline;   // a frame's steps write the records under the frame lock
    friend class CImageEngine;     // owns the engine handle and its configuration
    friend class CRecordingSource; // a recording's connect and frames, as the link's for a camera

    std::string SdkText(int code) const;
    // Asks the stream thread to end (the link's stop path; a connect clears it).
    platform::Event m_stopEvent{platform::Event::Reset::Manual};
    // See IspConfig(): set-up applies it under the frame lock while no stream thread runs, a refused
    // ROI writes it under the frame lock.
    __qv_camera_isp_initial_configuration__ m_ispCfg{};
    // The stream record as the set-up steps read it and the close sequence writes it (connect thread or
    // strand: camera data) while no stream thread runs, so without the frame lock. The image size and
    // palettes that set-up applies (ApplySetUp) are read by the screens only after kStartDone, and
    // nothing changes them after set-up: the stream thread and the palette readers read them the same way.
    _image_data_info_& SetUpStreamRecord() QV_NO_THREAD_SAFETY_ANALYSIS { return *m_pStreamData; }
    [[nodiscard]] const _image_data_info_& SetUpStreamRecord() const QV_NO_THREAD_SAFETY_ANALYSIS {
        return *m_pStreamData;
    }
    // The stream thread's source of frames: the link or the recording, as the object was built.
    IFrameReceiver& Receiver();

    // What the set-up sequence read (the link's steps): the records' size and palette tables and the
    // engine's configuration under the frame lock, then the ranges under theirs. The size and the
    // tables are written only when they change: the screens read them without the lock.
    void ApplySetUp(const CameraSetUp& setUp);
    // Set-up's whole-frame ROI "Image" in the first free slot, with the screen's global correction,
    // given to the engine under the frame lock and then announced to the ROI set; the slot, -1 when
    // none was free or the engine refused it.
    int PlaceFrameROI();
    // The measurement ranges set-up reads from the camera and the dynamic range the camera reports.
    void SetMeasurementRanges(const std::array<std::pair<float, float>, 4>& ranges);
    void SetDynamicRange(int range);

    const FrameSource m_source;
    // One value, so no reader ever sees "streaming" on a connection that is already gone.
    std::atomic<ConnectionState> m_connState{ConnectionState::Disconnected};
    CIspApi m_defaultIsp;
    CIspApi* m_pIspApi;
    mutable qv::SharedMutex m_frameLock;
    // Made once; never replaced (see the records above).
    const std::unique_ptr<_image_data_info_> m_pStreamData QV_PT_GUARDED_BY(m_frameLock);
    const std::unique_ptr<_image_data_info_> m_pFreezeData QV_PT_GUARDED_BY(m_frameLock);
    // The screen's recorders (SetRecorders), which the pipeline runs at the end of each frame.
    std::function<void()> m_toAvi QV_GUARDED_BY(m_frameLock);
    std::function<void()> m_toRaw QV_GUARDED_BY(m_frameLock);
    // Under m_rangeLock: the ranges (low, high), the camera's range index, whether set-up wrote them.
    mutable qv::Mutex m_rangeLock;
    std::array<std::pair<float, float>, 4> m_ranges QV_GUARDED_BY(m_rangeLock){};
    int m_nRangeIdx QV_GUARDED_BY(m_rangeLock) = 0;
    bool m_bRangesSet QV_GUARDED_BY(m_rangeLock) = false;
    // The engine object's handle (see ImageEngine.h for who uses it where). Written only under the
    // engine lock; threads other than the stream thread also read it and use it under that lock, so
    // the object cannot be deleted between the read and the call.
    std::atomic<void*> m_pISP{nullptr};
    std::function<int()> m_firstSelected;
    CDBManager* m_pDB = nullptr;
    std::function<std::string(int)> m_errorText;
    std::function<void(int)> m_paletteStore;
    // Held over each call to the ROI set; the set's calls may take the frame lock (when they run at
    // once on the GUI thread), so it is never taken under the frame lock.
    qv::Mutex m_roiSetLock;
    IROISetHost* m_pROISet QV_GUARDED_BY(m_roiSetLock) = nullptr;
    std::atomic<int> m_nFrameROIIdx{-1};

    // The object's own views (Records(), EditableRecords(), StreamThreadRecords()): each only names
    // the object, so they are made with it.
    RecordsView m_recordsView{*this};
    EditableRecordsView m_editableView{*this};
    StreamThreadView m_streamThreadView{*this};

    // The parts; the link last, so its stream thread (joined by the destructor) goes first.
    CImageEngine m_engine{*this};
    CAnalysisFeeds m_feeds{*this, *m_pIspApi, m_pISP, m_pipeline};
    CFramePipeline m_pipeline{*this};
    CRecordingSource m_recording{*this};
    CCameraLink m_link{*this};
};

// Milliseconds since an arbitrary start, wrapping at 32 bits like the system tick.
std::uint32_t TickCount();
// The local time as the trailer row carries it.
_frame_time_ LocalTimeNow();
