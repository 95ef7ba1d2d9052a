#include "platform/ui/ScreenFit.h"

#include "WindowSystemFilter.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace platform::ui {

namespace {

using Placement = WindowSystemFilter::Placement;

// Where a shown window's client area is and the frame's widths around it: the X server's answer where
// there is one, since Qt's own may lag behind the window manager's framing and placing under load;
// else what Qt knows.
Placement PlacementNow(const QWidget* window) {
    if (window->isVisible())
        if (const auto server = WindowSystemFilter::Get().ServerPlacement(window))
            return *server;
    const QRect frame = window->frameGeometry(), inside = window->geometry();
    return {inside,
            QMargins(std::max(inside.left() - frame.left(), 0), std::max(inside.top() - frame.top(), 0),
                     std::max(frame.right() - inside.right(), 0), std::max(frame.bottom() - inside.bottom(), 0))};
}

// The frame's share of a shown window; for one not shown yet, what a window manager's frame usually takes.
QSize FrameExtra(const QWidget* window) {
    if (!window->isVisible())
        return {kFrameRoomWidth, kFrameRoomHeight};
    const QMargins m = PlacementNow(window).frame;
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// Windows of their own: not menus, tool tips, splash screens or drop-downs, which place themselves,
// nor frameless ones, which their owner places over its own areas.
bool IsOwnWindow(const QWidget* w) {
    if (!w->isWindow() || w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

// The frame a shown window was last kept on screen with: its left, top, right and bottom widths.
constexpr const char* kKeptFrame = "qv_kept_frame";

// Keeps the window on screen again if the window manager's frame around it is new: known for the first
// time, or other than before. A frame set again as it was (a window manager may, on a focus change)
// leaves the window where its user put it.
void KeepOnScreenForNewFrame(QWidget* window) {
    const QMargins m = PlacementNow(window).frame;
    const QRect widths(QPoint(m.left(), m.top()), QPoint(m.right(), m.bottom()));
    if (m.isNull() || window->property(kKeptFrame).toRect() == widths)
        return;
    window->setProperty(kKeptFrame, widths);
    KeepOnScreen(window);
}

// Keeps a window on screen later, not from inside the event or the resize that asked for it.
void KeepOnScreenSoon(QWidget* w) {
    QMetaObject::invokeMethod(
        w, [window = QPointer<QWidget>(w)] { KeepOnScreen(window.data()); }, Qt::QueuedConnection);
}

class KeepOnScreenFilter : public QObject {
public:
    using QObject::QObject;

    // A window manager frames a window only after it is shown, and a window placed meanwhile (a dialog
    // centred over its parent, say) was placed as if it had no frame, its title bar maybe above the
    // screen's edge: once the frame is known (X11 tells of it), the window is kept on screen again.
    static void WatchFrames() {
        WindowSystemFilter::Get().WatchFrames([](QWidget* w) {
            if (!IsOwnWindow(w) || !w->isVisible())
                return;
            // Once the program has taken the new frame in.
            QMetaObject::invokeMethod(
                w,
                [window = QPointer<QWidget>(w)] {
                    if (window)
                        KeepOnScreenForNewFrame(window.data());
                },
                Qt::QueuedConnection);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* ev) override {
        // Every event of the program passes here, calls posted by other threads too: such an event is the
        // GUI thread's to read only once its receiver takes it, so the receiver is asked first.
        if (!watched->isWidgetType())
            return false;
        const QEvent::Type type = ev->type();
        if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Hide)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!IsOwnWindow(w))
            return false;
        if (type == QEvent::Hide)
            w->setProperty(kKeptFrame, QVariant()); // shown again, it is framed anew
        else if (type == QEvent::Show)
            KeepOnScreen(w);
        else if (w->isVisible())
            KeepOnScreenSoon(w);
        return false;
    }
};

} // namespace

QRect AvailableArea(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize AvailableClientSize(const QWidget* window) {
    const QRect area = AvailableArea(window);
    const QSize extra = window ? FrameExtra(window) : QSize();
    return {std::max(area.width() - extra.width(), 0), std::max(area.height() - extra.height(), 0)};
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
    window.resize(wanted.boundedTo(AvailableClientSize(&window)));
}

bool KeepOnScreen(QWidget* window) {
    if (!window || window->isMaximized() || window->isFullScreen())
        return false;
    const QRect area = AvailableArea(window);
    if (area.isEmpty())
        return false;
    bool changed = false;
    const QSize room = AvailableClientSize(window);
    const QSize size = window->size();
    const QSize fitted(std::min(size.width(), std::max(room.width(), window->minimumWidth())),
                       std::min(size.height(), std::max(room.height(), window->minimumHeight())));
    if (fitted != size) {
        window->resize(fitted);
        changed = true;
    }
    if (window->isVisible()) {
        // Placed from where the window is now, its client area moved (the frame's widths as the server
        // tells them, which Qt may not have taken in yet).
        const Placement now = PlacementNow(window);
        const QMargins& m = now.frame;
        const QSize frameSize = fitted + QSize(m.left() + m.right(), m.top() + m.bottom());
        const QPoint at = now.client.topLeft() - QPoint(m.left(), m.top());
        QPoint to = at;
        to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frameSize.width())));
        to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frameSize.height())));
        if (to != at) {
            window->setGeometry(QRect(to + QPoint(m.left(), m.top()), fitted));
            changed = true;
        }
    } else if (window->testAttribute(Qt::WA_Moved)) {
        const QRect frame = window->frameGeometry();
        QPoint to = frame.topLeft();
        to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
        to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
        if (to != frame.topLeft()) {
            window->move(to);
            changed = true;
        }
    }
    return changed;
}

void KeepWindowsOnScreen(QApplication& app) {
    auto* filter = new KeepOnScreenFilter(&app);
    app.installEventFilter(filter);
    KeepOnScreenFilter::WatchFrames();
}

} // namespace platform::ui
