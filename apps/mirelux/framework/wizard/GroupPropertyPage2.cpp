// Group wizard step 2: discovered and chosen camera lists, search, refresh, add and remove.
#include "framework/wizard/GroupPropertyPage2.h"

#include "framework/wizard/GroupPropertySheet.h"

#include "framework/controls/ElidedLabel.h"
#include "framework/db/GroupManager.h"
#include "framework/discovery/ServiceDNSMan.h"
#include "framework/util/UtilManager.h"
#include "qv_link/QvLinkProtocol.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Serves as the row's identity: FindRow() compares this text, so every row must be built from it
// and the tab must stay in the stored copy.
QString RowText(const _camera_info_& c) {
    return QString::fromStdString(c.strIP) + '\t' + QString::fromStdString(c.strModel);
}

// Each '@' in the description starts a new line: "- Mac : X@- Alias : Y" gives two lines below the
// row text. The tab becomes four spaces in the shown text only, while kRowTextRole keeps the
// original for FindRow(). The item has no owner until the caller adds it to a list.
QListWidgetItem* MakeRow(const QString& rowText, const QString& description) {
    QString shown = rowText;
    shown.replace('\t', QStringLiteral("    "));
    for (const QString& line : description.split('@'))
        shown += '\n' + line;
    auto* item = new QListWidgetItem(shown);
    item->setData(CGroupPropertyPage2::kRowTextRole, rowText);
    return item;
}

// Both flags change together: a greyed row can be neither picked nor selected, which is how a
// camera already in the group is kept from being added again.
void SetRowEnabled(QListWidgetItem* item, bool enabled) {
    if (!item)
        return;
    item->setFlags(enabled ? (item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                           : (item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable)));
}

bool IsRowEnabled(const QListWidgetItem* item) {
    return item && (item->flags() & Qt::ItemIsEnabled);
}

QToolButton* ImageButton(QWidget* parent, const char* id, unsigned image, QStyle::StandardPixmap fallback) {
    auto* b = new QToolButton(parent);
    b->setObjectName(id);
    b->setAutoRaise(true);
    const QImage img = CUtilManager::GetInstance().D2DGetBitmapFromPNG(image);
    // A bitmap that cannot be loaded leaves a null image; the style's standard icon then keeps the
    // button recognisable.
    b->setIcon(img.isNull() ? parent->style()->standardIcon(fallback) : QIcon(QPixmap::fromImage(img)));
    return b;
}

} // namespace

// The notice is a child of the discovered list's viewport, so m_discovered must be declared, and
// thus constructed, before m_discoveryNotice. m_dns is held beside m_sheet because the destructor
// still needs it.
CGroupPropertyPage2::CGroupPropertyPage2(CGroupPropertySheet& sheet)
    : m_sheet(sheet), m_dns(sheet.Discovery()), m_inbox(std::make_shared<platform::ui::MessageInbox>()),
      m_discovered(new QListWidget(this)), m_chosen(new QListWidget(this)), m_search(new QLineEdit(this)),
      m_searchButton(ImageButton(this, "5010", 266, QStyle::SP_FileDialogContentsView)),
      m_refreshButton(ImageButton(this, "5011", 154, QStyle::SP_BrowserReload)),
      m_addButton(ImageButton(this, "5012", 260, QStyle::SP_ArrowRight)),
      m_removeButton(ImageButton(this, "5013", 148, QStyle::SP_ArrowLeft)),
      m_groupName(new CElidedLabel(this, Qt::ElideMiddle)), m_discoveryNotice(new QLabel(m_discovered->viewport())) {
    m_discovered->setObjectName("5021");
    m_chosen->setObjectName("5022");
    m_search->setObjectName("5017");
    m_groupName->setObjectName("5023");
    m_search->setTextMargins(1, 2, 1, 0);
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(20);
    nameFont.setWeight(QFont::ExtraBold);
    m_groupName->setFont(nameFont);
    m_discoveryNotice->setObjectName("5021.notice");
    m_discoveryNotice->setWordWrap(true);
    m_discoveryNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The notice lies over the list, so clicks must pass through it to the rows beneath.
    m_discoveryNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_discoveryNotice->hide();
    m_discovered->viewport()->installEventFilter(this);
    // New rows push the notice down. isHidden() is asked rather than isVisible(), which would also
    // be false while the page itself is not on screen.
    connect(m_discovered->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_discoveryNotice->isHidden())
            PlaceDiscoveryNotice();
    });

    auto* grid = new QGridLayout(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_refreshButton);
    grid->addLayout(searchRow, 0, 0);
    grid->addWidget(m_groupName, 0, 2);
    grid->addWidget(m_discovered, 1, 0);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_addButton);
    moves->addWidget(m_removeButton);
    moves->addStretch();
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_chosen, 1, 2);
    // The found and the chosen cameras share the width alike, whatever the heading holds.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // Discovery reports through the inbox: one message for each camera found, and another at the
    // end, which brings the notice up to date.
    m_inbox->onValue<const _camera_info_*>(WM_DISCOVERY_CAMERA, [this](const _camera_info_* camera) {
        if (camera)
            OnResolveCamera(*camera);
    });
    m_inbox->on(WM_DISCOVERY_ENDED, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
        ShowDiscoveryState();
        return platform::ui::LRESULT(0);
    });
    m_search->installEventFilter(this);
    connect(m_searchButton, &QToolButton::clicked, this, &CGroupPropertyPage2::SearchCamera);
    connect(m_refreshButton, &QToolButton::clicked, this, &CGroupPropertyPage2::RefreshCameraList);
    connect(m_addButton, &QToolButton::clicked, this, &CGroupPropertyPage2::AddCamera);
    connect(m_removeButton, &QToolButton::clicked, this, &CGroupPropertyPage2::RemoveCamera);
    // A double click does the same as the arrow button, and goes through the same checks in
    // AddCamera() and RemoveCamera().
    connect(m_discovered, &QListWidget::itemDoubleClicked, this, &CGroupPropertyPage2::AddCamera);
    connect(m_chosen, &QListWidget::itemDoubleClicked, this, &CGroupPropertyPage2::RemoveCamera);
}

// The inbox handlers capture this, so discovery has to let go of the inbox before the page is
// gone.
CGroupPropertyPage2::~CGroupPropertyPage2() {
    WithdrawNoticeWindow();
}

void CGroupPropertyPage2::WithdrawNoticeWindow() {
    m_dns.ClearNoticeWindow(m_inbox);
}

void CGroupPropertyPage2::OnInitDialog() {
    InitCameraList();
}

void CGroupPropertyPage2::OnSetActive() {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    // Read on every activation, not just the first, because the user may have gone back to step 1
    // and changed the name.
    const _group_info_* g = m_sheet.Groups().GetPendingGroup();
    static_cast<CElidedLabel*>(m_groupName)
        ->SetWholeText(QStringLiteral("* %1").arg(g ? QString::fromStdString(g->strName) : QString()));
    emit completeChanged();
}

// A group needs at least one camera. Whatever changes m_chosen after activation must emit
// completeChanged(), or the wizard's button keeps its old state.
bool CGroupPropertyPage2::isComplete() const {
    return m_chosen->count() > 0;
}

void CGroupPropertyPage2::AddDiscoveredRow(const _camera_info_& c) {
    m_discovered->addItem(MakeRow(RowText(c), QStringLiteral("- Mac : %1").arg(QString::fromStdString(c.strMAC))));
}

void CGroupPropertyPage2::AddChosenRow(const _camera_info_& c) {
    m_chosen->addItem(
        MakeRow(RowText(c), QStringLiteral("- Mac : %1@- Alias : %2")
                                .arg(QString::fromStdString(c.strMAC), QString::fromStdString(c.strAlias))));
}

// Address and model must both match, ignoring case; the first match wins and -1 means none. In
// m_discovered row 0 is the caption, so callers take only results above 0 there, while in m_chosen
// row 0 is a camera.
int CGroupPropertyPage2::FindRow(const QListWidget* list, const _camera_info_& camera) {
    const QString text = RowText(camera);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(kRowTextRole).toString().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Fills both lists from scratch. The caption takes row 0 of the discovered list, and
// SearchCamera() and AddCamera() count on camera i standing at row i + 1.
void CGroupPropertyPage2::InitCameraList() {
    m_discovered->clear();
    m_chosen->clear();
    auto* caption = new QListWidgetItem(QStringLiteral("Camera    Model"));
    caption->setData(kRowTextRole, QStringLiteral("Camera\tModel"));
    m_discovered->addItem(caption);
    CServiceDNSMan& dns = m_sheet.Discovery();
    for (const auto& c : dns.GetCameras()) {
        if (c)
            AddDiscoveredRow(*c);
    }
    ShowDiscoveryState();
    // A new group starts with no chosen cameras, so only modify mode goes on to the pending list.
    if (!m_sheet.IsModify())
        return;
    const CameraInfoList* pending = m_sheet.Groups().GetPendingCameraList();
    if (!pending)
        return;
    for (const auto& c : *pending) {
        if (!c)
            continue;
        AddChosenRow(*c);
        // A group camera that is not on the network now stays in the group, greyed.
        if (!dns.FindCameraByIP(c->strIP))
            SetRowEnabled(m_chosen->item(m_chosen->count() - 1), false);
        const int d = FindRow(m_discovered, *c);
        // Greys the discovered row of a camera the group already holds. The test leaves out both
        // -1 (not found) and the caption at 0.
        if (d > 0)
            SetRowEnabled(m_discovered->item(d), false);
    }
}

// Looks for a camera whose address equals the typed text exactly; part of an address finds
// nothing. The search runs over discovery's list rather than the rows, then turns the index into a
// row.
void CGroupPropertyPage2::SearchCamera() {
    const QString text = m_search->text();
    if (text.isEmpty()) {
        m_sheet.ShowMessage(50020, QMessageBox::NoIcon);
        return;
    }
    const auto& cameras = m_sheet.Discovery().GetCameras();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (cameras[i] && QString::fromStdString(cameras[i]->strIP) == text) {
            // The caption shifts rows by one: the camera at index 2 is shown in row 3.
            QListWidgetItem* row = m_discovered->item(static_cast<int>(i) + 1);
            if (!row)
                return;
            m_discovered->scrollToItem(row, QAbstractItemView::PositionAtTop);
            m_discovered->setCurrentItem(row);
            return;
        }
    }
    // Nothing found says so: a search that did nothing would look like one that did not run.
    m_sheet.ShowMessage(50443, QMessageBox::Information,
                        groupwizard::Text(50444).arg(text, QString::number(qvlink::wire::kCameraPort)));
}

// Empties the list down to its caption and starts discovery again with this page's inbox; the
// cameras found then come in one by one through OnResolveCamera().
void CGroupPropertyPage2::RefreshCameraList() {
    m_discovered->setUpdatesEnabled(false);
    // Row 1 is taken repeatedly because the rows below move up. takeItem() hands the item over to
    // the caller, hence the delete.
    while (m_discovered->count() > 1)
        delete m_discovered->takeItem(1);
    m_sheet.Discovery().RefreshDiscovery(m_inbox);
    ShowDiscoveryState();
    // Redrawing comes back at once rather than with the first camera, so an empty result shows too.
    m_discovered->setUpdatesEnabled(true);
}

platform::ui::LRESULT CGroupPropertyPage2::OnResolveCamera(const _camera_info_& camera) {
    m_discovered->setUpdatesEnabled(true);
    AddDiscoveredRow(camera);
    // The chosen list has no caption, so 0 is a valid match here. The row greyed is the one just
    // appended.
    if (FindRow(m_chosen, camera) >= 0)
        SetRowEnabled(m_discovered->item(m_discovered->count() - 1), false);
    return 0;
}

// Copies the current discovered camera into the group. Nothing happens when the group already
// holds four cameras, when the caption is current (row 0), or when the row is greyed. isSelected()
// is asked too, since a list can have a current row that is no longer selected.
void CGroupPropertyPage2::AddCamera() {
    CGroupManager& groups = m_sheet.Groups();
    const CameraInfoList* pending = groups.GetPendingCameraList();
    const int row = m_discovered->currentRow();
    QListWidgetItem* item = m_discovered->currentItem();
    const auto& cameras = m_sheet.Discovery().GetCameras();
    if (!pending || static_cast<int>(pending->size()) >= kMaxGroupCameras || row < 1 || !item || !item->isSelected() ||
        !IsRowEnabled(item) || row - 1 >= static_cast<int>(cameras.size()) || !cameras[row - 1])
        return;
    // Greying the row stops a second add of the same camera; RemoveCamera() enables it again.
    SetRowEnabled(item, false);
    auto copy = cameras[row - 1]->Clone();
    // The row must be made before the pointer is moved into the pending list, as copy cannot be
    // used afterwards. Row and entry are both appended, so the two lists stay in step, which
    // RemoveCamera() needs.
    AddChosenRow(*copy);
    groups.AddPendingCamera(std::move(copy));
    emit completeChanged();
}

// Uses the chosen row number directly as the index into the pending list, so both must have the
// same order. A row beyond the list's end is ignored.
void CGroupPropertyPage2::RemoveCamera() {
    const int r = m_chosen->currentRow();
    CameraInfoList* pending = m_sheet.Groups().GetPendingCameraList();
    if (r < 0 || !pending || r >= static_cast<int>(pending->size()))
        return;
    const CameraInfoPtr c = (*pending)[static_cast<std::size_t>(r)];
    const int d = c ? FindRow(m_discovered, *c) : -1;
    m_discovered->clearSelection();
    // Found only if discovery currently lists the camera; otherwise there is no row to give back
    // and just the removal is done.
    if (d > 0) {
        QListWidgetItem* row = m_discovered->item(d);
        // Enabled first, because a disabled row cannot be selected by setCurrentItem() below.
        SetRowEnabled(row, true);
        // Leaves four rows above the returned camera for context: row 7 puts row 3 at the top, and
        // a row below 4 scrolls to the caption.
        m_discovered->scrollToItem(m_discovered->item(d < 4 ? 0 : d - 4), QAbstractItemView::PositionAtTop);
        m_discovered->setCurrentItem(row);
    }
    // Entry and row leave at the same index, which keeps the lists in step for the next call.
    pending->erase(pending->begin() + r);
    delete m_chosen->takeItem(r);
    emit completeChanged();
}

// An empty text from discovery hides the notice. It is placed each time, since a different text
// can need a different height.
void CGroupPropertyPage2::ShowDiscoveryState() {
    // An empty list alone would read as "no camera there"; discovery that cannot run says why.
    const QString why = m_dns.UnavailableText();
    m_discoveryNotice->setText(why);
    m_discoveryNotice->setVisible(!why.isEmpty());
    PlaceDiscoveryNotice();
}

void CGroupPropertyPage2::PlaceDiscoveryNotice() {
    // Under the rows the list holds, as wide as the list shows.
    const QWidget* viewport = m_discovered->viewport();
    constexpr int kMargin = 8;
    const QListWidgetItem* last = m_discovered->item(m_discovered->count() - 1);
    // visualItemRect() is in viewport coordinates, which the notice shares as the viewport's
    // child. A last row ending at 19 puts the notice at 27.
    const int top = (last ? m_discovered->visualItemRect(last).bottom() : 0) + kMargin;
    // Takes the margin off both sides: a 300 pixel viewport leaves 284. A viewport narrower than
    // 16 gives 0, not a negative width.
    const int width = std::max(0, viewport->width() - 2 * kMargin);
    m_discoveryNotice->setGeometry(kMargin, top, width, m_discoveryNotice->heightForWidth(width));
}

bool CGroupPropertyPage2::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: the event still goes on to the list, and the notice is fitted
    // to the new width.
    if (watched == m_discovered->viewport() && event->type() == QEvent::Resize)
        PlaceDiscoveryNotice();
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SearchCamera();
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    return QWizardPage::eventFilter(watched, event);
}
