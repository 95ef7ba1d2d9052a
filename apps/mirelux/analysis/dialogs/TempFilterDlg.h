// Image filters of a screen: box-blur level and sharpening, applied with every change.
#pragma once

#include "framework/controls/EditEx.h"
#include "analysis/dialogs/MeasureDialog.h"
#include "platform/ui/Message.h"

#include <cstdint>

class CCameraDataInfo;
class CConfigMan;
class QCheckBox;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

// The edit reports typing through IEditHandlerEx with its control id and holds a plain pointer to
// this object, so the dialog must detach itself before it goes.
class CTempFilterDlg : public CMeasureDialog, public IEditHandlerEx {
public:
    static constexpr int kTemplateId = 5107;
    // notify receives WM_USER+7 (this, 5) when the dialog goes; config null uses the program's.
    CTempFilterDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent, platform::ui::WindowHandle notify = {},
                   CConfigMan* config = nullptr);
    ~CTempFilterDlg() override;
    CTempFilterDlg(const CTempFilterDlg&) = delete;
    CTempFilterDlg& operator=(const CTempFilterDlg&) = delete;

    void OnEditChange(int id) override;
    void OnSpinDelta(int delta);
    void OnSharpen();
    void OnOK();
    void OnCancel();

protected:
    void closeEvent(QCloseEvent* ev) override;

private:
    void Restore();

    int m_nScreenIdx;
    CCameraDataInfo* m_pCamera;
    // Not owned and never null, since the constructor falls back to the shared instance.
    CConfigMan* m_pConfig;
    platform::ui::WindowHandle m_notify;
    // The controls are children of the dialog, which deletes them.
    QCheckBox* m_chkSharpen = nullptr;
    CEditEx* m_editBoxBlur = nullptr;
    platform::ui::SpinButton* m_spinBoxBlur = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    // Values the controls showed at opening; both are 0 if the screen had no option record.
    int m_nOrgBoxBlur = 0;
    std::uint8_t m_bOrgSharpen = 0;
    // True after OK as well as after Restore: it means there is nothing left to put back.
    bool m_bRestored = false;
};
