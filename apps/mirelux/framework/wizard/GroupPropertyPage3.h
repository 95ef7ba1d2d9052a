// Group wizard step 3: the chosen cameras with their aliases, the group colour, and Finish.
#pragma once

#include "common/Subject.h"

#include <QColor>
#include <QWizardPage>

class CElidedLabel;
class CGroupPropertySheet;
class QLabel;
class QTableWidget;
class QToolButton;

class CGroupPropertyPage3 : public QWizardPage, public CSubject {
    Q_OBJECT
public:
    enum { kColumnCount = 9, kAliasColumn = 1 };

    explicit CGroupPropertyPage3(CGroupPropertySheet& sheet);

    void OnSetActive();
    QColor GetColor() const { return m_color; }
    // A colour picked in the colour button.
    void OnColorChanged(const QColor& color);
    // The text the list shows in a cell; empty outside the pending cameras and columns.
    QString GetCellText(int row, int column) const;

    bool validatePage() override; // Finish: checks the aliases and stores the group

private:
    void InitControls();
    void FillList();
    void ShowColor();
    void SetAlias(int row, const QString& alias);
    friend class AliasDelegate;

    CGroupPropertySheet& m_sheet;
    bool m_initialised = false;
    QColor m_color;
    CElidedLabel* m_title; // the group's name cut in the middle, whole as its tooltip
    QLabel* m_colorLabel;
    QToolButton* m_colorButton;
    QTableWidget* m_list;
};

using CGroupPropertyPageAdd3 = CGroupPropertyPage3;
using CGroupPropertyPageModify3 = CGroupPropertyPage3;
