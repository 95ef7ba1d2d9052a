// The CSV and single-frame tsq writers of the output jobs.
#include "output/OutputListManager.h"
#include "output/OutputFiles.h"

#include "recording/RawRecorder.h"
#include "recording/RecordFileNames.h"
#include "recording/TsqFileApi.h"

#include "common/DebugTrace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The output files are opened without QIODevice::Text, so these two bytes reach the disk unchanged
// on every platform.
constexpr const char* kLineEnd = "\r\n";

// "%.2f" as printf gives it in the "C" locale, whatever LC_NUMERIC says. A float times 100 is exact
// in a double (24 + 7 bits), so rounding that product to an integer, ties to even as printf does,
// gives printf's digits without the general conversion.
void AppendFixed2(std::string& out, float value) {
    // Below 1e9 the cents stay under 1e11, at most 11 digits, so they fit the integer and, with
    // point and sign, the 24-byte buffer. NaN, infinities and larger values take the general
    // conversion at the end.
    if (std::isfinite(value) && std::fabs(value) < 1e9f) {
        // A tie shows the rounding: 0.125 gives 12.5, which becomes 12 and prints as 0.12.
        const double cents = std::nearbyint(double(value) * 100.0);
        auto n = static_cast<std::uint64_t>(std::fabs(cents));
        char buf[24];
        char* end = buf + sizeof buf;
        // Digits come out lowest first, so the text is built backwards from the end of the buffer:
        // 36.5 is 3650 cents, written as 0, 5, the point, 6, 3.
        char* p = end;
        *--p = char('0' + n % 10);
        n /= 10;
        *--p = char('0' + n % 10);
        n /= 10;
        *--p = '.';
        // Runs at least once, so that 0.05 keeps its leading zero instead of starting with the
        // point.
        do {
            *--p = char('0' + n % 10);
            n /= 10;
        } while (n);
        // The sign is read from the value because the cents may have rounded to zero: -0.001
        // prints as -0.00, like printf.
        if (std::signbit(value))
            *--p = '-';
        out.append(p, end);
        return;
    }
    // The largest float has 39 digits before the point, so sign, point and two decimals still fit
    // in 64 bytes.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
}

bool WriteAll(QFile& file, const std::string& text) {
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// Writes one text row per image row. The cell callback appends its text to the line, or nothing
// for a blank field; the comma is added either way, so columns stay aligned. The path may come
// back changed to a numbered name.
template <class Cell>
bool WriteGrid(QString& path, int width, int height, Cell cell) {
    QFile file;
    if (!CreateNewOutputFile(path, file)) {
        DebugTrace("[ %s ] %s cannot be created.", "COutputListManager::OutputCSV", path.toUtf8().constData());
        return false;
    }
    std::string line;
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        line.clear();
        for (int x = 0; x < width; ++x) {
            cell(line, x, y);
            if (x + 1 < width)
                line += ',';
        }
        line += kLineEnd;
        // A short write clears ok, which ends the row loop; the rows already written stay in the
        // file.
        ok = WriteAll(file, line);
    }
    file.close();
    // Closing flushes what QFile still buffers, so a full disk may show up only here; the error
    // has to be read after close.
    return ok && file.error() == QFileDevice::NoError;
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

// Copies bytes because the header fields start at odd offsets such as 1 and 5, where a direct int
// store would be misaligned. The value is stored in the machine's own byte order.
void PutI32(std::uint8_t* at, std::int32_t v) {
    std::memcpy(at, &v, sizeof v);
}

} // namespace

// Opens a file that did not exist before, so no earlier output is overwritten. If the name is
// taken, a numbered one is reserved and path is updated to it, which tells the caller where the
// data went.
bool CreateNewOutputFile(QString& path, QFile& file) {
    if (path.isEmpty())
        return false;
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    // NewOnly also fails for reasons such as a missing folder or denied access. Another number
    // would not help there, so only a name already in use goes on.
    if (!QFileInfo::exists(path))
        return false;
    const auto numbered = recording::ReserveNumberedName(path.toUtf8().toStdString());
    if (!numbered)
        return false;
    path = QString::fromStdString(*numbered);
    file.setFileName(path);
    // The reserved file is empty and ours.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool COutputListManager::OutputFrameCSV(QString& path, const _output_frame_info_& s) {
    const float* t = s.m_temp.data();
    const int w = s.m_nWidth;
    return WriteGrid(path, w, s.m_nHeight,
                     [&](std::string& out, int x, int y) { AppendFixed2(out, t[std::size_t(y) * w + x]); });
}

// Both bounds are inclusive and pixels outside them leave blank fields: with 30 to 40, 30.00 is
// written and 41.00 is not. A NaN fails both comparisons and is left blank too.
bool COutputListManager::OutputIsothermCSV(QString& path, const _output_frame_info_& s, float low, float high) {
    const float* t = s.m_temp.data();
    const int w = s.m_nWidth;
    return WriteGrid(path, w, s.m_nHeight, [&](std::string& out, int x, int y) {
        const float v = t[std::size_t(y) * w + x];
        if (low <= v && v <= high)
            AppendFixed2(out, v);
    });
}

// Writes the ROI's bounding box as a grid, blank where the mask lacks the ROI's bit. A slot within
// the condition range selects that condition's box and, if flagged, its locally corrected
// temperatures; any other slot uses the frame's temperatures and m_roiBox.
bool COutputListManager::OutputROICSV(QString& path, const _output_frame_info_& s, int roiIdx, int slot) {
    const bool local = slot >= 0 && slot < kOutputConditionRois && s.m_bRoiTempLocal[std::size_t(slot)];
    const float* t = local ? s.m_roiTemp[std::size_t(slot)].data() : s.m_temp.data();
    // An index out of range must not reach the shift; it gets bit 0, which matches no pixel, so
    // its cells are all blank.
    const std::uint32_t bit = roiIdx >= 0 && roiIdx < kOutputRoiSlots ? 1u << roiIdx : 0u;
    std::array<int, 4> box =
        slot >= 0 && slot < kOutputConditionRois ? s.m_conditionBox[std::size_t(slot)] : s.m_roiBox;
    // The box never reaches beyond the image.
    box[0] = std::max(box[0], 0);
    box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], s.m_nWidth - 1);
    box[3] = std::min(box[3], s.m_nHeight - 1);
    const int w = s.m_nWidth;
    // Box edges are inclusive, hence the + 1: 10 to 19 is 10 columns. A box lying outside the
    // image turns negative after clipping and is held at 0.
    const int cols = std::max(box[2] - box[0] + 1, 0);
    const int rows = std::max(box[3] - box[1] + 1, 0);
    return WriteGrid(path, cols, rows, [&](std::string& out, int x, int y) {
        // Cell positions are relative to the box, but temperatures and mask cover the whole image.
        // With w = 640 and the box at left 10, top 5, cell (2, 1) is 6 * 640 + 12 = 3852.
        const std::size_t at = std::size_t(box[1] + y) * w + std::size_t(box[0] + x);
        if (s.m_roiMask[at] & bit)
            AppendFixed2(out, t[at]);
    });
}

// The order of the values must match the header that OutputStatROICSV writes. The time is followed
// by a bare comma, the later values by a comma and a space, and the last one by the line end
// alone.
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

bool COutputListManager::OutputStatROICSV(const QString& path, const _output_frame_info_& s, int roiIdx) {
    const _output_roi_info_* roi = nullptr;
    // The count is capped at the array size. The loop does not stop at a match, so with duplicate
    // indexes the last record wins.
    for (int i = 0; i < std::min(s.m_nROICount, kOutputRoiSlots); ++i)
        if (s.m_roi[std::size_t(i)].m_nIndex == roiIdx)
            roi = &s.m_roi[std::size_t(i)];
    // Checked before opening, because an append open would create an empty file for an ROI that is
    // not in the frame.
    if (!roi || path.isEmpty())
        return false;
    // Has to be asked before the open, which creates the file; afterwards it would be true each
    // time and the header would never be written.
    const bool existed = QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        DebugTrace("[ %s ] %s cannot be opened.", "COutputListManager::OutputStatROICSV", path.toUtf8().constData());
        return false;
    }
    std::string text;
    if (!existed) {
        const std::string n = roi->m_strName;
        text = "Time,[Min]_" + n + ",[Max]_" + n + ",[Avg]_" + n + ",[Std]_" + n + ",[Pixels]_" + n + ",[Emissivity]_" +
               n + ",[Atm Temp]_" + n + ",[Atm Tran]_" + n + ",[ZeroOffset]_" + n + kLineEnd;
    }
    text += FormatStatROIRow(Clock().Now(), *roi);
    const bool ok = WriteAll(file, text);
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

// Saves one frame as a tsq file in a fixed order: build both headers, check the size, reserve the
// name, then create, write and close through the tsq API. Both the job and the frame are modified;
// path returns the name really used.
bool COutputListManager::OutputSingleFrame(_output_data_info_& job, _output_frame_info_& s, QString& path) {
    const char* fn = "COutputListManager::OutputSingleFrame";
    const platform::LocalTime now = Clock().Now();
    const auto* info = reinterpret_cast<const std::uint8_t*>(&s.m_camData.cameraInfo);
    job.m_nModelCode = info[4];

    RawFrame frame;
    frame.raw = s.m_raw.data();
    frame.width = s.m_nWidth;
    frame.height = s.m_nHeight;
    frame.cameraInfo = info;
    // GetViewFacts stores 0xFF as the dynamic range when the screen has no option record.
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
    // The raw buffer needs one row beyond the image: 640 x 480 takes 307200 + 640 = 307840
    // samples. Checking before the reservation keeps a refused frame from leaving an empty file.
    if (TsqRowWidth(pixels) != s.m_nWidth || s.m_raw.size() < pixels + std::size_t(s.m_nWidth)) {
        DebugTrace("[ %d ] %s Fail. ( %d x %d is no camera size ).", job.m_nScreenIdx, fn, s.m_nWidth, s.m_nHeight);
        return false;
    }
    // The file is reserved first: the writer below replaces what it opens.
    if (path.isEmpty())
        return false;
    std::string target = path.toUtf8().toStdString();
    if (!recording::ReserveNewFile(target)) {
        // errno is saved at once, since later calls may overwrite it before it is tested and
        // traced.
        const int err = errno;
        const auto numbered = err == EEXIST ? recording::ReserveNumberedName(target) : std::nullopt;
        if (!numbered) {
            DebugTrace("[ %d ] %s Fail. ( %s cannot be created: %s ).", job.m_nScreenIdx, fn, target.c_str(),
                       std::strerror(err));
            return false;
        }
        target = *numbered;
        path = QString::fromStdString(target);
    }

    ITsqFileApi& tsq = Tsq();
    const std::string name = GetOutputName(job).toUtf8().toStdString();
    const std::int16_t created = tsq.Create(&job.m_hTsq, target, s.m_fileHeader.data(), s.m_dataHeader.data());
    if (created != kTsqOk) {
        DebugTrace("[ %d ] %s QVSDK_CreateTSQ Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, created, name.c_str());
        job.m_hTsq = nullptr;
        return false;
    }
    // Recorder mask 1 in the trailer row, when the row is wide enough to hold it.
    if (std::size_t(s.m_nWidth) * 2 >= kTrailerMaskOffset + 4) {
        const std::uint32_t mask = 1;
        std::memcpy(reinterpret_cast<std::uint8_t*>(s.m_raw.data() + pixels) + kTrailerMaskOffset, &mask, 4);
    }
    const std::int16_t written =
        tsq.Write(job.m_hTsq, s.m_raw.data(), std::uint32_t(pixels), 0, &job.m_nTsqFrameCount, job.m_nModelCode);
    if (written != kTsqOk)
        DebugTrace("[ %d ] %s QVSDK_Write Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, written, name.c_str());
    // Closed even after a failed write, so the handle is released; the write result is judged
    // afterwards.
    const std::int16_t closed = tsq.Close(&job.m_hTsq);
    job.m_hTsq = nullptr;
    if (closed != kTsqOk) {
        DebugTrace("[ %d ] %s QVSDK_CloseTSQ Fail. [ %d ] ( %s ).", job.m_nScreenIdx, fn, closed, name.c_str());
        return false;
    }
    if (written != kTsqOk)
        return false;
    DebugTrace("[ %d ] %s OK ( %s ).", job.m_nScreenIdx, fn, name.c_str());
    job.m_nTsqFrameCount = 0;
    return true;
}
