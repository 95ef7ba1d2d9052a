/*
 * Finds out whether ROIs are used by an alarm condition or a ROI record job, and removes those
 * alarms and jobs when the ROIs go. ConfirmedTargets picks the slots and asks through Confirm,
 * which relies on IsUsed; Release then does the removal without asking again. UserROIs lists the
 * used slots apart from the whole-frame and zoom ROIs. The collaborators in m_parts may be null,
 * and a method then skips the work that depends on the absent one.
 */
#include "alarms/ROIUse.h"

#include "model/alarms/AlarmScheduleManager.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/msgbox/MSGBox.h"
#include "model/output/OutputDataInfo.h"
#include "model/output/OutputListManager.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"

#include <list>
#include <string>

bool CROIUse::IsUsed(int slot) const {
    if (m_parts.alarms && m_parts.alarms->IsROIUsed(slot))
        return true;
    return m_parts.output &&
           (m_parts.output->HasJob(kRecordROICSV, slot) || m_parts.output->HasJob(kRecordStatROICSV, slot));
}

std::vector<int> CROIUse::UserROIs() const {
    std::vector<int> out;
    const CVantorROI* roi = m_parts.roi;
    CCameraDataInfo* camera = m_parts.camera;
    if (!roi || !camera)
        return out;
    // The set's own name lookup takes this lock itself: the record is read here.
    const CCameraDataInfo::ReadRecords records(*camera);
    const _image_data_info_& data = records.Stream();
    for (int slot = 0; slot < kRoiCount; ++slot)
        if (slot != roi->GetFrameROIIdx() && slot != roi->GetZoomROIIdx() && data.m_roi[std::size_t(slot)].m_bUsed)
            out.push_back(slot);
    return out;
}

bool CROIUse::Confirm(const std::vector<int>& targets, QWidget* owner, const QString& caption) const {
    for (int slot : targets)
        if (IsUsed(slot))
            return MSGBox(owner, CUtilManager::GetInstance().LoadLangString(50033), caption, MB_YESNO) != IDNO;
    return true;
}

std::vector<int> CROIUse::ConfirmedTargets(const std::function<std::vector<int>()>& take, QWidget* owner,
                                           const QString& caption) const {
    // Selection and hover are copied before take runs, because take empties the selection and a No
    // has to bring both back.
    CVantorROI* roi = m_parts.roi;
    const std::list<int> selection = roi ? roi->GetSelection() : std::list<int>{};
    const int hover = roi ? roi->GetHoverROI() : -1;
    std::vector<int> targets = take();
    if (Confirm(targets, owner, caption))
        return targets;
    if (roi) {
        for (int slot : selection)
            roi->SelectROI(slot, false);
        roi->SetHoverROI(hover);
    }
    return {};
}

void CROIUse::Release(const std::vector<int>& targets) const {
    bool alarmsGone = false;
    for (int slot : targets) {
        if (m_parts.output) {
            // StopOutputs gets the job kind plus one, while HasJob in IsUsed gets the kind itself;
            // the two numberings must not be mixed.
            m_parts.output->StopOutputs(kRecordROICSV + 1, slot);
            m_parts.output->StopOutputs(kRecordStatROICSV + 1, slot);
        }
        if (!m_parts.alarms || !m_parts.alarms->IsROIUsed(slot))
            continue;
        std::vector<std::string> indices;
        m_parts.alarms->GetAlarmIdxListOfROI(slot, &indices);
        for (const std::string& text : indices) {
            const int idx = std::stoi(text);
            const auto alarm = m_parts.alarms->GetAlarmFromIdx(idx);
            if (!alarm)
                continue;
            // The sequence number is read while the alarm is still listed, since ReleaseIdx needs
            // it after the deletion.
            const int schedule = int(alarm->m_nSeq.load());
            m_parts.alarms->AlarmDeleteFromIdx(idx);
            // The alarm indexes are the record's atomic mask, kept with the alarm list.
            if (m_parts.camera && idx >= 0 && idx <= 9) {
                // The bit is tested before the release, so an index already given back is not
                // released again; index 3 is tested with 1 << 3 = 8.
                CCameraDataInfo::RecordLists lists = m_parts.camera->Lists();
                if (lists.alarmIdxMask.load() & (1 << idx))
                    lists.ReleaseIdx(m_parts.screenIdx, idx, schedule);
            }
            alarmsGone = true;
        }
    }
    // One notice after the loop however many alarms went, and none when only record jobs were
    // stopped.
    if (alarmsGone && m_parts.host)
        m_parts.host->NotifyAlarmList();
}
