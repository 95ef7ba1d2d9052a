#include "model/recording/QvLinkTsqFiles.h"

#include "qv_link/QvLinkTsq.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

std::int16_t QvLinkTsqFiles::Create(void** handle, const std::string& path, const std::uint8_t* fileHeader,
                                    const std::uint8_t* dataHeader) {
    IRF_IR_FILE_HEADER_T fh{};
    IRF_IR_DATA_HEADER_T dh{};
    std::memcpy(&fh, fileHeader, sizeof fh);
    std::memcpy(&dh, dataHeader, sizeof dh);
    // Checked before anything is created: the system's path limit, as every writer's names are fitted to.
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return kTsqFileOpenError;
    }
    if (path.size() >= std::size_t(PATH_MAX)) {
        errno = ENAMETOOLONG;
        return kTsqFileOpenError;
    }
    std::vector<char> text(path.begin(), path.end());
    text.push_back('\0');
    return QVSDK_CreateTSQ(handle, text.data(), &fh, &dh);
}

std::int16_t QvLinkTsqFiles::Write(void* handle, const std::uint16_t* pixels, std::uint32_t pixelCount,
                                   std::uint32_t frameValue, std::uint32_t* counter, std::uint8_t modelCode) {
    // The writer only reads the pixels.
    return QVSDK_Write(handle, const_cast<std::uint16_t*>(pixels), pixelCount, frameValue, counter, modelCode);
}

std::int16_t QvLinkTsqFiles::Close(void** handle) {
    // A file made for writing holds no camera-data slot.
    IRF_IR_CAM_DATA_T none{};
    return QVSDK_CloseTSQ(handle, &none);
}
