/*
 * Holds one test hook in an atomic; a step loads it once, so clearing it meanwhile cannot cause a
 * null call.
 */
#include "LinkSteps.h"

#include <atomic>

namespace qvlink {
namespace {

std::atomic<LinkStepHook> g_hook{nullptr};

} // namespace

void SetLinkStepHookForTesting(LinkStepHook hook) {
    g_hook = hook;
}

void AtLinkStep(LinkStep step, IRF_SOCKET sock) {
    if (const LinkStepHook hook = g_hook.load(std::memory_order_acquire))
        hook(step, sock);
}

} // namespace qvlink
