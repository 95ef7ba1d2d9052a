// The alarm wizard: five pages that edit one alarm record in place (alias and times, ROI
// conditions, schedule, actions, summary). The alarm list runs it modally and acts on its result.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"

#include <QWizard>
#include <QWizardPage>

#include <functional>

class CCameraDataInfo;
class CDBManager;
class CVantorROI;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;
class CAlarmSchedulePropertySheet;

namespace platform {
class Event;
}

// The results the list acts on.
inline constexpr int kAlarmWizardFinish = 12325; // ID_WIZFINISH
inline constexpr int kAlarmWizardCancel = 2;     // IDCANCEL
inline constexpr int kAlarmWizardOwnerClosed = 10000;

// What every page shares: the record, the screen's camera and ROI set, the sheet's traces.
class CAlarmWizardPage : public QWizardPage {
    Q_OBJECT
public:
    CAlarmWizardPage(CAlarmSchedulePropertySheet& sheet, int step, unsigned headerTextId);

    // Each activation: buttons and the step trace.
    virtual void OnSetActive();
    // The sheet is cancelled on this page.
    void OnQueryCancel();
    // A key pressed on the page; true when consumed.
    virtual bool OnKey(QKeyEvent* ev, QObject* target);

protected:
    void paintEvent(QPaintEvent* ev) override;
    CAlarmSchedulePropertySheet& m_sheet;
    _alarm_schedule_info_* m_pRecord;
    int m_nStep;
    unsigned m_nHeaderTextId;
};

class CAlarmSchedulePropertyPage1 final : public CAlarmWizardPage {
    Q_OBJECT
public:
    explicit CAlarmSchedulePropertyPage1(CAlarmSchedulePropertySheet& sheet);

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;
    void OnSetActive() override;
    bool OnKey(QKeyEvent* ev, QObject* target) override;

    void CheckAlias();
    [[nodiscard]] bool IsAliasOK() const { return m_bAliasOK != 0; }
    [[nodiscard]] QString StatusText() const;

    QLineEdit* m_editAlias;
    QLineEdit* m_editThreshold;
    QLineEdit* m_editDelay;
    QLineEdit* m_editInterval;
    QPushButton* m_btnAliasCheck;

private:
    void FillFromRecord();
    // The text of `textId`, with `arg` in its place holder when given.
    void SetStatus(unsigned textId, bool ok, const QString& arg = {});
    void OnAliasChange();
    // The alias names another alarm of this camera.
    bool IsDuplicate(const std::string& alias, bool* known);

    QLabel* m_lblAliasState;
    std::uint8_t m_bAliasOK = 0;
    bool m_bFilling = false;
};

class CAlarmSchedulePropertyPage5 final : public CAlarmWizardPage {
    Q_OBJECT
public:
    explicit CAlarmSchedulePropertyPage5(CAlarmSchedulePropertySheet& sheet);
    void OnSetActive() override;
    bool OnKey(QKeyEvent* ev, QObject* target) override;
    QTextEdit* m_editSummary;
};

class CAlarmSchedulePropertySheet final : public QWizard {
    Q_OBJECT
public:
    // closeEvt is set when the sheet ends and again when it is destroyed; modify 0 adds, 1 modifies.
    CAlarmSchedulePropertySheet(QWidget* parent, CCameraDataInfo* camera, CVantorROI* roi,
                                _alarm_schedule_info_* record, platform::Event* closeEvt, bool modify,
                                CDBManager* db = nullptr);
    ~CAlarmSchedulePropertySheet() override;

    [[nodiscard]] bool IsModify() const { return m_bModify; }
    [[nodiscard]] _alarm_schedule_info_* Record() const { return m_pRecord; }
    [[nodiscard]] CCameraDataInfo* Camera() const { return m_pCamera; }
    [[nodiscard]] CVantorROI* ROI() const { return m_pROI; }
    [[nodiscard]] CDBManager& Db() const;
    [[nodiscard]] int ScreenIdx() const { return m_nScreenIdx; }

    CAlarmSchedulePropertyPage1* Page1() const { return m_page1; }
    CAlarmSchedulePropertyPage5* Page5() const { return m_page5; }

    // Message boxes go through here so tests can answer them; the hook gets the text id and the text
    // the box shows.
    using MessageBoxFn = std::function<void(unsigned textId, const QString& shown)>;
    static void SetMessageBoxHook(MessageBoxFn fn);
    void ShowMessage(unsigned textId);
    // The text, then on its own line what it is about (the reason of a refusal).
    void ShowMessage(unsigned textId, const QString& detail);

    // Presses a wizard button when it is shown and enabled (the keys N, B and F).
    bool PressButton(QWizard::WizardButton which);
    // Header band of the active page, painted by the page.
    void DrawPageHeader(QPainter& dc, int page, const QRect& rc) const;

    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;

protected:
    void showEvent(QShowEvent* ev) override;

private:
    void OnPageChanged(int id);
    // A box, dialog or pop-up opened over the wizard by one of its pages.
    bool IsOwnWindow(const QWidget* w) const;
    // Ends each of them as its Cancel, the innermost first.
    void EndWindowsInFront();

    CCameraDataInfo* m_pCamera;
    CVantorROI* m_pROI;
    _alarm_schedule_info_* m_pRecord;
    platform::Event* m_hEvtClose;
    CDBManager* m_pDB;
    int m_nScreenIdx;
    int m_nAlarmIdx;
    int m_nSeq;
    bool m_bModify;
    CAlarmSchedulePropertyPage1* m_page1;
    CAlarmSchedulePropertyPage5* m_page5;
    bool m_bWidthFitted = false;
};
