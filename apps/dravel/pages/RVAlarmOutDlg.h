// Stand-in of the RV Alarm page: records the dialog's calls until the page itself replaces it.
#pragma once

#include "pages/StandInPage.h"

class CRVAlarmOutDlg : public CStandInPage {
public:
    explicit CRVAlarmOutDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr)
        : CStandInPage(host, "CRVAlarmOutDlg", orderLog) {}

    // Alarm 1 and 2 of each, interleaved as the camera's bytes are filled.
    std::uint8_t m_nAlarmType[2] = {}, m_nAlarmMode[2] = {}, m_nAlarmDuration[2] = {}, m_nAlarmRemote[2] = {};
};
