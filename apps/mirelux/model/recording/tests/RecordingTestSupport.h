// Test doubles for the recorders: a host that keeps notices, and a tsq writer with a settable limit.
#pragma once

#include "model/recording/RecordingHost.h"
#include "model/recording/TsqFileApi.h"
#include "qv_link/QvByteReader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// The frame size every recorder test writes.
constexpr int kW = 384;
constexpr int kH = 288;

// Answers with values the test sets beforehand and keeps what is reported to it, so a test can
// steer the drive state or output folder and then check the lists.
class TestHost : public IRecordingHost {
public:
    int ScreenIndex() const override { return screen; }
    int GetDriveState(const std::string&) override { return driveState; }
    void ReportDriveWarning(const std::string& d) override { warnings.push_back(d); }
    void ReportDriveError(const std::string& d) override { errors.push_back(d); }
    void ReportDriveUnknown(const std::string& d) override { unknowns.push_back(d); }
    void AddNotify(const RecordNotice& n) override {
        std::lock_guard lock(m);
        notices.push_back(n);
    }
    std::string OutputPath() override { return output; }
    std::string TimeStamp() override {
        char buf[32];
        // The counter is read as milliseconds and split into seconds and a rest: 12345 gives
        // "20261217_050012345". It wraps after 60000.
        std::snprintf(buf, sizeof buf, "20261217_0500%02d%03d", stamp / 1000 % 60, stamp % 1000);
        // With fixedStamp set, repeated calls return the same stamp, so names built from it
        // collide.
        stamp += fixedStamp ? 0 : 1;
        return buf;
    }
    // Takes the same lock as AddNotify, so one thread can count while another adds.
    std::size_t NoticeCount() {
        std::lock_guard lock(m);
        return notices.size();
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> k;
        for (const auto& n : notices)
            k.push_back(n.key);
        return k;
    }

    int screen = 0;
    int driveState = 0;
    int stamp = 1;
    bool fixedStamp = false;
    std::string output;
    std::mutex m;
    std::vector<RecordNotice> notices;
    std::vector<std::string> warnings, errors, unknowns;
};

// Stands in for the tsq writer: both headers, then each frame's width x (height + 1) pixels.
// Like the real writer it refuses a frame once the file has passed its size limit.
class FileTsqApi : public ITsqFileApi {
public:
    // The handle behind the void pointer: Create allocates it and Close deletes it. The width is
    // kept because Write needs it to size the extra row.
    struct File {
        std::FILE* f;
        std::string path;
        std::uint32_t width;
    };
    std::int16_t Create(void** handle, const std::string& path, const std::uint8_t* fh,
                        const std::uint8_t* dh) override {
        // Counted before the failure checks, so refused attempts show up here but not in open.
        ++creates;
        if (failCreate)
            return kTsqFileOpenError;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return kTsqFileOpenError;
        std::fwrite(fh, 1, kTsqFileHeaderSize, f);
        std::fwrite(dh, 1, kTsqDataHeaderSize, f);
        const std::uint16_t w = qvlink::ByteReader({fh, kTsqFileHeaderSize}).LE16At(1);
        *handle = new File{f, path, w};
        ++open;
        return kTsqOk;
    }
    std::int16_t Write(void* handle, const std::uint16_t* px, std::uint32_t count, std::uint32_t,
                       std::uint32_t* counter, std::uint8_t) override {
        auto* file = static_cast<File*>(handle);
        if (!file)
            return -1001;
        // Tested before writing and with a strict comparison, so the frame that crosses the limit
        // is still written whole and the next one is refused. With limit 0 the headers alone are
        // enough to refuse the first frame.
        if (static_cast<std::uint64_t>(std::ftell(file->f)) > limit)
            return kTsqSizeLimit;
        // The caller's buffer must hold one row more than count: for 384 x 288, 110592 + 384 =
        // 110976 pixels.
        const std::size_t n = count + file->width;
        if (std::fwrite(px, 2, n, file->f) != n)
            return kTsqWriteError;
        // Flushed per frame so the size on disk is current while the file is still open.
        std::fflush(file->f);
        ++*counter;
        return kTsqOk;
    }
    // Clears the caller's handle, so a second Close returns -1001 and leaves the counts alone.
    std::int16_t Close(void** handle) override {
        auto* file = static_cast<File*>(*handle);
        if (!file)
            return -1001;
        std::fclose(file->f);
        delete file;
        *handle = nullptr;
        ++closes;
        --open;
        return kTsqOk;
    }

    // In bytes, 600 MiB by default; a test lowers it to reach the limit after a few frames.
    std::uint64_t limit = 0x25800000;
    bool failCreate = false;
    int creates = 0, closes = 0, open = 0;
};
