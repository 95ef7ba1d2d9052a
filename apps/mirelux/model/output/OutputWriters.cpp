// The CSV and single-frame tsq writers of the output jobs.
#include "model/output/OutputListManager.h"
#include "model/output/OutputFiles.h"

#include "model/recording/RawRecorder.h"
#include "model/recording/RecordFileNames.h"
#include "model/recording/TsqFileApi.h"

#include "common/DebugTrace.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kLineEnd = "\r\n";

// Room one cell and its comma may take: "-", the 39 digits of FLT_MAX, ".00", ",". The short form
// stores 8 bytes at once, which this room also covers.
constexpr std::size_t kMaxCell = 48;

constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// The two digits of v (0 to 99) as a little-endian 16-bit word: the tens in the first byte.
inline std::uint64_t PairWord(std::uint32_t v) {
    std::uint16_t w;
    std::memcpy(&w, kPairs + 2 * v, sizeof w);
    return w;
}

// Adding and taking away 2^52 rounds a magnitude below 2^52 to an integer in the current rounding mode.
constexpr double kTwo52 = 4503599627370496.0;

// A non-negative value below 2^31 rounded to an integer in the current rounding mode.
inline std::uint32_t RoundToUnsigned(double v) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_cvtsd_si32(_mm_set_sd(v)));
#else
    return static_cast<std::uint32_t>((v + kTwo52) - kTwo52);
#endif
}

// The rare cells, out of line: NaN, infinities and values of five or more whole digits.
[[gnu::noinline]] char* PutWideFixed2Comma(char* p, float value) {
    if (!(std::fabs(value) < 1e9f)) {
        // printf's spelling ("nan", "-inf", all digits).
        p = std::to_chars(p, p + kMaxCell, double(value), std::chars_format::fixed, 2).ptr;
        *p = ',';
        return p + 1;
    }
    const auto cents = static_cast<std::uint64_t>((std::fabs(double(value) * 100.0) + kTwo52) - kTwo52);
    if (std::signbit(value))
        *p++ = '-';
    const auto fraction = std::uint32_t(cents % 100);
    auto whole = std::uint32_t(cents / 100); // below 10^9
    char digits[10];
    char* d = digits + sizeof digits;
    while (whole >= 100) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole >= 10) {
        d -= 2;
        std::memcpy(d, kPairs + 2 * whole, 2);
    } else {
        *--d = char('0' + whole);
    }
    const auto count = std::size_t(digits + sizeof digits - d);
    std::memcpy(p, d, count);
    p += count;
    *p++ = '.';
    std::memcpy(p, kPairs + 2 * fraction, 2);
    p[2] = ',';
    return p + 3;
}

// Writes "%.2f" as printf gives it in the "C" locale, whatever LC_NUMERIC says, and a comma at p;
// returns the end. A float times 100 is exact in a double (24 + 7 bits), so rounding that product to
// an integer in the current rounding mode (ties to even by default), as printf rounds, gives printf's
// digits without the general conversion (one instruction here). Ties to even are symmetric, so the magnitude is rounded and the sign
// written apart. Whole parts of up to four digits, every temperature a camera measures, are built as
// one 8-byte word (digits, point, cents, comma) whose leading zeros are shifted out.
[[gnu::always_inline]] inline char* PutFixed2Comma(char* p, float value) {
    const double magnitude = std::fabs(double(value) * 100.0);
    // Cents that round below 10^6; NaN fails the test too.
    if (!(magnitude < 999999.5)) [[unlikely]]
        return PutWideFixed2Comma(p, value);
    const std::uint32_t c = RoundToUnsigned(magnitude);
    *p = '-';
    p += std::signbit(value) ? 1 : 0;
    const std::uint32_t whole = c / 100, fraction = c - 100 * whole;
    const std::uint32_t high = c / 10000, low = whole - 100 * high;
    std::uint64_t word = PairWord(high) | PairWord(low) << 16 | std::uint64_t('.') << 32 | PairWord(fraction) << 40 |
                         std::uint64_t(',') << 56;
    static_assert(std::endian::native == std::endian::little);
    // Neighbouring pixels mostly have as many whole digits as each other, so these branches go the
    // same way cell after cell; the next cell's place is then known without waiting for this one.
    std::size_t length = sizeof word;
    if (whole < 1000) {
        if (whole >= 100) {
            word >>= 8;
            length -= 1;
        } else if (whole >= 10) {
            word >>= 16;
            length -= 2;
        } else {
            word >>= 24;
            length -= 3;
        }
    }
    std::memcpy(p, &word, sizeof word);
    return p + length;
}

char* PutComma(char* p) {
    *p = ',';
    return p + 1;
}

void AppendFixed2(std::string& out, float value) {
    char buf[kMaxCell];
    out.append(buf, PutFixed2Comma(buf, value) - 1);
}

// Cells, each with its comma, are written straight into the pending text (room for a whole row is
// made once per row), which goes to the file in blocks of a few
// hundred kilobytes rather than a call per row.
template <class Cell>
bool WriteGrid(QString& path, int width, int height, OutputWriteResult* result, Cell cell) {
    OutputFile file(result);
    if (!file.Create(path)) {
        DebugTrace("[ %s ] %s cannot be created: %s.", "COutputListManager::OutputCSV", path.toUtf8().constData(),
                   std::strerror(file.Error()));
        return false;
    }
    constexpr std::size_t kBlock = std::size_t(1) << 18;
    const std::size_t rowRoom = std::size_t(std::max(width, 0)) * (kMaxCell + 1) + 2;
    // A block and one row more: a row is written whole before the block goes to the file.
    const std::size_t room = kBlock + rowRoom;
    const auto text = std::make_unique_for_overwrite<char[]>(room);
    std::size_t used = 0;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        char* const start = text.get() + used;
        char* p = start;
        for (int x = 0; x < width; ++x)
            p = cell(p, x, y);
        // The row's last comma becomes its line end.
        p -= width > 0 ? 1 : 0;
        *p++ = '\r';
        *p++ = '\n';
        used += std::size_t(p - start);
        if (used >= kBlock || y + 1 == height) {
            ok = file.Write(text.get(), used);
            used = 0;
        }
    }
    ok = file.Close() && ok;
    if (!ok) {
        // A file cut short (a full disk) ends inside a number: no such file is left under a name
        // that looks like a whole recording.
        DebugTrace("[ %s ] %s cut short: %s: removed.", "COutputListManager::OutputCSV", path.toUtf8().constData(),
                   std::strerror(file.Error()));
        file.Discard(path);
    }
    return ok;
}

// The trailer row width the camera SDK's writer assumes for a pixel count.
int TsqRowWidth(std::size_t pixels) {
    if (pixels == 786432)
        return 1024;
    if (pixels == 307200)
        return 640;
    if (pixels >= 76800 && pixels <= 77039)
        return 320;
    return 384;
}

void PutI32(std::uint8_t* at, std::int32_t v) {
    std::memcpy(at, &v, sizeof v);
}

} // namespace

OutputFile::~OutputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OutputFile::Fail(int err) {
    if (m_error == 0)
        m_error = err ? err : EIO;
    if (m_result)
        m_result->Failed(m_error);
    return false;
}

bool OutputFile::Create(QString& path) {
    if (path.isEmpty())
        return Fail(ENOENT);
    const std::string target = path.toUtf8().toStdString();
    m_fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (m_fd >= 0)
        return Opened();
    if (errno != EEXIST)
        return Fail(errno);
    errno = 0;
    const auto numbered = recording::ReserveNumberedName(target);
    if (!numbered)
        return Fail(errno ? errno : EEXIST);
    // The reserved file is empty and ours.
    m_fd = ::open(numbered->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    path = QString::fromStdString(*numbered);
    return Opened();
}

bool OutputFile::OpenAppend(const QString& path, bool& existed) {
    if (path.isEmpty())
        return Fail(ENOENT);
    const std::string target = path.toUtf8().toStdString();
    struct stat st {};
    existed = ::stat(target.c_str(), &st) == 0;
    // Never waits on a pipe that stands at the name.
    m_fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return Fail(errno);
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode))
        m_sizeAtOpen = std::uint64_t(st.st_size);
    return Opened();
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return Fail(EBADF);
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool OutputFile::Truncate(std::uint64_t size) {
    return m_fd >= 0 && ::ftruncate(m_fd, off_t(size)) == 0;
}

void OutputFile::Discard(const QString& path) {
    (void)Close();
    std::error_code ec;
    std::filesystem::remove(path.toUtf8().toStdString(), ec);
}

bool OutputFile::Opened() {
    if (m_result)
        m_result->opened = true;
    return true;
}

bool OutputFile::Close() {
    if (m_fd < 0)
        return m_error == 0;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        Fail(errno);
    return m_error == 0;
}

bool COutputListManager::OutputFrameCSV(QString& path, const _output_frame_info_& s, OutputWriteResult* result) {
    const float* t = s.m_temp.data();
    const int w = s.m_nWidth;
    return WriteGrid(path, w, s.m_nHeight, result,
                     [&](char* p, int x, int y) { return PutFixed2Comma(p, t[std::size_t(y) * w + x]); });
}

bool COutputListManager::OutputIsothermCSV(QString& path, const _output_frame_info_& s, float low, float high,
                                           OutputWriteResult* result) {
    const float* t = s.m_temp.data();
    const int w = s.m_nWidth;
    return WriteGrid(path, w, s.m_nHeight, result, [&](char* p, int x, int y) {
        const float v = t[std::size_t(y) * w + x];
        return low <= v && v <= high ? PutFixed2Comma(p, v) : PutComma(p);
    });
}

bool COutputListManager::OutputROICSV(QString& path, const _output_frame_info_& s, int roiIdx, int slot,
                                      OutputWriteResult* result) {
    const bool local = slot >= 0 && slot < kOutputConditionRois && s.m_bRoiTempLocal[std::size_t(slot)];
    const float* t = local ? s.m_roiTemp[std::size_t(slot)].data() : s.m_temp.data();
    const std::uint32_t bit = roiIdx >= 0 && roiIdx < kOutputRoiSlots ? 1u << roiIdx : 0u;
    std::array<int, 4> box =
        slot >= 0 && slot < kOutputConditionRois ? s.m_conditionBox[std::size_t(slot)] : s.m_roiBox;
    // The box never reaches beyond the image.
    box[0] = std::max(box[0], 0);
    box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], s.m_nWidth - 1);
    box[3] = std::min(box[3], s.m_nHeight - 1);
    const int w = s.m_nWidth;
    const int cols = std::max(box[2] - box[0] + 1, 0);
    const int rows = std::max(box[3] - box[1] + 1, 0);
    return WriteGrid(path, cols, rows, result, [&](char* p, int x, int y) {
        const std::size_t at = std::size_t(box[1] + y) * w + std::size_t(box[0] + x);
        return s.m_roiMask[at] & bit ? PutFixed2Comma(p, t[at]) : PutComma(p);
    });
}

std::string COutputListManager::FormatStatROIRow(const platform::LocalTime& t, const _output_roi_info_& r) {
    std::string row = FormatString("%.4d/%.2d/%.2d %.2d:%.2d:%.2d:%.3d,", t.year, t.month, t.day, t.hour, t.minute,
                                   t.second, t.millisecond);
    const auto num = [&row](float v, bool last = false) {
        AppendFixed2(row, v);
        if (!last)
            row += ", ";
    };
    num(r.m_fMin);
    num(r.m_fMax);
    num(r.m_fAvg);
    num(r.m_fStd);
    row += std::to_string(r.m_nPixelCount) + ", ";
    num(r.m_fEmissivity);
    num(r.m_fAtmTemp);
    num(r.m_fAtmTrans);
    num(r.m_fZeroOffset, true);
    row += kLineEnd;
    return row;
}

bool COutputListManager::OutputStatROICSV(const QString& path, const _output_frame_info_& s, int roiIdx,
                                          OutputWriteResult* result) {
    const _output_roi_info_* roi = nullptr;
    for (int i = 0; i < std::min(s.m_nROICount, kOutputRoiSlots); ++i)
        if (s.m_roi[std::size_t(i)].m_nIndex == roiIdx)
            roi = &s.m_roi[std::size_t(i)];
    if (!roi || path.isEmpty())
        return false;
    OutputFile file(result);
    bool existed = false;
    if (!file.OpenAppend(path, existed)) {
        DebugTrace("[ %s ] %s cannot be opened: %s.", "COutputListManager::OutputStatROICSV", path.toUtf8().constData(),
                   std::strerror(file.Error()));
        return false;
    }
    const std::uint64_t whole = file.SizeAtOpen();
    std::string text;
    if (!existed) {
        const std::string n = roi->m_strName;
        text = "Time,[Min]_" + n + ",[Max]_" + n + ",[Avg]_" + n + ",[Std]_" + n + ",[Pixels]_" + n + ",[Emissivity]_" +
               n + ",[Atm Temp]_" + n + ",[Atm Tran]_" + n + ",[ZeroOffset]_" + n + kLineEnd;
    }
    text += FormatStatROIRow(Clock().Now(), *roi);
    if (!file.Write(text.data(), text.size())) {
        // The rows written before stay whole; a row cut short (a full disk) goes, and so does a
        // file that has no whole row.
        DebugTrace("[ %s ] %s cut short: %s: its last row removed.", "COutputListManager::OutputStatROICSV",
                   path.toUtf8().constData(), std::strerror(file.Error()));
        if (!existed) {
            file.Discard(path);
            return false;
        }
        (void)file.Truncate(whole);
        (void)file.Close();
        return false;
    }
    return file.Close();
}

bool COutputListManager::OutputSingleFrame(_output_data_info_& job, _output_frame_info_& s, QString& path,
                                           OutputWriteResult* result) {
    OutputWriteResult ignored;
    OutputWriteResult& r = result ? *result : ignored;
    const char* fn = "COutputListManager::OutputSingleFrame";
    const platform::LocalTime now = Clock().Now();
    const auto* info = reinterpret_cast<const std::uint8_t*>(&s.m_camData.cameraInfo);
    job.m_nModelCode = s.m_camData.cameraInfo.modelCode;

    RawFrame frame;
    frame.raw = s.m_raw.data();
    frame.width = s.m_nWidth;
    frame.height = s.m_nHeight;
    frame.cameraInfo = info;
    frame.hasOptions = s.m_nDynamicRange != 0xFF;
    frame.dynamicRange = s.m_nDynamicRange;
    frame.emissivity = s.m_fEmissivity;
    frame.atmTemp = s.m_fAtmTemp;
    frame.atmTrans = s.m_fAtmTrans;
    frame.zeroOffset = s.m_fZeroOffset;
    const auto fileHeader = BuildTsqFileHeader(frame);
    auto dataHeader = BuildTsqDataHeader(frame);
    // The stamp is the job clock's, like every other stamp of the output.
    PutI32(&dataHeader[1], now.year);
    PutI32(&dataHeader[5], now.month);
    PutI32(&dataHeader[9], now.day);
    PutI32(&dataHeader[13], now.hour);
    PutI32(&dataHeader[17], now.minute);
    PutI32(&dataHeader[21], now.second);
    std::memcpy(s.m_fileHeader.data(), fileHeader.data(), fileHeader.size());
    std::memcpy(s.m_dataHeader.data(), dataHeader.data(), dataHeader.size());

    // The camera SDK takes the row width from the pixel count; any other size would make it read past
    // the frame's trailer row.
    const std::size_t pixels = std::size_t(s.m_nWidth) * std::size_t(s.m_nHeight);
    if (TsqRowWidth(pixels) != s.m_nWidth || s.m_raw.size() < pixels + std::size_t(s.m_nWidth)) {
        DebugTrace("[ %d ] %s Fail. ( %d x %d is no camera size ).", job.m_nScreenIdx, fn, s.m_nWidth, s.m_nHeight);
        return false;
    }
    // The file is reserved first: the writer below replaces what it opens.
    if (path.isEmpty())
        return false;
    std::string target = path.toUtf8().toStdString();
    if (!recording::ReserveNewFile(target)) {
        const int err = errno;
        const auto numbered = err == EEXIST ? recording::ReserveNumberedName(target) : std::nullopt;
        if (!numbered) {
            DebugTrace("[ %d ] %s Fail. ( %s cannot be created: %s ).", job.m_nScreenIdx, fn, target.c_str(),
                       std::strerror(err));
            r.Failed(err);
            return false;
        }
        target = *numbered;
        path = QString::fromStdString(target);
    }

    ITsqFileApi& tsq = Tsq();
    const std::string name = GetOutputName(job).toUtf8().toStdString();
    errno = 0;
    const std::int16_t created = tsq.Create(&job.m_hTsq, target, s.m_fileHeader.data(), s.m_dataHeader.data());
    if (created != kTsqOk) {
        const int err = errno;
        DebugTrace("[ %d ] %s QVSDK_CreateTSQ Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, created, name.c_str());
        job.m_hTsq = nullptr;
        // The reserved name goes with the failure: no empty file is left behind.
        std::error_code ec;
        std::filesystem::remove(target, ec);
        r.Failed(err);
        return false;
    }
    r.opened = true;
    // Recorder mask 1 in the trailer row, when the row is wide enough to hold it.
    if (std::size_t(s.m_nWidth) * 2 >= kTrailerMaskOffset + 4) {
        const std::uint32_t mask = 1;
        std::memcpy(reinterpret_cast<std::uint8_t*>(s.m_raw.data() + pixels) + kTrailerMaskOffset, &mask, 4);
    }
    errno = 0;
    const std::int16_t written =
        tsq.Write(job.m_hTsq, s.m_raw.data(), std::uint32_t(pixels), 0, &job.m_nTsqFrameCount, job.m_nModelCode);
    if (written != kTsqOk) {
        r.Failed(errno);
        DebugTrace("[ %d ] %s QVSDK_Write Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, written, name.c_str());
    }
    errno = 0;
    const std::int16_t closed = tsq.Close(&job.m_hTsq);
    job.m_hTsq = nullptr;
    if (closed != kTsqOk) {
        r.Failed(errno);
        DebugTrace("[ %d ] %s QVSDK_CloseTSQ Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, closed, name.c_str());
        return false;
    }
    if (written != kTsqOk)
        return false;
    DebugTrace("[ %d ] %s OK ( %s ).", job.m_nScreenIdx, fn, name.c_str());
    job.m_nTsqFrameCount = 0;
    return true;
}
