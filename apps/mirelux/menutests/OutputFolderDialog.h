// The live screen's output folder set as a user sets it: Output -> "Camera environment", the folder
// typed into its cell, OK clicked.
#pragma once

#include "livekit/ScreenMenus.h"

#include "platform/propgrid/PropertyGrid.h"
#include "qttestkit/TypeText.h"
#include "screens/environment/CameraEnvironmentPropDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <string>

namespace menutest {

// Types `folder` into the Camera environment's output folder, as a user does, and clicks OK; the
// dialog, or null when a step did not come about.
inline CCameraEnvironmentPropDlg* TypeOutputFolderAndOK(CCameraViewDlg& s, const std::string& folder) {
    if (!OpenCaptionMenu(s, kOutputMenu) || !Choose(QStringLiteral("Camera environment")))
        return nullptr;
    auto* dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
    if (!dlg)
        return nullptr;
    platform::propgrid::PropertyGrid* grid = dlg->Grid();
    platform::propgrid::Property* item = grid->FindItemByID(CCameraEnvironmentPropDlg::kItemOutputPath);
    for (QTreeWidgetItemIterator it(grid); *it; ++it)
        if (grid->ItemOf(*it) == item)
            grid->scrollToItem(*it);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetValueRect(item).center());
    QLineEdit* edit = item->IsInPlaceEditing() ? grid->GetInPlaceEdit() : nullptr;
    if (!edit)
        return nullptr;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    qvtest::TypeText(edit, QString::fromStdString(folder + "/"));
    QTest::keyClick(edit, Qt::Key_Return);
    auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("5010"));
    if (!ok)
        return nullptr;
    qvtest::Click(ok, ok->rect().center());
    return dlg;
}

// As above, and the dialog closed; false when a step did not come about.
inline bool TypeOutputFolder(CCameraViewDlg& s, const std::string& folder) {
    using namespace std::chrono_literals;
    return TypeOutputFolderAndOK(s, folder) &&
           qvtest::PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run);
}

} // namespace menutest
