// The player's measuring tools: the filter and correction dialogs, the alarm list, the statistics
// viewer, ROI copy and properties, and the ROI keys.
#include "screens/player/TSQPlayerDlg.h"

#include "analysis/dialogs/ROIPropertiesDlg.h"
#include "screens/screenbase/ROIEditCommands.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

void CTSQPlayerDlg::BuildToolCommands() {
    ScreenCommandTable& t = m_commands;
    const auto whenOpen = [this](int) { return CommandState::Enable(IsOpen()); };
    t.Set(
        cmd::TemperatureFilter, [this](int id) { OnMeasureDialog(id); }, whenOpen);
    t.Set(
        cmd::TemperatureCorrection, [this](int id) { OnMeasureDialog(id); }, whenOpen);
    t.Set(
        cmd::AlarmList, [this](int) { OnAlarmList(); },
        [this](int) { return CommandState::Enable(IsOpen() && !m_alarmListDlg); });
    t.Set(
        cmd::Statistics, [this](int) { OnStatistic(); },
        [this](int) { return CommandState::Enable(!m_scene.StatisticView().IsOpen()); });
    // A player's ROIs have no rows, so a copy is one more ROI than a live screen allows.
    const auto copyRule = [this](int) {
        return CommandState::Enable(roiedit::CanCopy(m_scene.ROI(), CVantorROI::kPlayerROILimit));
    };
    const auto oneSelected = [this](int) { return CommandState::Enable(m_scene.ROI().GetSelectedCount() < 2); };
    for (const int id : {cmd::RoiCopy, cmd::PolygonCopy})
        t.Set(
            id, [this](int) { OnCopyROI(); }, copyRule);
    for (const int id : {cmd::RoiProperties, cmd::PolygonProperties})
        t.Set(
            id, [this](int) { OnPropertiesROI(); }, oneSelected);
    roiedit::SetPolygonPointCommands(t, m_scene.ROI(), this);
}

void CTSQPlayerDlg::OnCopyROI() {
    // The copy follows the mouse until the next click; no row is written for a player.
    roiedit::CopyROI(m_scene.ROI(), this, {});
    update();
}

void CTSQPlayerDlg::OnPropertiesROI() {
    CVantorROI& roi = m_scene.ROI();
    if (roi.GetHoverROI() >= 0 && CUtilManager::GetInstance().HasResourceDLL()) {
        CROIPropertiesDlg dlg(m_nScreenIdx, &roi, this);
        // The statistics viewer takes the new name and colour; the player's charts read the record.
        if (dlg.exec() == QDialog::Accepted && dlg.Slot() >= 0)
            Notify(3, WPARAM(dlg.Slot()), 0);
    }
    roi.CloseMenu();
    update();
}

bool CTSQPlayerDlg::OnROIKey(int key) {
    CVantorROI& roi = m_scene.ROI();
    if (key == Qt::Key_Escape && roi.IsPlacing()) {
        // A copy not yet dropped goes again.
        OnROICommand(cmd::RoiDelete);
        roi.EndPlacing();
        roi.ClearMultiSelect();
        return true;
    }
    if (key == Qt::Key_Delete && roi.GetSelectedCount() > 0) {
        m_bDeletingROIs = true;
        OnROICommand(cmd::RoiDelete);
        m_bDeletingROIs = false;
        roi.ClearMultiSelect();
        return true;
    }
    return false;
}
