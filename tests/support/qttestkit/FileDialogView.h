// What a user sees of a file dialog's list: every column whole and in view, the rows' texts whole,
// the dialog on its screen. And a desktop of a chosen size for the offscreen platform.
#pragma once

#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/TempDir.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace qvtest {

// Gives the offscreen platform one screen of this size; call before the application exists (from a
// static initialiser of the test program). False when another platform is in use.
inline bool UseOffscreenDesktop(int width, int height) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return false;
    static const TempDir dir{"offscreen_desktop_"}; // read when the application starts
    const auto file = dir / "desktop.json";
    std::ofstream(file) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": )" << width << R"(, "height": )"
                        << height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file.string()));
    return true;
}

// Waits for the dialog's list to show a file with its size and date, then checks each column lies whole
// within the list's view, the texts of its rows show whole and the dialog fits its screen.
inline void ExpectFileColumnsInView(QFileDialog& dialog, const std::string& what) {
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(nullptr, files) << what;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QModelIndex row = files->model()->index(0, 0, files->rootIndex());
            return row.isValid() && !row.siblingAtColumn(3).data().toString().isEmpty() && files->isVisible();
        },
        std::chrono::seconds(10)))
        << what << ": no file listed";
    QCoreApplication::processEvents();
    const QHeaderView* header = files->header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int left = header->sectionViewportPosition(column);
        EXPECT_GE(left, 0) << what << ", column " << column;
        EXPECT_LE(left + header->sectionSize(column), files->viewport()->width()) << what << ", column " << column;
    }
    TextFitChecker fit;
    fit.CheckWindow(files);
    EXPECT_TRUE(fit.Faults().empty()) << what << "\n" << fit.Report();
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.frameGeometry().width(), screen.width()) << what;
    EXPECT_LE(dialog.frameGeometry().height(), screen.height()) << what;
}

} // namespace qvtest
