#include "platform/ui/CloseRequestWatch.h"

#include "WindowSystemFilter.h"

#include <QTimer>
#include <QWidget>

namespace platform::ui {

CloseRequestWatch::CloseRequestWatch(QWidget* window, std::function<void()> onBlockedClose)
    : m_window(window), m_onBlockedClose(std::move(onBlockedClose)) {
    WindowSystemFilter::Get().Add(this);
}

CloseRequestWatch::~CloseRequestWatch() {
    WindowSystemFilter::Get().Remove(this);
}

void CloseRequestWatch::OnBlockedClose() {
    if (!m_window)
        return;
    // Not from inside the event dispatch: the handler ends modal loops.
    QTimer::singleShot(0, m_window.data(), [fn = m_onBlockedClose] {
        if (fn)
            fn();
    });
}

} // namespace platform::ui
