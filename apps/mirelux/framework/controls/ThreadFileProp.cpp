/*
 * Lets the user pick a folder through a worker thread and brings the answer back to the GUI
 * thread. A button click copies what the browse needs into members and starts the worker, which
 * calls the installed browser, ends the path with a separator and posts the result; the posted
 * call then stores it and releases the button. The default browser posts a Qt dialog to the GUI
 * thread and waits there for its answer.
 */
#include "framework/controls/ThreadFileProp.h"

#include "platform/ui/Message.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/FileDialogColumns.h"
#include "common/ThreadSafety.h"

#include <QFileDialog>
#include <QLineEdit>

#include <condition_variable>
#include <mutex>

namespace {

// Shows the folder dialog on the GUI thread and hands its answer to the waiting worker.
class QtFolderBrowser : public IFolderBrowser {
public:
    std::optional<QString> BrowseForFolder(const QPointer<QWidget>& parent, const QString& initial,
                                           const QString& title, unsigned,
                                           const std::atomic<bool>& cancelled) override {
        // Shared by the posted dialog call and the waiting worker, because a cancelled worker
        // returns while the dialog may still be open and will write here later.
        struct Answer {
            qv::Mutex lock;
            std::condition_variable_any ready;
            bool done QV_GUARDED_BY(lock) = false;
            std::optional<QString> path QV_GUARDED_BY(lock);
        };
        auto answer = std::make_shared<Answer>();
        const bool posted = platform::ui::PostToGui([answer, owner = parent, initial, title] {
            QFileDialog dialog(owner, title, initial);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            platform::ui::FitFileDialogColumns(dialog, QString(), QStringLiteral("Folder"));
            const QString chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
            qv::MutexLock lock(answer->lock);
            if (!chosen.isEmpty())
                answer->path = chosen;
            answer->done = true;
            answer->ready.notify_all();
        });
        // If the dialog call was not queued, nobody would ever set done, and the wait below would
        // last until cancellation.
        if (!posted)
            return std::nullopt;
        qv::MutexLock lock(answer->lock);
        // Raising the cancel flag does not wake the condition variable, so the wait ends every 50
        // ms to look at it. An answer that has already arrived wins over a cancellation.
        while (!answer->done && !cancelled.load())
            answer->ready.wait_for(lock, std::chrono::milliseconds(50));
        return answer->done ? answer->path : std::nullopt;
    }
};

qv::Mutex g_browserLock;
std::shared_ptr<IFolderBrowser> g_browser QV_GUARDED_BY(g_browserLock) = std::make_shared<QtFolderBrowser>();

} // namespace

CThreadFileProp::CThreadFileProp(const QString& name, const QString& path, const QString& description)
    : Property(name, QVariant(path), description, 4) {
    SetHasButton(true);
}

CThreadFileProp::~CThreadFileProp() {
    m_alive.reset();
    m_cancelled = true;
    m_thread.Stop(0xFFFFFFFF);
}

QString CThreadFileProp::FormatProperty() const {
    return shownname::IsolatedPath(GetValue().toString());
}

void CThreadFileProp::SetFolderBrowser(std::shared_ptr<IFolderBrowser> browser) {
    qv::MutexLock lock(g_browserLock);
    g_browser = std::move(browser);
}

std::shared_ptr<IFolderBrowser> CThreadFileProp::GetFolderBrowser() {
    qv::MutexLock lock(g_browserLock);
    return g_browser;
}

QString CThreadFileProp::WithTrailingSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

void CThreadFileProp::WaitBrowse() {
    m_thread.Wait(0xFFFFFFFF);
}

void CThreadFileProp::OnClickButton() {
    SetButtonPressed(true);
    Redraw();
    if (m_thread.IsRunning())
        return;
    // Everything the worker needs is taken here, on the GUI thread.
    m_strBrowseStart = GetValue().toString();
    m_strTitle = CUtilManager::GetInstance().LoadLangString(50034);
    m_parent = GetList();
    m_browser = GetFolderBrowser();
    m_thread.Run(this, &CThreadFileProp::BrowseThread);
}

int CThreadFileProp::BrowseThread() {
    std::optional<QString> path;
    if (m_browser) {
        path = m_browser->BrowseForFolder(m_parent, m_strBrowseStart, m_strTitle, m_nFlags, m_cancelled);
        if (path)
            path = WithTrailingSeparator(*path);
    }
    std::weak_ptr<int> alive = m_alive;
    // A queued call may run after the item is gone; the weak pointer has then expired and the call
    // leaves the item alone.
    platform::ui::PostToGui([this, alive, path] {
        if (alive.lock())
            OnBrowseDone(path);
    });
    return 1;
}

// Without a path the stored value stays as it was, but the button is still released and the focus
// given back.
void CThreadFileProp::OnBrowseDone(const std::optional<QString>& path) {
    if (path) {
        if (QLineEdit* edit = GetInPlaceEdit())
            edit->setText(*path);
        SetValue(QVariant(*path));
    }
    SetButtonPressed(false);
    Redraw();
    if (QLineEdit* edit = GetInPlaceEdit())
        edit->setFocus();
    else if (GetList())
        GetList()->setFocus();
}
