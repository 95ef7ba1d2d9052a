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
//  - AbortReceive: the stream thread's stop (StreamStopThread, EndStreamThread), when a receive from a
//    silent camera does not see the stop in time.
//  - SendMessageToCamera, SendCommand, SetAlarmDigitalOutput, SetFrameRateSkip, SendNUC: the link's own
//    threads (the set-up, the sender), the alarm thread's digital outputs and tests; never the GUI's
//    (each waits until its packet went out, at most the library's send deadline).
//  - PostMessageToCamera, PostNUC, PostFrameRateSkip: the windows, through the camera data object.
//    They return at once; the link's sender thread sends the posted commands one at a time, in order.
//
// The connection is two atomics, its descriptor and the library's handle of it, both the same from
// the connect to the close. The link holds no send lock: the library's connection orders every send
// and the close, and bounds each send by its deadline; a send with the handle of a closed connection
// sends nothing, and one that finds no connection sends nothing and returns 0.
// m_receiveLock orders the close with the stream thread's receive, which is not a send:
//  - AbortReceive shuts the descriptor down under it, so it never reaches a reused number;
//  - the receive takes the descriptor under it but waits for its frame without it (a camera may be
//    silent for ever), marked as receiving. Disconnect from another thread takes the descriptor out
//    under it, shuts it down, which ends that wait at once, and closes only after the receive has
//    left; a second Disconnect waits there until the first has closed.
// Locks: m_receiveLock and m_digitalLock; their order is in docs/architecture.md.
#pragma once

#include "model/camdata/FrameReceiver.h"
#include "model/camdata/ImageDataInfo.h"

#include "common/SerialQueue.h"
#include "common/ThreadEx.h"
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTypes.h"
#include "common/ThreadSafety.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CCameraDataInfo;
struct CameraSetUp;

class CCameraLink final : public IFrameReceiver {
public:
    explicit CCameraLink(CCameraDataInfo& cam);
    // Ends the sender thread before the camera data object goes. The data object disconnects first, so
    // the commands still posted then find no connection: each ends with done(0), unsent.
    ~CCameraLink() { m_commands.Stop(); }
    CCameraLink(const CCameraLink&) = delete;
    CCameraLink& operator=(const CCameraLink&) = delete;

    // Live camera. The port is used only in traces; the camera listens on the connect port (15001).
    int Connect(int histogramBins, const QString& address, int port);
    // The connection's descriptor is open (from a connect until its close).
    [[nodiscard]] bool HasSocket() const { return m_nSocket.load() >= 0; }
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
    // The model code of a camera the last connect refused for its family (WZ, or RV with built-in
    // ranges), -1 when it refused none.
    [[nodiscard]] int RefusedModelCode() const { return m_nRefusedModel.load(); }
    // Why the last start sequence (InitCamera) stopped, as its trace says it; empty when it did not.
    // Written and read by the thread that runs the sequence.
    [[nodiscard]] const std::string& InitFault() const { return m_strInitFault; }

    // Start sequence steps, shared by the camera and the player (which has no socket).
    int InitCamera();
    // The steps fill `setUp` with what they read; SystemConfig has the data object apply it before it
    // makes the engine.
    int SystemInformation(CameraSetUp& setUp);
    int MeasurementInformation(CameraSetUp& setUp);
    int SystemConfig(CameraSetUp& setUp);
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
    // A record for a connect (a camera's or a recording's) to fill outside the frame lock: a copy of
    // the stream record's, with the receive buffer as its frame buffer (no stream thread runs then).
    [[nodiscard]] IRF_IR_CAM_DATA_T ConnectionRecord();
    // Puts what the connect filled into the stream record, under the frame lock.
    void StoreConnectionRecord(const IRF_IR_CAM_DATA_T& filled);
    IRF_IR_CAM_DATA_T m_recvCam{};
    std::vector<std::uint16_t> m_recvRaw;
    bool m_bFrameReceived = false;

    int SendMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra);
    // A command without a value; 1 when it went out.
    int SendCommand(eIR_COMMAND_TYPE type);
    void SetAlarmDigitalOutput(int port, int enable);
    // The state the camera last took for a digital output port (0 or 1), 0 for a port outside 0-1.
    [[nodiscard]] int DigitalOutput(int port);
    // 1 when the packet went out, 0 when it did not or there is no connection.
    int SetFrameRateSkip(int level);
    int SendNUC();
    static int FrameRateSkipOf(int level);
    // What became of a posted command: 1 it went out, 0 not. Called on the sender thread: a window
    // posts it on to itself.
    using CommandDone = std::function<void(int sent)>;
    void PostMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra, CommandDone done = {});
    void PostNUC(CommandDone done = {});
    void PostFrameRateSkip(int level, CommandDone done = {});

    void SetConnectPort(std::uint16_t port) { m_nConnectPort = port; }
    [[nodiscard]] std::uint16_t ConnectPort() const { return m_nConnectPort; }
    void SetConnectPauseMs(std::uint32_t ms) { m_nConnectPauseMs = ms; }
    // Tests: called where a send has taken the connection's handles, just before the library's door, so
    // a test can hold a sender there while the connection closes; and where the stream thread has found
    // the camera lost and marked it disconnected, before it tells the observers. Set while no send or
    // close runs.
    enum class DoorStep { SendHoldsConnection, LossBeforeNotice };
    void SetDoorHookForTesting(std::function<void(DoorStep)> hook) { m_doorHook = std::move(hook); }

private:
    // Runs send(descriptor, keep-alive handle) while the connection is open; nothing without one.
    template <typename Send>
    std::optional<IRF_RESULT_T> SendOnConnection(Send&& send);
    std::optional<IRF_RESULT_T> SendConfig(std::uint16_t code, std::uint16_t value, std::uint32_t extra);
    void Post(std::function<int()> command, CommandDone done);
    void AtDoorStep(DoorStep step) const {
        if (m_doorHook)
            m_doorHook(step);
    }
    // Stops and joins the stream thread; a live receive that the stop does not end (a silent camera)
    // is woken by AbortReceive.
    void StopAndJoinStreamThread();

    CCameraDataInfo& m_cam;
    qv::Mutex m_digitalLock;
    // The digital outputs' states as the camera took them: a command that did not go out leaves them.
    int m_bDigitalOut[2] QV_GUARDED_BY(m_digitalLock) = {0, 0};
    qv::Mutex m_receiveLock;
    // The connection: written under m_receiveLock (the connect, the close), read without it by the sends.
    std::atomic<int> m_nSocket{-1};
    std::atomic<void*> m_hKeepAlive{nullptr};
    // The stream thread is in a receive on the descriptor; m_receiveLeft tells a close that it has left.
    bool m_bReceiving QV_GUARDED_BY(m_receiveLock) = false;
    std::condition_variable_any m_receiveLeft;
    std::function<void(DoorStep)> m_doorHook;
    std::uint16_t m_nConnectPort = qvlink::wire::kCameraPort;
    std::uint32_t m_nConnectPauseMs = 1000;
    bool m_bFirstFrame = true;
    std::atomic<int> m_nStreamError{1};
    std::atomic<bool> m_bInfoNotUnderstood{false};
    std::atomic<int> m_nRefusedModel{-1};
    std::string m_strInitFault;
    std::atomic<std::uint32_t> m_nConnectionFrames{0};
    CThreadEx<CCameraLink> m_recvThread;
    // The windows' commands, in order, on a thread named by its screen ("CmdSender[2]"); last, so it
    // ends first.
    CSerialQueue m_commands;
};
