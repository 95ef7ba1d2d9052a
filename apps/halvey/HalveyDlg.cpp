/*
 * Turns JPEG files with IR information into a printed report, one page for each checked image that
 * can still be read. Opening a file reads it, scans it for a parameter block, checks its picture
 * and adds a row; the image name in that row is the key to its inspection entry. A click on a row
 * loads the entry into the inputs, and Apply writes them back. A report job rereads the checked
 * files into m_reportPages and then creates a print view; PrepareReportLayout has to set the line
 * measures before PrintReportPage places anything.
 */
#include "HalveyDlg.h"

#include "AboutDlg.h"
#include "PictureFrame.h"
#include "PrintView.h"

#include "platform/sys/LocalTime.h"
#include "platform/sys/UserFile.h"
#include "platform/ui/FileDialogColumns.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TextRoom.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTextLayout>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <span>

namespace {

// A camera's picture takes a few hundred kilobytes; a larger file is not read.
constexpr std::uint64_t kLargestPicture = 64u << 20;

// Gives a view of the array's own bytes without copying them, so the array must outlive the span
// and stay unchanged while it is in use.
std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// The constructor's message function compares captions with this text to choose the warning icon,
// so errors have to pass this very constant.
const QString kCaptionError = QStringLiteral("Error Message");
const QString kCaptionMessage = QStringLiteral("Message");

// The layout ruler: the width of its first 60 characters in the measuring font is the report width.
const QString kRuler =
    QStringLiteral("---------1---------2---------3---------4---------5---------6---------7---------8---");
constexpr int kRulerChars = 60;
const QColor kBarGrey(200, 200, 200);

// Widgets carry their numeric id as object name, so the number has to be turned into text in one
// place.
QString Id(int id) {
    return QString::number(id);
}

// Printer pixels (600 dpi) kept free between the report's two columns.
constexpr int kColumnGap = 60;

QFont ReportFont(int pixelHeight, int weight) {
    QFont font(QStringLiteral("Times New Roman"));
    // Where the face is missing, a serif face stands in for it.
    font.setStyleHint(QFont::Serif);
    // Sizes are given in pixels of the device painted on, so the text keeps its proportion to the
    // fixed offsets used in PrintReportPage.
    font.setPixelSize(pixelHeight);
    // The weights passed in are 400 and 700, which are the values of QFont::Normal and
    // QFont::Bold.
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(Id(id));
    // Enter in an edit must not press a button.
    button->setAutoDefault(false);
    return button;
}

// Draws text with its top-left corner at (x, y) and returns its width.
int TextAt(QPainter& painter, const QFont& font, int x, int y, const QString& text) {
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    // QPainter places text by its baseline; adding the ascent turns the caller's top edge into
    // that baseline.
    painter.drawText(x, y + metrics.ascent(), text);
    return metrics.horizontalAdvance(text);
}

// The text in at most `maxLines` lines no wider than `width`, broken at spaces where it can and anywhere
// in a word that is wider than a line; empty when it needs more lines.
QStringList WrapLines(const QString& text, const QFont& font, const QPaintDevice* device, int width, int maxLines) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // One line more than allowed may be collected, and that extra line is the sign of an overflow.
    // With maxLines 2 a third line is still stored, the loop then stops at size 3, and the check
    // below returns the empty list.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= maxLines; line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, since it decides
        // where the line breaks.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines.size() <= maxLines ? lines : QStringList{};
}

} // namespace

CHalveyDlg::CHalveyDlg(QWidget* parent) : QDialog(parent) {
    // Messages go through a function member, so the way they are shown can be exchanged without
    // touching the callers. It is set before OnInitDialog runs.
    m_fnMessageBox = [this](const QString& text, const QString& caption) {
        QMessageBox box(caption == kCaptionError ? QMessageBox::Warning : QMessageBox::Information, caption, text,
                        QMessageBox::Ok, this);
        platform::ui::GiveCaptionRoom(box);
        box.exec();
    };
    OnInitDialog();
}

// Either pointer may be null here, when no job has run or the object is already gone; deleting
// null does nothing.
CHalveyDlg::~CHalveyDlg() {
    // The preview draws through the view's printer: both go before the dialog's members.
    delete m_pPrintView.data();
    delete m_pPreviewFrame.data();
}

// Builds the widgets, connects them and lays them out. The widgets used by EnableInputs and
// UpdateData must all exist before the two calls at the end.
void CHalveyDlg::OnInitDialog() {
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("Halvey (Ver.1.0)"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    m_listImages = new QTableWidget(0, kColumnCount, this);
    m_listImages->setObjectName(Id(IDC_LIST_IMAGES));
    m_listImages->setHorizontalHeaderLabels({QStringLiteral("Image Name"), QStringLiteral("Level"),
                                             QStringLiteral("Span"), QStringLiteral("Atm. Temp."),
                                             QStringLiteral("Atm. Trans."), QStringLiteral("Emissivity"), QString()});
    // One width for each column in the order of the header titles; the last belongs to the hidden
    // path column.
    const int widths[kColumnCount] = {200, 70, 70, 70, 70, 70, 0};
    for (int column = 0; column < kColumnCount; ++column) {
        // The given widths are the least: a title wider in the font used widens its column.
        m_listImages->setColumnWidth(
            column, column == kColPath
                        ? 0
                        : std::max(widths[column], m_listImages->horizontalHeader()->sectionSizeHint(column)));
        m_listImages->horizontalHeaderItem(column)->setTextAlignment(
            column == kColName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    }
    // The hidden column keeps the full path of each row's file. The click handler, the check for
    // equal names and the report read it back from there.
    m_listImages->setColumnHidden(kColPath, true);
    m_listImages->setShowGrid(true);
    m_listImages->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listImages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The cells cannot be edited in place, which keeps the name in a row equal to the key of its
    // inspection entry.
    m_listImages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listImages->verticalHeader()->hide();
    m_listImages->horizontalHeader()->setHighlightSections(false);
    // Room for the least widths of the six visible columns and 4 pixels more: 200 + 350 + 4 = 554.
    m_listImages->setMinimumWidth(200 + 5 * 70 + 4);
    // Mouse events over the rows are delivered to the table's viewport and not to the table
    // itself, so the filter has to sit there.
    m_listImages->viewport()->installEventFilter(this);

    auto* btnOpen = MakeButton(this, IDC_BTN_OPEN, QStringLiteral("Open"));
    auto* btnRemove = MakeButton(this, IDC_BTN_REMOVE, QStringLiteral("Remove"));
    auto* btnRemoveAll = MakeButton(this, IDC_BTN_REMOVE_ALL, QStringLiteral("Remove All"));
    auto* btnPreview = MakeButton(this, IDC_BTN_PREVIEW, QStringLiteral("Print preview"));
    platform::ui::GiveTextRoom(btnPreview);
    auto* btnPrint = MakeButton(this, IDC_BTN_PRINT, QStringLiteral("Print"));
    auto* btnLogo = MakeButton(this, IDC_BTN_LOGO, QStringLiteral("Logo"));
    m_btnApply = MakeButton(this, IDC_BTN_APPLY, QStringLiteral("Apply"));
    connect(btnOpen, &QPushButton::clicked, this, &CHalveyDlg::OnOpen);
    connect(btnRemove, &QPushButton::clicked, this, &CHalveyDlg::OnRemove);
    connect(btnRemoveAll, &QPushButton::clicked, this, &CHalveyDlg::OnRemoveAll);
    connect(btnPreview, &QPushButton::clicked, this, &CHalveyDlg::OnReportPreview);
    connect(btnPrint, &QPushButton::clicked, this, &CHalveyDlg::OnReportPrint);
    connect(btnLogo, &QPushButton::clicked, this, &CHalveyDlg::OnLogo);
    connect(m_btnApply, &QPushButton::clicked, this, &CHalveyDlg::OnApply);

    m_staticPhoto = new PictureFrame(this);
    m_staticPhoto->setObjectName(Id(IDC_STATIC_PHOTO));
    m_staticPhoto->setFixedSize(340, 260);
    // The frame calls back whenever it has to paint, and the id tells OnPaint which image is
    // wanted. New content therefore needs only a change of the members and an update() of the
    // frame.
    m_staticPhoto->SetPainter(
        [this](QPainter& painter, const QRect& area) { OnPaint(IDC_STATIC_PHOTO, painter, area); });
    m_staticLogo = new PictureFrame(this);
    m_staticLogo->setObjectName(Id(IDC_STATIC_LOGO));
    m_staticLogo->setFixedSize(200, 60);
    m_staticLogo->SetPainter([this](QPainter& painter, const QRect& area) { OnPaint(IDC_STATIC_LOGO, painter, area); });

    auto makeEdit = [this](int id) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(Id(id));
        return edit;
    };
    m_editCompany = makeEdit(IDC_EDIT_COMPANY);
    m_editCustomer = makeEdit(IDC_EDIT_CUSTOMER);
    m_editSite = makeEdit(IDC_EDIT_SITE);
    m_editThermographer = makeEdit(IDC_EDIT_THERMOGRAPHER);
    m_editDescription = new QPlainTextEdit(this);
    m_editDescription->setObjectName(Id(IDC_EDIT_DESCRIPTION));
    // Without this the Tab key would insert a tab into the description instead of moving on to the
    // next widget.
    m_editDescription->setTabChangesFocus(true);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {{"Company", m_editCompany},
                                                     {"Customer", m_editCustomer},
                                                     {"Site", m_editSite},
                                                     {"Thermographer", m_editThermographer},
                                                     {"Description", m_editDescription}};
    int line = 0;
    for (const auto& [label, edit] : rows) {
        fields->addWidget(platform::ui::GiveTextRoom(new QLabel(QString::fromLatin1(label), this)), line, 0,
                          Qt::AlignTop);
        fields->addWidget(edit, line, 1);
        ++line;
    }
    // After the loop line is 5, the row below the description, so the button ends up under the
    // edits it applies.
    fields->addWidget(m_btnApply, line, 1, Qt::AlignRight);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(btnOpen);
    listButtons->addWidget(btnRemove);
    listButtons->addWidget(btnRemoveAll);
    listButtons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_listImages, 1);
    left->addLayout(listButtons);

    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_staticLogo);
    logoRow->addWidget(btnLogo, 0, Qt::AlignBottom);
    logoRow->addStretch(1);
    auto* printRow = new QHBoxLayout;
    printRow->addStretch(1);
    printRow->addWidget(btnPreview);
    printRow->addWidget(btnPrint);
    auto* right = new QVBoxLayout;
    right->addWidget(m_staticPhoto, 0, Qt::AlignHCenter);
    right->addLayout(fields, 1);
    right->addLayout(logoRow);
    right->addLayout(printRow);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    // Its usual size where the screen has room for it; on a smaller screen what the screen leaves.
    platform::ui::ResizeWithinScreen(*this, {1040, 680});

    // Nothing is selected at the start, so there is no image that the inputs could belong to.
    EnableInputs(false);
    UpdateData(false);
}

// An empty function drops the message silently; the callers carry on in the same way.
void CHalveyDlg::MessageBox(const QString& text, const QString& caption) {
    if (m_fnMessageBox)
        m_fnMessageBox(text, caption);
}

// Moves the five texts in one direction: true copies the edits into the strings, false copies the
// strings into the edits. Calling it with the wrong direction overwrites what the user typed or
// what was just loaded.
void CHalveyDlg::UpdateData(bool save) {
    if (save) {
        m_strCompany = m_editCompany->text();
        m_strCustomer = m_editCustomer->text();
        m_strSite = m_editSite->text();
        m_strThermographer = m_editThermographer->text();
        m_strDescription = m_editDescription->toPlainText();
    } else {
        m_editCompany->setText(m_strCompany);
        m_editCustomer->setText(m_strCustomer);
        m_editSite->setText(m_strSite);
        m_editThermographer->setText(m_strThermographer);
        m_editDescription->setPlainText(m_strDescription);
    }
}

void CHalveyDlg::EnableInputs(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_editCompany, m_editCustomer, m_editSite, m_editThermographer,
                                                      m_editDescription, m_btnApply})
        w->setEnabled(enable);
}

// Empties the strings only. The edits keep showing their old text until UpdateData(false) follows.
void CHalveyDlg::ClearInputs() {
    m_strCompany.clear();
    m_strCustomer.clear();
    m_strSite.clear();
    m_strThermographer.clear();
    m_strDescription.clear();
}

// Returns the topmost selected row, or -1 when there is none. The selection model does not promise
// an order, so the smallest row is searched for: from rows 4 and 2 the result is 2.
int CHalveyDlg::FirstSelectedRow() const {
    const QModelIndexList rows = m_listImages->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

// Counts check marks, which are independent of the selection: a report takes the checked rows,
// while the inputs follow the selected one.
int CHalveyDlg::CheckedRowCount() const {
    int count = 0;
    for (int row = 0; row < m_listImages->rowCount(); ++row)
        if (m_listImages->item(row, kColName)->checkState() == Qt::Checked)
            ++count;
    return count;
}

// Searches by exact name, case included. The list keeps ownership, so the returned pointer ends
// with its entry in OnRemove, OnRemoveAll or closeEvent; null means that nothing has been applied
// for this image yet.
CMeasureInfo* CHalveyDlg::FindMeasureInfo(const QString& imageName) const {
    for (const auto& info : m_listMeasureInfo)
        if (info->GetImageName() == imageName)
            return info.get();
    return nullptr;
}

// Returns an empty string when the user cancels, which both callers take as nothing to do.
QString CHalveyDlg::AskFileName(const QString& filter) {
    QFileDialog dialog(this, QString(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Its list opens wide enough for a file's size, type and date, and the window grows by as much.
    platform::ui::FitFileDialogColumns(dialog, {}, QStringLiteral("JPEG image"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void CHalveyDlg::OnOpen() {
    const QString path = AskFileName(QStringLiteral("Jpeg Files (*.jpg *.JPG);;All Files (*)"));
    if (!path.isEmpty())
        OpenImage(path);
}

// Returns the whole file, or nothing if it cannot be read. The reason goes to why only on failure
// and only if the caller passed a string; on success why stays as it was, and ReadReportPages
// relies on that.
std::optional<QByteArray> CHalveyDlg::ReadPicked(const QString& path, QString* why) {
    std::string reason;
    const std::optional<std::string> bytes = platform::ReadUserFile(path.toStdString(), kLargestPicture, &reason);
    if (!bytes) {
        if (why)
            *why = QStringLiteral("%1 cannot be opened: %2")
                       .arg(QFileInfo(path).fileName(), QString::fromStdString(reason));
        return std::nullopt;
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

// A file that cannot be read and one that cannot be decoded both give a null image, for which
// OnPaint draws nothing.
QImage CHalveyDlg::LoadPicture(const QString& path) {
    const std::optional<QByteArray> bytes = ReadPicked(path, nullptr);
    return bytes ? QImage::fromData(*bytes) : QImage();
}

void CHalveyDlg::OpenImage(const QString& path) {
    const QFileInfo file(path);
    // Only the part after the last dot counts, in either case: "a.b.JPG" passes, "a.jpeg" does
    // not. The dialog's All Files filter lets other names through, so the check is needed here.
    if (file.suffix().compare(QStringLiteral("jpg"), Qt::CaseInsensitive) != 0) {
        MessageBox(QStringLiteral("Failed to load IR file!!"), kCaptionError);
        return;
    }
    // Read once, and only from a regular file: a pipe or a device never reaches the readers below.
    QString refusal;
    const std::optional<QByteArray> bytes = ReadPicked(path, &refusal);
    if (!bytes) {
        MessageBox(refusal, kCaptionError);
        return;
    }
    // On Found, ReadIRInfo has also stored the parameter block in m_paramBlock, from which
    // AddMeasureItem formats the row. The scan must therefore come directly before the item is
    // added.
    switch (static_cast<halvey::IrResult>(ReadIRInfo(Bytes(*bytes)))) {
    case halvey::IrResult::Found:
        // A report needs the picture: a file whose picture cannot be decoded is told, not listed blank.
        if (const QString problem = PictureProblem(*bytes, file.fileName()); !problem.isEmpty())
            MessageBox(problem, kCaptionError);
        else
            AddMeasureItem(file.completeBaseName(), path);
        break;
    case halvey::IrResult::NoBlock: MessageBox(QStringLiteral("No IR information!!"), kCaptionError); break;
    // ReadIRInfo has already shown the scan's message if there was one, so a second box is not
    // opened.
    case halvey::IrResult::Error: break;
    }
}

// Returns an empty string when the picture can be shown, else the sentence to tell the user. The
// frame size is checked before decoding, so an oversized picture is refused by its dimensions
// without being decoded.
QString CHalveyDlg::PictureProblem(const QByteArray& bytes, const QString& name) {
    int width = 0, height = 0;
    if (halvey::ReadFrameSize(Bytes(bytes), width, height)) {
        // What the image reader would refuse to allocate (4 bytes a pixel), it decodes as nothing.
        const qint64 limit = qint64{QImageReader::allocationLimit()} * 1024 * 1024;
        // The 64-bit product matters: 65535 x 65535 pixels at 4 bytes are about 17 billion bytes,
        // too many for an int. With a limit of 128 MB, 8192 x 4096 pixels fit exactly and one more
        // row is refused. A limit of 0 means no limit.
        if (width == 0 || height == 0 || (limit > 0 && qint64{width} * height * 4 > limit))
            return QStringLiteral("The picture of %1 cannot be shown: its frame says %2 x %3 pixels.")
                .arg(name)
                .arg(width)
                .arg(height);
        if (halvey::PictureDecodes(Bytes(bytes)))
            return {};
    }
    return QStringLiteral("The picture of %1 cannot be shown: the file holds no picture that can be decoded.")
        .arg(name);
}

// Reads the file itself and reports an unreadable one as NoBlock, without telling the reason.
std::uint8_t CHalveyDlg::ReadIRInfo(const QString& path) {
    const std::optional<QByteArray> bytes = ReadPicked(path, nullptr);
    return bytes ? ReadIRInfo(Bytes(*bytes)) : static_cast<std::uint8_t>(halvey::IrResult::NoBlock);
}

// Shows the scan's message, if any, whatever the result is. m_paramBlock changes only on Found, so
// after another result it still holds the block of an earlier file.
std::uint8_t CHalveyDlg::ReadIRInfo(std::span<const std::uint8_t> bytes) {
    const halvey::IrScan scan = halvey::ScanIrSegments(bytes);
    if (!scan.message.empty())
        MessageBox(QString::fromStdString(scan.message), kCaptionError);
    if (scan.result == halvey::IrResult::Found)
        m_paramBlock = scan.block;
    return static_cast<std::uint8_t>(scan.result);
}

// Scales the stored integers and formats them as text; an emissivity of 950, for example, becomes
// 0.95. The order must stay that of the columns from Level to Emissivity, because the list, the
// report pages and the printed cells all address these texts by column.
CHalveyDlg::ParamTexts CHalveyDlg::FormatParams(const halvey::ParamBlock& block) {
    const halvey::IrParams params = halvey::DecodeParamBlock(block);
    return {
        QString::fromStdString(halvey::FormatCelsius(static_cast<float>(params.level) * 0.1f)),
        QString::fromStdString(halvey::FormatCelsius(static_cast<float>(params.span) * 0.1f)),
        QString::fromStdString(halvey::FormatCelsius(static_cast<float>(params.atmTemp) * 0.001f)),
        QString::fromStdString(halvey::FormatFixed2(static_cast<float>(params.atmTrans) * 0.001f)),
        QString::fromStdString(halvey::FormatFixed2(static_cast<float>(params.emissivity) * 0.001f)),
    };
}

void CHalveyDlg::AddMeasureItem(const QString& title, const QString& path) {
    // The inspection data and the report know an image by its name: a second one of the same name is
    // not listed, and the user is told why.
    for (int row = 0; row < m_listImages->rowCount(); ++row) {
        // The title is the file name without folder and last suffix, so x.jpg from two different
        // folders collides here.
        if (m_listImages->item(row, kColName)->text() != title)
            continue;
        const QString listed = m_listImages->item(row, kColPath)->text();
        MessageBox(listed == path ? QStringLiteral("%1 is already on the list.").arg(title)
                                  : QStringLiteral("%1 is not added: %2 of the same name is already on the list.")
                                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(listed)),
                   kCaptionError);
        return;
    }

    const ParamTexts values = FormatParams(m_paramBlock);
    const QString texts[kColumnCount] = {title, values[0], values[1], values[2], values[3], values[4], path};
    // The row count is taken before the insertion and is thus the index of the new last row.
    const int row = m_listImages->rowCount();
    m_listImages->insertRow(row);
    for (int column = 0; column < kColumnCount; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // Setting the flags afresh leaves out the editable and checkable ones; the name cell gets
        // its check box back below.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (column == kColName) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        } else {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // The table takes ownership of the item. Other methods read the name and path cells
        // without a null check, so every cell of a row has to be filled.
        m_listImages->setItem(row, column, item);
    }
    // A name wider than its column widens it, so the whole name shows, with a few pixels to spare.
    for (int column = 0; column < kColPath; ++column) {
        // Fitting to the contents can also shrink a column, so the old width is kept for
        // comparison. A column of 200 whose contents need 150 stays at 200; one that needs 230
        // grows to 230 plus the spare room.
        const int width = m_listImages->columnWidth(column);
        m_listImages->resizeColumnToContents(column);
        m_listImages->setColumnWidth(column,
                                     std::max(width, m_listImages->columnWidth(column) + platform::ui::kTextRoom));
    }
}

// Brings the inputs, the button and the photo in line with the first selected row, or switches
// them off when no row is selected.
void CHalveyDlg::OnClickImageList() {
    const int row = FirstSelectedRow();
    if (row < 0) {
        EnableInputs(false);
        m_btnApply->setText(QStringLiteral("Add"));
        m_bShowPhoto = false;
        m_staticPhoto->update();
        return;
    }
    EnableInputs(true);
    // OnApply works on this remembered name and does not look at the selection again.
    m_strImageName = m_listImages->item(row, kColName)->text();
    const QString path = m_listImages->item(row, kColPath)->text();
    // An existing entry fills the inputs and turns the button into Update; without one they start
    // empty and the button adds.
    if (const CMeasureInfo* info = m_listMeasureInfo.empty() ? nullptr : FindMeasureInfo(m_strImageName)) {
        m_strCompany = info->GetCompany();
        m_strCustomer = info->GetCustomer();
        m_strSite = info->GetSite();
        m_strThermographer = info->GetThermographer();
        m_strDescription = info->GetDescription();
        m_btnApply->setText(QStringLiteral("Update"));
        m_bAddMode = false;
    } else {
        ClearInputs();
        m_btnApply->setText(QStringLiteral("Add"));
        m_bAddMode = true;
    }
    // The picture is read from disk again at each click, since the list keeps only the path. If
    // the file has gone meanwhile, the frame stays empty.
    m_imgPhoto = LoadPicture(path);
    m_bShowPhoto = true;
    m_staticPhoto->update();
    // Has to come last, after either branch has set the strings; earlier it would show the texts
    // of the previous image.
    UpdateData(false);
}

// Stores the edits under the name remembered from the last click, as a new entry or over the
// existing one. The lookup in the first condition keeps a name from getting two entries.
void CHalveyDlg::OnApply() {
    UpdateData(true);
    if (m_bAddMode && !FindMeasureInfo(m_strImageName)) {
        m_listMeasureInfo.push_back(std::make_unique<CMeasureInfo>(m_strImageName, m_strCompany, m_strCustomer,
                                                                   m_strSite, m_strThermographer, m_strDescription));
        // The image has its entry now: a correction applied next replaces it, and the button says so.
        m_bAddMode = false;
        m_btnApply->setText(QStringLiteral("Update"));
        MessageBox(QStringLiteral("Added measurement information!"), kCaptionMessage);
        return;
    }
    if (CMeasureInfo* info = FindMeasureInfo(m_strImageName)) {
        info->Set(m_strImageName, m_strCompany, m_strCustomer, m_strSite, m_strThermographer, m_strDescription);
        MessageBox(QStringLiteral("Updated measurement information!"), kCaptionMessage);
    }
}

void CHalveyDlg::OnRemove() {
    // Copies the edits first, but nothing is saved from them: EndSelection empties the strings
    // again.
    UpdateData(true);
    const int row = FirstSelectedRow();
    if (row >= 0) {
        // The name is copied before the row goes, because removeRow deletes the item that holds
        // it. With several rows selected only the topmost one is removed.
        const QString name = m_listImages->item(row, kColName)->text();
        m_listImages->removeRow(row);
        m_listImages->clearSelection();
        const auto entry = std::find_if(m_listMeasureInfo.begin(), m_listMeasureInfo.end(),
                                        [&name](const auto& info) { return info->GetImageName() == name; });
        // The entry goes with its row; otherwise an image of the same name added later would show
        // the data of the removed one. An image without applied data has no entry to erase.
        if (entry != m_listMeasureInfo.end())
            m_listMeasureInfo.erase(entry);
    }
    EndSelection();
}

// Puts the input side back to its state without a selected image. The strings are emptied before
// UpdateData(false) carries them to the edits.
void CHalveyDlg::EndSelection() {
    ClearInputs();
    EnableInputs(false);
    m_btnApply->setText(QStringLiteral("Add"));
    m_bShowPhoto = false;
    m_staticPhoto->update();
    UpdateData(false);
}

void CHalveyDlg::OnRemoveAll() {
    // Drops the rows but keeps the columns and their titles, so new images can be added at once.
    m_listImages->setRowCount(0);
    m_listMeasureInfo.clear();
    EndSelection();
}

void CHalveyDlg::OnLogo() {
    const QString path =
        AskFileName(QStringLiteral("Image Files(*.bmp *.jpg *.gif *.png *.BMP *.JPG *.GIF *.PNG);;All Files (*)"));
    if (!path.isEmpty())
        LoadLogo(path);
}

// Replaces the logo in any case: a file that cannot be read or decoded also removes the previous
// one. Members and frame are settled before a message opens, since its event loop may repaint the
// frame.
void CHalveyDlg::LoadLogo(const QString& path) {
    QString refusal;
    const std::optional<QByteArray> bytes = ReadPicked(path, &refusal);
    // The format is detected from the bytes, so the suffix of the file does not matter here.
    m_imgLogo = bytes ? QImage::fromData(*bytes) : QImage();
    m_bNoLogo = m_imgLogo.isNull();
    m_staticLogo->update();
    if (!bytes)
        MessageBox(refusal, kCaptionMessage);
    else if (m_bNoLogo)
        MessageBox(QStringLiteral("This file isn't a right bitmap!"), kCaptionMessage);
}

// Paints one of the two frames. The flags decide whether there is something to show, and a null
// image is left out as well, so the frame then gets nothing from here.
void CHalveyDlg::OnPaint(int frameId, QPainter& painter, const QRect& area) {
    const QImage* image = nullptr;
    if (frameId == IDC_STATIC_PHOTO && m_bShowPhoto)
        image = &m_imgPhoto;
    else if (frameId == IDC_STATIC_LOGO && !m_bNoLogo)
        image = &m_imgLogo;
    if (!image || image->isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to fill the area; its proportions are not kept.
    painter.drawImage(area, *image);
}

void CHalveyDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

// Gives up the inspection entries and both pictures before the base class handles the closing. The
// rows of the list are not touched.
void CHalveyDlg::closeEvent(QCloseEvent* event) {
    m_listMeasureInfo.clear();
    m_imgPhoto = QImage();
    m_imgLogo = QImage();
    QDialog::closeEvent(event);
}

void CHalveyDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&About Halvey..."), this, &CHalveyDlg::OnAbout);
    menu.exec(event->globalPos());
}

// The event is only observed: it goes on to the base class, so the table still handles the click
// itself.
bool CHalveyDlg::eventFilter(QObject* watched, QEvent* event) {
    // A left click anywhere in the list, on a row or beside the rows; queued so that the list has
    // updated its selection first.
    if (watched == m_listImages->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        QMetaObject::invokeMethod(this, &CHalveyDlg::OnClickImageList, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

// Clears away the previous job and creates the view for the next one, in the same order as the
// destructor: the view first, then the preview frame.
void CHalveyDlg::PrepareJob() {
    // Only what still exists is destroyed: the user may have closed the last preview already.
    delete m_pPrintView.data();
    delete m_pPreviewFrame.data();
    m_pPrintView = new CPrintView(this, this);
}

// Rebuilds m_reportPages from the checked rows in list order and returns one sentence for each
// image left out. The files are read anew, so values and picture of a page come from the same
// bytes even if the file changed after it was opened.
QStringList CHalveyDlg::ReadReportPages() {
    m_reportPages.clear();
    QStringList refused;
    for (int row = 0; row < m_listImages->rowCount(); ++row) {
        if (m_listImages->item(row, kColName)->checkState() != Qt::Checked)
            continue;
        const QString title = m_listImages->item(row, kColName)->text();
        const QString path = m_listImages->item(row, kColPath)->text();
        const QString name = QFileInfo(path).fileName();
        QString why;
        const std::optional<QByteArray> bytes = ReadPicked(path, &why);
        halvey::IrScan scan;
        if (bytes) {
            scan = halvey::ScanIrSegments(Bytes(*bytes));
            if (scan.result == halvey::IrResult::NoBlock)
                why = QStringLiteral("%1 holds no IR information.").arg(name);
            else if (scan.result == halvey::IrResult::Error)
                why = scan.message.empty() ? QStringLiteral("%1 is no JPEG file.").arg(name)
                                           : QStringLiteral("%1: %2").arg(name, QString::fromStdString(scan.message));
            else
                why = PictureProblem(*bytes, name);
        }
        // An empty why is the sign of success. A failed read has put its reason there, so past
        // this point bytes holds a value.
        if (!why.isEmpty()) {
            refused << QStringLiteral("%1 is not printed. %2").arg(title, why);
            continue;
        }
        ReportPage page{title, FormatParams(scan.block), QImage::fromData(*bytes)};
        // The list shows what the page prints.
        for (int i = 0; i < 5; ++i)
            m_listImages->item(row, kColLevel + i)->setText(page.values[static_cast<std::size_t>(i)]);
        m_reportPages.push_back(std::move(page));
    }
    return refused;
}

// Returns true only when there is at least one page and a fresh print view. Refused images are
// reported but do not stop the others: of three checked images with one refused, two are printed.
bool CHalveyDlg::StartReportJob() {
    if (CheckedRowCount() == 0) {
        MessageBox(QStringLiteral("Please check items on the list!"), kCaptionMessage);
        return false;
    }
    if (const QStringList refused = ReadReportPages(); !refused.isEmpty())
        MessageBox(refused.join(QLatin1Char('\n')), kCaptionError);
    if (m_reportPages.empty())
        return false;
    PrepareJob();
    return true;
}

void CHalveyDlg::OnReportPreview() {
    if (!StartReportJob())
        return;
    m_pPrintView->FilePrintPreview();
    // Remembered so that the next job or the destructor can delete the frame if it still exists.
    m_pPreviewFrame = m_pPrintView->PreviewFrame();
}

void CHalveyDlg::OnReportPrint() {
    if (!StartReportJob())
        return;
    m_pPrintView->FilePrint();
}

// Measures the page in lines for the device about to be painted on and returns the number of
// pages, one for each entry of m_reportPages. PrintReportPage places everything by these members,
// so they must be set for the same device first.
int CHalveyDlg::PrepareReportLayout(QPainter& painter) {
    // The measuring font is made once for a job and kept until EndReportPrinting drops it.
    if (!m_fontPrinter) {
        QFont font(QStringLiteral("FixedSys"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPointSize(12);
        m_fontPrinter = font;
    }
    QPaintDevice* device = painter.device();
    // Passing the device makes the metrics count in its pixels; a size of 12 points is 100 pixels
    // at 600 dpi.
    const QFontMetrics metrics(*m_fontPrinter, device);
    // A negative leading is ignored, so lines never move closer together than the font's height.
    m_nLineHeight = metrics.height() + std::max(0, metrics.leading());
    m_nReportWidth = metrics.horizontalAdvance(kRuler.left(kRulerChars));
    // Seven lines are kept out of the count. A page 6600 pixels high with lines of 100 gives (6600
    // - 700) / 100 = 59. A height of zero gives 0 lines instead of a division by zero.
    m_nLinesPerPage = m_nLineHeight > 0 ? std::max(0, (device->height() - 7 * m_nLineHeight) / m_nLineHeight) : 0;
    // Centres the report: a width of 3600 on a page of 4800 leaves 600 on each side.
    m_nLeftMargin = (device->width() - m_nReportWidth) / 2;
    return static_cast<int>(m_reportPages.size());
}

void CHalveyDlg::EndReportPrinting() {
    m_fontPrinter.reset();
}

// Draws one page, counted from 1; a number outside the pages draws nothing. Vertical positions are
// multiples of the line height, horizontal ones are offsets from the left margin in device pixels.
void CHalveyDlg::PrintReportPage(QPainter& painter, int page) {
    if (page < 1 || page > static_cast<int>(m_reportPages.size()))
        return;
    const ReportPage& report = m_reportPages[static_cast<std::size_t>(page - 1)];
    // Lets the rows below ask for a value by its list column; Level is the first of the stored
    // values.
    auto cell = [&report](int column) {
        return column == kColName ? report.name : report.values[static_cast<std::size_t>(column - kColLevel)];
    };

    const QFont titleFont = ReportFont(160, 700);
    const QFont labelFont = ReportFont(90, 700);
    const QFont valueFont = ReportFont(90, 400);
    const QFont headingFont = ReportFont(100, 700);

    const auto now = platform::ToLocalTime(std::chrono::system_clock::now());
    // If the local time cannot be had, zeros are printed in the same shape instead of a date.
    const QString date =
        now ? QString::asprintf("%02d/%02d/%04d", now->day, now->month, now->year) : QStringLiteral("00/00/0000");

    QString company, customer, site, thermographer, description;
    // The entry is looked up while the page is drawn, so the texts are the ones applied by then.
    // Without an entry the labels are printed with nothing after them.
    if (const CMeasureInfo* info = FindMeasureInfo(cell(kColName))) {
        company = info->GetCompany();
        customer = info->GetCustomer();
        site = info->GetSite();
        thermographer = info->GetThermographer();
        description = info->GetDescription();
    }

    // Records where each label and value of this page was drawn; starting empty keeps the texts of
    // an earlier page out.
    m_reportTexts.clear();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    const int m = m_nLeftMargin;
    const int w = m_nReportWidth;
    const int h = m_nLineHeight;
    QPaintDevice* device = painter.device();
    // A label and its value from (x, y), the value ending at `end` and taking at most `lines` lines:
    // whole on one line, else wrapped at its spaces (anywhere in a word that will not fit), else drawn
    // smaller, down to two thirds of its size, and what still does not fit gives way to an ellipsis,
    // so it never runs into the next column or off the page. Returns the lines it took.
    auto labelValue = [&](int x, int y, int end, int lines, const QString& label, const QString& value) {
        const int width = TextAt(painter, labelFont, x, y, label);
        m_reportTexts.push_back({label, label, QRect(x, y, width, h), labelFont, false});
        if (value.isEmpty())
            return 1;
        // At least one pixel is kept, so wrapping and shortening get a positive width even when
        // the label alone fills the column.
        const int room = std::max(1, end - x - width);
        // In whole pixels: 90 * 2 / 3 = 60.
        const int smallest = valueFont.pixelSize() * 2 / 3;
        QFont font = valueFont;
        QStringList parts = QFontMetrics(font, device).horizontalAdvance(value) <= room
                                ? QStringList{value}
                                : WrapLines(value, font, device, room, lines);
        // An empty list means that the value did not fit, so the size goes down by one pixel at a
        // time, from 90 to 60 at the least.
        while (parts.isEmpty() && font.pixelSize() > smallest) {
            font.setPixelSize(font.pixelSize() - 1);
            parts = WrapLines(value, font, device, room, lines);
        }
        const QFontMetrics metrics(font, device);
        if (parts.isEmpty()) {
            // A generous line count shows where the lines break, and only the permitted ones are
            // kept. If two are allowed and the first holds 40 characters, shown is 40, and the
            // second line becomes the rest of the value from character 40 on, cut with an
            // ellipsis.
            parts = WrapLines(value, font, device, room, 1000).mid(0, lines);
            const qsizetype shown = parts.join(QString()).size() - parts.back().size();
            parts.back() = metrics.elidedText(value.mid(shown), Qt::ElideRight, room);
        }
        // A smaller font has a smaller ascent and would sit too high. With ascents of 80 and 54
        // the text moves down by 26, so both share a baseline.
        const int baseline = QFontMetrics(valueFont, device).ascent() - metrics.ascent(); // the label's
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int top = y + static_cast<int>(i) * h + baseline;
            const int drawn = TextAt(painter, font, x + width, top, parts[i]);
            m_reportTexts.push_back({label, parts[i], QRect(x + width, top, drawn, metrics.height()), font, true});
        }
        return static_cast<int>(parts.size());
    };
    const QFontMetrics labelMetrics(labelFont, device);
    const QFontMetrics valueMetrics(valueFont, device);
    auto oneLine = [&](const QString& label, const QString& value) {
        return labelMetrics.horizontalAdvance(label) + valueMetrics.horizontalAdvance(value);
    };
    // A row of two fields, the left one from `x`, the right one from the middle of the report. When one
    // value is too long for its column and the other field short, the column between them moves toward
    // the short one, so the row's free room is used first; a value that still does not fit takes a
    // second line while the block has one to spare (`spare`). Returns the lines the row took.
    auto fieldRow = [&](int x, int y, int& spare, const QString& leftLabel, const QString& leftValue,
                        const QString& rightLabel, const QString& rightValue) {
        // With a margin of 600 and a width of 3600 the middle is 2400. If the left field needs the
        // right one to start at 2660 or later, and the right field fits when it starts at 2800 or
        // earlier, both stay on one line and the split becomes 2660.
        const int middle = m + w / 2;
        const int leftNeeds = x + oneLine(leftLabel, leftValue) + kColumnGap; // the least right column start
        const int rightFrom = m + w - oneLine(rightLabel, rightValue);        // the most
        int split = middle;
        int lines = 1;
        if (leftNeeds > middle || rightFrom < middle) {
            if (leftNeeds <= rightFrom) {
                // The test above guarantees that the lower bound is not greater than the upper
                // one, which std::clamp requires.
                split = std::clamp(middle, leftNeeds, rightFrom);
            } else {
                // The two fields do not fit side by side on one line. If both are too long for
                // their halves, neither case below applies and the split stays in the middle.
                lines = spare > 0 ? 2 : 1;
                if (rightFrom >= middle) // only the left value is long: it takes all the right one leaves
                    split = rightFrom;
                else if (leftNeeds <= middle) // only the right one is
                    split = leftNeeds;
            }
        }
        // Both calls draw their field; the taller one decides how many lines the row takes.
        const int used = std::max(labelValue(x, y, split - kColumnGap, lines, leftLabel, leftValue),
                                  labelValue(split, y, m + w, lines, rightLabel, rightValue));
        // A row of two lines uses up one spare line, so a later row in the same block may have to
        // stay on one.
        spare -= used - 1;
        return used;
    };
    auto heading = [&](int y, const QString& text) {
        // The bar is filled before the text, which would otherwise be covered.
        painter.fillRect(QRect(m + 70, y, w, h), kBarGrey);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(kBarGrey);
        TextAt(painter, headingFont, m + 100, y, text);
        painter.setBackground(Qt::white);
        // Back to transparent, or the texts that follow would be drawn on white boxes.
        painter.setBackgroundMode(Qt::TransparentMode);
    };

    if (!m_bNoLogo && !m_imgLogo.isNull())
        painter.drawImage(QRect(QPoint(m + 100, 3 * h), QPoint(m + 700 - 1, 5 * h - 1)), m_imgLogo);
    TextAt(painter, titleFont, m + 1200, static_cast<int>(4.8 * h), QStringLiteral("< Inspection Report >"));
    labelValue(m + 100, 7 * h, m + w, 1, QStringLiteral("Report Date(Day/Month/Year): "), date);
    // Lines 11 and 12 are free above the image, line 36 above the description's bar.
    int spare = 2;
    int line = 9;
    line += fieldRow(m + 100, line * h, spare, QStringLiteral("Company: "), company, QStringLiteral("Customer: "),
                     customer);
    fieldRow(m + 100, line * h, spare, QStringLiteral("Thermographer: "), thermographer, QStringLiteral("Site: "),
             site);

    // The dialog's photo is replaced too, so its frame, while it shows a photo, follows the page
    // being drawn.
    m_imgPhoto = report.picture;
    if (!m_imgPhoto.isNull())
        painter.drawImage(QRect(QPoint(m + 500, 13 * h), QPoint(m + w - 500 - 1, 30 * h - 1)), m_imgPhoto);
    m_staticPhoto->update();

    heading(32 * h, QStringLiteral("Object Parameters"));
    spare = 1;
    line = 33;
    line += fieldRow(m + 150, line * h, spare, QStringLiteral("Image Name: "), cell(kColName),
                     QStringLiteral("Level: "), cell(kColLevel));
    line += fieldRow(m + 150, line * h, spare, QStringLiteral("Span: "), cell(kColSpan), QStringLiteral("Emissivity: "),
                     cell(kColEmissivity));
    fieldRow(m + 150, line * h, spare, QStringLiteral("Atm. Temp.: "), cell(kColAtmTemp),
             QStringLiteral("Atm. Trans: "), cell(kColAtmTrans));

    heading(37 * h, QStringLiteral("Description"));
    const QRect descriptionArea(QPoint(m + 150, 38 * h), QPoint(m + w - 1, (m_nLinesPerPage + 5) * h - 1));
    if (!description.isEmpty() && descriptionArea.isValid()) {
        painter.setFont(valueFont);
        // Word wrap limits the width but not the height, so the clip cuts off what runs below the
        // area.
        painter.setClipRect(descriptionArea);
        painter.drawText(descriptionArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, description);
        painter.setClipping(false);
    }
    // Gives the caller's painter back its pen, font and hints, so each page starts from the same
    // state.
    painter.restore();
}
