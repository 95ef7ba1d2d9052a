// The RV Correction page: emissivity, transmission, atmospheric temperature, zero offset and
// measuring distance of the camera's temperature measurement.
#pragma once

#include "pages/StandInPage.h"

#include <cstdint>

class QComboBox;
class QLabel;
namespace platform::ui {
class SpinButton;
}

class CRVCorrectDlg : public CStandInPage {
public:
    explicit CRVCorrectDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void UpdateControls() override;
    void InitDefaults() override;
    void OnSetCorrection();

    std::uint8_t m_nUseCorrection = 0;
    std::uint8_t m_nEmissivity = 0;   // hundredths
    std::uint8_t m_nTransmission = 0; // hundredths
    std::int16_t m_nAtmosphere = 0;   // tenths of a degree Celsius
    std::int16_t m_nZeroOffset = 0;   // tenths of a degree Celsius
    std::uint16_t m_nDistance = 0;    // 0: off
    std::uint16_t m_nDistanceMin = 0, m_nDistanceMax = 100;

private:
    void Show();
    void ShowValues();

    QComboBox* m_listUse = nullptr;
    platform::ui::SpinButton* m_spinEmissivity = nullptr;
    platform::ui::SpinButton* m_spinTransmission = nullptr;
    platform::ui::SpinButton* m_spinAtmosphere = nullptr;
    platform::ui::SpinButton* m_spinZeroOffset = nullptr;
    platform::ui::SpinButton* m_spinDistance = nullptr;
    QLabel* m_emissivity = nullptr;
    QLabel* m_transmission = nullptr;
    QLabel* m_atmosphere = nullptr;
    QLabel* m_atmosphereF = nullptr;
    QLabel* m_zeroOffset = nullptr;
    QLabel* m_distance = nullptr;
};
