// Steps inside the library at which a test can hold the thread that reaches them, to open a race window
// between a close and a keep-alive or a send on purpose. Not for use while a program's connections run.
#pragma once

#include "qv_link/QvLinkTypes.h"

namespace qvlink {

enum class LinkStep {
    KeepAliveSending,      // a keep-alive callback is about to send its packet on the socket
    StopWaitsForKeepAlive, // a stop found a keep-alive of the socket sending and waits for it
    SendRestartsKeepAlive, // a send's packet went out; the keep-alive is about to be restarted
    CloseWaitsForSend,     // a close found a send on the socket under way and waits for it
};

using LinkStepHook = void (*)(LinkStep step, IRF_SOCKET sock);
// Null ends the hook.
void SetLinkStepHookForTesting(LinkStepHook hook);
// Calls the hook, if one is set.
void AtLinkStep(LinkStep step, IRF_SOCKET sock);

} // namespace qvlink
