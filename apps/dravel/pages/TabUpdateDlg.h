// The firmware file page: picks a firmware file, checks its header and CRC, and sends it to the
// camera block by block on a worker thread.
#pragma once

#include "PageHost.h"
#include "qv_link/QvLinkProtocol.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One block of a firmware file as the camera takes it (the body of packet 49).
#pragma pack(push, 1)
struct FIRMWARE_BLOCK_T {
    std::uint32_t version;   // file firmware version
    std::uint32_t size;      // file size in bytes
    std::uint16_t count;     // blocks in the file
    std::uint16_t number;    // this block, from 1
    std::uint8_t data[1024]; // the last block zero-padded
};
#pragma pack(pop)
static_assert(sizeof(FIRMWARE_BLOCK_T) == 1036);
static_assert(std::is_trivially_copyable_v<FIRMWARE_BLOCK_T>);
static_assert(std::endian::native == std::endian::little, "the block goes out as it lies in memory");

// Reflected CRC-32 (polynomial 0xEDB88320), table-driven.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count);

// A firmware file as read from its bytes: header fields, checks and the zero-padded blocks.
struct FirmwareFile {
    std::vector<std::uint8_t> buffer; // block count x 1024, zero-filled past the file's end
    std::uint32_t magic = 0;
    std::uint32_t version = 0;
    std::uint32_t size = 0; // the file's own length in bytes
    std::uint16_t blocks = 0;
    bool crcOk = false;
    bool magicOk = false;
};

class CTabUpdateDlg : public QWidget {
public:
    static constexpr std::uint32_t kFileMagic = qvlink::wire::kMagicB;
    static constexpr std::size_t kHeaderSize = 1024;
    static constexpr std::size_t kBlockSize = 1024;
    static constexpr std::size_t kMaxBlocks = 65535;
    static constexpr std::size_t kMaxFileSize = kMaxBlocks * kBlockSize;

    // Empty when the bytes are no firmware file: shorter than the header, or more blocks than a
    // block number counts. A CRC or magic mismatch still gives the file, with its flag cleared.
    static std::optional<FirmwareFile> ParseFirmwareFile(std::vector<std::uint8_t> bytes);

    explicit CTabUpdateDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);
    ~CTabUpdateDlg() override;
    CTabUpdateDlg(const CTabUpdateDlg&) = delete;
    CTabUpdateDlg& operator=(const CTabUpdateDlg&) = delete;

    void OnFileSelection();
    void OnUpdate();
    // Loads the file as File Selection does once a name is chosen; false after the refusal box.
    bool LoadFile(const QString& path);

    bool StartWorker();
    // Asks a running transfer to stop and waits for its worker to end; it is never killed.
    void StopWorker();
    bool IsWorkerRunning() const { return m_bRunning.load(); }

    // Bound members (edits 1043, 1047, 1075).
    QString m_strFilePath;
    QString m_strFileInfo;
    QString m_strThird;
    std::uint32_t m_nCameraVersion = 0;
    std::uint32_t m_nFileVersion = 0;
    std::uint32_t m_nFileMagic = 0; // the file's first word
    FIRMWARE_BLOCK_T m_block{};
    bool m_bCrcOk = false;
    bool m_bMagicOk = false;
    const std::vector<std::uint8_t>& FileBuffer() const { return m_fileBuffer; }

private:
    void UpdateData();
    void SendBlocks();
    void PostBox(const QString& text, const QString& caption);

    IDravelPageHost& m_host;
    std::vector<std::uint8_t> m_fileBuffer; // block count x 1024, zero-filled
    std::thread m_worker;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    QLineEdit* m_editPath = nullptr;
    QPlainTextEdit* m_editInfo = nullptr;
    QLineEdit* m_editThird = nullptr;
    QPushButton* m_btnFile = nullptr;
    QPushButton* m_btnUpdate = nullptr;
};
