// The WZ Analysis page: the page-wide correction parameters and ten measurement spots drawn on
// the live image, moved with the mouse and sent to the camera.
#pragma once

#include "measure/SpotObject.h"
#include "pages/CorrectionFields.h"
#include "pages/ImageObjectsPage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;
class CSpotPosSetDlg;

class CTabSpotDlg : public CImageObjectsPage {
public:
    // One 16-byte spot record of the information block (from byte 135).
    struct SpotInfo {
        std::uint8_t on = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint8_t use = 0;
        std::uint8_t emissivity = 0;
        std::uint8_t transmission = 0;
        std::int16_t atmTemp = 0;
        std::array<std::uint8_t, 6> rest{};
    };
    static constexpr int kSpots = 10;

    explicit CTabSpotDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    // unit 0 Celsius, 1 Fahrenheit; fromCamera: the atmospheric temperature was just read in Celsius.
    void SetTempUnit(int unit, bool fromCamera);
    void EnableSpotControls(bool enable);

    void CreateSpot(int x, int y, int width, int height);
    void RemoveAllSpots();
    void OnSendCorrection();
    void OnSendSpotInfo();
    void OnSetupSpot(int n);
    void OnSpotCheck(int n);
    void OnLButtonDown(QPoint point, bool ctrl) override;

    bool UpdateData(bool save);

    // Tests answer the spot dialog here (it is shown modally otherwise).
    std::function<int(CSpotPosSetDlg&)> m_runSpotDialog;

    std::vector<std::unique_ptr<CSpotObject>> m_listSpots;
    int m_nSpotCount = 0;
    int m_nNextNumber = 1;
    int m_nInfoWidth = 320;
    int m_nInfoHeight = 240;
    std::array<SpotInfo, kSpots> m_spots{};
    bool m_bFahrenheit = false;
    bool m_bPrevFahrenheit = false;
    std::array<bool, kSpots> m_bSpotOn{};
    CorrectionFields m_fields;

    std::array<QCheckBox*, kSpots> m_checkSpot{};
    std::array<QPushButton*, kSpots> m_buttonSetup{};
    QPushButton* m_buttonSendCorrection = nullptr;
    QPushButton* m_buttonSendSpots = nullptr;

protected:
    void ObjectsMoved() override;
    void DrawObjects(QPainter& painter) override;

private:
    void DrawSpots(float sx, float sy);

    // Where each spot was placed from the block, and the image position it stands for: a spot
    // the user did not move goes back where the block had it.
    std::array<PageRect, kSpots> m_placedRect{};
    std::array<QPoint, kSpots> m_placedPos{};
};
