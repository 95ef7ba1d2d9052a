// The RV Video Size page: the picture size of the camera's TV and HDMI outputs, set as margins.
#pragma once

#include "pages/StandInPage.h"

#include <cstdint>

class QLabel;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

class CRVVideoSizeDlg : public CStandInPage {
public:
    explicit CRVVideoSizeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void UpdateControls() override;
    void InitDefaults() override;
    void OnSetTv();
    void OnSetHdmi();

    std::uint8_t m_nTVMode = 0;
    std::uint8_t m_nHDMIMode = 0;
    std::uint16_t m_nTVMarginH1 = 0, m_nTVMarginH2 = 0, m_nTVMarginV1 = 0, m_nTVMarginV2 = 0;
    std::uint16_t m_nHDMIMarginH1 = 0, m_nHDMIMarginH2 = 0, m_nHDMIMarginV1 = 0, m_nHDMIMarginV2 = 0;

private:
    // The controls of one output.
    struct Output {
        QLabel* mode = nullptr;
        QLabel* resH = nullptr;
        QLabel* resV = nullptr;
        platform::ui::SpinButton* spinW = nullptr;
        platform::ui::SpinButton* spinH = nullptr;
        QLabel* width = nullptr;
        QLabel* height = nullptr;
        QPushButton* set = nullptr;
    };
    void ShowOutputModes();
    void Show();
    static void ShowMode(Output& out, bool hdmi, std::uint8_t mode);
    static void ShowSize(Output& out, int marginH1, int marginH2, int marginV1, int marginV2);
    // Stores the margins the shown size gives into both members of each pair and sends them.
    void SetOutput(const Output& out, std::uint16_t code, std::uint16_t& marginH1, std::uint16_t& marginH2,
                   std::uint16_t& marginV1, std::uint16_t& marginV2);

    Output m_tv;
    Output m_hdmi;
};
