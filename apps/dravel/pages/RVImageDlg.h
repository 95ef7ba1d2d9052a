// The RV Image Adjustments page of model 0x20: AGC mode, the manual limits as raw counts stepped by
// held arrows, and the noise and edge filters.
#pragma once

#include "pages/StandInPage.h"

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QGridLayout;
class QLineEdit;
namespace platform::ui {
class SpinButton;
}

// The lists of both Image Adjustments pages: AGC mode, then noise and edge filter and the three
// strengths. Each sends its code with the index; the AGC mode then goes to onAgc.
struct RVFilterLists {
    QComboBox* agc = nullptr;
    std::array<QComboBox*, 5> filters{}; // noise, edge, NR1, NR2, EE
    // ids: AGC, then the five filters. The AGC list goes into row 0 of the grid, the filters into
    // rows firstFilterRow on; members are those of the five filters.
    void Build(QWidget* page, IDravelPageHost& host, const std::array<const char*, 6>& ids,
               const std::array<std::uint8_t*, 5>& members, QGridLayout* grid, int firstFilterRow,
               std::function<void(int)> onAgc);
    // Selects the AGC mode and the five filters.
    void Show(int agc, const std::array<std::uint8_t, 5>& values);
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
