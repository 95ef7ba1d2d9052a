#include "screens/live/LiveLinkTable.h"

#include <initializer_list>

namespace {

using State = LiveScreenState;
using Event = LiveLinkEvent;

constexpr std::uint32_t Bit(State state) {
    return 1u << static_cast<unsigned>(state);
}

// A set of states, as a row names them.
constexpr std::uint32_t States(std::initializer_list<State> states) {
    std::uint32_t set = 0;
    for (State s : states)
        set |= Bit(s);
    return set;
}

struct Row {
    Event event;
    std::uint32_t states;
    void (LiveLinkTable::*step)();
};

} // namespace

LiveLinkTable::LiveLinkTable(LiveLinkSteps& steps, LiveLinkView start)
    : m_steps(steps), m_state(start.state), m_nTries(start.tries), m_bWasConnected(start.wasConnected),
      m_bSlowRetry(start.slowRetry), m_bFramesRefused(start.framesRefused), m_view(start), m_entered(Bit(start.state)) {
}

void LiveLinkTable::Run(LiveLinkEvent event, std::uint32_t attempt) {
    // Every row runs on the strand, one after another, so no step meets another one half done.
    static constexpr Row kTable[] = {
        {Event::Open, States({State::None}), &LiveLinkTable::Open},
        {Event::Tick, States({State::Streaming, State::NoFrames}), &LiveLinkTable::CheckFrameSilence},
        {Event::Tick, States({State::LostReconnectPending}), &LiveLinkTable::StartAutoTry},
        {Event::Tick, States({State::ConnectFailed, State::Lost}), &LiveLinkTable::SlowTryOrStop},
        {Event::Tick, States({State::ManualReconnecting}), &LiveLinkTable::KeepAnimating},
        {Event::Frame, States({State::Streaming, State::NoFrames}), &LiveLinkTable::FrameArrived},
        {Event::Lost, States({State::Streaming, State::NoFrames}), &LiveLinkTable::CameraLost},
        // A connection's stream may be lost before the connector has told its end.
        {Event::Lost,
         States({State::FirstConnect, State::AutoReconnecting, State::ReconnectFailed, State::ManualReconnecting,
                 State::ConnectFailed, State::Lost}),
         &LiveLinkTable::LossDuringConnect},
        {Event::Connected, States({State::FirstConnect, State::ReconnectFailed}), &LiveLinkTable::Connected},
        {Event::Connected,
         States({State::ConnectFailed, State::Lost, State::AutoReconnecting, State::ManualReconnecting}),
         &LiveLinkTable::Reconnected},
        {Event::ConnectFailed, States({State::FirstConnect, State::ManualReconnecting}), &LiveLinkTable::FailedForGood},
        {Event::ConnectFailed, States({State::AutoReconnecting, State::ReconnectFailed}),
         &LiveLinkTable::NextAutoTryOrGiveUp},
        {Event::ConnectFailed, States({State::ConnectFailed, State::Lost}), &LiveLinkTable::SlowTryOrStop},
        {Event::Reconnect, States({State::ClosedByUser, State::ConnectFailed, State::Lost}),
         &LiveLinkTable::ManualReconnect},
        {Event::Close,
         States({State::Streaming, State::NoFrames, State::ConnectFailed, State::Lost, State::AutoReconnecting,
                 State::LostReconnectPending, State::ReconnectFailed, State::ManualReconnecting, State::FirstConnect}),
         &LiveLinkTable::CloseCamera},
    };
    if (event == Event::Connected || event == Event::ConnectFailed) {
        // Only the last attempt's end counts: one the strand started since has its own.
        if (attempt != m_nAttempt)
            return;
        m_nAttemptDone = attempt;
    }
    for (const Row& row : kTable)
        if (row.event == event && (row.states & Bit(m_state)) != 0) {
            (this->*row.step)();
            return;
        }
}

void LiveLinkTable::Enter(LiveScreenState state) {
    m_state = state;
    m_entered.fetch_or(Bit(state));
    Publish();
}

void LiveLinkTable::Publish() {
    LiveLinkView view;
    view.state = m_state;
    view.tries = std::uint8_t(m_nTries);
    view.wasConnected = m_bWasConnected;
    view.slowRetry = m_bSlowRetry && m_steps.SlowPaceMs() != 0;
    view.framesRefused = m_bFramesRefused;
    m_view.store(view);
}

void LiveLinkTable::StartConnector() {
    m_bFramesRefused = false;
    Publish();
    m_steps.StartConnector(++m_nAttempt);
}

void LiveLinkTable::LeavePicture() {
    const bool dialogs = !m_bDialogsClosed;
    m_bDialogsClosed = true;
    m_steps.LeavePictureOnGui(dialogs, false);
    m_steps.CloseChildWindows(dialogs);
}

// ---- rows ---------------------------------------------------------------------------------

void LiveLinkTable::Open() {
    Enter(State::FirstConnect);
    // No picture until the first frame: the panels wait for it; nothing else is open yet.
    m_steps.LeavePictureOnGui(false, false);
    StartConnector();
}

void LiveLinkTable::CheckFrameSilence() {
    // While a connection attempt runs its end decides the state.
    if (!m_steps.CameraLive() || !m_steps.FrameSilence())
        return;
    m_steps.RestartSilenceClock();
    if (m_state == State::Streaming) {
        // The next frame ends the silence.
        m_steps.WantFrame();
        Enter(State::NoFrames);
        LeavePicture();
    }
    m_steps.Repaint();
}

void LiveLinkTable::FrameArrived() {
    if (m_state == State::NoFrames) {
        Enter(State::Streaming);
        m_steps.Repaint();
    }
    // A reconnection is told once its camera has delivered a frame.
    if (m_bReconnectPending && m_steps.HasFrames()) {
        m_bReconnectPending = false;
        m_steps.TellReconnected();
    }
}

void LiveLinkTable::CameraLost() {
    // A loss told after a connection that has come since is that connection's no more.
    if (m_steps.CameraConnected())
        return;
    // A connection whose every frame was refused for its size would be refused again after each
    // reconnection: the screen stops and says why instead of reconnecting without end.
    m_bFramesRefused = m_steps.FramesRefused();
    m_bReconnectPending = false;
    const bool tries = !m_bFramesRefused && m_steps.LossRetries();
    // Posted before the state changes: it runs after a success notice told before the loss, and
    // before anything posted by whoever sees the new state.
    const bool dialogs = !m_bDialogsClosed;
    m_bDialogsClosed = true;
    m_steps.LeavePictureOnGui(dialogs, true);
    // Said at once, before the steps below take their time.
    Enter(tries ? State::LostReconnectPending : State::Lost);
    m_steps.Repaint();
    m_steps.EndLostStream(m_bFramesRefused);
    m_steps.CloseChildWindows(dialogs);
    m_steps.Repaint();
}

void LiveLinkTable::LossDuringConnect() {
    if (m_nAttemptDone == m_nAttempt)
        return;
    // Once the connector has told its end (queued now), the loss follows it.
    m_steps.WaitConnector();
    m_steps.Repost(Event::Lost);
}

void LiveLinkTable::Connected() {
    Enter(State::Streaming);
    ConnectedSteps();
}

void LiveLinkTable::Reconnected() {
    // A camera that connects but whose frames are all refused has not come back: the success is told
    // with the first frame.
    m_bReconnectPending = true;
    Enter(State::Streaming);
    if (!m_steps.HasFrames())
        m_steps.WantFrame();
    // A frame counted before the ask posts nothing: it is looked for after.
    if (m_steps.HasFrames()) {
        m_bReconnectPending = false;
        m_steps.TellReconnected();
    }
    ConnectedSteps();
}

void LiveLinkTable::ConnectedSteps() {
    m_bWasConnected = true;
    m_nTries = 0;
    m_bSlowRetry = false;
    m_bSlowArmed = false;
    m_bDialogsClosed = false;
    Publish();
    m_steps.StopAnimation();
    m_steps.SetWatchPace(0);
    m_steps.Repaint();
}

void LiveLinkTable::FailedForGood() {
    Enter(State::ConnectFailed);
    LeavePicture();
    SlowTryOrStop();
    m_steps.Repaint();
}

void LiveLinkTable::StartAutoTry() {
    Enter(State::AutoReconnecting);
    ++m_nTries;
    Publish();
    m_steps.AnnounceAutoTry(m_nTries);
    m_steps.WaitConnector();
    StartConnector();
}

void LiveLinkTable::NextAutoTryOrGiveUp() {
    // The automatic tries follow one another as soon as each attempt ends.
    if (m_nTries < kMaxTries) {
        StartAutoTry();
        return;
    }
    m_nTries = 0;
    Enter(m_bWasConnected ? State::Lost : State::ConnectFailed);
    m_steps.StopAnimation();
    if (m_state == State::Lost)
        m_steps.EndLostStream(false);
    // A camera back later than the tries is still taken up, at a slower pace.
    if (m_steps.SlowPaceMs() != 0) {
        m_bSlowRetry = true;
        Publish();
        ArmSlowTry();
    } else {
        m_steps.EndWatchDog();
    }
    m_steps.Repaint();
}

void LiveLinkTable::SlowTryOrStop() {
    m_steps.StopAnimation();
    if (!m_bSlowRetry || m_steps.SlowPaceMs() == 0) {
        m_steps.EndWatchDog();
        m_nTries = 0;
        Publish();
        return;
    }
    // The first tick of the slow pace arms it; the one a whole pace later tries.
    if (!m_bSlowArmed) {
        ArmSlowTry();
        return;
    }
    if (m_steps.WatchDogEnding() || m_steps.ConnectorRunning())
        return;
    m_bSlowArmed = false;
    m_steps.SetWatchPace(0);
    // The screen keeps showing the loss and its Reconnect button meanwhile.
    m_steps.AnnounceSlowTry();
    m_steps.WaitConnector();
    StartConnector();
}

void LiveLinkTable::ArmSlowTry() {
    m_bSlowArmed = true;
    m_steps.SetWatchPace(m_steps.SlowPaceMs());
}

void LiveLinkTable::KeepAnimating() {
    m_steps.StartAnimation();
}

void LiveLinkTable::ManualReconnect() {
    // A watchdog still running would never end by itself in the manual state: it is told to (and
    // starts no slow try of its own meanwhile).
    m_steps.StopWatchDogAndWait();
    m_steps.WaitConnector();
    // A slow try under way when the button was released may have connected the camera: its end
    // (queued) takes the screen on, and the button's own try is not needed.
    const bool connected = m_steps.CameraConnected();
    if (!connected)
        Enter(State::ManualReconnecting);
    m_bSlowArmed = false;
    m_steps.SetWatchPace(0);
    m_steps.StartWatchDog();
    if (!connected)
        StartConnector();
    m_steps.Repaint();
}

void LiveLinkTable::CloseCamera() {
    // The paint shows no loss for the camera the user closes.
    m_bWasConnected = false;
    Publish();
    m_steps.CloseCamera([this] {
        Enter(State::ClosedByUser);
        m_bReconnectPending = false;
    });
    LeavePicture();
    m_steps.Repaint();
}
