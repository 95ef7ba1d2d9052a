// The RV Alarm Config page: the fourteen temperature alarms (image maximum, minimum, average,
// centre and ten ROIs) and the ROI editor it opens.
#pragma once

#include "pages/RVSubDialogs.h"
#include "pages/StandInPage.h"

#include <cstdint>

class QComboBox;
class QLabel;
namespace platform::ui {
class SpinButton;
}

#pragma pack(push, 1)
// One alarm, as the information block holds it (bytes 384 + 8 x index).
struct RV_ALARM_ENTRY {
    std::uint8_t enable;
    std::uint8_t output;
    std::uint8_t condition;
    std::uint8_t unused;
    std::int16_t temperature; // tenths of a degree Celsius
    std::uint16_t delay;      // seconds
};
#pragma pack(pop)
static_assert(sizeof(RV_ALARM_ENTRY) == 8);

class CRVAlarmConfigDlg : public CStandInPage {
public:
    explicit CRVAlarmConfigDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void UpdateControls() override;
    RV_ALARM_ENTRY GetCurrentAlarm() const;
    void OnSetAlarm();
    // The alarm code of a "Mode" index: 0 to 3, then 11 to 20 for ROI 1 to 10.
    static int AlarmCode(int target) { return target < 4 ? target : target + 7; }

    int m_nAlarmTarget = 0;
    RV_ALARM_ENTRY m_alarms[14] = {};
    int m_nAlarmTemp = 0;
    // The ROI editor, created hidden with the page and shown by "Setup".
    CRVRoiSetupDlg* m_pRoiSetupDlg = nullptr;

private:
    void Show();
    void ShowTemperature();
    void EnableEntry(bool enable);

    QComboBox* m_listMode = nullptr;      // 1233
    QComboBox* m_listEnable = nullptr;    // 1234
    QComboBox* m_listOutput = nullptr;    // 1242
    QComboBox* m_listCondition = nullptr; // 1237
    platform::ui::SpinButton* m_spinDelay = nullptr;
    platform::ui::SpinButton* m_spinTemp = nullptr;
    QLabel* m_delay = nullptr; // 1238
    QLabel* m_tempC = nullptr; // 1241
    QLabel* m_tempF = nullptr; // 1245
};
