// The RV Video page: brightness, contrast, zoom, rotation, palette and inversion of the video output.
#pragma once

#include "pages/StandInPage.h"

#include <cstdint>

class QComboBox;
class QLabel;
namespace platform::ui {
class SpinButton;
}

class CRVVideoDlg : public CStandInPage {
public:
    explicit CRVVideoDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void UpdateControls() override;

    std::int16_t m_nBrightness = 0, m_nContrast = 0;
    std::uint8_t m_nZoom = 0, m_nRotation = 0, m_nPalette = 0, m_nInvert = 0;

private:
    void Show();
    // A step of brightness or contrast to `value`: sent only when it changes the member.
    void OnSpin(std::int16_t& member, QLabel* readOut, std::uint16_t code, int value);
    void OnList(QComboBox* list, std::uint8_t& member, std::uint16_t code);

    platform::ui::SpinButton* m_spinBrightness = nullptr;
    platform::ui::SpinButton* m_spinContrast = nullptr;
    QLabel* m_brightness = nullptr;
    QLabel* m_contrast = nullptr;
    QComboBox* m_listZoom = nullptr;
    QComboBox* m_listRotation = nullptr;
    QComboBox* m_listPalette = nullptr;
    QComboBox* m_listInvert = nullptr;
};
