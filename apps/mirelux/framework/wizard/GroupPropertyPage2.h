// Group wizard step 2: the cameras discovery found, and the (at most four) cameras chosen for the group.
#pragma once

#include "common/Subject.h"
#include "framework/db/GroupInfo.h"
#include "platform/ui/Message.h"

#include <QWizardPage>

#include <memory>

class CGroupPropertySheet;
class CServiceDNSMan;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

// Most cameras one group holds.
inline constexpr int kMaxGroupCameras = 4;

class CGroupPropertyPage2 : public QWizardPage, public CSubject {
    Q_OBJECT
public:
    // The row text "address<TAB>model" of a list row (the shown text adds the description lines).
    static constexpr int kRowTextRole = Qt::UserRole + 1;

    explicit CGroupPropertyPage2(CGroupPropertySheet& sheet);
    ~CGroupPropertyPage2() override;

    void OnSetActive();
    void SearchCamera();
    void RefreshCameraList();
    void AddCamera();
    void RemoveCamera();
    platform::ui::LRESULT OnResolveCamera(const _camera_info_& camera);

    // What the discovered list says when discovery cannot find cameras; hidden while it can.
    [[nodiscard]] QLabel* DiscoveryNotice() const { return m_discoveryNotice; }

    // Stops discovery from notifying this page.
    void WithdrawNoticeWindow();
    platform::ui::WindowHandle NoticeWindow() const { return m_inbox; }

    bool isComplete() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void InitCameraList();
    void AddDiscoveredRow(const _camera_info_& camera);
    void AddChosenRow(const _camera_info_& camera);
    static int FindRow(const QListWidget* list, const _camera_info_& camera);
    void ShowDiscoveryState();
    void PlaceDiscoveryNotice();

    CGroupPropertySheet& m_sheet;
    CServiceDNSMan& m_dns; // outlives the sheet, which is gone when its pages are deleted
    bool m_initialised = false;
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    QListWidget* m_discovered;
    QListWidget* m_chosen;
    QLineEdit* m_search;
    QToolButton* m_searchButton;
    QToolButton* m_refreshButton;
    QToolButton* m_addButton;
    QToolButton* m_removeButton;
    QLabel* m_groupName;
    QLabel* m_discoveryNotice;
};

using CGroupPropertyPageAdd2 = CGroupPropertyPage2;
using CGroupPropertyPageModify2 = CGroupPropertyPage2;
