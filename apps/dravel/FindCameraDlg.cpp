#include "FindCameraDlg.h"

#include "common/DebugTrace.h"
#include "common/dnssd/TxtRecord.h"
#include "pages/PageKit.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/ExeDir.h"
#include "platform/sys/UserFile.h"
#include "qv_link/QvByteReader.h"
#include "platform/ui/TextRoom.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

// A text field of a names record: up to its first NUL, and never its last byte.
std::string FieldText(std::span<const std::uint8_t> field) {
    const auto text = field.first(field.empty() ? 0 : field.size() - 1);
    return std::string(text.begin(), std::find(text.begin(), text.end(), std::uint8_t{0}));
}

constexpr const char* kServiceType = "_vantor-cam._tcp";
constexpr std::size_t kMaxEntryText = 255; // an entry's length byte
constexpr std::size_t kMaxValueText = 19;  // the field buffers of 20
constexpr std::size_t kMaxFullName = 1009;
constexpr std::size_t kMaxMacText = 17;
constexpr std::size_t kMaxNameText = 20;

enum Column { kColName = 0, kColModel = 1, kColAddress = 2, kColMac = 3 };
// On a row's name cell: the name the camera announced, and whether the user renamed the row.
constexpr int kAnnouncedRole = Qt::UserRole;
constexpr int kRenamedRole = Qt::UserRole + 1;

std::string& LibraryName() {
    static std::string name = DnsSdLibrary::kDefaultName;
    return name;
}

bool SameMac(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// A full service name needs a "." that no backslash escapes.
bool HasUnescapedDot(const char* name) {
    for (const char* p = name; *p; ++p) {
        if (*p == '\\') {
            if (!*++p)
                break;
            continue;
        }
        if (*p == '.')
            return true;
    }
    return false;
}

// A rename takes no more than cam_name.cnm stores: 20 bytes of UTF-8.
class NameLengthValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return static_cast<std::size_t>(input.toUtf8().size()) <= kMaxNameText ? Acceptable : Invalid;
    }
};

// Pixels a cell keeps beside its text.
int CellRoom(const QWidget& list) {
    return 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 8;
}

// Only the name column is edited in place; the edit's end goes to the finder. A cell too narrow
// for its text shows it cut in the middle (the list's elide mode) and the whole text as tooltip.
class NameDelegate : public QStyledItemDelegate {
public:
    NameDelegate(CFindCameraDlg* finder, QObject* parent) : QStyledItemDelegate(parent), m_finder(finder) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != kColName)
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(static_cast<int>(kMaxNameText));
            line->setValidator(new NameLengthValidator(line));
        }
        return editor;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (option.fontMetrics.horizontalAdvance(text) + CellRoom(*view) > option.rect.width()) {
                QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
                return true;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_finder->OnEndLabelEdit(index.row(), line->text());
    }

private:
    CFindCameraDlg* m_finder;
};

} // namespace

void CFindCameraDlg::SetDnsSdLibraryName(const std::string& name) {
    LibraryName() = name.empty() ? std::string(DnsSdLibrary::kDefaultName) : name;
}

CFindCameraDlg::CFindCameraDlg(QWidget* parent)
    : QDialog(parent),
      m_watch(LibraryName(),
              DnsSdWatch::Handlers{
                  .browseError =
                      [](DNSServiceErrorType error, bool added) {
                          if (!added)
                              return;
                          std::printf("Error code %d\n", error);
                          std::fflush(stdout);
                      },
                  .watchFailed = {},
                  .resolveFailed =
                      [](DNSServiceErrorType error) {
                          DebugTrace("[ %s ] [E] DNSServiceResolve (%d)", "CFindCameraDlg::OnBrowseReply", error);
                      },
                  .resolved = [this](DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                                     const unsigned char* txt) { OnResolved(error, fullName, txtLen, txt); },
                  .processed = [this] { ShowResolveErrors(); },
              }) {
    setObjectName(QStringLiteral("143"));
    setWindowTitle(QStringLiteral("Find camera IP address"));

    auto* root = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("1001"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Model"), QStringLiteral("IP Address"), QStringLiteral("Mac Address")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_list->setItemDelegate(new NameDelegate(this, m_list));
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setMinimumSize(460, 220);
    SizeOnce();
    root->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    m_btnRefresh = new QPushButton(QStringLiteral("Refresh camera list"), this);
    m_btnRefresh->setObjectName(QStringLiteral("1055"));
    platform::ui::GiveTextRoom(m_btnRefresh);
    m_btnRefresh->setDefault(true);
    m_btnSelect = new QPushButton(QStringLiteral("Select"), this);
    m_btnSelect->setObjectName(QStringLiteral("1062"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(m_btnRefresh);
    buttons->addStretch(1);
    buttons->addWidget(m_btnSelect);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    connect(m_btnRefresh, &QPushButton::clicked, this, [this] { StartBrowse(); });
    connect(m_btnSelect, &QPushButton::clicked, this, [this] { OnSelect(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnSelect(); });

    m_namesFile = NamesFile();
    LoadNames();
    StartBrowse();
}

CFindCameraDlg::~CFindCameraDlg() {
    if (!m_ended)
        OnDestroy();
}

int CFindCameraDlg::DoModal() {
    return exec() == QDialog::Accepted ? pagekit::IDOK : pagekit::IDCANCEL;
}

void CFindCameraDlg::done(int result) {
    if (!m_ended)
        OnDestroy();
    QDialog::done(result);
}

void CFindCameraDlg::OnDestroy() {
    m_ended = true;
    SaveNames();
    StopDnsSd();
}

std::filesystem::path CFindCameraDlg::NamesFile() {
    return platform::ExecutableDir() / "cam_name.cnm";
}

// ---- DNS-SD

void CFindCameraDlg::StopDnsSd() {
    m_watch.Stop();
}

void CFindCameraDlg::StartBrowse() {
    m_list->setRowCount(0);
    StopDnsSd();
    DNSServiceErrorType err = kDNSServiceErr_NoError;
    if (!m_watch.Start(kServiceType, err))
        DebugTrace("[ %s ] [E] DNSServiceBrowse (%d)", "CFindCameraDlg::StartBrowse", err);
}

void CFindCameraDlg::ShowResolveErrors() {
    // Boxes wait until the library has returned: a box runs its own event loop.
    std::vector<DNSServiceErrorType> errors;
    errors.swap(m_resolveErrors);
    for (DNSServiceErrorType e : errors)
        pagekit::Box(this, QString::asprintf("Error code %d", e), pagekit::kProgramCaption);
}

void CFindCameraDlg::OnResolved(DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                                const unsigned char* txt) {
    if (error != kDNSServiceErr_NoError) {
        m_resolveErrors.push_back(error);
        return;
    }
    if (!fullName || strnlen(fullName, kMaxFullName + 1) > kMaxFullName || !HasUnescapedDot(fullName))
        return;
    std::string model, name, address, mac;
    struct Key {
        const char* key;
        std::string* value;
    };
    const Key keys[] = {{"model", &model}, {"name", &name}, {"ip", &address}, {"mac", &mac}};
    for (const dnssd::TxtItem& item : dnssd::ReadTxtRecord(txt, txt ? txtLen : 0, kMaxEntryText).items) {
        for (const Key& k : keys) {
            if (item.hasValue && item.key == k.key) {
                // A name is kept whole, as long as the entry is: the list shows it cut in the middle
                // where its column is narrow.
                *k.value = k.value == &name ? item.value : CutUtf8(item.value, kMaxValueText);
                break;
            }
        }
    }
    AddCamera(name, model, address, mac);
}

// ---- rows and names

std::string CFindCameraDlg::NameFromModel(const std::string& model) {
    if (model == "WZ3")
        return "WZ320";
    if (model == "WZ4")
        return "WZ640";
    if (model.rfind("RV3", 0) == 0)
        return "RV320";
    if (model.rfind("RV4", 0) == 0)
        return "RV640";
    return model;
}

bool CFindCameraDlg::IsCutCopy(const std::string& stored, const std::string& name) {
    return name.size() > kMaxNameText && stored == CutUtf8(name, kMaxNameText);
}

std::string CFindCameraDlg::CutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t cut = bytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

void CFindCameraDlg::AddCamera(const std::string& name, const std::string& model, const std::string& address,
                               const std::string& mac) {
    const QString addressText = QString::fromStdString(address);
    // The same address once, compared whole (192.168.0.1 does not hide 192.168.0.10).
    for (int r = 0; r < m_list->rowCount(); ++r)
        if (const QTableWidgetItem* item = m_list->item(r, kColAddress); item && item->text() == addressText)
            return;
    const std::string announced = !name.empty() ? name : NameFromModel(model);
    std::string rowName;
    if (!mac.empty()) {
        for (const NameRecord& record : m_names)
            if (!record.mac.empty() && SameMac(record.mac, CutUtf8(mac, kMaxMacText))) {
                rowName = record.name;
                break;
            }
    }
    // A stored name that is only the cut copy of the camera's own name (as earlier finders stored
    // every row) gives way to the whole name.
    if (rowName.empty() || IsCutCopy(rowName, announced))
        rowName = announced;
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    const std::string texts[] = {rowName, model, address, mac};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(QString::fromStdString(texts[c]));
        if (c != kColName)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        else
            item->setData(kAnnouncedRole, QString::fromStdString(announced));
        m_list->setItem(row, c, item);
    }
    FitColumns();
}

namespace {

constexpr int kLeastWidths[] = {100, 60, 120, 150};

// What a column needs for the texts it shows now, its title, and at least its usual width.
int ColumnNeed(const QTableWidget& list, int column) {
    const QFontMetrics fm(list.font());
    int need = std::max(kLeastWidths[column], list.horizontalHeader()->sectionSizeHint(column));
    for (int row = 0; row < list.rowCount(); ++row)
        if (const QTableWidgetItem* item = list.item(row, column))
            need = std::max(need, fm.horizontalAdvance(item->text()) + CellRoom(list));
    return need;
}

} // namespace

void CFindCameraDlg::SizeOnce() {
    // The widest texts a camera can announce: 19-byte names and models, the longest address and MAC.
    const QFontMetrics fm(m_list->font());
    const QString widest[] = {QString(int(kMaxValueText), QLatin1Char('W')),
                              QString(int(kMaxValueText), QLatin1Char('W')), QStringLiteral("255.255.255.255"),
                              QStringLiteral("DD:DD:DD:DD:DD:DD")};
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        const int width = std::max(ColumnNeed(*m_list, c), fm.horizontalAdvance(widest[c]) + CellRoom(*m_list));
        m_list->setColumnWidth(c, width);
        if (c == kColName)
            m_nameWidth = width;
        total += width;
    }
    const int frame = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    int width = std::max(460, total + frame);
    // Never wider than the screen it opens on, less the dialog's own margins and the window frame.
    if (const QScreen* screen = this->screen())
        width = std::min(width, screen->availableGeometry().width() - 64);
    // Set once: the rows found later fit their columns or scroll, but never widen the window.
    m_list->setMinimumWidth(width);
}

void CFindCameraDlg::FitColumns() {
    // The last column takes what the window leaves: sizing it to itself would feed its width back.
    // A name wider than the widest a camera's field holds is cut in the middle instead: the address
    // and MAC beside it stay in view.
    for (int c = 0; c < 3; ++c) {
        const int need = c == kColName ? std::min(ColumnNeed(*m_list, c), m_nameWidth) : ColumnNeed(*m_list, c);
        m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), need));
    }
}

void CFindCameraDlg::OnSelect() {
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    // Browsing stops also when nothing is selected; "Refresh camera list" starts it again.
    StopDnsSd();
    if (selected.isEmpty()) {
        pagekit::Box(this, QStringLiteral("Please must be selected a camera on the list!"), QStringLiteral("Warning"));
        return;
    }
    const QTableWidgetItem* address = m_list->item(selected.first()->row(), kColAddress);
    m_strAddress = address ? address->text() : QString();
    accept();
}

void CFindCameraDlg::OnEndLabelEdit(int row, const std::optional<QString>& text) {
    if (!text || row < 0 || row >= m_list->rowCount())
        return;
    QTableWidgetItem* item = m_list->item(row, kColName);
    if (!item || *text == item->text())
        return;
    // The editor holds no more than the file stores: ending an edit of a longer name unchanged
    // gives its cut copy, which is no rename.
    if (!item->data(kRenamedRole).toBool() &&
        IsCutCopy(text->toStdString(), item->data(kAnnouncedRole).toString().toStdString()))
        return;
    item->setText(*text);
    item->setData(kRenamedRole, true);
    FitColumns();
}

std::vector<CFindCameraDlg::NameRecord> CFindCameraDlg::ReadNamesFile(const std::filesystem::path& file) {
    // Only a regular file: a pipe or a device there would hold the finder in its open.
    platform::UserFile in = platform::UserFile::Open(file);
    // Only the records that are read at all: the rest of a longer file stays unread.
    const std::optional<std::string> bytes = in.ReadHead(kMaxRecords * kRecordSize);
    if (!bytes) {
        if (std::error_code ec; std::filesystem::exists(file, ec))
            platform::DebugOutput("[ Dravel ] cam_name.cnm: " + in.Error());
        return {};
    }
    return ParseNames(*bytes);
}

std::vector<CFindCameraDlg::NameRecord> CFindCameraDlg::ParseNames(std::string_view bytes) {
    std::vector<NameRecord> out;
    qvlink::ByteReader file(std::as_bytes(std::span(bytes)));
    while (out.size() < kMaxRecords && file.Remaining() >= kRecordSize) {
        auto record = file.Sub(kRecordSize);
        NameRecord r;
        r.mac = FieldText(record.Take(kMacField));
        r.name = FieldText(record.Take(kNameField));
        out.push_back(std::move(r));
    }
    return out;
}

void CFindCameraDlg::LoadNames() {
    m_names = ReadNamesFile(m_namesFile);
}

void CFindCameraDlg::SaveNames() {
    // Rows the user renamed update or add the record of their MAC; the others and the records of
    // cameras not seen this time stay as they are. A camera's own name is never stored: cut to the
    // field, it would hide the whole name from then on.
    std::vector<NameRecord> records = m_names;
    std::vector<bool> seen(records.size(), false);
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const QTableWidgetItem* macItem = m_list->item(r, kColMac);
        const QTableWidgetItem* nameItem = m_list->item(r, kColName);
        if (!nameItem || !nameItem->data(kRenamedRole).toBool())
            continue;
        const std::string mac = CutUtf8(macItem ? macItem->text().toStdString() : std::string(), kMaxMacText);
        if (mac.empty())
            continue;
        const std::string name = CutUtf8(nameItem ? nameItem->text().toStdString() : std::string(), kMaxNameText);
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const NameRecord& rec) { return !rec.mac.empty() && SameMac(rec.mac, mac); });
        if (it != records.end()) {
            it->name = name;
            seen[static_cast<std::size_t>(it - records.begin())] = true;
        } else {
            records.push_back({mac, name});
            seen.push_back(true);
        }
    }
    // Over the limit, the oldest records of unseen cameras give way.
    for (std::size_t i = 0; records.size() > kMaxRecords && i < records.size();) {
        if (!seen[i]) {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            seen.erase(seen.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (records.size() > kMaxRecords)
        records.resize(kMaxRecords);

    std::string bytes(records.size() * kRecordSize, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::memcpy(&bytes[i * kRecordSize], records[i].mac.data(), std::min(records[i].mac.size(), kMaxMacText));
        std::memcpy(&bytes[i * kRecordSize + kMacField], records[i].name.data(),
                    std::min(records[i].name.size(), kMaxNameText));
    }
    std::filesystem::path temp = m_namesFile;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            DebugTrace("[ %s ] [E] cannot write %s", "CFindCameraDlg::SaveNames", m_namesFile.c_str());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, m_namesFile, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return;
    }
    m_names = std::move(records);
}
