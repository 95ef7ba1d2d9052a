// libFuzzer entry for recordings: one input is one file, played as the main program would play it.
#include "qv_link/QvLinkTsq.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Plays the file as the main program would, forward and backward, then as an older container.
void PlayDamagedFile(const std::string& path) {
    // The open calls take a writable char pointer, so they get this local copy's buffer and the
    // caller's path stays const.
    std::string name = path;
    void* file = nullptr;
    IRF_IR_FILE_HEADER_T h{};
    IRF_IR_CAM_DATA_T rec{};
    long size = 0, first = 0;
    if (QVSDK_OpenTSQ(&file, name.data(), &h, &rec, &size, &first) == IRF_OK) {
        // The player takes the frame size from the header; keep it within what a camera can send.
        long count = static_cast<long>(h.width) * h.height;
        // A zero, negative or oversized product falls back to 384 * 288 = 110592 pixels; exactly
        // 1024 * 768 = 786432 still passes. Without this, a damaged header would set the
        // allocation below.
        if (count <= 0 || count > 1024 * 768)
            count = 384 * 288;
        std::vector<std::uint16_t> buf(static_cast<std::size_t>(count) + 1024);
        unsigned long pos = static_cast<unsigned long>(first);
        int value = 0;
        long long when = 0;
        // The flag argument alternates 0, 1, 0, 1, so both of its values run on the same open
        // file.
        for (int i = 0; i < 6; ++i)
            QVSDK_ReadForward(file, buf.data(), count, static_cast<unsigned long>(size), &pos, &value, &when, i % 2,
                              h.modelCode, &rec);
        // Shares pos with the forward loop, so stepping back starts from wherever those reads left
        // it.
        for (int i = 0; i < 3; ++i)
            QVSDK_ReadBackword(file, buf.data(), count, &pos, &value, &when, h.modelCode, &rec);
        // Puts the position at the reported file size, to try a forward read that starts at the
        // end.
        pos = static_cast<unsigned long>(size);
        QVSDK_ReadForward(file, buf.data(), count, static_cast<unsigned long>(size), &pos, &value, &when, false,
                          h.modelCode, &rec);
        QVSDK_CloseTSQ(&file, &rec);
    }

    // Runs even when the open above failed, so each input reaches all three openers.
    FILE* f = nullptr;
    if (LoadIRImage(&f, name.data(), &size) == IRF_OK) {
        std::vector<std::uint16_t> buf(76800);
        unsigned long pos = 21;
        int value = 0;
        for (int i = 0; i < 4; ++i)
            GetIRImageFromStream(f, buf.data(), 76800, static_cast<unsigned long>(size), &pos, &value, true);
        GetRevIRImageFromStream_n(f, buf.data(), 76800, &pos, &value, true);
        std::fclose(f);
    }

    IRF_TSQ_HEADER_T th{};
    if (TSQFileOpen(&f, name.data(), 0, &th) == IRF_OK) {
        std::vector<std::uint16_t> pixels(64 * 64);
        IRF_TSQ_FRAME_T frame{};
        frame.pixels = pixels.data();
        // Tells the reader how many pixels the buffer holds: 64 * 64 = 4096.
        frame.capacity = static_cast<std::uint32_t>(pixels.size());
        // The last argument is true for mode 3 alone.
        for (int mode : {5, 3, 3, 4, 0, 3})
            QueryFrame(f, &th, &frame, nullptr, mode, mode == 3);
        CloseIRStream(f);
    }
}

void PlayBytes(const std::uint8_t* data, std::size_t size) {
    // Built once per process; the process id keeps parallel fuzzing processes off each other's
    // file.
    static const std::string path = "/tmp/qv_tsq_fuzz_" + std::to_string(::getpid()) + ".tsq";
    {
        // The inner scope closes the stream, flushing the bytes before the file is reopened by
        // name; trunc drops any leftover from a longer input.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    PlayDamagedFile(path);
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlayBytes(data, size);
    return 0;
}
