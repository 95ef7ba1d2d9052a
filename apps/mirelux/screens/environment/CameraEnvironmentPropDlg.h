// Camera environment and output settings dialog: edits a screen's ENVIRONMENT_INFO record on a
// property grid and writes it back into the screen's option record on OK.
#pragma once

#include "framework/config/ScrOptionInfo.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
namespace platform::propgrid {
class Property;
class PropertyGrid;
} // namespace platform::propgrid

class CCameraEnvironmentPropDlg : public QDialog {
    Q_OBJECT
public:
    // Grid item ids.
    enum ItemId {
        kItemOutputPath = 4,
        kItemAutomaticName = 5,
        kItemRealSize = 6,
        kItemIncColorBar = 7,
        kItemShowMinMax = 8,
        kItemShowROI = 9,
        kItemShowROIName = 10,
        kItemTimeStamp = 11,
        kItemDateType = 12,
        kItemTimeStampLoc = 13,
        kItemTitle = 14,
        kItemTitleText = 15,
        kItemImgInterval = 16,
        kItemCSVInterval = 17,
        kItemROICSVInterval = 18,
        kItemROIStatCSVInterval = 19,
    };
    static constexpr int kIdOK = 5010;
    static constexpr int kIdCancel = 5011;
    static constexpr int kIdGrid = 351;

    // option: the screen's option record (a live slot or a player's); the dialog edits a copy of its
    // ENVIRONMENT_INFO and replaces it on OK.
    CCameraEnvironmentPropDlg(int screenIdx, QWidget* owner, _scr_option_info_* option);
    ~CCameraEnvironmentPropDlg() override;

    bool OnInitDialog();
    // OK: collects, checks the title and the folder, writes back and closes; stays open on a refused value.
    void OnOK();
    void OnCancel();

    // The title text holds none of \ | / < > ? " ' : ; *.
    [[nodiscard]] static bool IsTitleTextAllowed(const QString& text);
    // The output folder is a folder, or none yet below a folder (empty: the program's folder).
    [[nodiscard]] static bool CanBeFolder(const QString& path);

    [[nodiscard]] platform::propgrid::PropertyGrid* Grid() const { return m_pGrid; }
    [[nodiscard]] const _environment_info_& WorkingCopy() const { return m_envInfo; }

protected:
    void keyPressEvent(QKeyEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void OnPropertyChanged(platform::propgrid::Property* prop);
    void BuildGrid();
    void EnableItem(int id, bool enable);
    [[nodiscard]] bool BoolOf(int id) const;
    [[nodiscard]] int IndexOf(int id) const;

    int m_nScreenIdx;
    QWidget* m_pOwner;
    platform::propgrid::PropertyGrid* m_pGrid = nullptr;
    _scr_option_info_* m_pOption;
    _environment_info_ m_envInfo;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QLabel* m_description = nullptr;
};
