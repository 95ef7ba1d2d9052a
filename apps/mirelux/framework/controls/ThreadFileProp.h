// Folder item whose folder browser runs on a worker thread, so the owner dialog keeps running;
// the chosen path is handed back to the GUI thread, which alone touches the grid.
#pragma once

#include "common/ThreadEx.h"
#include "platform/propgrid/PropertyGrid.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

// Asks the user for a folder. Called on the browsing worker thread; `cancelled` becomes true
// when the item goes away, and the browser then returns at once.
class IFolderBrowser {
public:
    virtual ~IFolderBrowser() = default;
    virtual std::optional<QString> BrowseForFolder(const QPointer<QWidget>& parent, const QString& initial,
                                                   const QString& title, unsigned flags,
                                                   const std::atomic<bool>& cancelled) = 0;
};

class CThreadFileProp : public platform::propgrid::Property {
public:
    CThreadFileProp(const QString& name, const QString& path, const QString& description);
    ~CThreadFileProp() override;

    void OnClickButton() override;
    // The folder shown with each of its names isolated, so that a name's direction marks reorder
    // neither the names after it nor the row; the edit and the stored value keep its exact bytes.
    [[nodiscard]] QString FormatProperty() const override;
    [[nodiscard]] QString FormatForEdit() const override { return GetValue().toString(); }
    [[nodiscard]] bool IsBrowsing() const { return m_thread.IsRunning() != 0; }
    // Waits for a running browse to end (tests and shutdown).
    void WaitBrowse();

    // The program's folder browser (a Qt folder dialog shown on the GUI thread); null means
    // none is available, and a browse then only releases the button.
    static void SetFolderBrowser(std::shared_ptr<IFolderBrowser> browser);
    [[nodiscard]] static std::shared_ptr<IFolderBrowser> GetFolderBrowser();

    // One trailing separator; a root stays a single separator and leading ones stay.
    [[nodiscard]] static QString WithTrailingSeparator(const QString& path);

    unsigned m_nFlags = 1;

private:
    int BrowseThread();
    void OnBrowseDone(const std::optional<QString>& path);

    QString m_strBrowseStart;
    QString m_strTitle;
    QPointer<QWidget> m_parent;
    std::shared_ptr<IFolderBrowser> m_browser;
    std::atomic<bool> m_cancelled{false};
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    CThreadEx<CThreadFileProp> m_thread{"CThreadFileProp Thread"};
};
