// The camera link of one camera data object: connect, the set-up sequence, close, the socket, the
// commands to the camera and the stream thread with its receive record.
//
// Who calls it, on which thread:
//  - Connect, the set-up steps, StreamStopThread, Close and Disconnect: the screen's connect thread
//    or lifecycle strand (never the GUI thread: they wait on the network). Disconnect also runs on
//    the stream thread when a receive fails.
//  - RecvStreamThread, ReceiveFrame, GetIRImage and the receive record: the stream thread only. The
//    thread runs for both sources: each turn it asks the camera data object's receiver (this link,
//    or the recording) for the next frame.
//  - AbortReceive: any thread (the watchdog, the close path).
//  - SendMessageToCamera, SetAlarmDigitalOutput, SetFrameRateSkip, SendNUC: any thread; qv_link
//    serialises the sends of one connection.
// Locks it owns: m_socketLock (the descriptor against AbortReceive; a leaf, held only around the
// descriptor and QVSDK_Disconnect) and m_digitalLock (the digital-output flags; a send runs under it).
// The set-up step SystemConfig takes the frame lock to place the whole-frame ROI; the engine lock is
// taken inside CImageEngine.
#pragma once

#include "model/camdata/FrameReceiver.h"
#include "model/camdata/ImageDataInfo.h"

#include "common/ThreadEx.h"
#include "qv_link/QvLinkTypes.h"
#include "common/ThreadSafety.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CCameraDataInfo;

class CCameraLink final : public IFrameReceiver {
public:
    explicit CCameraLink(CCameraDataInfo& cam) : m_cam(cam) {}
    CCameraLink(const CCameraLink&) = delete;
    CCameraLink& operator=(const CCameraLink&) = delete;

    // Live camera. The port is used only in traces; the camera listens on the connect port (15001).
    int Connect(int histogramBins, const QString& address, int port);
    int StreamStopThread();
    int Close();
    int Disconnect();
    // Wakes the stream thread from a receive that a silent camera keeps waiting.
    void AbortReceive();
    // The result that ended the stream thread's last connection (1 while none did) and the frames it
    // delivered; both start again at each connect. Written by the stream thread, read anywhere.
    [[nodiscard]] int LastStreamError() const { return m_nStreamError.load(); }
    [[nodiscard]] std::uint32_t FramesSinceConnect() const { return m_nConnectionFrames.load(); }
    // The last connect failed because the camera answered with a model or resolution code this
    // program cannot work with (not because it could not be reached).
    [[nodiscard]] bool InfoNotUnderstood() const { return m_bInfoNotUnderstood.load(); }

    // Start sequence steps, shared by the camera and the player (which has no socket).
    int InitCamera();
    int SystemInformation();
    int MeasurementInformation();
    int SystemConfig();
    int RequestStreamStart();

    // The stream thread: started by a successful connect, ended by StreamStopThread or a lost link.
    void StartStreamThread();
    [[nodiscard]] bool IsStreamThreadRunning() const { return m_recvThread.IsRunning(); }
    // Joins a stream thread that already left its loop (a new connect starts a fresh one).
    void JoinEndedStreamThread();
    // Ends a stream thread the owner did not stop (the destructor).
    void EndStreamThread();
    int RecvStreamThread();
    // One receive from the camera into the receive record; false when no frame came.
    bool GetIRImage();
    Received ReceiveFrame() override { return GetIRImage() ? Received::Frame : Received::Nothing; }

    // The stream thread's own receive record: qv_link (or the recording reader) writes each frame
    // into it outside the frame lock; the pipeline takes it into the stream record under the lock
    // by swapping the buffers.
    void ArmReceive();
    // Under the frame lock, on the stream thread: hands a received frame to the stream record.
    void TakeReceivedFrame();
    IRF_IR_CAM_DATA_T m_recvCam{};
    std::vector<std::uint16_t> m_recvRaw;
    bool m_bFrameReceived = false;

    int SendMessageToCamera(int reserved, std::uint16_t code, std::uint16_t value, std::uint32_t extra);
    void SetAlarmDigitalOutput(int port, int enable);
    void SetFrameRateSkip(int level);
    void SendNUC();
    static int FrameRateSkipOf(int level);

    void SetConnectPort(std::uint16_t port) { m_nConnectPort = port; }
    void SetConnectPauseMs(std::uint32_t ms) { m_nConnectPauseMs = ms; }

private:
    CCameraDataInfo& m_cam;
    qv::Mutex m_digitalLock;
    qv::Mutex m_socketLock;
    std::uint16_t m_nConnectPort = 15001;
    std::uint32_t m_nConnectPauseMs = 1000;
    std::uint32_t m_dwPrevTick = 0;
    bool m_bFirstFrame = true;
    std::atomic<int> m_nStreamError{1};
    std::atomic<bool> m_bInfoNotUnderstood{false};
    std::atomic<std::uint32_t> m_nConnectionFrames{0};
    CThreadEx<CCameraLink> m_recvThread;
};
