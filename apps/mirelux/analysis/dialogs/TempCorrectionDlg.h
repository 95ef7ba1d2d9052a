// Temperature correction of a screen: emissivity, atmospheric temperature and transmission, zero offset.
#pragma once

#include "framework/controls/EditEx.h"
#include "analysis/dialogs/MeasureDialog.h"
#include "platform/ui/Message.h"

class CCameraDataInfo;
class CConfigMan;
class CDBManager;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

class CTempCorrectionDlg : public CMeasureDialog, public IEditHandlerEx {
public:
    static constexpr int kTemplateId = 5105;
    // notify receives WM_USER+7 (this, 6) when the dialog goes; config and db null use the program's.
    CTempCorrectionDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent, platform::ui::WindowHandle notify = {},
                       CConfigMan* config = nullptr, CDBManager* db = nullptr);
    ~CTempCorrectionDlg() override;
    CTempCorrectionDlg(const CTempCorrectionDlg&) = delete;
    CTempCorrectionDlg& operator=(const CTempCorrectionDlg&) = delete;

    void OnEditUpdate(int id) override;
    // Spin 321 (emissivity) or 322 (transmission): steps the buddy's text, never the spin itself.
    void OnSpinDelta(int id, int delta);
    void OnDefault();
    void OnApply();
    void OnOK();

    // Input cleaning of a correction edit: kept characters (at most two decimals), the value, and
    // the limit's text when the value lies outside its range.
    enum class Field { Emissivity, AtmTemp, AtmTrans, ZeroOffset };
    struct Cleaned {
        QString text;
        bool bound = false;
        float value = 0;
    };
    [[nodiscard]] static Cleaned CleanField(Field field, const QString& typed);
    [[nodiscard]] static QString CleanDecimal(const QString& text, bool minus);
    [[nodiscard]] static QString CleanInteger(const QString& text);

protected:
    void closeEvent(QCloseEvent* ev) override;

private:
    CEditEx* Edit(int id) const;
    void SetTexts(float emissivity, float atmTemp, float atmTrans, const QString& zeroOffset);

    int m_nScreenIdx;
    CCameraDataInfo* m_pCamera;
    CConfigMan* m_pConfig;
    CDBManager* m_pDB;
    platform::ui::WindowHandle m_notify;
    CEditEx* m_editEmissivity = nullptr;
    CEditEx* m_editAtmTemp = nullptr;
    CEditEx* m_editAtmTrans = nullptr;
    CEditEx* m_editZeroOffset = nullptr;
    platform::ui::SpinButton* m_spinEmissivity = nullptr;
    platform::ui::SpinButton* m_spinAtmTrans = nullptr;
    QPushButton* m_btnDefault = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnOK = nullptr;
    bool m_bCleaning = false;
};
