/*
 * Takes a firmware file from disk to a camera in 1024-byte blocks. LoadFile refuses a file by
 * size, lets ParseFirmwareFile read and check the header, and stores the padded bytes with the
 * fields that the blocks share. OnUpdate turns away a file with a failed check, asks the user, and
 * starts a worker thread that runs SendBlocks. The worker reads m_fileBuffer and writes m_block
 * without a lock, so StopWorker must join it before either is replaced or the page dies. Message
 * boxes from the worker go to the GUI thread through PostBox.
 */
#include "pages/TabUpdateDlg.h"

#include "pages/PageKit.h"
#include "platform/sys/ThreadName.h"
#include "platform/sys/UserFile.h"
#include "qv_link/QvByteReader.h"
#include "platform/ui/Message.h"
#include "platform/ui/TextRoom.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const QString kWarningCaption = QStringLiteral("Warining");
const QString kInformation = QStringLiteral("Information");

// Builds the 256 remainders, one per byte value, that let Crc32 take a byte in one lookup instead
// of eight bit steps. For i = 128 seven steps shift the lone bit down to 1, and the eighth shifts
// it out and leaves the polynomial, so table[128] is 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// The file information's line for a file whose first word is not the magic.
QString IdText(std::uint32_t magic) {
    return QStringLiteral("*****File ID (%1) doesn't equal. *****").arg(static_cast<std::int32_t>(magic));
}

// Why a file of this size cannot be a firmware file; empty when it can.
QString SizeRefusal(std::uintmax_t size) {
    if (size == 0)
        return QStringLiteral("The firmware file is empty.");
    if (size < CTabUpdateDlg::kHeaderSize)
        return QStringLiteral("The firmware file is too short: %1 bytes, less than its %2-byte header.")
            .arg(size)
            .arg(CTabUpdateDlg::kHeaderSize);
    // The upper limit is 65535 blocks of 1024 bytes, 67107840 in all, because a block's number has
    // 16 bits; a file of exactly that size is still accepted.
    if (size > CTabUpdateDlg::kMaxFileSize)
        return QStringLiteral("The firmware file is too large: %1 bytes, more than the %2 bytes of %3 blocks.")
            .arg(size)
            .arg(CTabUpdateDlg::kMaxFileSize)
            .arg(CTabUpdateDlg::kMaxBlocks);
    return {};
}

} // namespace

// The running value starts as all ones and is inverted at the end, so an empty input gives 0. Its
// low byte, mixed with the next data byte, picks the table entry.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

CTabUpdateDlg::CTabUpdateDlg(IDravelPageHost& host, std::vector<std::string>*) : m_host(host) {
    setObjectName(QStringLiteral("CTabUpdateDlg"));
    auto* root = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Update file information"), this);
    auto* grid = new QGridLayout(group);
    m_btnFile = new QPushButton(QStringLiteral("File Selection"), group);
    m_btnFile->setObjectName(QStringLiteral("1042"));
    platform::ui::GiveTextRoom(m_btnFile);
    m_editPath = new QLineEdit(group);
    m_editPath->setObjectName(QStringLiteral("1043"));
    m_editPath->setReadOnly(true);
    m_btnUpdate = new QPushButton(QStringLiteral("Update"), group);
    m_btnUpdate->setObjectName(QStringLiteral("1045"));
    m_editInfo = new QPlainTextEdit(group);
    m_editInfo->setObjectName(QStringLiteral("1047"));
    m_editInfo->setReadOnly(true);
    m_editThird = new QLineEdit(group);
    m_editThird->setObjectName(QStringLiteral("1075"));
    m_editThird->setReadOnly(true);
    grid->addWidget(m_btnFile, 0, 0);
    grid->addWidget(m_editPath, 0, 1);
    grid->addWidget(m_btnUpdate, 0, 2);
    grid->addWidget(m_editInfo, 1, 0, 1, 3);
    grid->addWidget(m_editThird, 2, 0, 1, 3);
    root->addWidget(group);
    root->addStretch(1);
    connect(m_btnFile, &QPushButton::clicked, this, [this] { OnFileSelection(); });
    connect(m_btnUpdate, &QPushButton::clicked, this, [this] { OnUpdate(); });
}

// A std::thread destroyed while joinable ends the program, and the worker uses this object's
// members, so it is joined first.
CTabUpdateDlg::~CTabUpdateDlg() {
    StopWorker();
}

void CTabUpdateDlg::UpdateData() {
    m_editPath->setText(m_strFilePath);
    QString shown = m_strFileInfo;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_editInfo->setPlainText(shown);
    m_editThird->setText(m_strThird);
}

void CTabUpdateDlg::OnFileSelection() {
    const QString path =
        pagekit::Ui().OpenFileName(this, QString(), QStringLiteral("Update Files (*.bin *.udf);;All Files (*)"));
    if (path.isEmpty())
        return;
    LoadFile(path);
}

// Takes the bytes by value because it pads that same vector and hands it over as the result's
// buffer. The size test comes first: the header reads and the CRC over size - 8 bytes rely on at
// least 1024 bytes.
std::optional<FirmwareFile> CTabUpdateDlg::ParseFirmwareFile(std::vector<std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (!SizeRefusal(size).isEmpty())
        return std::nullopt;
    FirmwareFile file;
    file.size = static_cast<std::uint32_t>(size);
    // Rounds up: 1024 bytes give one block, 1025 give (1025 + 1023) / 1024 = 2.
    file.blocks = static_cast<std::uint16_t>((size + kBlockSize - 1) / kBlockSize);
    qvlink::ByteReader header(bytes);
    file.magic = header.LE32();
    const std::uint32_t crc = header.LE32();
    file.version = header.LE32();
    // The checksum covers the version word and what follows it, but not the magic and the stored
    // checksum in bytes 0 to 7. It must run before the padding below, which adds zeros to the
    // data.
    file.crcOk = Crc32(&bytes[8], size - 8) == crc;
    file.magicOk = file.magic == kFileMagic;
    bytes.resize(std::size_t{file.blocks} * kBlockSize, 0);
    file.buffer = std::move(bytes);
    return file;
}

// The page keeps its state until the new file has been read and parsed, so a refusal leaves the
// earlier file in place. A wrong CRC or magic still loads the file and returns true; OnUpdate is
// what holds it back.
bool CTabUpdateDlg::LoadFile(const QString& path) {
    platform::UserFile in = platform::UserFile::Open(path.toStdString());
    if (!in.IsOpen()) {
        pagekit::Box(this, QStringLiteral("Failed to open a firmware file!\n") + QString::fromStdString(in.Error()),
                     pagekit::kProgramCaption);
        return false;
    }
    // A file that cannot be a firmware file is refused before anything is read from it.
    const QString refusal = SizeRefusal(in.Size());
    if (!refusal.isEmpty()) {
        pagekit::Box(this, refusal, pagekit::kProgramCaption);
        return false;
    }
    std::optional<FirmwareFile> file;
    if (std::optional<std::string> bytes = in.ReadAll(kMaxFileSize))
        file = ParseFirmwareFile(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    if (!file) {
        pagekit::Box(this, QStringLiteral("Failed to open a firmware file!"), pagekit::kProgramCaption);
        return false;
    }
    // A running transfer still reads the old buffer and block record, so it has to end before they
    // are replaced.
    StopWorker();
    m_strFilePath = path;
    m_fileBuffer = std::move(file->buffer);
    m_nFileVersion = file->version;
    m_nFileMagic = file->magic;
    m_block = {};
    m_block.version = file->version;
    m_block.size = file->size;
    m_block.count = file->blocks;

    m_strFileInfo = QStringLiteral("+ File Name : %1.bin\n").arg(QFileInfo(path).completeBaseName());
    m_bCrcOk = file->crcOk;
    if (!m_bCrcOk)
        pagekit::Box(this, QStringLiteral("File CRC error!!"), kWarningCaption, pagekit::BoxIcon::Stop);
    m_bMagicOk = file->magicOk;
    if (m_bMagicOk)
        m_strFileInfo += QStringLiteral("\r\n+ File Firmware Version : %1\r\n").arg(m_nFileVersion);
    else
        m_strFileInfo += QStringLiteral("\r\n") + IdText(m_nFileMagic);
    UpdateData();
    return true;
}

void CTabUpdateDlg::OnUpdate() {
    if (m_block.count == 0) {
        pagekit::Box(this, QStringLiteral("No firmware file information!!"), kWarningCaption, pagekit::BoxIcon::Stop);
        return;
    }
    // A damaged file must not reach a camera; the refusal names every check the file failed.
    if (!m_bCrcOk || !m_bMagicOk) {
        QStringList causes;
        if (!m_bCrcOk)
            causes << QStringLiteral("File CRC error!!");
        if (!m_bMagicOk)
            causes << IdText(m_nFileMagic);
        pagekit::Box(this, causes.join(QLatin1Char('\n')), kWarningCaption, pagekit::BoxIcon::Stop);
        return;
    }
    if (m_nFileVersion < m_nCameraVersion &&
        pagekit::Box(this,
                     QStringLiteral("Firmware version in a camera is less then file firmware version. \r\nDo you want "
                                    "to really update a firmware?"),
                     kInformation, pagekit::BoxIcon::Question, pagekit::BoxButtons::OkCancel) != pagekit::IDOK)
        return;
    if (pagekit::Box(this, QStringLiteral("Do you want to update a firmware?"), kInformation,
                     pagekit::BoxIcon::Question, pagekit::BoxButtons::OkCancel) != pagekit::IDOK)
        return;
    // StartWorker refuses while a thread is joinable, even one that has finished, so the old one
    // is joined first; a transfer still running is broken off.
    StopWorker();
    StartWorker();
}

bool CTabUpdateDlg::StartWorker() {
    if (m_worker.joinable())
        return false;
    // Both flags are set before the thread exists; set afterwards, m_bRunning could overwrite the
    // worker's own clearing of it.
    m_bStop = false;
    m_bRunning = true;
    m_worker = std::thread([this] {
        platform::SetCurrentThreadName("FirmwareWorker");
        SendBlocks();
        m_bRunning = false;
    });
    return true;
}

// The worker looks at m_bStop between blocks, so the calling thread waits here until the block in
// progress has been sent or has failed.
void CTabUpdateDlg::StopWorker() {
    if (!m_worker.joinable())
        return;
    // A send blocked on a camera that stopped reading ends with the library's send time-out, or at
    // once when the connection is shut down.
    m_bStop = true;
    m_worker.join();
}

void CTabUpdateDlg::PostBox(const QString& text, const QString& caption) {
    // The box belongs to the GUI thread; the finished worker is joined there first.
    platform::ui::PostToGui(this, [this, text, caption] {
        // Joins a worker that has ended. If it has posted this box but not yet cleared m_bRunning,
        // or a newer transfer is running, the join is left to StopWorker, so the GUI thread does
        // not wait for a transfer here.
        if (!m_bRunning && m_worker.joinable())
            m_worker.join();
        pagekit::Box(this, text, caption, pagekit::BoxIcon::Information);
    });
}

void CTabUpdateDlg::SendBlocks() {
    const std::uint16_t count = m_block.count;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_bStop) {
            PostBox(QStringLiteral("Failed to send firmware file!!!"), QStringLiteral("Warning Message"));
            return;
        }
        m_block.number = static_cast<std::uint16_t>(i + 1);
        // Copying a full 1024 bytes stays in bounds for the last block too, because
        // ParseFirmwareFile padded the buffer to whole blocks. Version, size and count stay as
        // LoadFile set them.
        std::memcpy(m_block.data, &m_fileBuffer[static_cast<std::size_t>(i) * kBlockSize], kBlockSize);
        std::array<std::uint8_t, sizeof(FIRMWARE_BLOCK_T)> record;
        std::memcpy(record.data(), &m_block, record.size());
        if (!m_host.SendFirmwareBlock(record.data())) {
            PostBox(QStringLiteral("Failed to send firmware file!!!"), QStringLiteral("Warning Message"));
            return;
        }
    }
    PostBox(QStringLiteral("Completed to send a firmware file!"), QStringLiteral("Notification Message"));
}
