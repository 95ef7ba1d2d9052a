#include "TsqFile.h"

#include "qv_link/QvLinkTsq.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlink::tsq {

int WidthFromPixelCount(long pixelCount) {
    if (pixelCount == 786432)
        return 1024;
    if (pixelCount == 307200)
        return 640;
    if (pixelCount >= 76800 && pixelCount <= 77039)
        return 320;
    return 384;
}

FrameGeometry IrFrameGeometry(std::uint8_t modelCode, long pixelCount, bool withTimeRow) {
    FrameGeometry g;
    g.width = WidthFromPixelCount(pixelCount);
    const auto n = static_cast<std::uint64_t>(pixelCount);
    if (!withTimeRow) {
        g.pixels = n;
        g.length = 2 * n + 8;
        return g;
    }
    g.timeRow = modelCode >= 20;
    g.pixels = modelCode >= 32 ? n + static_cast<std::uint64_t>(g.width) : n;
    // marker and value (8 bytes) plus the time row fill exactly one image row.
    g.length = 2 * g.pixels + (g.timeRow ? 2 * static_cast<std::uint64_t>(g.width) : 8);
    return g;
}

namespace {

bool MarkerAt(std::FILE* file, long offset) {
    std::uint8_t b[4];
    if (fseeko(file, offset, SEEK_SET) != 0 || std::fread(b, 1, 4, file) != 4)
        return false;
    const std::uint32_t v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return v == IRF_FRAME_MARKER;
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t at) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

} // namespace

long DetectFirstFrame(std::FILE* file) {
    if (MarkerAt(file, kFirstFrame))
        return kFirstFrame;
    if (MarkerAt(file, kFirstFrameOldHeader))
        return kFirstFrameOldHeader;
    // No frame yet: an older file holds exactly its two headers.
    return FileSize(file) == kFirstFrameOldHeader ? kFirstFrameOldHeader : kFirstFrame;
}

long long FileSize(std::FILE* file) {
    if (std::fflush(file) != 0)
        return -1;
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0)
        return -1;
    return st.st_size;
}

bool AppendWhole(std::FILE* file, const Piece* pieces, int count) {
    const long long end = FileSize(file);
    if (end < 0)
        return false;
    const int fd = fileno(file);
    off_t at = static_cast<off_t>(end);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        ok = WriteAllAt(fd, pieces[i].data, pieces[i].size, at);
        at += static_cast<off_t>(pieces[i].size);
    }
    if (!ok && ::ftruncate(fd, static_cast<off_t>(end)) != 0) {
        // Nothing more can be done; the reader stops at the partial frame.
    }
    fseeko(file, 0, SEEK_END);
    return ok;
}

bool HasTsqExtension(const char* path) {
    const std::size_t len = std::strlen(path);
    if (len < 3)
        return false;
    const char* ext = path + len - 3;
    return std::tolower(static_cast<unsigned char>(ext[0])) == 't' &&
           std::tolower(static_cast<unsigned char>(ext[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'q';
}

} // namespace qvlink::tsq
