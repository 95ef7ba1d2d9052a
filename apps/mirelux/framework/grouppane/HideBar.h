// Light-box opened from the collapsed strip: the groups as the pane lists them and four pane commands.
#pragma once

#include "platform/ui/Message.h"

#include <QDialog>
#include <QFont>

class CBCGPListBoxEx;
class CConfigMan;
class CGroupManager;
class QPushButton;

class CHideBar : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned kMsgHideBarCommand = platform::ui::kWmUser + 53;
    static constexpr int kFirstButton = 10001;
    static constexpr int kIdList = 20000;

    CHideBar(platform::ui::WindowHandle pane, CGroupManager& store, CConfigMan& manager, QWidget* parent);

    // Buttons 10001-10004: post the command to the pane; 10001 and 10003 close the box.
    void OnButton(int id);
    [[nodiscard]] CBCGPListBoxEx* List() const { return m_pList; }

protected:
    void resizeEvent(QResizeEvent* ev) override;

private:
    QPushButton* m_btn[4] = {};
    platform::ui::WindowHandle m_hPane;
    CBCGPListBoxEx* m_pList = nullptr;
    QFont m_fontItem;
    QFont m_fontDesc;
    QFont m_fontNotice;
    CConfigMan& m_manager;
};
