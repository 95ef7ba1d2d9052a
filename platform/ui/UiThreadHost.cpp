/*
 * Gives an object the life of a message thread by way of calls posted with PostToGui. Resume posts
 * Start, which runs InitInstance and replays the messages queued so far; after that Deliver passes
 * messages to OnThreadMessage until kWmQuit leads to End. Handles and posted calls hold the core
 * weakly, and the destructor clears its host pointer, so a message that outlives the host is
 * dropped.
 */
#include "platform/ui/UiThreadHost.h"

#include "platform/sys/Event.h"

namespace platform::ui {

struct HostHandle::Core {
    UiThreadHost* host = nullptr;
};

bool HostHandle::PostThreadMessage(unsigned msg, WPARAM wParam, LPARAM lParam) const {
    if (m_core.expired())
        return false;
    return PostToGui([core = m_core, msg, wParam, lParam] {
        if (auto c = core.lock(); c && c->host)
            c->host->Deliver(msg, wParam, lParam);
    });
}

UiThreadHost::UiThreadHost()
    : m_core(std::make_shared<HostHandle::Core>()),
      m_ended(std::make_shared<platform::Event>(platform::Event::Reset::Manual, false)) {
    m_core->host = this;
}

UiThreadHost::~UiThreadHost() {
    m_core->host = nullptr;
}

HostHandle UiThreadHost::Handle() const {
    return HostHandle(m_core);
}

bool UiThreadHost::PostThreadMessage(unsigned msg, WPARAM wParam, LPARAM lParam) const {
    return Handle().PostThreadMessage(msg, wParam, lParam);
}

void UiThreadHost::Resume() {
    if (m_state != State::Suspended)
        return;
    m_state = State::Starting;
    PostToGui([core = std::weak_ptr<HostHandle::Core>(m_core)] {
        if (auto c = core.lock(); c && c->host)
            c->host->Start();
    });
}

void UiThreadHost::Start() {
    if (m_state != State::Starting)
        return;
    m_state = State::Running;
    if (!InitInstance()) {
        End();
        return;
    }
    // Messages that arrived before the loop ran are handled now, in their order.
    while (!m_early.empty() && m_state == State::Running) {
        auto [msg, w, l] = m_early.front();
        m_early.pop_front();
        Deliver(msg, w, l);
    }
}

void UiThreadHost::Deliver(unsigned msg, WPARAM wParam, LPARAM lParam) {
    switch (m_state) {
    case State::Suspended:
    case State::Starting: m_early.emplace_back(msg, wParam, lParam); return;
    case State::Ended: return;
    case State::Running: break;
    }
    if (msg == kWmQuit) {
        End();
        return;
    }
    OnThreadMessage(msg, wParam, lParam);
}

void UiThreadHost::OnThreadMessage(unsigned, WPARAM, LPARAM) {}

void UiThreadHost::End() {
    m_state = State::Ended;
    m_early.clear();
    m_exitCode = ExitInstance();
    // The local copy keeps the event alive past delete this. It is set last, so a waiter wakes
    // only after ExitInstance has run and an auto-deleted host is gone.
    auto ended = m_ended;
    if (m_bAutoDelete)
        delete this;
    ended->set();
}

bool UiThreadHost::WaitEnded(const std::shared_ptr<platform::Event>& ended, std::uint32_t timeoutMs) {
    if (!ended)
        return true;
    // Blocking the GUI thread would hold up the posted calls that lead to the end, so it drains
    // them and reports the state without waiting.
    if (IsGuiThread()) {
        DrainPosted();
        return ended->isSet();
    }
    return ended->wait(timeoutMs);
}

} // namespace platform::ui
