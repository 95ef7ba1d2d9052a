// A tsq recording read back frame by frame through qv_link's reader, as the player reads it, with every
// answer the reader gave so a test can check them. Users link qv_link.
#pragma once

#include "qv_link/QvLinkTsq.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct TsqReadBack {
    IRF_RESULT_T opened = 0;
    bool gotFile = false; // the reader gave a file to read: the rest is filled only then
    IRF_IR_FILE_HEADER_T header{};
    long size = 0;
    long first = 0; // where the first frame starts
    // Each frame's pixels followed by its trailer row, and what the reader answered for it.
    std::vector<std::vector<std::uint16_t>> frames;
    std::vector<IRF_RESULT_T> reads;
    IRF_RESULT_T closed = 0;
};

// Reads as many frames of `width` x `height` as the file's size holds.
inline TsqReadBack ReadTsq(const std::string& path, int width, int height) {
    TsqReadBack out;
    void* file = nullptr;
    IRF_IR_CAM_DATA_T data{};
    std::vector<char> text(path.begin(), path.end());
    text.push_back('\0');
    out.opened = QVSDK_OpenTSQ(&file, text.data(), &out.header, &data, &out.size, &out.first);
    if (!file)
        return out;
    out.gotFile = true;
    const long stride = static_cast<long>(height + 2) * width * 2;
    unsigned long pos = static_cast<unsigned long>(out.first);
    for (long i = 0; i < (out.size - out.first) / stride; ++i) {
        std::vector<std::uint16_t> buf(static_cast<std::size_t>(width) * (height + 1));
        int value = 0;
        long long time = 0;
        out.reads.push_back(QVSDK_ReadForward(file, buf.data(), width * height, static_cast<unsigned long>(out.size),
                                              &pos, &value, &time, false, 0x21, &data));
        out.frames.push_back(std::move(buf));
    }
    out.closed = QVSDK_CloseTSQ(&file, &data);
    return out;
}

} // namespace qvtest
