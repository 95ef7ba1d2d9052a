#include "framework/grouppane/GroupInformationDlg.h"
#include "framework/controls/FieldLength.h"

#include "framework/controls/DlgCtrlId.h"
#include "framework/db/GroupManager.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/ui/ScreenFit.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace {

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

constexpr int kColumnWidths[] = {20, 100, 110, 120, 50, 80, 80, 100, 60};

} // namespace

CGroupInformationDlg::CGroupInformationDlg(int groupIndex, CGroupManager& store, platform::ui::WindowHandle notify,
                                           QWidget* owner)
    : QDialog(owner), m_nGroupIdx(groupIndex), m_hNotify(std::move(notify)), m_store(store) {
    setObjectName(QStringLiteral("288"));
    setWindowTitle(Lang(50185));
    resize(900, 260);
    if (groupIndex == -1)
        return;
    const _group_info_* group = store.GetGroup(groupIndex);
    if (!group)
        return;
    m_group.emplace();
    m_group->strName = group->strName;
    m_group->strId = group->strId;
    m_group->nColor = group->nColor;
    for (const CameraInfoPtr& c : group->cameras)
        if (c)
            m_cameras.push_back(c->Clone());

    m_pList = new CListCtrlEx(this);
    m_pList->SetRowFont(QStringLiteral("Arial"), 15);
    m_pList->m_nItemHeight = 25;
    m_pList->Create(this, 10, 20, width() - 20, height() - 30);
    m_pList->AddColumn(kColumnWidths[0], QStringLiteral("#"));
    for (int c = 1; c <= 8; ++c)
        m_pList->AddColumn(kColumnWidths[c], Lang(unsigned(50185 + c)));
    m_pList->m_pHandler = this;
    SetList(m_pList);
    m_pList->m_bOwnerData = true;
    m_pList->SetItemCount(int(m_cameras.size()));
    FitColumns();

    m_fontEdit = QFont(QStringLiteral("Arial"));
    m_fontEdit.setPixelSize(15);
    m_pEdit = std::make_unique<CBCGPEditEx>(m_pList->viewport());
    SetDlgCtrlID(m_pEdit.get(), kIdAliasEdit);
    m_pEdit->setFont(m_fontEdit);
    m_pEdit->setAlignment(Qt::AlignCenter);
    m_pEdit->hide();
    m_pEdit->m_pHandler = this;
}

CGroupInformationDlg::~CGroupInformationDlg() {
    if (m_pEdit)
        m_pEdit->m_pHandler = nullptr;
    if (!m_bNotified)
        platform::ui::PostMessage(m_hNotify, kMsgClosed, platform::ui::WPARAM(m_nGroupIdx), 0);
}

void CGroupInformationDlg::done(int result) {
    if (!m_bNotified) {
        m_bNotified = true;
        platform::ui::PostMessage(m_hNotify, kMsgClosed, platform::ui::WPARAM(m_nGroupIdx), 0);
    }
    QDialog::done(result);
}

void CGroupInformationDlg::showEvent(QShowEvent* ev) {
    QDialog::showEvent(ev);
    // Sized before it had a frame: now that it has one, the frame too keeps within the screen.
    platform::ui::KeepOnScreen(this);
    if (m_pList) {
        m_pList->resize(width() - 20, m_pList->height());
        FitColumns();
    }
}

void CGroupInformationDlg::keyPressEvent(QKeyEvent* ev) {
    // Enter and Escape belong to the alias edit; the box does not close on them.
    if (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter || ev->key() == Qt::Key_Escape) {
        ev->accept();
        return;
    }
    QDialog::keyPressEvent(ev);
}

// Each column gets the room its widest value needs (a column none of the cameras fills shrinks to
// its title), and the room left goes to the aliases, the names users tell their cameras by; a box too
// narrow for them widens.
void CGroupInformationDlg::FitColumns() {
    constexpr int kCellRoom = 16; // a few pixels each side of a centred value
    const QFontMetrics fm(m_pList->m_font);
    const QHeaderView* header = m_pList->header();
    const QFontMetrics titles(header->font());
    const int titleRoom = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    for (int column = 2; column < int(std::size(kColumnWidths)); ++column) {
        int need = titles.horizontalAdvance(m_pList->GetColumnText(column)) + titleRoom;
        bool filled = false;
        for (int row = 0; row < int(m_cameras.size()); ++row) {
            const QString text = CellText(row, column);
            filled = filled || !text.isEmpty();
            need = std::max(need, fm.horizontalAdvance(text) + kCellRoom);
        }
        m_pList->setColumnWidth(column, filled ? std::max(need, kColumnWidths[column]) : need);
    }

    // The alias column from its own width again: the box may have shrunk to its screen since.
    const int given = kColumnWidths[1];
    m_pList->setColumnWidth(1, given);
    int need = given;
    for (int row = 0; row < int(m_cameras.size()); ++row)
        need = std::max(need, fm.horizontalAdvance(CellText(row, 1)) + kCellRoom);
    // Once shown, the list's viewport tells the room exactly (with or without its scroll bar).
    const int spare = m_pList->isVisible() ? m_pList->viewport()->width() - m_pList->header()->length()
                                           : m_pList->width() - m_pList->WidthForColumns();
    int room = given + std::max(0, spare);
    // As far as the screen lets the box widen; beyond, the aliases are cut in the middle and whole in
    // their tooltips.
    const int grow = std::min(need - room, platform::ui::AvailableClientSize(this).width() - width());
    if (grow > 0) {
        resize(width() + grow, height());
        m_pList->resize(m_pList->width() + grow, m_pList->height());
        room += grow;
    }
    m_pList->setColumnWidth(1, std::max(room, kColumnWidths[1]));
}

_camera_info_* CGroupInformationDlg::Camera(int row) const {
    if (row < 0 || std::size_t(row) >= m_cameras.size())
        return nullptr;
    return m_cameras[std::size_t(row)].get();
}

QString CGroupInformationDlg::CellText(int row, int column) const {
    const _camera_info_* c = Camera(row);
    if (!c || column < 0 || column > 8)
        return {};
    switch (column) {
    case 0: return QString::number(row + 1);
    case 1: return c->strAlias.empty() ? Lang(50206) : QString::fromStdString(c->strAlias);
    case 2: return QString::fromStdString(c->strIP);
    case 3: return QString::fromStdString(c->strMAC);
    case 4: {
        // What the camera told at its connect, once it has; until then what it announced.
        const std::string reported = m_store.ReportedModel(c->strCameraId);
        return QString::fromStdString(reported.empty() ? c->strModel : reported);
    }
    case 5: return QString::fromStdString(c->strFWVer);
    case 6: return QString::fromStdString(c->strFPGAVer);
    case 7: return QString::fromStdString(c->strSerial);
    default: return QString::number(c->nPort);
    }
}

void CGroupInformationDlg::OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) {
    if (info)
        info->text = CellText(info->iItem, info->iSubItem);
    if (result)
        *result = 0;
}

void CGroupInformationDlg::OnDrawCellBack(QPainter* dc, int, int, bool selected, bool, const QRect& rc) {
    dc->fillRect(rc, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
}

void CGroupInformationDlg::OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool, const QRect& rc) {
    const _camera_info_* c = Camera(row);
    if (!c)
        return;
    QColor colour = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text);
    if (column == 1 && c->strAlias.empty()) {
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        colour = dark ? QColor(0x78, 0x78, 0x78) : QColor(0xC8, 0xC8, 0xC8);
    }
    QRect r = rc;
    if (column == 0)
        r.adjust(-4, 0, 0, 0);
    dc->setPen(colour);
    // Cut in the middle: the ends of addresses and numbers tell cameras apart.
    const QString text = dc->fontMetrics().elidedText(CellText(row, column), Qt::ElideMiddle, r.width());
    dc->drawText(r, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, text);
}

void CGroupInformationDlg::OnDblClick(int row, int column) {
    _camera_info_* c = Camera(row);
    if (!c || column != 1 || !m_pEdit)
        return;
    // The hint comes first, so the edit keeps the focus once it is shown.
    Warn(50083);
    const QModelIndex index = m_pList->model()->index(row, column);
    const QRect cell = m_pList->visualRect(index).adjusted(1, 1, -1, -1);
    m_pEdit->setGeometry(cell);
    fieldlength::SetBoundedText(m_pEdit.get(), QString::fromStdString(c->strAlias), fieldlength::kCameraAlias);
    m_pEdit->selectAll();
    m_nEditRow = row;
    m_nEditCol = 1;
    m_pEdit->show();
    m_pEdit->setFocus();
}

void CGroupInformationDlg::Warn(unsigned textId) {
    if (m_fnWarn)
        m_fnWarn(Lang(textId), Lang(50185));
    else
        MSGBox(this, Lang(textId), Lang(50185), MB_ICONWARNING);
}

QString CGroupInformationDlg::CommittedAlias(const _camera_info_& c) {
    QString cleaned = shownname::Stored(CGroupListDlg::CleanName(m_pEdit->text()), fieldlength::kCameraAlias);
    // No alias shows the address; spaces or invisible marks alone would show nothing.
    if (cleaned.isEmpty() || !shownname::ShowsNothing(cleaned))
        return cleaned;
    QString kept = QString::fromStdString(c.strAlias);
    fieldlength::SetBoundedText(m_pEdit.get(), kept, fieldlength::kCameraAlias);
    Warn(shownname::kShowsNothingText);
    return kept;
}

void CGroupInformationDlg::HideEdit() {
    if (m_pList)
        m_pList->viewport()->update();
    m_pEdit->hide();
}

void CGroupInformationDlg::OnEditKeyDown(int id, unsigned key, std::intptr_t) {
    _camera_info_* c = Camera(m_nEditRow);
    if (id != kIdAliasEdit || !c)
        return;
    if (key == kVkReturn) {
        const QString cleaned = CommittedAlias(*c);
        c->strAlias = cleaned.toStdString();
        m_pEdit->setText(cleaned);
    } else if (key == kVkEscape) {
        fieldlength::SetBoundedText(m_pEdit.get(), QString::fromStdString(c->strAlias), fieldlength::kCameraAlias);
    } else {
        return;
    }
    HideEdit();
}

void CGroupInformationDlg::OnEditKillFocus(int id) {
    _camera_info_* c = Camera(m_nEditRow);
    if (id != kIdAliasEdit || !c || m_nEditCol != 1)
        return;
    // Aliases become parts of file names: a click elsewhere is cleaned like Enter.
    const QString cleaned = CommittedAlias(*c);
    m_pEdit->setText(cleaned);
    c->strAlias = cleaned.toStdString();
    m_nEditRow = -1;
    m_nEditCol = -1;
    m_store.UpdateCameraAlias(c->strGroupId.empty() ? m_group->strId : c->strGroupId, c->strCameraId, c->strAlias);
    // The pane's list shows the store's record until the next reload.
    _group_info_* group = m_store.GetGroup(m_nGroupIdx);
    if (group && group->strId == m_group->strId) {
        for (const CameraInfoPtr& cam : group->cameras)
            if (cam && cam->strCameraId == c->strCameraId)
                cam->strAlias = c->strAlias;
    }
    HideEdit();
}
