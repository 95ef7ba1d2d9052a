// The RV Display page: which overlays the camera draws on its video output, and the temperature type.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class QComboBox;

class CRVDisplayDlg : public CStandInPage {
public:
    explicit CRVDisplayDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void UpdateControls() override;
    // A user's choice in list `index` (0 for 1176 .. 8 for 1184).
    void OnSelChange(int index);

    // Item indexes of lists 1176..1184.
    std::uint32_t m_nDisplayIcon = 0, m_nCenter = 0, m_nIndicator = 0, m_nColorBar = 0, m_nTempInfo = 0, m_nROI = 0,
                  m_nCorrectionInfo = 0, m_nTransparency = 0, m_nTempUnit = 0;

private:
    void Show();
    std::array<std::uint32_t*, 9> Members();

    std::array<QComboBox*, 9> m_lists{};
};
