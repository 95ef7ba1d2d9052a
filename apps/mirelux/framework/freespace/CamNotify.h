// One fading notice drawn on a screen, with the thread that times its fade.
#pragma once

#include "common/ThreadEx.h"
#include "platform/sys/Event.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

using COLORREF = std::uint32_t;

// What a notice reports, which picks its icon: something that worked or an information, or a
// warning or failure.
enum class NoticeKind { Information, Warning };

// How a notice waits and repaints; tests replace both to run the fade on a clock of their own.
struct NotifyTiming {
    // Waits for {stop, end} up to the timeout: 0 stop, 1 end, -1 time-out.
    std::function<int(platform::Event& stop, platform::Event& end, std::uint32_t timeoutMs)> wait;
    // Asks the screen for a repaint; the default posts an update of the window to the GUI thread.
    std::function<void(const QPointer<QWidget>& window)> repaint;
};

// Owned by the screen's notice list through a shared pointer; everyone else holds it weakly, so a
// notice that fades out while its screen closes is never reached after it is freed.
class _cam_notify_ {
public:
    static constexpr std::uint32_t kFadeStepMs = 30;

    _cam_notify_(int screenIdx, const QString& text, QWidget* window, bool timed, bool style, std::uint32_t lifetimeMs,
                 const QString& key, COLORREF colour, NotifyTiming timing = {});
    // Ends the thread at once (stop event) and waits for it.
    ~_cam_notify_();
    _cam_notify_(const _cam_notify_&) = delete;
    _cam_notify_& operator=(const _cam_notify_&) = delete;

    // Starts the timing thread unless it runs already.
    void Start();
    // The owner's stop: ends the thread without fading.
    void Stop() { m_hStop.set(); }
    // The watch's end: start fading now.
    void End() { m_hEnd.set(); }

    int m_nID = 0;
    // Set by the list that adds the notice, before the screen can see it.
    NoticeKind m_kind = NoticeKind::Warning;
    const int m_nScreenIdx;
    const bool m_bStyle;
    const bool m_bTimed;
    std::atomic<bool> m_bVisible{true};
    std::array<std::atomic<bool>, 4> m_bStates{};
    std::atomic<bool> m_bFading{false};
    std::atomic<bool> m_bExtra{false};
    const QString m_strText;
    QString m_strSubText;
    std::array<QRect, 4> m_rcArea{};
    const QPointer<QWidget> m_hWnd;
    std::atomic<float> m_fAlpha{1.0f};
    std::atomic<std::uint32_t> m_nWaitTime;
    platform::Event m_hDone{platform::Event::Reset::Manual};
    platform::Event m_hStop{platform::Event::Reset::Manual};
    platform::Event m_hEnd{platform::Event::Reset::Auto};
    const QString m_strKey;
    const COLORREF m_clrColor;

private:
    int ThreadProc();
    void Repaint();

    NotifyTiming m_timing;
    // Last member: it is stopped and joined before the fields it uses go away.
    CThreadEx<_cam_notify_> m_thread;
};
