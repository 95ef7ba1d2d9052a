// The group wizard: a three-page sheet that creates a camera group or changes a stored one.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWizard>

#include <functional>

class CGroupManager;
class CServiceDNSMan;
class IObserver;
class CGroupPropertyPage1;
class CGroupPropertyPage2;
class CGroupPropertyPage3;

namespace groupwizard {
// Text <id> of the loaded language.
QString Text(unsigned id);
} // namespace groupwizard

// Group names and aliases must not hold these.
inline constexpr const char* kForbiddenNameCharacters = "\\|/<>?\"':;*";
bool HasForbiddenCharacter(const QString& text);
// The first of those in `text`, or a null character.
QChar FirstForbiddenCharacter(const QString& text);
// One of those characters as a refusal names it: "the double quote (")".
QString ForbiddenCharacterName(QChar c);

// Status line colours.
inline const QColor kStatusBlue(62, 123, 188);
inline const QColor kStatusRed(230, 0, 0);

// A modify page tells the group pane that the user cancelled (WM_USER + 18).
inline constexpr int kWizardCancelledCode = 1042;

class CGroupPropertySheet : public QWizard {
    Q_OBJECT
public:
    enum { kPageName = 0, kPageCameras = 1, kPageSummary = 2 };

    // mode 0 adds a group; otherwise the store's pending group (set by the caller) is modified.
    explicit CGroupPropertySheet(int mode, QWidget* parent = nullptr);
    CGroupPropertySheet(int mode, CGroupManager& groups, CServiceDNSMan& discovery, QWidget* parent = nullptr);
    ~CGroupPropertySheet() override;

    bool IsModify() const { return m_nMode != 0; }
    CGroupManager& Groups() const { return m_groups; }
    CServiceDNSMan& Discovery() const { return m_discovery; }

    CGroupPropertyPage1* NamePage() const { return m_page1; }
    CGroupPropertyPage2* CameraPage() const { return m_page2; }
    CGroupPropertyPage3* SummaryPage() const { return m_page3; }

    // Header text of page `page` (from 1); empty for other numbers.
    QString GetPageHeaderText(int page) const;

    // Message boxes go through here so tests can answer them; `detail` is a line below the text.
    using MessageBoxFn = std::function<void(unsigned textId, QMessageBox::Icon icon, const QString& detail)>;
    void SetMessageBox(MessageBoxFn fn) { m_messageBox = std::move(fn); }
    void ShowMessage(unsigned textId, QMessageBox::Icon icon, const QString& detail = {});

    void reject() override;
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnPageChanged(int id);

    int m_nMode;
    CGroupManager& m_groups;
    CServiceDNSMan& m_discovery;
    CGroupPropertyPage1* m_page1 = nullptr;
    CGroupPropertyPage2* m_page2 = nullptr;
    CGroupPropertyPage3* m_page3 = nullptr;
    MessageBoxFn m_messageBox;
};

// The group pane's Add and Modify commands. In modify mode the group at `groupIndex` becomes the
// store's pending group (nothing happens when there is none). `pane` observes the pages that tell it
// of a cancel under the name "CGroupListDlg": the three pages in modify mode, which makes it reload
// the stored groups over the edits made in place; the last page in add mode. Runs modally.
void RunGroupWizard(CGroupManager& groups, CServiceDNSMan& discovery, bool modify, int groupIndex, IObserver* pane,
                    QWidget* owner);
