// ROIs that an alarm of the screen or a ROI record job uses: the question a screen asks before
// such ROIs go (deleted, or replaced by a loaded file), and the alarms and jobs that go with them.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class CAlarmScheduleManager;
class CCameraDataInfo;
class COutputListManager;
class CVantorROI;
class IAlarmHost;
class QWidget;

class CROIUse {
public:
    struct Parts {
        int screenIdx = 0;
        CAlarmScheduleManager* alarms = nullptr;
        COutputListManager* output = nullptr;
        CCameraDataInfo* camera = nullptr; // owner of the alarm-index mask
        IAlarmHost* host = nullptr;        // tells the open alarm list to reload
        CVantorROI* roi = nullptr;
    };
    explicit CROIUse(Parts parts) : m_parts(parts) {}

    // An alarm has a condition on the ROI, or a ROI record job (ROI CSV or statistics ROI CSV) runs for it.
    [[nodiscard]] bool IsUsed(int slot) const;
    // The user's ROIs in use by the screen: neither the whole-frame nor the zoom-area ROI.
    [[nodiscard]] std::vector<int> UserROIs() const;
    // When one of the targets is in use, asks once (text 50033, Yes and No) on `owner`; false for No.
    [[nodiscard]] bool Confirm(const std::vector<int>& targets, QWidget* owner, const QString& caption) const;
    // The delete command's targets once the user agreed: `take` picks them and empties the selection;
    // after No the selection and hovered ROI come back and no target is left.
    [[nodiscard]] std::vector<int> ConfirmedTargets(const std::function<std::vector<int>()>& take, QWidget* owner,
                                                    const QString& caption) const;
    // The record jobs of the targets stop, the alarms with a condition on them are deleted (with their
    // rows on a live screen) and their alarm indices freed; an open alarm list reloads.
    void Release(const std::vector<int>& targets) const;

private:
    Parts m_parts;
};
