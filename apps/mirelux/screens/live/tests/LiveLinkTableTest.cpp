// The live screen's connection table, fed its events directly: every event in every state, with the
// state after and the steps the row runs, through a recorder in the place of the screen's steps. The
// steps themselves (threads, camera, windows) are the live screen tests' over the simulator.
#include "screens/live/LiveLinkTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using State = LiveScreenState;
using Event = LiveLinkEvent;

// The closing sweep of the first test pairs each of these 11 states with each of the 8 events
// below, 88 pairs in all. A state new to the enum has to be added here too: left out, its pairs go
// unswept, and the count at the end notices only if some row starts in it.
constexpr State kAllLinkStates[] = {
    State::None,
    State::NoFrames,
    State::Streaming,
    State::ClosedByUser,
    State::ConnectFailed,
    State::Lost,
    State::AutoReconnecting,
    State::LostReconnectPending,
    State::ReconnectFailed,
    State::ManualReconnecting,
    State::FirstConnect,
};
constexpr Event kAllLinkEvents[] = {Event::Open,      Event::Tick,          Event::Frame,     Event::Lost,
                                    Event::Connected, Event::ConnectFailed, Event::Reconnect, Event::Close};

// Serves the failure traces and also the recorded text of Repost, so the expected "Repost Lost"
// depends on these spellings. The switch has no default, which lets a compiler that warns about
// unhandled enumerators point at an event added later.
const char* LinkEventName(Event e) {
    switch (e) {
    case Event::Open: return "Open";
    case Event::Tick: return "Tick";
    case Event::Frame: return "Frame";
    case Event::Lost: return "Lost";
    case Event::Connected: return "Connected";
    case Event::ConnectFailed: return "ConnectFailed";
    case Event::Reconnect: return "Reconnect";
    case Event::Close: return "Close";
    }
    return "?";
}

// What the screen would answer.
struct LinkFacts {
    // The defaults describe a camera that is not connected, may be retried after a loss, has a
    // frame to show and has no slow pace. A case therefore names only the answers that differ.
    bool connected = false;
    bool live = false;
    bool silence = false;
    bool retries = true;
    bool refused = false;
    bool frames = true;
    std::uint32_t slowPace = 0;
    bool connectorRunning = false;
    bool watchdogEnding = false;
};

// The steps as the table asks for them, in order (repaints left out).
class RecordingLinkSteps : public LiveLinkSteps {
public:
    // Open to the test so that an answer can change between two events of one table; each query
    // reads the value of that moment.
    LinkFacts facts;
    std::vector<std::string> steps;
    // Joins the steps recorded since the last call and forgets them, so each check covers only the
    // events run in between. WaitConnector followed by a repost of Lost gives "WaitConnector,
    // Repost Lost"; no steps give the empty string, which is how the tests say that nothing ran.
    std::string Take() {
        std::string all;
        for (const std::string& s : steps)
            all += (all.empty() ? "" : ", ") + s;
        steps.clear();
        return all;
    }

    // The queries leave no entry in the steps: the table may ask them in another order or more
    // often without changing an expected string.
    bool CameraConnected() override { return facts.connected; }
    bool CameraLive() override { return facts.live; }
    bool FrameSilence() override { return facts.silence; }
    bool LossRetries() override { return facts.retries; }
    bool FramesRefused() override { return facts.refused; }
    bool HasFrames() override { return facts.frames; }
    std::uint32_t SlowPaceMs() override { return facts.slowPace; }
    bool ConnectorRunning() override { return facts.connectorRunning; }
    bool WatchDogEnding() override { return facts.watchdogEnding; }

    // The attempt number is part of the text, so the expectations also pin how the table counts
    // its attempts.
    void StartConnector(std::uint32_t attempt) override { Add("StartConnector " + std::to_string(attempt)); }
    void WaitConnector() override { Add("WaitConnector"); }
    // Only noted, not fed back to the table. A test that wants the event handled later has to run
    // it itself.
    void Repost(Event e) override { Add(std::string("Repost ") + LinkEventName(e)); }
    // A flag shows up only when it is true: both give "LeavePictureOnGui dialogs lost", neither
    // gives the bare name. A wrong flag thus fails the comparison just as a wrong step does.
    void LeavePictureOnGui(bool dialogs, bool lost) override {
        Add(std::string("LeavePictureOnGui") + (dialogs ? " dialogs" : "") + (lost ? " lost" : ""));
    }
    void CloseChildWindows(bool dialogs) override {
        Add(std::string("CloseChildWindows") + (dialogs ? " dialogs" : ""));
    }
    void RestartSilenceClock() override { Add("RestartSilenceClock"); }
    void WantFrame() override { Add("WantFrame"); }
    void TellReconnected() override { Add("TellReconnected"); }
    void EndLostStream(bool refused) override { Add(refused ? "EndLostStream refused" : "EndLostStream"); }
    void AnnounceAutoTry(int tries) override { Add("AnnounceAutoTry " + std::to_string(tries)); }
    void AnnounceSlowTry() override { Add("AnnounceSlowTry"); }
    void StartAnimation() override { Add("StartAnimation"); }
    void StopAnimation() override { Add("StopAnimation"); }
    void SetWatchPace(std::uint32_t ms) override { Add("SetWatchPace " + std::to_string(ms)); }
    void EndWatchDog() override { Add("EndWatchDog"); }
    void StopWatchDogAndWait() override { Add("StopWatchDogAndWait"); }
    void StartWatchDog() override { Add("StartWatchDog"); }
    // Notes itself first and then calls back at once, within the same call. Steps run from the
    // callback thus follow "CloseCamera" in the text, and Run has finished with them by the time
    // the test looks.
    void CloseCamera(const std::function<void()>& closed) override {
        Add("CloseCamera");
        closed();
    }
    void Repaint() override {}

private:
    void Add(std::string step) { steps.push_back(std::move(step)); }
};

// The defaults are a screen that never connected and has used no tries. The count comes in as an
// int so that cases can write plain literals; it is narrowed to 8 bits, and the cases here stay
// within 0 to 3.
LiveLinkView StartIn(State state, int tries = 0, bool wasConnected = false, bool slowRetry = false) {
    LiveLinkView v;
    v.state = state;
    v.tries = std::uint8_t(tries);
    v.wasConnected = wasConnected;
    v.slowRetry = slowRetry;
    return v;
}

// The rows fill these fields by position, so their order matters. The steps are compared as text,
// complete and in order; an empty string demands that nothing runs.
struct LinkCase {
    const char* what;
    LiveLinkView start;
    Event event;
    LinkFacts facts;
    State after;
    const char* steps;
};

// Starts from the defaults and lets the setter change a few. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
LinkFacts Facts(void (*set)(LinkFacts&)) {
    LinkFacts f;
    set(f);
    return f;
}

const LinkFacts kDefaultFacts;
const LinkFacts kLiveSilent = Facts([](LinkFacts& f) { f.connected = f.live = f.silence = true; });
const LinkFacts kLiveFrames = Facts([](LinkFacts& f) { f.connected = f.live = true; });
// Connected but not live. For a loss this means a connection already stands again, so the event
// belongs to an earlier one and Streaming stays; for a reconnect it means a slow try got there
// first, so no new attempt starts.
const LinkFacts kConnected = Facts([](LinkFacts& f) { f.connected = true; });
// No retries and refused frames both turn a loss into Lost instead of LostReconnectPending; only
// the refusal also reaches EndLostStream as its flag.
const LinkFacts kNoRetries = Facts([](LinkFacts& f) { f.retries = false; });
const LinkFacts kRefused = Facts([](LinkFacts& f) { f.refused = true; });
const LinkFacts kNoFramesYet = Facts([](LinkFacts& f) { f.frames = false; });
// The 1500 comes back in the expected "SetWatchPace 1500". With the default of 0 the same rows end
// in EndWatchDog instead, as no further try is to come.
const LinkFacts kSlowPace = Facts([](LinkFacts& f) { f.slowPace = 1500; });

constexpr const char* kLossSteps = "LeavePictureOnGui dialogs lost, EndLostStream, CloseChildWindows dialogs";
constexpr const char* kGivenUp = "LeavePictureOnGui dialogs, CloseChildWindows dialogs, StopAnimation, EndWatchDog";
// The watchdog and the connector are both waited for before the pace is reset and the new attempt
// starts. The row where a slow try connected first expects the same steps without the last one.
constexpr const char* kManual = "StopWatchDogAndWait, WaitConnector, SetWatchPace 0, StartWatchDog, StartConnector 1";
constexpr const char* kClose = "CloseCamera, LeavePictureOnGui dialogs, CloseChildWindows dialogs";

// Every row, with the facts that choose its branch. A pair not listed here has no row.
const std::vector<LinkCase>& LinkRows() {
    // Built on the first call, when the fact constants above are already initialised. Several
    // cases may share a state and event and differ only in their facts. The number after
    // StartConnector is not the try count: a table that starts with two tries used announces try 3
    // yet starts connector 1, its own first attempt.
    static const std::vector<LinkCase> rows = {
        {"open", StartIn(State::None), Event::Open, kDefaultFacts, State::FirstConnect,
         "LeavePictureOnGui, StartConnector 1"},

        {"silence", StartIn(State::Streaming), Event::Tick, kLiveSilent, State::NoFrames,
         "RestartSilenceClock, WantFrame, LeavePictureOnGui dialogs, CloseChildWindows dialogs"},
        {"frames", StartIn(State::Streaming), Event::Tick, kLiveFrames, State::Streaming, ""},
        {"frozen or connecting", StartIn(State::Streaming), Event::Tick, kDefaultFacts, State::Streaming, ""},
        {"silence goes on", StartIn(State::NoFrames), Event::Tick, kLiveSilent, State::NoFrames, "RestartSilenceClock"},
        {"a tick does not end a silence", StartIn(State::NoFrames), Event::Tick, kLiveFrames, State::NoFrames, ""},
        {"first try", StartIn(State::LostReconnectPending, 0, true), Event::Tick, kDefaultFacts,
         State::AutoReconnecting, "AnnounceAutoTry 1, WaitConnector, StartConnector 1"},
        {"no slow tries", StartIn(State::ConnectFailed), Event::Tick, kDefaultFacts, State::ConnectFailed,
         "StopAnimation, EndWatchDog"},
        {"no slow tries", StartIn(State::Lost, 0, true), Event::Tick, kDefaultFacts, State::Lost,
         "StopAnimation, EndWatchDog"},
        {"slow pace armed", StartIn(State::Lost, 0, true, true), Event::Tick, kSlowPace, State::Lost,
         "StopAnimation, SetWatchPace 1500"},
        {"manual animates", StartIn(State::ManualReconnecting), Event::Tick, kDefaultFacts, State::ManualReconnecting,
         "StartAnimation"},

        {"silence ends", StartIn(State::NoFrames, 0, true), Event::Frame, kDefaultFacts, State::Streaming, ""},
        {"nothing to tell", StartIn(State::Streaming, 0, true), Event::Frame, kDefaultFacts, State::Streaming, ""},

        {"loss, tries", StartIn(State::Streaming, 0, true), Event::Lost, kDefaultFacts, State::LostReconnectPending,
         kLossSteps},
        {"loss, tries", StartIn(State::NoFrames, 0, true), Event::Lost, kDefaultFacts, State::LostReconnectPending,
         kLossSteps},
        {"loss, no tries", StartIn(State::Streaming, 0, true), Event::Lost, kNoRetries, State::Lost, kLossSteps},
        {"loss, frames refused", StartIn(State::Streaming, 0, true), Event::Lost, kRefused, State::Lost,
         "LeavePictureOnGui dialogs lost, EndLostStream refused, CloseChildWindows dialogs"},
        {"a loss of an earlier connection", StartIn(State::Streaming, 0, true), Event::Lost, kConnected,
         State::Streaming, ""},
        // Lost while connecting waits for the attempt's end: with no attempt outstanding, nothing.
        {"no attempt", StartIn(State::FirstConnect), Event::Lost, kDefaultFacts, State::FirstConnect, ""},
        {"no attempt", StartIn(State::AutoReconnecting), Event::Lost, kDefaultFacts, State::AutoReconnecting, ""},
        {"no attempt", StartIn(State::ReconnectFailed), Event::Lost, kDefaultFacts, State::ReconnectFailed, ""},
        {"no attempt", StartIn(State::ManualReconnecting), Event::Lost, kDefaultFacts, State::ManualReconnecting, ""},
        {"no attempt", StartIn(State::ConnectFailed), Event::Lost, kDefaultFacts, State::ConnectFailed, ""},
        {"no attempt", StartIn(State::Lost), Event::Lost, kDefaultFacts, State::Lost, ""},

        {"first connection", StartIn(State::FirstConnect), Event::Connected, kDefaultFacts, State::Streaming,
         "StopAnimation, SetWatchPace 0"},
        {"connected", StartIn(State::ReconnectFailed), Event::Connected, kDefaultFacts, State::Streaming,
         "StopAnimation, SetWatchPace 0"},
        {"reconnected", StartIn(State::AutoReconnecting, 2, true), Event::Connected, kDefaultFacts, State::Streaming,
         "TellReconnected, StopAnimation, SetWatchPace 0"},
        {"reconnected", StartIn(State::ManualReconnecting), Event::Connected, kDefaultFacts, State::Streaming,
         "TellReconnected, StopAnimation, SetWatchPace 0"},
        {"reconnected", StartIn(State::ConnectFailed), Event::Connected, kDefaultFacts, State::Streaming,
         "TellReconnected, StopAnimation, SetWatchPace 0"},
        {"reconnected, first frame to come", StartIn(State::Lost, 0, true, true), Event::Connected, kNoFramesYet,
         State::Streaming, "WantFrame, StopAnimation, SetWatchPace 0"},

        {"first connection failed", StartIn(State::FirstConnect), Event::ConnectFailed, kDefaultFacts,
         State::ConnectFailed, kGivenUp},
        {"manual try failed", StartIn(State::ManualReconnecting), Event::ConnectFailed, kDefaultFacts,
         State::ConnectFailed, kGivenUp},
        {"next try", StartIn(State::AutoReconnecting, 1, true), Event::ConnectFailed, kDefaultFacts,
         State::AutoReconnecting, "AnnounceAutoTry 2, WaitConnector, StartConnector 1"},
        {"next try", StartIn(State::ReconnectFailed, 2, true), Event::ConnectFailed, kDefaultFacts,
         State::AutoReconnecting, "AnnounceAutoTry 3, WaitConnector, StartConnector 1"},
        {"tries given up, lost", StartIn(State::AutoReconnecting, 3, true), Event::ConnectFailed, kDefaultFacts,
         State::Lost, "StopAnimation, EndLostStream, EndWatchDog"},
        {"tries given up, slow pace", StartIn(State::AutoReconnecting, 3, true), Event::ConnectFailed, kSlowPace,
         State::Lost, "StopAnimation, EndLostStream, SetWatchPace 1500"},
        {"tries given up, never connected", StartIn(State::AutoReconnecting, 3), Event::ConnectFailed, kDefaultFacts,
         State::ConnectFailed, "StopAnimation, EndWatchDog"},
        {"slow try failed", StartIn(State::Lost, 0, true, true), Event::ConnectFailed, kSlowPace, State::Lost,
         "StopAnimation, SetWatchPace 1500"},
        {"slow try failed", StartIn(State::ConnectFailed), Event::ConnectFailed, kDefaultFacts, State::ConnectFailed,
         "StopAnimation, EndWatchDog"},

        {"reconnect", StartIn(State::ClosedByUser), Event::Reconnect, kDefaultFacts, State::ManualReconnecting,
         kManual},
        {"reconnect", StartIn(State::ConnectFailed), Event::Reconnect, kDefaultFacts, State::ManualReconnecting,
         kManual},
        {"reconnect", StartIn(State::Lost, 0, true), Event::Reconnect, kDefaultFacts, State::ManualReconnecting,
         kManual},
        {"a slow try connected first", StartIn(State::Lost, 0, true, true), Event::Reconnect, kConnected, State::Lost,
         "StopWatchDogAndWait, WaitConnector, SetWatchPace 0, StartWatchDog"},
    };
    return rows;
}

// The states a close is a row for: every one but before the window and after a close.
bool CloseHasRow(State s) {
    return s != State::None && s != State::ClosedByUser;
}

// Works in three passes that must keep their order: the listed rows, then Close, then whatever is
// left. The first two collect their pairs in withRow, and the last takes any pair absent from it
// as one that must do nothing.
TEST(LiveLinkTable, EveryEventInEveryStateLeadsWhereItsRowSays) {
    // A set, so that cases sharing a pair count once: the listed rows come to 32 different pairs,
    // and Close adds 9.
    std::set<std::pair<State, Event>> withRow;
    for (const LinkCase& c : LinkRows()) {
        SCOPED_TRACE(std::string(c.what) + ": " + LinkEventName(c.event) + " in " +
                     std::to_string(static_cast<int>(c.start.state)));
        RecordingLinkSteps steps;
        steps.facts = c.facts;
        // A fresh table for each case, so attempt numbers begin again at 1 and no history carries
        // over from the row before.
        LiveLinkTable table(steps, c.start);
        table.Run(c.event);
        EXPECT_EQ(table.State(), c.after);
        EXPECT_EQ(table.View().state, c.after);
        // Holds for rows that stay where they are as well, so the state a table starts in counts
        // as one it has been in.
        EXPECT_TRUE(table.HasBeenIn(c.after));
        EXPECT_EQ(steps.Take(), c.steps);
        withRow.insert({c.start.state, c.event});
    }
    for (State s : kAllLinkStates) {
        if (!CloseHasRow(s))
            continue;
        SCOPED_TRACE("close in " + std::to_string(static_cast<int>(s)));
        RecordingLinkSteps steps;
        // Starts with wasConnected set, since the check below that Close clears it would otherwise
        // prove nothing. The steps expected are the same whatever the state.
        LiveLinkTable table(steps, StartIn(s, 1, true));
        table.Run(Event::Close);
        EXPECT_EQ(table.State(), State::ClosedByUser);
        EXPECT_FALSE(table.View().wasConnected); // a close shows no loss meanwhile
        EXPECT_EQ(steps.Take(), kClose);
        withRow.insert({s, Event::Close});
    }
    // Every other pair has no row: nothing changes and nothing runs, whatever the screen answers.
    int ignored = 0;
    for (State s : kAllLinkStates)
        for (Event e : kAllLinkEvents) {
            if (withRow.count({s, e}) != 0)
                continue;
            // These answers are among those that pick branches in the real rows, so a row that
            // exists only under one of them would show up here.
            for (const LinkFacts& facts : {kDefaultFacts, kLiveSilent, kConnected}) {
                SCOPED_TRACE(std::string(LinkEventName(e)) + " in " + std::to_string(static_cast<int>(s)));
                RecordingLinkSteps steps;
                steps.facts = facts;
                LiveLinkTable table(steps, StartIn(s, 1, true));
                table.Run(e);
                EXPECT_EQ(table.State(), s);
                EXPECT_EQ(steps.Take(), "");
            }
            // Counted once for each pair, not for each set of facts, or the sum below would not
            // come out.
            ++ignored;
        }
    // With the present rows this is 41 + 47 = 88. It fails when a case uses a state or event
    // absent from the two lists, because the sweep never meets that pair.
    EXPECT_EQ(withRow.size() + std::size_t(ignored), std::size(kAllLinkStates) * std::size(kAllLinkEvents));
}

// A camera that drops, is not back within the three tries, comes back at the slow pace and says so with
// its first frame; its stream lost before the first connection's end is handled after that end.
TEST(LiveLinkTable, ALossTheTriesTheSlowPaceAndTheReturnFollowOneAnother) {
    // One table lives through the whole story, so its attempt numbers run on from 1 to 5, and the
    // connector's answers have to carry the number of the attempt they end.
    RecordingLinkSteps steps;
    LiveLinkTable table(steps);
    table.Run(Event::Open);
    EXPECT_EQ(steps.Take(), "LeavePictureOnGui, StartConnector 1");

    // The stream is lost before the connector told its end: the loss waits for that end.
    table.Run(Event::Lost);
    EXPECT_EQ(table.State(), State::FirstConnect);
    EXPECT_EQ(steps.Take(), "WaitConnector, Repost Lost");
    // Attempt 1 is the one outstanding, so an end numbered 0 changes nothing and runs nothing.
    table.Run(Event::ConnectFailed, 0); // an attempt overtaken by the one started since
    EXPECT_EQ(table.State(), State::FirstConnect);
    EXPECT_EQ(steps.Take(), "");
    table.Run(Event::Connected, 1);
    EXPECT_EQ(table.State(), State::Streaming);
    EXPECT_TRUE(table.View().wasConnected);
    steps.Take();
    // The recorder dropped the repost, so the test sends the waiting loss itself, now that the
    // attempt has ended.
    table.Run(Event::Lost);
    EXPECT_EQ(table.State(), State::LostReconnectPending);
    EXPECT_EQ(steps.Take(), kLossSteps);

    // The first connection used attempt 1, so the attempt number stays one ahead of the try. The
    // tick announces try 1 and starts attempt 2; the failure of 2 gives try 2 and attempt 3; the
    // failure of 3 gives try 3 and attempt 4.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        if (attempt == 2)
            table.Run(Event::Tick);
        else
            table.Run(Event::ConnectFailed, std::uint32_t(attempt - 1));
        EXPECT_EQ(table.State(), State::AutoReconnecting);
        EXPECT_EQ(table.View().tries, attempt - 1);
        EXPECT_EQ(steps.Take(), "AnnounceAutoTry " + std::to_string(attempt - 1) + ", WaitConnector, StartConnector " +
                                    std::to_string(attempt));
    }
    // Set before the last failure, because the table asks for the pace once the tries are used up;
    // at 0 it would end the watchdog instead.
    steps.facts.slowPace = 1500;
    table.Run(Event::ConnectFailed, 4);
    EXPECT_EQ(table.State(), State::Lost);
    EXPECT_TRUE(table.View().slowRetry);
    EXPECT_EQ(table.View().tries, 0);
    EXPECT_EQ(steps.Take(), "StopAnimation, EndLostStream, SetWatchPace 1500");
    // The slow pace is armed: its next tick tries, unless a try still runs.
    steps.facts.connectorRunning = true;
    table.Run(Event::Tick);
    EXPECT_EQ(steps.Take(), "StopAnimation");
    steps.facts.connectorRunning = false;
    // The pace goes to 0 before the slow try starts, and the state remains Lost while it runs. A
    // failed slow try sets the pace again, as the rows above show.
    table.Run(Event::Tick);
    EXPECT_EQ(table.State(), State::Lost);
    EXPECT_EQ(steps.Take(), "StopAnimation, SetWatchPace 0, AnnounceSlowTry, WaitConnector, StartConnector 5");

    // Connected before its first frame: the success is told with that frame, once.
    steps.facts.frames = false;
    table.Run(Event::Connected, 5);
    EXPECT_EQ(table.State(), State::Streaming);
    EXPECT_FALSE(table.View().slowRetry);
    EXPECT_EQ(steps.Take(), "WantFrame, StopAnimation, SetWatchPace 0");
    steps.facts.frames = true;
    // Two frames with one Take after them: a second announcement would appear in the text.
    table.Run(Event::Frame);
    table.Run(Event::Frame);
    EXPECT_EQ(steps.Take(), "TellReconnected");
    // The connection cleared the mark: its loss closes the dialogs again.
    table.Run(Event::Lost);
    EXPECT_EQ(steps.Take(), kLossSteps);
    EXPECT_FALSE(table.HasBeenIn(State::NoFrames));
    EXPECT_TRUE(table.HasBeenIn(State::LostReconnectPending));
}

// A silence, its end with a frame, and a second silence of the same connection, whose dialogs went
// with the first; a loss told before the reconnection's first frame forgets the success.
TEST(LiveLinkTable, SilencesOfOneConnectionCloseTheDialogsOnce) {
    RecordingLinkSteps steps;
    steps.facts = kLiveSilent;
    LiveLinkTable table(steps, StartIn(State::Streaming, 0, true));
    table.Run(Event::Tick);
    EXPECT_EQ(steps.Take(), "RestartSilenceClock, WantFrame, LeavePictureOnGui dialogs, CloseChildWindows dialogs");
    // Its steps are not taken on their own; anything this frame ran would stand in front of the
    // next expected string. The silence answer is still true here, so it is the Frame event that
    // ends the silence.
    table.Run(Event::Frame);
    EXPECT_EQ(table.State(), State::Streaming);
    table.Run(Event::Tick);
    EXPECT_EQ(table.State(), State::NoFrames);
    EXPECT_EQ(steps.Take(), "RestartSilenceClock, WantFrame, LeavePictureOnGui, CloseChildWindows");

    // This also turns the connected answer off. Under the earlier facts the loss would pass for
    // one of an earlier connection and be ignored.
    steps.facts = kNoFramesYet;
    table.Run(Event::Lost);
    // Starts attempt 1, the first of this table, which the Connected below answers.
    table.Run(Event::Tick);
    steps.Take();
    table.Run(Event::Connected, 1);
    EXPECT_EQ(steps.Take(), "WantFrame, StopAnimation, SetWatchPace 0");
    table.Run(Event::Lost);
    steps.facts.frames = true;
    table.Run(Event::Frame);
    // Covers both the loss and the late frame: the loss steps alone, with no TellReconnected after
    // them. The dialogs flag is back because the new connection cleared the mark left by the first
    // silence.
    EXPECT_EQ(steps.Take(), kLossSteps);
}

} // namespace
