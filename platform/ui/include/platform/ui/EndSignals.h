// The signals that ask a program to end (SIGTERM from a logout or shutdown, SIGINT from Ctrl+C,
// SIGHUP from the terminal it was started from closing) turned into a call on the GUI thread, so
// the program ends the way its own close does rather than being killed by them.
//
// The handler only writes the signal's number into a socket pair (async-signal-safe); a socket
// notifier on the GUI thread reads it from the event loop, whatever loop (a dialog's too) runs.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace platform::ui {

// Catches the three signals from now on; idempotent. Called first thing in main, before the application
// object, so that no signal in the start kills the program. Until the program names its handler
// (OnEndSignal), a signal ends the boxes and dialogs of its start as their Cancel and is kept: the start
// asks EndRequested, and the handler named later is handed the signal at once.
void CatchEndSignals();

// Runs `onEnd` (with the signal's number) on the calling (GUI) thread for each signal caught, while
// `context` lives; a signal kept from before is handed to it from the event loop. One handler for the
// process: a later call replaces it. Catches the signals first when CatchEndSignals has not run yet.
void OnEndSignal(QObject* context, std::function<void(int signal)> onEnd);

// The usual handler: `window` ends as its close button does, the menus and dialogs in front of it
// ended as their Cancel first (WindowSystemWatch::CloseOnceDialogsEnded).
void CloseOnEndSignal(QWidget* window);

// A signal told the program to end (GUI thread): a start that a box held up goes no further.
bool EndRequested();

} // namespace platform::ui
