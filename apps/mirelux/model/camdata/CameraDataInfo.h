// Data side of one camera screen: connection or recording, stream thread, frame pipeline and settings.
// CCameraDataInfo is the one object the rest of Mirelux uses; the work is done by its parts, each
// with its own header saying who calls it, on which thread and under which lock:
//   CCameraLink      (CameraLink.h)      connect, set-up sequence, close, socket, commands, stream thread
//   CFramePipeline   (FramePipeline.h)   the steps of a frame, the recorders' hook, publishing
//   CImageEngine     (ImageEngine.h)     the engine object, palette, isotherms, ROI definitions
//   CAnalysisFeeds   (AnalysisFeeds.h)   histograms, profiles, the chart feed
//   CRecordingSource (RecordingSource.h) a player's recording: open, read a frame, close; its controls
//   CRecordStore     (RecordStore.h)     the records, the frame lock and the views that name it
//   CameraDataStore.cpp                  the stored ROIs and alarm schedules read at connect
//
// The locks it owns (the frame lock, in its record store; the ROI-set lock, the alarm list lock, the
// range lock) and their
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
#include "model/camdata/RecordStore.h"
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

class CCameraDataInfo : public CSubject {
public:
    // kPlayFailed: a recording's frame (wParam) could not be read; lParam 1: play holds on the last
    // frame read, 0: its stream thread has ended.
    // kSettingRefused: the camera answered a setting with its refusal (wParam: the setting's code).
    enum NotifyCode {
        kFrame = 0,
        kCameraLost = 1,
        kPaletteSet = 3,
        kStartDone = 4,
        kPlayEnd = 5,
        kPlayFailed = 6,
        kSettingRefused = 7
    };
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

    // The records and the frame lock (RecordStore.h); the views below are the store's.
    [[nodiscard]] qv::SharedMutex& FrameLock() const QV_RETURN_CAPABILITY(m_records.m_frameLock) {
        return m_records.FrameLock();
    }
    using RecordsView = CRecordStore::RecordsView;
    using EditableRecordsView = CRecordStore::EditableRecordsView;
    using ReadRecords = CRecordStore::ReadRecords;
    using EditRecords = CRecordStore::EditRecords;
    using StreamThreadView = CRecordStore::StreamThreadView;
    using RecordLists = CRecordStore::RecordLists;
    [[nodiscard]] const RecordsView& Records() const QV_REQUIRES_SHARED(m_records.m_frameLock) {
        return m_records.Records();
    }
    [[nodiscard]] EditableRecordsView& EditableRecords() QV_REQUIRES(m_records.m_frameLock) {
        return m_records.EditableRecords();
    }
    [[nodiscard]] const StreamThreadView& StreamThreadRecords() const { return m_records.StreamThreadRecords(); }
    [[nodiscard]] RecordLists Lists() { return m_records.Lists(); }
    // The store itself, for the views' constructors.
    [[nodiscard]] const CRecordStore& RecordStore() const { return m_records; }
    [[nodiscard]] CRecordStore& RecordStore() { return m_records; }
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
    void UpdateProfiles(bool streaming) QV_REQUIRES(m_records.m_frameLock);
    // A ROI's name, empty for an unused slot: the caller holds the frame lock (shared is enough).
    std::string GetROIName(int slot) const QV_REQUIRES_SHARED(m_records.m_frameLock);
    // The measurement range of the camera's current dynamic range, 0 until set-up is complete. Any
    // thread: set-up, an information packet and a connect change it under the range lock.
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
    bool SetConfigROI(_roi_stats_info_* roi) QV_REQUIRES(m_records.m_frameLock);
    bool ClearConfigROI(int slot) QV_REQUIRES(m_records.m_frameLock);
    // The alarm thread's digital output: waits until the packet went out (at most the send deadline).
    void SetAlarmDigitalOutput(int port, int enable);
    // The state the camera last took for a digital output port (0 or 1); any thread.
    [[nodiscard]] int DigitalOutput(int port);
    static int FrameRateSkipOf(int level);
    // The windows' commands, their only way to the camera: they return at once, and the link's sender
    // thread sends them in order (CCameraLink's Post functions).
    void PostMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra,
                             CCameraLink::CommandDone done = {});
    void PostNUC(CCameraLink::CommandDone done = {});
    void PostFrameRateSkip(int level, CCameraLink::CommandDone done = {});
    // Tests send through the link itself, waiting for each packet.
    [[nodiscard]] CCameraLink& LinkForTesting() { return m_link; }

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
    // Recorders of the screen, run at the end of the pipeline under the frame lock; afterFrame runs
    // on the stream thread once the lock is released (what a recorder writes or waits for there).
    void SetRecorders(std::function<void()> toAvi, std::function<void()> toRaw, std::function<void()> afterFrame);
    // Rigs whose image-processing binding fakes the engine: makes the engine object through the binding
    // as set-up does (false when it made none), and whether one exists.
    bool CreateEngine();
    [[nodiscard]] bool HasEngine() const { return m_pISP.load() != nullptr; }
    // Rigs and tests: the TCP port the camera listens on.
    void SetConnectPort(std::uint16_t port);
    // The port a connection tries.
    [[nodiscard]] std::uint16_t ConnectPort() const;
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
    [[nodiscard]] __qv_camera_isp_initial_configuration__ IspConfig() const QV_REQUIRES_SHARED(m_records.m_frameLock) {
        return m_ispCfg;
    }
    // The connection's socket is open (from a connect until its close); the link owns it.
    [[nodiscard]] bool HasSocket() const;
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
    _image_data_info_& SetUpStreamRecord() QV_NO_THREAD_SAFETY_ANALYSIS { return *m_records.m_pStreamData; }
    [[nodiscard]] const _image_data_info_& SetUpStreamRecord() const QV_NO_THREAD_SAFETY_ANALYSIS {
        return *m_records.m_pStreamData;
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
    // The records and their lock, after the state their Shown() follows.
    CRecordStore m_records{m_connState};
    // The screen's recorders (SetRecorders), which the pipeline runs at the end of each frame.
    std::function<void()> m_toAvi QV_GUARDED_BY(m_records.m_frameLock);
    std::function<void()> m_toRaw QV_GUARDED_BY(m_records.m_frameLock);
    std::function<void()> m_afterRecorders QV_GUARDED_BY(m_records.m_frameLock);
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
    // Held over each call to the ROI set (its place in the lock order: docs/architecture.md).
    qv::Mutex m_roiSetLock;
    IROISetHost* m_pROISet QV_GUARDED_BY(m_roiSetLock) = nullptr;
    std::atomic<int> m_nFrameROIIdx{-1};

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
