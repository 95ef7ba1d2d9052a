// A host copy paired with an OpenCL buffer of the same size; whole contents move between them or the caller.
#pragma once

#include "ClContextRegistry.h"
#include "ClDiag.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace qvcl {

// Left undefined on purpose of the specialisations below: a buffer whose element type has none
// fails to compile once its error naming is instantiated. A new element type therefore needs an
// entry here.
template <typename T>
struct BufferTypeName;
template <>
struct BufferTypeName<unsigned char> {
    static constexpr const char* value = "unsigned char";
};
template <>
struct BufferTypeName<unsigned short> {
    static constexpr const char* value = "unsigned short";
};
// Plain char is a distinct type from signed char and unsigned char in C++, so neither entry covers
// it.
template <>
struct BufferTypeName<signed char> {
    static constexpr const char* value = "signed char";
};
template <>
struct BufferTypeName<int> {
    static constexpr const char* value = "int";
};
template <>
struct BufferTypeName<unsigned int> {
    static constexpr const char* value = "unsigned int";
};
template <>
struct BufferTypeName<float> {
    static constexpr const char* value = "float";
};
template <>
struct BufferTypeName<double> {
    static constexpr const char* value = "double";
};

// Owns both copies, which nothing keeps in step automatically: a change to one side reaches the
// other only through an explicit read or write.
template <typename T>
struct __image_signal_processing_buffer__ {
    T* data = nullptr;
    cl::Buffer device;
    int width = 0;
    int height = 0;
    // Counts elements, while byte_size counts bytes: 640 x 480 floats give 307200 and 1228800.
    int count = 0;
    int byte_size = 0;

    __image_signal_processing_buffer__() = default;
    __image_signal_processing_buffer__(const __image_signal_processing_buffer__&) = delete;
    __image_signal_processing_buffer__& operator=(const __image_signal_processing_buffer__&) = delete;
    ~__image_signal_processing_buffer__() { delete[] data; }

    IspResult Init(__cl_context_info__& entry, int w, int h) {
        // Negative dimensions become 0 and are treated as an empty image, not as an error.
        width = std::max(w, 0);
        height = std::max(h, 0);
        // Widened before multiplying so the size check sees the real value: 30000 x 20000 floats
        // need 2400000000 bytes, which is over the limit and is refused.
        const long long bytes = static_cast<long long>(width) * height * static_cast<long long>(sizeof(T));
        if (bytes > 0x7fffffffLL) {
            DiagClErr("clCreateBuffer", CL_INVALID_BUFFER_SIZE, Name("Init").c_str(), __LINE__);
            return CL_ERROR;
        }
        // Cannot overflow, because the byte total has passed the limit and an element takes at
        // least one byte.
        count = width * height;
        byte_size = static_cast<int>(bytes);
        delete[] data;
        // The trailing parentheses zero the array, and the minimum of one element keeps data
        // non-null for an empty image.
        data = new T[count > 0 ? count : 1]();
        try {
            // OpenCL refuses empty buffers; an empty image still gets a one-element device buffer.
            cl_int err = CL_SUCCESS;
            cl_mem made = clCreateBuffer(entry.context(), CL_MEM_READ_WRITE,
                                         std::max<std::size_t>(byte_size, sizeof(T)), nullptr, &err);
            qvcl::AdoptOrThrow(device, made, err, "clCreateBuffer"); // releases any previous buffer
        } catch (const cl::Error& e) {
            return Fail(e, "Init", __LINE__);
        }
        // A new OpenCL buffer has undefined contents, so the zeroed host array is uploaded at
        // once. For an empty image the write returns success without using the queue.
        return WriteBuf(entry, true);
    }

    IspResult Init(__cl_context_info__& entry, int n) { return Init(entry, n, 1); }

    // With blocking false the copy may still be running on return, so data must not be used, or
    // replaced by another Init, until the queue has finished it.
    IspResult ReadBuf(__cl_context_info__& entry, bool blocking) {
        return Read(entry, data, byte_size, blocking, "ReadBuf");
    }
    IspResult WriteBuf(__cl_context_info__& entry, bool blocking) { return Write(entry, data, blocking, "WriteBuf"); }
    // Bypasses data, which keeps its old contents. The destination must have room for count
    // elements.
    IspResult ReadBufDirect(__cl_context_info__& entry, T* dst) {
        return Read(entry, dst, byte_size, true, "ReadBufDirect");
    }
    IspResult WriteBufDirect(__cl_context_info__& entry, const T* src) {
        return Write(entry, src, true, "WriteBufDirect");
    }

    // Reads the first bytes of the device buffer into caller memory (blocking), at most the whole buffer.
    IspResult ReadBufPartial(__cl_context_info__& entry, void* dst, std::size_t bytes) {
        // A request that is too large is shortened and still succeeds: asking 1000 bytes of a
        // 100-int buffer copies 400.
        return Read(entry, dst, std::min<std::size_t>(bytes, static_cast<std::size_t>(byte_size)), true,
                    "ReadBufPartial");
    }

    // Fills the host copy only; WriteBuf must follow before kernels see the values. The source
    // must hold count elements and not overlap data.
    IspResult SetData(const T* src) {
        if (byte_size == 0)
            return SUCCESS;
        // A null source clears the host copy, so a later WriteBuf uploads zeros instead of the
        // previous frame's values, and the call still reports failure.
        if (!data || !src) {
            if (data)
                std::memset(data, 0, static_cast<std::size_t>(byte_size));
            DiagErr(std::strerror(EINVAL), Name("SetData").c_str(), __LINE__);
            return COPY_FAILURE;
        }
        std::memcpy(data, src, static_cast<std::size_t>(byte_size));
        return SUCCESS;
    }

private:
    static std::string Name(const char* method) {
        return std::string("__image_signal_processing_buffer__<") + BufferTypeName<T>::value + ">::" + method;
    }

    static IspResult Fail(const cl::Error& e, const char* method, int line) {
        DiagClErr(e.what(), e.err(), Name(method).c_str(), line);
        return CL_ERROR;
    }

    // Takes a byte count, unlike Write, so partial and whole reads share one path that starts at
    // device offset 0.
    IspResult Read(__cl_context_info__& entry, void* dst, std::size_t bytes, bool blocking, const char* method) {
        if (bytes == 0)
            return SUCCESS;
        try {
            // A missing destination or device buffer is thrown as an OpenCL error, so it is
            // reported through the same handler as a real enqueue failure.
            if (!dst || !device())
                throw cl::Error(CL_INVALID_VALUE, "clEnqueueReadBuffer");
            EnqueueRead(entry.queue, entry.transfers.get(), device, blocking, 0, bytes, dst);
        } catch (const cl::Error& e) {
            return Fail(e, method, __LINE__);
        }
        return SUCCESS;
    }

    IspResult Write(__cl_context_info__& entry, const void* src, bool blocking, const char* method) {
        // The size is also 0 before the first Init, so writing then does nothing and returns
        // success.
        if (byte_size == 0)
            return SUCCESS;
        try {
            if (!src || !device())
                throw cl::Error(CL_INVALID_VALUE, "clEnqueueWriteBuffer");
            EnqueueWrite(entry.queue, entry.transfers.get(), device, blocking, 0, static_cast<std::size_t>(byte_size),
                         src);
        } catch (const cl::Error& e) {
            return Fail(e, method, __LINE__);
        }
        return SUCCESS;
    }
};

} // namespace qvcl
