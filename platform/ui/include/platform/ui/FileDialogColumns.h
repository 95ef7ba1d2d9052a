// Qt's own file dialog opens with columns cut to a default width: this gives its list's columns the width
// of the widest text each is expected to show, and the dialog as much more width as they need, within
// the screen it opens on. Every file dialog of the programs goes through it.
#pragma once

#include <QString>

#include <span>

class QFileDialog;

namespace platform::ui {

// widest[i]: the widest text column i is expected to show (an empty text leaves the column as it is).
// A column never shrinks below its header or its current width, unless the screen is too narrow for
// them all: the list of places beside them gives up room first, then the name column. Call before the
// dialog is shown or just after; it is fitted again once shown. A desktop's native dialog is left as it is.
void FitFileDialogColumns(QFileDialog& dialog, std::span<const QString> widest);

// The same for the dialog's usual columns: the widest name and type the caller expects, and a size
// (up to a GiB) and a date and time as the system's locale writes them.
void FitFileDialogColumns(QFileDialog& dialog, const QString& widestName, const QString& widestType);

} // namespace platform::ui
