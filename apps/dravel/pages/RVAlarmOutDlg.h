// The RV Alarm page: type, mode and duration of the camera's two alarm outputs.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
namespace platform::ui {
class SpinButton;
}

class CRVAlarmOutDlg : public CStandInPage {
public:
    explicit CRVAlarmOutDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void UpdateControls() override;
    // "Set Alarm01" (0) or "Set Alarm02" (1).
    void OnSetAlarm(int alarm);

    std::uint8_t m_nAlarmType[2] = {}, m_nAlarmMode[2] = {}, m_nAlarmDuration[2] = {}, m_nAlarmRemote[2] = {};

private:
    struct Controls {
        QComboBox* type = nullptr;
        QComboBox* mode = nullptr;
        platform::ui::SpinButton* spin = nullptr;
        QLabel* duration = nullptr;
        QComboBox* remote = nullptr;
    };
    std::array<Controls, 2> m_alarm;
};
