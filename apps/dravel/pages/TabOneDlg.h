// The WZ Video page: AGC, level and span, palette, invert, mirror, flip, zoom and image filter.
#pragma once

#include "pages/StandInPage.h"

#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class CTabOneDlg : public CStandInPage {
public:
    explicit CTabOneDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    void SetTempUnit(int unit);
    void EnableLevelSpan(bool enable);
    // Shows a palette item without sending it (the camera took it another way) and refreshes the controls.
    void ShowPaletteItem(int index);

    // The page's conversions, each in double precision rounded to single.
    static float ToF(double x);
    static float ToC(double x);
    // A temperature difference (span) between the units.
    static float SpanToF(double x);
    static float SpanToC(double x);
    // Tenths in single precision, truncated toward zero.
    static int Tenths(float x);

    // Handlers.
    void OnSelchangeAgc();
    void OnSelchangePalette();
    void OnSelchangeFilter();
    void OnLevelDown();
    void OnLevelUp();
    void OnSpanDown();
    void OnSpanUp();
    void OnHScroll(QSlider* slider);

    // Period of the arrow buttons' repeat while held.
    static constexpr int kRepeatMs = 200;

    float m_fLevel = 0.0f;
    float m_fSpan = 2.0f;
    int m_nLevel = 0;
    int m_nSpan = 20;
    int m_nInvert = 0;
    int m_nMirror = 0;
    int m_nZoom = 0;
    int m_nUnit = 0;
    int m_nCameraUnit = 0;
    int m_nRange = 0;
    int m_nLevelMin = -500;
    int m_nLevelMax = 1000;
    int m_nSpanMin = 20;
    int m_nSpanMax = 1000;
    QString m_strLevelLabel;
    QString m_strSpanLabel;
    QString m_strRangeLabel;
    int m_nFlip = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void UpdateData(bool save);
    void LimitsAndLabels();
    void RangeLabel();
    void SetSliders();
    void SendLevel();
    void SendSpan();
    void Send(std::uint16_t code, int value);

    QSlider* m_sliderLevel = nullptr;
    QSlider* m_sliderSpan = nullptr;
    QLineEdit* m_editLevel = nullptr;
    QLineEdit* m_editSpan = nullptr;
    std::array<QPushButton*, 4> m_arrows{}; // 1006 level down, 1007 level up, 1008 span down, 1009 span up
    std::array<int, 4> m_repeatTimers{};    // running timer of each arrow, 0 when none
    QComboBox* m_listPalette = nullptr;
    QComboBox* m_listFilter = nullptr;
    QComboBox* m_listAgc = nullptr;
    std::array<QRadioButton*, 2> m_radInvert{};
    std::array<QRadioButton*, 2> m_radMirror{};
    std::array<QRadioButton*, 3> m_radZoom{};
    std::array<QRadioButton*, 2> m_radFlip{};
    QLabel* m_lblLevel = nullptr;
    QLabel* m_lblSpan = nullptr;
    QLabel* m_lblRange = nullptr;
};
