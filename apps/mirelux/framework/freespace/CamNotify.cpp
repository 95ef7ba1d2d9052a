/*
 * Times one on-screen notice and fades it out on a thread of its own. The constructor only fills
 * in default timing functions; Start runs ThreadProc, which waits for the stop event, the end
 * event or the end of the lifetime. An end or a time-out leads into the fade, while a stop leaves
 * at once. Thread and screen share the atomic fade fields.
 */
#include "framework/freespace/CamNotify.h"

#include "common/DebugTrace.h"
#include "platform/ui/Message.h"

_cam_notify_::_cam_notify_(int screenIdx, const QString& text, QWidget* window, bool timed, bool style,
                           std::uint32_t lifetimeMs, const QString& key, COLORREF colour, NotifyTiming timing)
    : m_nScreenIdx(screenIdx), m_bStyle(style), m_bTimed(timed), m_strText(text), m_hWnd(window),
      m_nWaitTime(timed ? lifetimeMs : platform::kInfinite), m_strKey(key), m_clrColor(colour),
      m_timing(std::move(timing)),
      m_thread(FormatString("[ %d ] [ %s ] NotifyThread", screenIdx, "_cam_notify_::_cam_notify_")) {
    if (!m_timing.wait) {
        m_timing.wait = [](platform::Event& stop, platform::Event& end, std::uint32_t timeoutMs) {
            return platform::Event::waitAny({&stop, &end}, timeoutMs);
        };
    }
    if (!m_timing.repaint) {
        m_timing.repaint = [](const QPointer<QWidget>& window) {
            platform::ui::PostToGui([window] {
                if (window)
                    window->update();
            });
        };
    }
}

_cam_notify_::~_cam_notify_() {
    DebugTrace("[ %s ] Start.", "_cam_notify_::~_cam_notify_");
    // Stop must be set before the wait: an untimed notice waits forever, so the join would never
    // return.
    m_hStop.set();
    m_thread.Wait(platform::kInfinite);
    DebugTrace("[ %s ] End.", "_cam_notify_::~_cam_notify_");
}

void _cam_notify_::Start() {
    if (!m_thread.IsRunning())
        m_thread.Run(this, &_cam_notify_::ThreadProc);
}

void _cam_notify_::Repaint() {
    m_timing.repaint(m_hWnd);
}

// A time-out takes one step of 0.1 off the opacity, so a fade lasts about ten waits of 30 ms. An
// end event only shortens the wait; the first step follows 30 ms later.
int _cam_notify_::ThreadProc() {
    const std::string key = m_strKey.toStdString();
    DebugTrace("[ %d ] [ %s ] %s - NotifyThread Start. [ WaitTime : %d ]", m_nScreenIdx, "_cam_notify_::ThreadProc",
               key.c_str(), int(m_nWaitTime.load()));
    int which = m_timing.wait(m_hStop, m_hEnd, m_nWaitTime.load());
    while (which != 0) {
        if (which == 1) {
            m_bFading = true;
            m_nWaitTime = kFadeStepMs;
        } else {
            if (m_nWaitTime.load() != kFadeStepMs) {
                m_nWaitTime = kFadeStepMs;
                m_bFading = true;
            }
            m_fAlpha = m_fAlpha.load() - 0.1f;
        }
        Repaint();
        if (m_fAlpha.load() <= 0.0f) {
            m_bVisible = false;
            // Paints once more now that m_bVisible is false.
            Repaint();
            break;
        }
        which = m_timing.wait(m_hStop, m_hEnd, m_nWaitTime.load());
    }
    DebugTrace("[ %d ] [ %s ] %s - NotifyThread Close.", m_nScreenIdx, "_cam_notify_::ThreadProc", key.c_str());
    m_hDone.set();
    return 1;
}
