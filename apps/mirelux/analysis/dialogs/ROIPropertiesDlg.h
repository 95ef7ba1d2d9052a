// Properties of one ROI of a screen: name, colour, label and marker switches, its own correction.
// Every change goes to the live record at once; Cancel and the close box put the changed groups back.
// A reconnect while it is open empties the camera's ROIs and rebuilds the stored ones: the dialog
// finds its ROI again by its slot (the row's ROI_INDEX), kind and stored name and carries on with
// it, or, where it is gone, tells the user and stores nothing.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "framework/controls/EditEx.h"
#include "analysis/dialogs/MeasureDialog.h"

class CVantorROI;
class ColorButton;
class QCheckBox;
class QPushButton;
class QRadioButton;

class CROIPropertiesDlg : public CMeasureDialog, public IEditHandlerEx {
public:
    static constexpr int kTemplateId = 5029;
    // Edits the ROI under the mouse of the screen's ROI set; it becomes the only selection.
    CROIPropertiesDlg(int screenIdx, CVantorROI* roiSet, QWidget* parent);
    ~CROIPropertiesDlg() override;
    CROIPropertiesDlg(const CROIPropertiesDlg&) = delete;
    CROIPropertiesDlg& operator=(const CROIPropertiesDlg&) = delete;

    [[nodiscard]] int Slot() const { return m_nSlot; }
    // OK stored a new name for the ROI.
    [[nodiscard]] bool NameStored() const { return m_bNameStored; }
    void OnEditUpdate(int id) override;
    void OnBtnOK();
    void OnBtnCancel();
    void RestoreOriginal();

protected:
    void closeEvent(QCloseEvent* ev) override;

private:
    void Write(const std::function<void(_roi_stats_info_&)>& change, bool resend = false);
    void OnMinMax();
    void OnMinMaxMode(int mode);
    void OnLocal();
    void EnableMinMax(bool on);
    bool Refuse(unsigned textId);
    // Whether the ROI is still the one the dialog opened on; after a reload, its changes go to it again.
    bool StillThere();
    void Reapply();
    void TellReloaded();

    int m_nScreenIdx;
    CVantorROI* m_pROISet;
    int m_nSlot = -1;
    const _roi_stats_info_* m_pROI = nullptr;
    _roi_stats_info_ m_roiOrg;
    int m_bNameChg = 0, m_bColorChg = 0, m_bShowNameChg = 0, m_bMinMaxChg = 0, m_bLocalChg = 0;
    bool m_bDone = false;
    bool m_bNameStored = false;
    bool m_bGone = false;
    std::uint64_t m_nReloadSeen = 0;
    CEditEx* m_editName = nullptr;
    CEditEx* m_editEmissivity = nullptr;
    CEditEx* m_editAtmTemp = nullptr;
    CEditEx* m_editAtmTrans = nullptr;
    CEditEx* m_editZeroOffset = nullptr;
    QCheckBox* m_chkShowName = nullptr;
    QCheckBox* m_chkMinMax = nullptr;
    QCheckBox* m_chkMinMaxTemp = nullptr;
    QCheckBox* m_chkLocal = nullptr;
    ColorButton* m_btnColor = nullptr;
    QRadioButton* m_rdoMinMax[3] = {};
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnOK = nullptr;
};
