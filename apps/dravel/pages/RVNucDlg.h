// The RV NUC page: non-uniformity correction mode, period and threshold, and a correction now.
#pragma once

#include "pages/StandInPage.h"

#include <cstdint>

class QComboBox;

class CRVNucDlg : public CStandInPage {
public:
    explicit CRVNucDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void UpdateControls() override;

    std::uint8_t m_nNucMode = 0, m_nNucTime = 0, m_nNucThreshold = 0;

private:
    void OnSelChange(QComboBox* list, std::uint8_t& member);

    QComboBox* m_listMode = nullptr;
    QComboBox* m_listTime = nullptr;
    QComboBox* m_listThreshold = nullptr;
};
