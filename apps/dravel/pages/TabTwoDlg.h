// The WZ Display page: what the camera draws over its video, and the temperature unit of all WZ pages.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QRadioButton;

class CTabTwoDlg : public CStandInPage {
public:
    explicit CTabTwoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    // Shows the centre, spot and correction groups from model 11 on.
    void ShowModelGroups(std::uint8_t model);

    void OnCelsius();
    void OnFahrenheit();
    void OnSpotOn();
    void OnSpotOff();
    void OnSelchangeTransparency();

    std::uint8_t m_nModel = 0;
    int m_nColorBar = 0;
    int m_nTempInfo = 0;
    int m_nTempType = 0;
    int m_nMinMax = 0;
    int m_nCenter = 0;
    int m_nSpot = 0;
    int m_nCorrection = 0;

private:
    void UpdateData(bool save);
    void Send(std::uint16_t code, int value);
    bool IsWzCamera() const;
    // SetTempUnit on the Video, Alarm, System, Isotherm and Analysis pages, in this order.
    void SetUnitOfPages(int unit);
    void EnableSpotControls(bool enable);

    std::array<QRadioButton*, 2> m_radColorBar{};
    std::array<QRadioButton*, 2> m_radTempInfo{};
    std::array<QRadioButton*, 2> m_radTempType{};
    std::array<QRadioButton*, 2> m_radMinMax{};
    std::array<QRadioButton*, 2> m_radCenter{};
    std::array<QRadioButton*, 2> m_radSpot{};
    std::array<QRadioButton*, 2> m_radCorrection{};
    QComboBox* m_listTransparency = nullptr;
    std::array<QGroupBox*, 3> m_modelGroups{}; // 1114, 1115, 1116
};
