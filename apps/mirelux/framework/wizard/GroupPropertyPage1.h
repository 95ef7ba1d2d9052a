// Group wizard step 1: the group name and its check.
#pragma once

#include "common/Subject.h"

#include <QWizardPage>

#include <string>

class CGroupPropertySheet;
class QLabel;
class QLineEdit;
class QPushButton;

class CGroupPropertyPage1 : public QWizardPage, public CSubject {
    Q_OBJECT
public:
    explicit CGroupPropertyPage1(CGroupPropertySheet& sheet);

    void OnSetActive();
    void CheckGroupName();
    bool IsNameAccepted() const { return m_bNameAccepted != 0; }

    bool isComplete() const override { return m_bNameAccepted != 0; }
    bool validatePage() override; // writes the name into the pending group

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnNameChanged();
    void SetStatus(unsigned textId, const QColor& color);
    // The typed name as the group store keeps it: balanced, within the name's length.
    std::string StoredName() const;

    CGroupPropertySheet& m_sheet;
    bool m_initialised = false;
    int m_bNameAccepted;
    QLineEdit* m_edit;
    QPushButton* m_check;
    QLabel* m_status;
    QLabel* m_label;
};

// The two modes share the page; the names stay as the group pane knows them.
using CGroupPropertyPageAdd1 = CGroupPropertyPage1;
using CGroupPropertyPageModify1 = CGroupPropertyPage1;
