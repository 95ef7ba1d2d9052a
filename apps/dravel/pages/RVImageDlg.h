// The RV Image Adjustments page of model 0x20: AGC mode, the manual limits as raw counts stepped by
// held arrows, and the noise and edge filters.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>

class QComboBox;
class QLineEdit;
namespace platform::ui {
class SpinButton;
}

// The lists of both Image Adjustments pages, in the order of their members after the AGC mode.
struct RVFilterLists {
    QComboBox* agc = nullptr;
    std::array<QComboBox*, 5> filters{}; // noise, edge, NR1, NR2, EE
    // ids: AGC, then the five filters.
    void Build(QWidget* page, const std::array<const char*, 6>& ids);
};

class CRVImageDlg : public CStandInPage {
public:
    explicit CRVImageDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void UpdateControls() override;

    std::uint8_t m_nAGCMode = 0;
    std::uint16_t m_nManualMax = 0, m_nManualMin = 0;
    std::uint8_t m_nNoiseFilter = 0, m_nEdgeFilter = 0, m_nNR1Strength = 0, m_nNR2Strength = 0, m_nEEStrength = 0;

    platform::ui::SpinButton* m_spinMax = nullptr; // 1203 "Manual MAX"
    platform::ui::SpinButton* m_spinMin = nullptr; // 1200 "Manual MIN"

private:
    void EnableManual(bool enable);
    void OnEditChange(QLineEdit* edit, std::uint16_t& member);

    RVFilterLists m_lists;
    QLineEdit* m_editMax = nullptr;
    QLineEdit* m_editMin = nullptr;
};
