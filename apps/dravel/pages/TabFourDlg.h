// The WZ System page: TV system, NUC period and run, and the temperature range of the WZ pages.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QRadioButton;

// Every control pointer starts out null, so a method that touches a control needs the controls to
// be built first.
class CTabFourDlg : public CStandInPage {
public:
    // Without an orderLog argument the pointer is null.
    explicit CTabFourDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    void SetTempUnit(int unit);

    void OnNtsc();
    void OnPal();
    void OnSelchangeNucPeriod();
    void OnNuc();
    void OnNormalMode();
    void OnHighMode();

    int m_nTvModeCamera = 0;
    std::uint8_t m_bHighRange = 0;
    // Starts at 1 while m_nTvModeCamera starts at 0, so the two differ until one of them is set.
    int m_nTvMode = 1;
    int m_nRangeMode = 0;

private:
    void UpdateData(bool save);
    void OnTvMode();
    void OnRange(int code);
    void Send(std::uint16_t code, int value);

    std::array<QRadioButton*, 2> m_radTvMode{};
    std::array<QRadioButton*, 2> m_radRange{}; // 1080, 1081
    QComboBox* m_listNucPeriod = nullptr;
    QGroupBox* m_groupRange = nullptr; // 1115
};
