// libFuzzer entry for the camera finder's names file (cam_name.cnm): whole 39-byte records, texts
// cut at their fields' ends.
#include "FindCameraDlg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto names = CFindCameraDlg::ParseNames(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t whole = size / CFindCameraDlg::kRecordSize;
    if (names.size() != (whole < CFindCameraDlg::kMaxRecords ? whole : CFindCameraDlg::kMaxRecords))
        std::abort();
    for (const auto& record : names) {
        if (record.mac.size() >= CFindCameraDlg::kMacField || record.name.size() >= CFindCameraDlg::kNameField)
            std::abort();
        if (record.mac.find('\0') != std::string::npos || record.name.find('\0') != std::string::npos)
            std::abort();
        (void)CFindCameraDlg::CutUtf8(record.name, 20);
    }
    return 0;
}
