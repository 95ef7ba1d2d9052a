// The WZ Isotherm page: two temperature bands the camera paints in their own colours.
#pragma once

#include "pages/StandInPage.h"

#include <QString>

#include <array>
#include <cstdint>

class ColourButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace platform::ui {
class SpinButton;
}

class CTabIsothermDlg : public CStandInPage {
public:
    explicit CTabIsothermDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    void SetTempUnit(int unit);
    // The System page's range: the limits follow it.
    void SetRange(int code);

    // Tenths of a bound typed in degrees (single precision, rounded half away from zero).
    static int R(float x);

    void OnSendIsotherm();
    void EnableIsotherm1(bool enable);
    void EnableIsotherm2(bool enable);
    void EnableBounds1(int position);
    void EnableBounds2(int position);
    // Handlers of one isotherm (index 0 or 1).
    void OnEnabled(int iso);
    void OnTop(int iso);
    void OnInterval(int iso);
    void OnBottom(int iso);
    void OnKillfocusMax(int iso);
    void OnKillfocusMin(int iso);
    void OnDeltaposMax(int iso, int delta);
    void OnDeltaposMin(int iso, int delta);

    // Sentinels of a bound that is not used.
    static constexpr std::int16_t kNoUpper = 30000;
    static constexpr std::int16_t kNoLower = -30000;

    int m_nUnit = 0;
    int m_nRange = 0;
    std::int16_t m_nIso1High = 0, m_nIso1Low = 0;
    std::int16_t m_nIso2High = 0, m_nIso2Low = 0;
    std::int16_t m_nTempMax = 1200, m_nTempMin = -200;
    int m_nIso1PrevPos = 0, m_nIso2PrevPos = 2;
    int m_bIso1Enabled = 0, m_bIso2Enabled = 0;
    int m_nIso1Pos = 0, m_nIso2Pos = 2;
    float m_fIso1Max = 0.0f, m_fIso1Min = 0.0f, m_fIso2Max = 0.0f, m_fIso2Min = 0.0f;
    QString m_strUnitLabel;

private:
    // One isotherm's members and controls, so both share the handlers.
    struct Iso {
        std::int16_t* high;
        std::int16_t* low;
        int* prevPos;
        int* enabled;
        int* pos;
        float* fMax;
        float* fMin;
        QCheckBox* check = nullptr;
        ColourButton* colour = nullptr;
        std::array<QRadioButton*, 3> radios{};
        QLineEdit* editMax = nullptr;
        QLineEdit* editMin = nullptr;
        platform::ui::SpinButton* spinMax = nullptr;
        platform::ui::SpinButton* spinMin = nullptr;
        std::array<QLabel*, 2> unitLabels{};
    };

    void BuildIsotherm(int index, QWidget* parent);
    bool UpdateData(bool save);
    void Limits();
    void Degrees(Iso& iso);
    void FillFromRecord(Iso& iso, std::int16_t upper, std::int16_t lower);
    void EnableIsotherm(Iso& iso, bool enable);
    void EnableBounds(Iso& iso, int position);
    void Status(const char* text);
    // The isotherm's bounds in tenths of a degree Celsius, as the isotherm setting carries them.
    std::uint32_t PackBounds(const Iso& iso, bool doubleRounding) const;
    void SendIsotherm(int number, const Iso& iso, bool enabled, bool doubleRounding);

    std::array<Iso, 2> m_iso;
};
