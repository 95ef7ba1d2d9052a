// The main view's two-slot interface through which the busy-overlay host hands over its overlay.
#pragma once

class IObserver;
class QWidget;

class INotifyObsvr {
public:
    virtual ~INotifyObsvr() = default;
    // Slot 0: the overlay's observer part, to attach to the group pane's subject.
    virtual void OnNotifyObserver(IObserver* observer) = 0;
    // Slot 1: the overlay window itself.
    virtual void OnNotifyOverlay(QWidget* overlay) = 0;
};
