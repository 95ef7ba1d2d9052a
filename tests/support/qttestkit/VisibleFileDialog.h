// The file dialog a program has put up, found as a user finds it: the visible top-level one.
#pragma once

#include "qttestkit/PumpUntil.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include <chrono>

namespace qvtest {

// Waits for a file dialog to show; null when none did within `limit`.
inline QFileDialog* VisibleFileDialog(std::chrono::milliseconds limit,
                                      DeferredDeletes deletes = DeferredDeletes::Keep) {
    QFileDialog* found = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    found = d;
            return found != nullptr;
        },
        limit, deletes);
    return found;
}

} // namespace qvtest
