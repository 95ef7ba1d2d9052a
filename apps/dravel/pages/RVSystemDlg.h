// The RV System page: temperature range, TV and HDMI output modes, serial protocol, camera ID and
// baud rate, the isotherm display, and the Motorized dialog it opens.
#pragma once

#include "pages/RVSubDialogs.h"
#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class ColourButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

class CRVSystemDlg : public CStandInPage {
public:
    explicit CRVSystemDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    // Takes the block and whether the camera's system word is below 0x01000200.
    void SetCameraInfo(IRF_CAMERA_INFO_T info, bool olderSystem);
    void UpdateControls() override;
    void UpdateIsothermControls();
    void SendIsotherm();
    void SendIsothermColors();

    // Mode bits of the isotherm list's items (off, maximum below, minimum above, interval, all).
    static constexpr std::uint8_t kIsoModeBits[5] = {0, 2, 1, 4, 7};
    // The list index of the mode bits of byte 295.
    static std::uint8_t IsoModeOfBits(std::uint8_t bits);

    std::uint8_t m_nTempRange = 0, m_nTempRangeIndex = 0, m_nTvMode = 0, m_nHdmiMode = 0, m_nProtocol = 0,
                 m_nCameraId = 0, m_nBaudRate = 0, m_nIsoMode = 0, m_nIsoTransparency = 0;
    std::int16_t m_nIsoMaxTemp = 0, m_nIsoMinTemp = 0;
    std::uint32_t m_clrBelow = 0, m_clrInterval = 0, m_clrAbove = 0; // COLORREF 0x00BBGGRR
    // The Motorized dialog, created hidden with the page and shown by "Motorized".
    CRVMotorizedDlg* m_pMotorizedDlg = nullptr;
    bool m_bMotorized = false;
    bool m_bOlderSystem = false;
    // Whole degrees Celsius of each range: {minimum, maximum}.
    std::array<std::array<std::int16_t, 2>, 2> m_rangeLimits{{{-20, 120}, {0, 650}}};

private:
    using CStandInPage::SetCameraInfo;
    bool AboveModel32() const;
    void Refresh();
    // The reboot question; true when the user goes on.
    bool ConfirmReboot();
    void SelectHdmi();
    void FillRangeList();
    void ShowIsoTemps();
    void OnTempMode();
    void OnTvMode();
    void OnHdmiMode();

    QComboBox* m_listRange = nullptr;    // 1244
    QComboBox* m_listTv = nullptr;       // 1245
    QComboBox* m_listHdmi = nullptr;     // 1246
    QComboBox* m_listProtocol = nullptr; // 1247
    QComboBox* m_listBaud = nullptr;     // 1249
    QComboBox* m_listIso = nullptr;      // 1251
    platform::ui::SpinButton* m_spinId = nullptr;
    platform::ui::SpinButton* m_spinMax = nullptr; // 1203
    platform::ui::SpinButton* m_spinMin = nullptr; // 1200
    QLabel* m_id = nullptr;                        // 1248
    QLabel* m_maxC = nullptr;                      // 1256
    QLabel* m_minC = nullptr;                      // 1257
    QLabel* m_maxF = nullptr;                      // 1260
    QLabel* m_minF = nullptr;                      // 1261
    std::array<QCheckBox*, 3> m_checks{};          // 1252 min above, 1253 max below, 1254 interval
    ColourButton* m_btnBelowColor = nullptr;       // 1255
    ColourButton* m_btnIntervalColor = nullptr;    // 1258
    ColourButton* m_btnAboveColor = nullptr;       // 1259
    QPushButton* m_btnMotorized = nullptr;         // 1278
};
