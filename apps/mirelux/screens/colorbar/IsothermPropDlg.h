// Properties of one isotherm of the colour bar: colour, track by, above or below, and bounds. Every change
// goes to the camera at once; OK stores the isotherm, Cancel or closing puts back what was changed.
#pragma once

#include "framework/controls/EditEx.h"

#include "model/camdata/CameraDataInfo.h"
#include "platform/ui/Message.h"

#include <QDialog>
#include <QString>

class CColorBarCtrl;
class ColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CIsothermPropDlg : public QDialog, public IEditHandlerEx {
    Q_OBJECT
public:
    static constexpr unsigned kMsgDialogClosed = platform::ui::kWmUser + 7;

    explicit CIsothermPropDlg(QWidget* parent);
    ~CIsothermPropDlg() override;

    // Set by the caller before the dialog runs.
    CColorBarCtrl* m_pColorBar = nullptr;
    _isotherm_info_* m_pIsoInfo = nullptr;
    CCameraDataInfo* m_pCameraData = nullptr;
    // Told when the dialog goes (WM_USER+7, lParam 7); empty tells nobody.
    platform::ui::WindowHandle m_hParent;

    void OnEditChange(int id) override;

    // Actions of the controls, also reachable by tests.
    void OnBnClickedColor();
    void OnBnClickedAbove();
    void OnBnClickedBelow();
    void OnCbnSelchangeTrackBy();
    bool OnOK(); // false when the bounds were refused
    void OnCancel();

protected:
    void showEvent(QShowEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;

private:
    void OnInitDialog();
    void UpdateData(bool save);
    void Revert();
    void ApplyToCamera();
    void WriteBoundTexts();
    void Toggle(bool above);
    [[nodiscard]] bool ByTemp() const { return m_nTrackBySel == 1; }

    // Change flags.
    int m_bAboveToggled = 0, m_bBelowToggled = 0, m_bColorChanged = 0, m_bTrackByChanged = 0;
    int m_bLowerChanged = 0, m_bUpperChanged = 0;
    _isotherm_info_ m_saved;
    float m_fSavedUpperTemp = 0, m_fSavedLowerTemp = 0;
    int m_nSavedUpperVal = 0, m_nSavedLowerVal = 0;
    int m_nTrackBySel = 1;
    bool m_bInitDone = false;
    bool m_bRefreshing = false;
    bool m_bEnded = false;

    QString m_strName, m_strUpper, m_strLower;
    QCheckBox* m_chkAbove = nullptr;
    QCheckBox* m_chkBelow = nullptr;
    QComboBox* m_cbTrackBy = nullptr;
    CEditEx* m_edName = nullptr;
    CEditEx* m_edUpper = nullptr;
    CEditEx* m_edLower = nullptr;
    ColorButton* m_btnColor = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

// Bound texts as the dialog reads them: the leading number, 0 when there is none.
float IsoTextToFloat(const QString& text);
int IsoTextToInt(const QString& text);
// The keys a bound edit lets through (editing keys, digits, decimal point, minus).
bool IsBoundEditKey(int qtKey);
