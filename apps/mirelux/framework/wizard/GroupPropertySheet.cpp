// The group wizard sheet: pages, button texts, cancel and the message boxes of its pages.
#include "framework/wizard/GroupPropertySheet.h"

#include "framework/wizard/GroupPropertyPage1.h"
#include "framework/wizard/GroupPropertyPage2.h"
#include "framework/wizard/GroupPropertyPage3.h"

#include "framework/db/GroupManager.h"
#include "framework/discovery/ServiceDNSMan.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>

#include <cstring>

// Builds the three-page group wizard, answers its buttons and keys, and holds the name checks and
// message boxes its pages share. The sheet keeps references to the group store and the discovery
// service, so both must outlive it. Whenever the current page changes, the page now shown is told
// to refresh itself. Finish and cancel both end in done(), which stops discovery notices before
// the dialog closes; a cancel first passes through reject(). RunGroupWizard() sets the pending
// group, builds the sheet, attaches the pane and blocks until the dialog ends.
QString groupwizard::Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

using groupwizard::Text;

bool HasForbiddenCharacter(const QString& text) {
    return !FirstForbiddenCharacter(text).isNull();
}

QChar FirstForbiddenCharacter(const QString& text) {
    // The range test must come before the cast to char: U+013A would be cut to 0x3A and pass for a
    // colon. strchr() also matches the terminating zero of the list, so a null character needs its
    // own exclusion.
    for (QChar c : text)
        if (c.unicode() < 0x80 && std::strchr(kForbiddenNameCharacters, char(c.unicode())) && !c.isNull())
            return c;
    return {};
}

QString ForbiddenCharacterName(QChar c) {
    static const struct {
        char c;
        const char* name;
    } kNames[] = {{'\\', "backslash"},     {'|', "vertical bar"},      {'/', "slash"},
                  {'<', "less-than sign"}, {'>', "greater-than sign"}, {'?', "question mark"},
                  {'"', "double quote"},   {'\'', "apostrophe"},       {':', "colon"},
                  {';', "semicolon"},      {'*', "asterisk"}};
    for (const auto& n : kNames)
        if (c == QLatin1Char(n.c))
            return QStringLiteral("the %1 (%2)").arg(QLatin1String(n.name), QString(c));
    // Fallback for a character outside the table; the eleven characters of
    // kForbiddenNameCharacters each have an entry, so a character added there needs one here to be
    // named in words.
    return QStringLiteral("the character %1").arg(QString(c));
}

CGroupPropertySheet::CGroupPropertySheet(int mode, QWidget* parent)
    : CGroupPropertySheet(mode, CGroupManager::GetInstance(), CServiceDNSMan::GetInstance(), parent) {}

CGroupPropertySheet::CGroupPropertySheet(int mode, CGroupManager& groups, CServiceDNSMan& discovery, QWidget* parent)
    : QWizard(parent), m_nMode(mode), m_groups(groups), m_discovery(discovery) {
    setWizardStyle(QWizard::ClassicStyle);
    // Pages keep what the user entered when going back and forth; each page refreshes itself when shown.
    setOption(QWizard::IndependentPages, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setWindowTitle(Text(50205));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setButtonText(QWizard::NextButton, Text(50198));
    setButtonText(QWizard::FinishButton, Text(50199));
    setButtonText(QWizard::BackButton, Text(50200));
    setButtonText(QWizard::CancelButton, Text(50201));
    setButtonText(QWizard::CommitButton, Text(50202));
    setButtonText(QWizard::HelpButton, Text(50204));

    m_page1 = new CGroupPropertyPage1(*this);
    m_page2 = new CGroupPropertyPage2(*this);
    m_page3 = new CGroupPropertyPage3(*this);
    setPage(kPageName, m_page1);
    setPage(kPageCameras, m_page2);
    setPage(kPageSummary, m_page3);
    // Header numbers run from 1 and page ids from 0, so header 1 belongs to kPageName.
    for (int page = 1; page <= 3; ++page)
        this->page(page - 1)->setTitle(GetPageHeaderText(page));
    connect(this, &QWizard::currentIdChanged, this, &CGroupPropertySheet::OnPageChanged);
}

CGroupPropertySheet::~CGroupPropertySheet() = default;

QString CGroupPropertySheet::GetPageHeaderText(int page) const {
    if (page < 1 || page > 3)
        return {};
    // The three headers of each mode have consecutive ids: adding uses 50007 to 50009, modifying
    // 50010 to 50012. Page 2 of a modify sheet gives 50010 + 1 = 50011.
    return Text((IsModify() ? 50010u : 50007u) + static_cast<unsigned>(page - 1));
}

void CGroupPropertySheet::ShowMessage(unsigned textId, QMessageBox::Icon icon, const QString& detail) {
    // An installed handler replaces the box entirely and gets the text id and the detail apart;
    // the real box joins them with a line break and blocks until it is closed.
    if (m_messageBox) {
        m_messageBox(textId, icon, detail);
        return;
    }
    const QString text = detail.isEmpty() ? Text(textId) : Text(textId) + QLatin1Char('\n') + detail;
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

void CGroupPropertySheet::OnPageChanged(int id) {
    if (id == kPageName)
        m_page1->OnSetActive();
    else if (id == kPageCameras)
        m_page2->OnSetActive();
    else if (id == kPageSummary)
        m_page3->OnSetActive();
}

void CGroupPropertySheet::reject() {
    if (!IsModify()) {
        // A group being added exists just as the pending one, so cancelling drops it here, before
        // the base class closes the dialog through done().
        m_groups.DestroyConnInfo();
    } else {
        // The group pane reloads the stored groups, which drops the changes made in place.
        m_page1->Notify(kWizardCancelledCode, 0, 0);
        m_page2->Notify(kWizardCancelledCode, 0, 0);
        m_page3->Notify(kWizardCancelledCode, 0, 0);
    }
    QWizard::reject();
}

void CGroupPropertySheet::done(int result) {
    // Discovery must not keep sending new cameras to a page that is going away.
    m_page2->WithdrawNoticeWindow();
    QWizard::done(result);
}

void CGroupPropertySheet::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Escape must not throw away the user's entries, and Enter on the summary page must not press
    // Finish; both are accepted here so that the dialog never acts on them.
    if (key == Qt::Key_Escape || ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentId() == kPageSummary)) {
        event->accept();
        return;
    }
    QWizard::keyPressEvent(event);
}

void RunGroupWizard(CGroupManager& groups, CServiceDNSMan& discovery, bool modify, int groupIndex, IObserver* pane,
                    QWidget* owner) {
    if (modify) {
        _group_info_* group = groups.GetGroup(groupIndex);
        if (!group)
            return;
        // This comes before the sheet is built, because the sheet is given a mode but no group
        // index and its pages work on the store's pending group.
        groups.SetPendingGroup(group);
    }
    CGroupPropertySheet sheet(modify ? 1 : 0, groups, discovery, owner);
    if (pane) {
        static constexpr const char* kPaneName = "CGroupListDlg";
        if (modify) {
            sheet.NamePage()->Attach(pane, kPaneName);
            sheet.CameraPage()->Attach(pane, kPaneName);
        }
        sheet.SummaryPage()->Attach(pane, kPaneName);
    }
    sheet.exec();
}
