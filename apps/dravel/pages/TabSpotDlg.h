// Stand-in of the WZ Analysis page (shows the live image): records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CTabSpotDlg : public CStandInImagePage {
public:
    explicit CTabSpotDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInImagePage(host, "CTabSpotDlg", orderLog) {}

    // The unit (fromCamera: the value comes from a block) and the spot controls of the Display page.
    void SetTempUnit(int unit, bool fromCamera) {
        m_nUnit = unit;
        m_bUnitFromCamera = fromCamera;
        Note("SetTempUnit");
    }
    void EnableSpotControls(bool enable) {
        m_bSpotControls = enable;
        Note("EnableSpotControls");
    }
    int m_nUnit = 0;
    bool m_bUnitFromCamera = false;
    bool m_bSpotControls = true;
};
