/*
 * Shows the store's groups as they are when the constructor runs and turns button clicks into
 * messages for the pane. A click goes to OnButton, which posts a number to the pane's window
 * handle and runs no command itself. The rows are filled once and not refreshed here, and
 * resizeEvent places the children by hand, as there is no layout.
 */
#include "framework/grouppane/HideBar.h"

#include "framework/config/ConfigMan.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/util/UtilManager.h"

#include <QPushButton>

namespace {

QFont Arial(int pixels, bool bold, bool italic) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace

CHideBar::CHideBar(platform::ui::WindowHandle pane, CGroupManager& store, CConfigMan& manager, QWidget* parent)
    : QDialog(parent), m_hPane(std::move(pane)), m_fontItem(Arial(20, false, false)),
      m_fontDesc(Arial(15, false, true)), m_fontNotice(Arial(20, true, false)), m_manager(manager) {
    setWindowTitle(QStringLiteral("Mirelux"));
    // The box is still hidden, so Qt delivers this resize event only before the first show; by
    // then the buttons and list that resizeEvent uses unchecked exist.
    resize(235, 300);
    static constexpr unsigned kImages[4][2] = {{107, 108}, {110, 111}, {131, 132}, {116, 117}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(this);
        SetDlgCtrlID(b, kFirstButton + i);
        b->setFlat(true);
        QIcon icon;
        const QImage n = CUtilManager::GetInstance().D2DGetBitmapFromPNG(kImages[i][0]);
        if (!n.isNull())
            icon.addPixmap(QPixmap::fromImage(n));
        b->setIcon(icon);
        const QSize size = n.isNull() ? QSize(32, 32) : n.size();
        b->setIconSize(size);
        b->setFixedSize(size);
        // The id is copied per button, so the third (i = 2) keeps sending 10003 after the loop has
        // moved on.
        connect(b, &QPushButton::clicked, this, [this, id = kFirstButton + i] { OnButton(id); });
        m_btn[i] = b;
    }

    m_pList = new CBCGPListBoxEx(this);
    SetDlgCtrlID(m_pList, kIdList);
    m_pList->setFont(m_fontItem);
    m_pList->m_nTopPadding = 10;
    m_pList->m_nLineSpacing = 4;
    m_pList->m_nDescPadding = 4;
    m_pList->m_pDescFont = m_fontDesc;
    m_pList->m_pEmptyFont = m_fontNotice;
    m_pList->EnableItemDescription(true, 4);
    for (int g = 0; g < store.GetGroupCount(); ++g) {
        const _group_info_* group = store.GetGroup(g);
        if (!group)
            continue;
        // A skipped null group shifts later rows up, so the description goes to the returned row,
        // not to g.
        const int row = m_pList->AddItem(QString::fromStdString(group->strName), COLORREF(group->nColor));
        m_pList->SetItemDescription(row, CGroupListDlg::FormatGroupDescription(*group));
    }
    // The open group is marked by the pane; here the box marks its first item as the pane's list did.
    m_pList->m_nMarkedItem = 0;
    m_pList->viewport()->update();
}

void CHideBar::OnButton(int id) {
    const int code = id - kFirstButton;
    if (code < 0 || code > 3)
        return;
    // Cleared before the post, so the pane already finds the new state when it handles the
    // message.
    m_manager.m_bPaneCollapsed = 0;
    platform::ui::PostMessage(m_hPane, kMsgHideBarCommand, platform::ui::WPARAM(code), 0);
    if (id == 10001 || id == 10003)
        close();
}

void CHideBar::resizeEvent(QResizeEvent* ev) {
    QDialog::resizeEvent(ev);
    const QRect r = rect();
    m_btn[0]->move(r.left(), r.top());
    m_btn[1]->move(r.left() + 40, r.top());
    m_btn[2]->move(r.left() + 80, r.top());
    m_btn[3]->move(r.right() - 50, r.top());
    // The list gets 215 x 230 in the initial 235 x 300 box; max keeps a very small box from giving
    // a negative size.
    m_pList->setGeometry(r.left() + 10, r.top() + 50, std::max(0, r.width() - 20), std::max(0, r.height() - 70));
}
