// How the group pane and the program's end close a screen window within a bound.
#pragma once

#include <QWidget>

#include <chrono>

// Implemented by the screens (above this layer). GUI thread.
class IScreenClose {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // A close without a deadline of its own (the window's close) ends within this.
    static constexpr std::chrono::milliseconds kCloseBound{15000};

    // The window goes at once; the close steps (streams, recordings, files) end by the deadline.
    virtual void CloseBy(Deadline deadline) = 0;

protected:
    ~IScreenClose() = default;
};

// A screen closes by the deadline; any other window closes as it does.
inline void CloseScreenBy(QWidget* window, IScreenClose::Deadline deadline) {
    if (!window)
        return;
    if (auto* screen = dynamic_cast<IScreenClose*>(window))
        screen->CloseBy(deadline);
    else
        window->close();
}
