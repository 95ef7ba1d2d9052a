// The RV Image Adjustments page of models above 0x20: AGC mode and filters, and the manual limits
// as a level and a span in degrees, turned into raw counts through the camera's range tables.
#pragma once

#include "pages/RVImageDlg.h"

#include <QTimer>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

class CRVImageDlg21 : public CStandInPage {
public:
    explicit CRVImageDlg21(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void UpdateControls() override;
    void EnableLevelSpan(bool enable);
    bool SetLevelPos(int pos);
    bool SetSpanPos(int pos);
    void SendLevelSpan();

    std::uint32_t m_nAGCMode = 0;
    std::uint8_t m_nNoiseFilter = 0, m_nEdgeFilter = 0, m_nNR1Strength = 0, m_nNR2Strength = 0, m_nEEStrength = 0;

    QSlider* m_sliderLevel = nullptr; // 1286, tenths of a degree Celsius
    QSlider* m_sliderSpan = nullptr;  // 1290
    QTimer m_timer;                   // timer 1: a move sends once it rests

private:
    // The current range of the application's record: limits in degrees and raw counts.
    struct Range {
        double lower = 0, upper = 0;
        std::uint16_t lowestRaw = 0, highestRaw = 0;
    };
    Range CurrentRange(const IRF_IR_CAM_DATA_T& record) const;
    void ShowLevel(int pos);
    void ShowSpan(int pos);
    void OnSlider(QSlider* slider);

    RVFilterLists m_lists;
    QLineEdit* m_editLevel = nullptr; // 1287
    QLineEdit* m_editSpan = nullptr;  // 1291
    QGroupBox* m_groupLevel = nullptr;
    QGroupBox* m_groupSpan = nullptr;
    std::array<QPushButton*, 4> m_buttons{}; // 1288, 1289, 1292, 1293
};
