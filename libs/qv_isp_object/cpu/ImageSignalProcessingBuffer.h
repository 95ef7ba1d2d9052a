// Zero-filled image buffer of the engines, one element per pixel.
#pragma once

#include "qv_isp_object/IspTypes.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// Owns one zero-filled array together with its dimensions, and copies whole images in and out of
// it. ImageBufferName supplies the element name for the line logged when a copy fails; its general
// template has no definition, so using SetData or GetData with another element type does not
// compile. Create sets the size fields that both copies rely on.
template <class T>
struct ImageBufferName;
template <>
struct ImageBufferName<std::uint8_t> {
    static constexpr const char* value = "unsigned char";
};
template <>
struct ImageBufferName<std::uint16_t> {
    static constexpr const char* value = "unsigned short";
};
template <>
struct ImageBufferName<std::int32_t> {
    static constexpr const char* value = "int";
};
template <>
struct ImageBufferName<std::uint32_t> {
    static constexpr const char* value = "unsigned int";
};
template <>
struct ImageBufferName<float> {
    static constexpr const char* value = "float";
};
template <>
struct ImageBufferName<double> {
    static constexpr const char* value = "double";
};

// Writes the failed-copy line; defined with the engine's diagnostics.
void ReportBufferCopyFailure(const char* elementName, const char* method, int line);

// Copying is disabled because two objects holding the same pointer would both delete it.
template <class T>
struct __image_signal_processing_buffer__ {
    T* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t count = 0;
    std::int32_t byteSize = 0;

    __image_signal_processing_buffer__() = default;
    __image_signal_processing_buffer__(const __image_signal_processing_buffer__&) = delete;
    __image_signal_processing_buffer__& operator=(const __image_signal_processing_buffer__&) = delete;
    ~__image_signal_processing_buffer__() { Release(); }

    // Allocates w x h zero-filled elements; false when the size is unusable or memory runs out.
    [[nodiscard]] bool Create(std::int32_t w, std::int32_t h) {
        // The old contents go first, so a failed Create leaves an empty buffer and not the
        // previous image.
        Release();
        if (w < 0 || h < 0)
            return false;
        // Multiplied in 64 bits, then limited so that count and byteSize fit their 32-bit fields.
        // 16384 x 16384 doubles need 2^31 bytes, one more than allowed, and are refused.
        const std::int64_t n = static_cast<std::int64_t>(w) * h;
        if (n * static_cast<std::int64_t>(sizeof(T)) > INT32_MAX)
            return false;
        // A size of zero succeeds with data left null.
        if (n > 0) {
            // The trailing () zeroes the elements, and nothrow turns lack of memory into a null
            // pointer.
            data = new (std::nothrow) T[static_cast<std::size_t>(n)]();
            if (!data)
                return false;
        }
        width = w;
        height = h;
        count = static_cast<std::int32_t>(n);
        byteSize = static_cast<std::int32_t>(n * static_cast<std::int64_t>(sizeof(T)));
        return true;
    }

    void Release() {
        delete[] data;
        data = nullptr;
        width = height = count = byteSize = 0;
    }

    // An empty buffer reports success even for a null src. Otherwise src must hold byteSize bytes;
    // line is only passed on to the failure report.
    __qv_camera_isp_sdk_error_code__ SetData(const T* src, int line) {
        if (byteSize == 0)
            return SUCCESS;
        if (!src || !data) {
            ReportBufferCopyFailure(ImageBufferName<T>::value, "SetData", line);
            return COPY_FAILURE;
        }
        std::memcpy(data, src, static_cast<std::size_t>(byteSize));
        return SUCCESS;
    }

    __qv_camera_isp_sdk_error_code__ GetData(T* dst, int line) const {
        if (byteSize == 0)
            return SUCCESS;
        if (!dst || !data) {
            ReportBufferCopyFailure(ImageBufferName<T>::value, "GetData", line);
            return COPY_FAILURE;
        }
        std::memcpy(dst, data, static_cast<std::size_t>(byteSize));
        return SUCCESS;
    }
};
