// The connection of a live screen as one table: every event that moves the screen's state, with its
// row for each state, and the steps the row runs.
//
// Threads: Run, State and the steps run on the screen's lifecycle strand, the state's only writer.
// Whoever posts an event (the GUI thread, the watchdog, the connector, the stream thread) only posts
// it. Other threads read the View the table publishes with each change: one value, so a reader never
// sees a state with the tries or the reason of another.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// States of a live screen, with the numbers its traces use.
enum class LiveScreenState : int {
    None = 0,
    NoFrames = 1,             // connected and streaming, but no frame for longer than the watchdog's wait
    Streaming = 2,            // connected and receiving
    ClosedByUser = 3,         // the caption's close button closed the camera
    ConnectFailed = 4,        // never connected, or every try failed before a first connection
    Lost = 5,                 // lost and not reconnected
    AutoReconnecting = 6,     // an automatic reconnection try is under way
    LostReconnectPending = 7, // lost; the watchdog tries again
    ReconnectFailed = 8,      // a reconnection try outside the automatic and manual paths failed
    ManualReconnecting = 9,   // the Reconnect button's try is under way
    FirstConnect = 10,        // the first connection is under way
};

// What moves the screen's state, and who posts it.
enum class LiveLinkEvent {
    Open,          // GUI thread: the window is made
    Tick,          // watchdog: its pace has passed
    Frame,         // stream thread: a frame the table asked for (after a silence, after a reconnection)
    Lost,          // stream thread: the camera stopped delivering
    Connected,     // connector: its attempt connected the camera
    ConnectFailed, // connector: its attempt failed
    Reconnect,     // GUI thread: the Reconnect button was released over itself
    Close,         // GUI thread: the caption's close button
};

// What the table publishes for other threads.
struct LiveLinkView {
    LiveScreenState state = LiveScreenState::None;
    std::uint8_t tries = 0;     // automatic tries of this loss
    bool wasConnected = false;  // a connection was made since the last close by the user
    bool slowRetry = false;     // the automatic tries failed; the camera is tried again at the slow pace
    bool framesRefused = false; // the loss came because no frame of the connection fitted its size
};

// What the table asks and does; the screen's, or a test's. Called on the strand only.
class LiveLinkSteps {
public:
    virtual ~LiveLinkSteps() = default;

    // Facts.
    [[nodiscard]] virtual bool CameraConnected() = 0;
    // Connected and live (not frozen).
    [[nodiscard]] virtual bool CameraLive() = 0;
    // No frame for the watchdog's period.
    [[nodiscard]] virtual bool FrameSilence() = 0;
    // The reconnection setting asks for automatic tries after a loss.
    [[nodiscard]] virtual bool LossRetries() = 0;
    // Every frame of the connection was refused for its size: it would be again after a reconnection.
    [[nodiscard]] virtual bool FramesRefused() = 0;
    // The connection has delivered a frame.
    [[nodiscard]] virtual bool HasFrames() = 0;
    // The pace of the tries after the automatic ones; 0: none.
    [[nodiscard]] virtual std::uint32_t SlowPaceMs() = 0;
    [[nodiscard]] virtual bool ConnectorRunning() = 0;
    // The watchdog has been told to end.
    [[nodiscard]] virtual bool WatchDogEnding() = 0;

    // Steps.
    // A connection attempt with its number, which its end is told with.
    virtual void StartConnector(std::uint32_t attempt) = 0;
    virtual void WaitConnector() = 0;
    // An event again, behind what is queued now.
    virtual void Repost(LiveLinkEvent event) = 0;
    // The picture has gone: the panels hide; with `dialogs` the alarm list closes; with `lost` the
    // ROI drawing ends and the last reconnection's notice goes. On the GUI thread, posted.
    virtual void LeavePictureOnGui(bool dialogs, bool lost) = 0;
    // The picture has gone: the chart windows close; with `dialogs` the statistics viewer too.
    virtual void CloseChildWindows(bool dialogs) = 0;
    virtual void RestartSilenceClock() = 0;
    // The stream thread posts Frame with its next frame.
    virtual void WantFrame() = 0;
    // "Reconnect Success." on the screen.
    virtual void TellReconnected() = 0;
    // The end of a lost stream's work (alarms, pause, alarm-look worker, output jobs).
    virtual void EndLostStream(bool refused) = 0;
    // Try `tries` of the automatic ones is told and animated; the table then starts its connector.
    virtual void AnnounceAutoTry(int tries) = 0;
    virtual void AnnounceSlowTry() = 0;
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
    // The watchdog's pace from now on; 0 is its own.
    virtual void SetWatchPace(std::uint32_t ms) = 0;
    virtual void EndWatchDog() = 0;
    virtual void StopWatchDogAndWait() = 0;
    virtual void StartWatchDog() = 0;
    // Ends the camera's session; `closed` runs once the watchdog has gone, before the camera closes.
    virtual void CloseCamera(const std::function<void()>& closed) = 0;
    virtual void Repaint() = 0;
};

class LiveLinkTable {
public:
    static constexpr int kMaxTries = 3;

    // `start`: the state and facts the table starts from (a test's; the screen's is the default).
    explicit LiveLinkTable(LiveLinkSteps& steps, LiveLinkView start = {});
    LiveLinkTable(const LiveLinkTable&) = delete;
    LiveLinkTable& operator=(const LiveLinkTable&) = delete;

    // Strand: the event's row for the state the screen is in runs; an event in a state without a row
    // changes nothing. `attempt`: the connection attempt that Connected or ConnectFailed ends; the end
    // of one that a newer attempt has overtaken is dropped.
    void Run(LiveLinkEvent event, std::uint32_t attempt = 0);
    // Strand.
    [[nodiscard]] LiveScreenState State() const { return m_state; }

    // Any thread.
    [[nodiscard]] LiveLinkView View() const { return m_view.load(); }
    [[nodiscard]] bool HasBeenIn(LiveScreenState state) const {
        return (m_entered.load() & (1u << static_cast<unsigned>(state))) != 0;
    }

private:
    // Rows.
    void Open();
    void CheckFrameSilence();
    void FrameArrived();
    void CameraLost();
    void LossDuringConnect();
    void Connected();
    void Reconnected();
    void FailedForGood();
    void NextAutoTryOrGiveUp();
    void SlowTryOrStop();
    void KeepAnimating();
    void ManualReconnect();
    void CloseCamera();

    // Helpers of the rows.
    void Enter(LiveScreenState state);
    void Publish();
    void StartConnector();
    void StartAutoTry();
    void ArmSlowTry();
    void ConnectedSteps();
    // The picture has gone: the windows that show it close (the dialogs once a connection).
    void LeavePicture();

    LiveLinkSteps& m_steps;
    LiveScreenState m_state;
    int m_nTries;
    bool m_bWasConnected;
    bool m_bSlowRetry;
    bool m_bFramesRefused;
    bool m_bSlowArmed = false;        // the slow pace is set; its next tick tries
    bool m_bReconnectPending = false; // a reconnection connected; its first frame says so
    bool m_bDialogsClosed = false;    // the loss of this connection has closed the alarm list and viewer
    std::uint32_t m_nAttempt = 0;     // the last attempt started
    std::uint32_t m_nAttemptDone = 0; // the last attempt whose end ran its row

    static_assert(std::atomic<LiveLinkView>::is_always_lock_free);
    std::atomic<LiveLinkView> m_view;
    std::atomic<std::uint32_t> m_entered{0}; // one bit per state entered
};
