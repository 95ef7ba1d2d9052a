// libFuzzer entry for firmware files: header, CRC and the zero-padded blocks the page sends.
#include "pages/TabUpdateDlg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = CTabUpdateDlg::ParseFirmwareFile(std::vector<std::uint8_t>(data, data + size));
    if (!file) {
        // Every file from the header size up to the largest size must be accepted, whatever its
        // bytes say; a refusal is right only outside that range.
        if (size >= CTabUpdateDlg::kHeaderSize && size <= CTabUpdateDlg::kMaxFileSize)
            std::abort();
        return 0;
    }
    const std::size_t blocks = file->blocks;
    // The buffer must be the fewest whole blocks that hold the file, so the padding is always
    // shorter than one block.
    if (file->size != size || blocks == 0 || file->buffer.size() != blocks * CTabUpdateDlg::kBlockSize ||
        file->buffer.size() < size || file->buffer.size() - size >= CTabUpdateDlg::kBlockSize)
        std::abort();
    for (std::size_t i = size; i < file->buffer.size(); ++i)
        if (file->buffer[i] != 0)
            std::abort();
    return 0;
}
