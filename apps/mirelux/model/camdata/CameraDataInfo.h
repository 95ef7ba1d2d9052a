// Data side of one camera screen: connection or recording, stream thread, frame pipeline and settings.
#pragma once

#include "alarms/AlarmScheduleInfo.h"
#include "camoption/CameraOptionInfo.h"
#include "camdata/IspApi.h"
#include "camdata/ImageDataInfo.h"
#include "camdata/PublishedFrame.h"
#include "camdata/ROISetHost.h"

#include "common/Subject.h"
#include "common/ThreadEx.h"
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
#include <shared_mutex>
#include <string>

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
    // kPlayFailed: a recording's frame could not be read; its stream thread has ended.
    enum NotifyCode { kFrame = 0, kCameraLost = 1, kPaletteSet = 3, kStartDone = 4, kPlayEnd = 5, kPlayFailed = 6 };
    // The play period a frame's recorded interval gives: never below kMinPlayPeriodMs, and the
    // players' stepping pace for an interval of 0 (not recorded, as in every recording's first frame).
    static constexpr std::uint32_t kMinPlayPeriodMs = 5;
    static constexpr std::uint32_t kUnrecordedPlayPeriodMs = 33;

    // option: the screen's settings (may be null); isp: the image-processing binding, null uses the library's.
    CCameraDataInfo(int screenIdx, _camera_option_info_* option, CIspApi* isp = nullptr);
    ~CCameraDataInfo() override;
    CCameraDataInfo(const CCameraDataInfo&) = delete;
    CCameraDataInfo& operator=(const CCameraDataInfo&) = delete;

    // Live camera. The port is used only in traces; the camera listens on the connect port (15001).
    int Connect(int histogramBins, const QString& address, int port);
    // Player on a tsq recording.
    int Connect(int histogramBins, const QString& tsqPath);
    void CloseTSQPlay();
    bool GetIRImage(int playMode);
    int InitObject();
    int StreamStopThread();
    int Close();
    int Disconnect();

    // Start sequence steps.
    int InitCamera();
    int SystemInformation();
    int MeasurementInformation();
    int SystemConfig();
    int RequestStreamStart();

    // The frame lock: held exclusively while the stream thread processes a frame, shared by readers of
    // the records (ROI edits, output jobs, the freeze copy). Painting never takes it.
    [[nodiscard]] std::shared_mutex& FrameLock() { return m_frameLock; }
    // The newest processed frame, or null before the first. Never waits for the stream thread; a
    // reader keeps the value as long as it needs it. Under the frame lock it is the frame the
    // records describe.
    [[nodiscard]] std::shared_ptr<const PublishedFrame> NewestFrame() const;
    // Publishes the shown record's picture, temperatures and overlay values as the newest frame,
    // swapping buffers with a frame nobody reads. The stream thread calls it at the end of each
    // frame under the frame lock; rigs that fill the records by hand call it the same way.
    void PublishFrame();
    // Frames the pipeline has processed since the object was made.
    [[nodiscard]] std::uint64_t FramesProcessed() const { return m_nFramesProcessed.load(); }
    // Wakes the stream thread from a receive that a silent camera keeps waiting.
    void AbortReceive();
    // The camera library's result that ended the stream thread's last connection (1 while none did),
    // and the frames that connection delivered; both start again at each connect.
    [[nodiscard]] int LastStreamError() const { return m_nStreamError.load(); }
    [[nodiscard]] std::uint32_t FramesSinceConnect() const { return m_nConnectionFrames.load(); }
    // A frame whose size does not fit the camera's information block: every frame of the
    // connection will be refused alike.
    [[nodiscard]] static bool IsFrameSizeError(int code);

    // Stream thread and pipeline. A pass writes the streaming record for a streaming frame, both records
    // for a frozen one, and the frozen record alone when the picture freezes.
    enum class PipelinePass { Streaming, Frozen, Freeze };
    int RecvStreamThread();
    bool GetIRImage();
    void ProcessFrame();
    void ApplyMirrorFlip(bool streaming);
    void ConvertRawToTemp(PipelinePass pass);
    void ApplyTempCorrection(PipelinePass pass);
    void ApplyBoxBlur(PipelinePass pass);
    void ApplySharpening(PipelinePass pass);
    void UpdateROIStats(PipelinePass pass);
    void UpdateHistograms(bool streaming);
    void CalcAGCRange(bool streaming);
    void UpdateGreyImage(PipelinePass pass);
    void UpdatePalettedImage(PipelinePass pass);
    void UpdateIsoImage(PipelinePass pass);
    void UpdateProfiles(bool streaming);
    void SetDrawImage();

    // Consumers.
    void AddHistogram(int id);
    const std::int32_t* GetHistogram(int id);
    const float* GetHistogramTemp(int id);
    int ReleaseHistogram(int id);
    int AddProfile(int roi, int statistic); // -1 when all profile slots are taken
    bool SetProfile(int id, int statistic, std::uint32_t direction);
    _profile_info_* GetProfile(int id);
    const float* GetProfileData(int id);
    const std::int32_t* GetProfileCount(int id);
    std::string GetROIName(int slot);
    float GetROIMinTemp(int slot);
    float GetROIMaxTemp(int slot);
    float GetRangeMinTemp();
    float GetRangeMaxTemp();
    static const char* GetISPErrorString(int code);

    // Settings and camera commands.
    int SetStreaming(int on);
    int SetChangePalette(int index);
    int SetInvert(int inverted);
    int GetPaletteType();
    const std::uint8_t* GetPaletteLUT();
    int SetIsoTherm(const _isotherm_info_& iso);
    bool SetConfigROI(_roi_stats_info_* roi);
    bool ClearConfigROI(int slot);
    int SendMessageToCamera(int reserved, std::uint16_t code, std::uint16_t value, std::uint32_t extra);
    void SetAlarmDigitalOutput(int port, int enable);
    void SetFrameRateSkip(int level);
    void SendNUC();
    static int FrameRateSkipOf(int level);

    // Stored data of a live camera (rows of its group and camera).
    void DBLoadROIInfo();
    void DBLoadAlarmScheduleInfo();
    void DBLoadAlarmROICondition(_alarm_schedule_info_& alarm);
    bool IsAlarmAliasExist(const std::string& alias) const;
    // The database the loads read; null uses the program's.
    void SetDatabase(CDBManager* db) { m_pDB = db; }
    // Texts of the camera library's result codes for the traces; unset traces the code alone.
    void SetErrorTexts(std::function<std::string(int code)> texts) { m_errorText = std::move(texts); }
    // Where a palette chosen on the screen is kept; unset writes the option record only.
    void SetPaletteStore(std::function<void(int palette)> store) { m_paletteStore = std::move(store); }
    // The camera's alarms in list order; changed and walked under m_alarmListLock.
    AlarmList m_alarms;
    mutable std::recursive_mutex m_alarmListLock;

    // Player state: written whole by the screen, read by the stream thread at its next step.
    std::atomic<int> m_nCurrFrame{1};
    std::atomic<int> m_nRangeFirst{1};
    std::atomic<int> m_nRangeLast{1};
    std::atomic<int> m_bLoop{0};
    int m_nTotalFrames = 0;
    long m_nFileSize = 0;
    long m_nFirstFramePos = 0;
    long m_nFrameStride = 0;
    void* m_hTSQ = nullptr;
    // The frame read last: its recorded tick, local time and recorder mask.
    struct _frame_info_ {
        std::uint32_t dwTick = 0;
        _frame_time_ time{};
        std::uint32_t dwRecordMask = 0;
    } m_frameInfo;

    // Where the whole-frame ROI lives (-1 while absent): the ROI set's slot once one is attached.
    int GetFrameROIIdx() const { return m_pROISet ? m_pROISet->GetFrameROIIdx() : m_nFrameROIIdx; }
    // The screen's ROI set: owns the whole-frame slot and rebuilds the stored ROIs at camera start.
    // The slot moves with the ownership, so a set attached after the start knows it. Swapped under
    // the frame lock: the pipeline reads the set while it holds it.
    void SetROISet(IROISetHost* roiSet) {
        std::unique_lock lock(m_frameLock);
        if (m_pROISet)
            m_nFrameROIIdx = m_pROISet->GetFrameROIIdx();
        m_pROISet = roiSet;
        if (m_pROISet)
            m_pROISet->SetFrameROIIdx(m_nFrameROIIdx);
    }
    // The ROI set's first selected ROI for the ROI range mode; unset means no selection.
    void SetSelectionSource(std::function<int()> firstSelected) { m_firstSelected = std::move(firstSelected); }
    // Open oscilloscope windows of the screen (the output jobs read it).
    std::atomic<int> m_nOscilloscopeCount{0};
    // Chart windows of the screen, fed after the frame lock is released (frame index: -1 live).
    void SetChartFeed(std::function<void(int frameIndex)> feed);
    // The chart-window lock: held by the feed and by whoever changes the screen's chart-window list.
    [[nodiscard]] std::recursive_mutex& ChartLock() { return m_chartLock; }
    // Recorders of the screen, run at the end of the pipeline under the frame lock.
    void SetRecorders(std::function<void()> toAvi, std::function<void()> toRaw);
    // Rigs and tests: the TCP port the camera listens on.
    void SetConnectPort(std::uint16_t port) { m_nConnectPort = port; }
    // Rigs: the pause that ends every connect (1000 ms), shortened where a test connects many times.
    void SetConnectPauseMs(std::uint32_t ms) { m_nConnectPauseMs = ms; }

    int m_nScreenIdx;
    _camera_option_info_* m_pOption;
    std::unique_ptr<_image_data_info_> m_pStreamData;
    // Built from the streaming frame when the picture freezes and rewritten by every frozen frame; while
    // the picture streams only its ROI definitions follow.
    std::unique_ptr<_image_data_info_> m_pFreezeData;
    __qv_camera_isp_initial_configuration__ m_ispCfg{};
    void* m_pISP = nullptr;
    void* m_hSocket = nullptr;
    // The connection's descriptor for AbortReceive, -1 when there is none; Disconnect takes it with an
    // exchange under m_socketLock, so an abort never reaches a descriptor that was closed and reused.
    std::atomic<int> m_nSocket{-1};
    void* m_hKeepAlive = nullptr;
    // One value, so no reader ever sees "streaming" on a connection that is already gone.
    std::atomic<ConnectionState> m_connState{ConnectionState::Disconnected};
    ConnectionState GetConnectionState() const { return m_connState.load(); }
    void SetConnectionState(ConnectionState state) { m_connState = state; }
    bool IsConnected() const { return m_connState.load() != ConnectionState::Disconnected; }
    bool IsStartComplete() const { return m_connState.load() >= ConnectionState::Frozen; }
    bool IsStreaming() const { return m_connState.load() == ConnectionState::Streaming; }
    bool IsClosing() const { return m_connState.load() == ConnectionState::Closing; }
    std::atomic<int> m_nIsoOnCount{0};
    std::atomic<std::uint32_t> m_dwRecordMask{0};
    std::atomic<int> m_nStreamPeriod;
    std::atomic<std::uint32_t> m_nFrameCount{0};
    int m_nDisplayBpp = 32;
    int m_nHistogramBins = 256;
    int m_bDigitalOut[2] = {0, 0};
    platform::Event m_stopEvent{platform::Event::Reset::Manual};
    platform::Event m_wakeEvent{platform::Event::Reset::Manual, true};
    platform::Event m_endedEvent{platform::Event::Reset::Manual, true};

private:
    void Publish(bool streaming);
    std::string SdkText(int code) const;
    bool UseLocalSource(int slot) const;
    const float* HistogramSource(bool streaming, int roi);
    bool IsDefaultCorrection() const;
    // A ROI other than the frame's corrects its own copy of the measured temperatures.
    bool AnyLocalCorrection() const;
    // The records of a pass, the streaming one first.
    struct PassRecords {
        std::array<_image_data_info_*, 2> recs{};
        std::size_t count = 0;
        [[nodiscard]] auto begin() const { return recs.begin(); }
        [[nodiscard]] auto end() const { return recs.begin() + std::ptrdiff_t(count); }
    };
    PassRecords RecordsOf(PipelinePass pass) const;
    const char* RecordName(const _image_data_info_* rec) const;
    // Builds the frozen record from the streaming record's frame; under the frame lock.
    void FreezeRecord();

    CIspApi m_defaultIsp;
    CIspApi* m_pIsp;
    std::shared_mutex m_frameLock;
    std::shared_ptr<FramePool> m_framePool = FramePool::Create();
    mutable std::mutex m_newestLock;
    std::shared_ptr<const PublishedFrame> m_newest;
    std::atomic<std::uint64_t> m_nFramesProcessed{0};
    std::atomic<int> m_nStreamError{1};
    std::atomic<std::uint32_t> m_nConnectionFrames{0};
    std::mutex m_digitalLock;
    std::mutex m_socketLock;
    // Held while the engine object is made or deleted and by the GUI thread's palette calls, which run
    // while the camera may be closing on another thread.
    std::mutex m_engineLock;
    std::recursive_mutex m_chartLock;
    std::function<int()> m_firstSelected;
    std::function<void(int)> m_chartFeed;
    std::function<void()> m_toAvi, m_toRaw;
    std::uint16_t m_nConnectPort = 15001;
    std::uint32_t m_nConnectPauseMs = 1000;
    CDBManager* m_pDB = nullptr;
    std::function<std::string(int)> m_errorText;
    std::function<void(int)> m_paletteStore;
    IROISetHost* m_pROISet = nullptr;
    int m_nFrameROIIdx = -1; // a camera without a screen (rigs) keeps the slot itself
    void SetFrameROIIdx(int slot);
    int m_nLastMirror = 0, m_nLastFlip = 0;
    // The engine's ROI mask differs from the stream record's copy: a ROI or the engine object changed.
    std::atomic<bool> m_bMaskStale{true};
    void DeleteEngine();
    int m_nLastPalette = -1;
    std::uint32_t m_dwPrevTick = 0;
    std::atomic<std::uint32_t> m_dwProcessedTick{0};
    bool m_bFirstFrame = true;
    // The stream thread's own receive record: the SDK writes each packet into it outside the frame lock,
    // and ProcessFrame hands a received frame to m_pStreamData under the lock by swapping the buffers.
    void ArmReceive();
    void TakeReceivedFrame();
    IRF_IR_CAM_DATA_T m_recvCam{};
    std::vector<std::uint16_t> m_recvRaw;
    bool m_bFrameReceived = false;
    bool m_profileSlots[kProfileSlots] = {};
    bool m_isoEnabled[4] = {};
    CThreadEx<CCameraDataInfo> m_recvThread;
};

// Milliseconds since an arbitrary start, wrapping at 32 bits like the system tick.
std::uint32_t TickCount();
