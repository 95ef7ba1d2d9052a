// The three correction fields (emissivity, atmospheric temperature, transmission) with their
// up-down controls and bound checks, shared by the WZ Analysis page and its spot dialog.
#pragma once

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;
namespace platform::ui {
class SpinButton;
}

class CorrectionFields {
public:
    // Adds the rows to the grid from row `row` on; ids 1043/1044, 1045/1046, 1049/1050 and 1137.
    void Build(QWidget* owner, QGridLayout* grid, int row);

    // Bound-control exchange of the three edits; false when a read failed (after the box).
    bool Exchange(bool save);
    // Spin positions from the values: emissivity and transmission x 100, temperature x 10.
    void PositionsFromValues();
    // The temperature row's label in either unit.
    static QString AtmLabel(bool fahrenheit);
    void SetUnitLabel(bool fahrenheit);
    void SetEnabled(bool enable);

    void OnKillFocusEmissivity();
    void OnKillFocusAtmTemp();
    void OnKillFocusTransmission();
    void OnDeltaposEmissivity(int delta);
    void OnDeltaposAtmTemp(int delta);
    void OnDeltaposTransmission(int delta);

    int m_nEmissivity = 0;
    int m_nAtmTemp = 0;
    int m_nTransmission = 0;
    float m_fEmissivity = 0.95f;
    float m_fAtmTemp = 20.0f;
    float m_fTransmission = 0.99f;
    QString m_strAtmLabel;

    QLineEdit* m_editEmissivity = nullptr;
    QLineEdit* m_editAtmTemp = nullptr;
    QLineEdit* m_editTransmission = nullptr;
    platform::ui::SpinButton* m_spinEmissivity = nullptr;
    platform::ui::SpinButton* m_spinAtmTemp = nullptr;
    platform::ui::SpinButton* m_spinTransmission = nullptr;
    QLabel* m_labelAtm = nullptr;

private:
    void Limit(const char* text);
    void KillFocusRatio(QLineEdit* edit, float& value, int& position, platform::ui::SpinButton* spin);
    void DeltaposStep(int delta, int& position, int lower, int upper);

    QWidget* m_owner = nullptr;
};
