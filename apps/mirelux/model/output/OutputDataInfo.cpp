/*
 * Allocates the frame buffers an output job reuses and answers what a job kind is called, which
 * extension it writes, how it is stopped and whether the user names its file. A job builds all its
 * snapshots at once and queues them as free, so their pixel planes exist before the first frame
 * arrives. The kind functions keep no state and switch on the number alone, with an empty or -1
 * answer for unknown kinds. The save dialog's table also decides which kinds the user may name.
 */
#include "model/output/OutputDataInfo.h"

#include "common/DebugTrace.h"

#include <QFileInfo>

#include <algorithm>
#include <new>

namespace {

// Negative sides count as 0, and both sides are widened before the multiplication so that the
// product is not formed in int.
std::size_t Plane(int width, int height) {
    return std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
}

} // namespace

// At 640 x 480 each plane has 307200 elements and m_raw 307840, one row more for the trailer.
_output_frame_info_::_output_frame_info_(int width, int height)
    : m_nWidth(width), m_nHeight(height), m_roiMask(Plane(width, height), 0), m_temp(Plane(width, height), 0.0f),
      m_colour(Plane(width, height), 0), m_raw(Plane(width, height + 1), 0) {
    for (auto& plane : m_roiTemp)
        plane.assign(Plane(width, height), 0.0f);
}

// Fills in place, so the planes keep their size and memory. The ROI temperature planes, extremes,
// ROI records and alarm list keep the previous frame's values until they are filled again.
void _output_frame_info_::Clear() {
    std::fill(m_roiMask.begin(), m_roiMask.end(), 0u);
    std::fill(m_temp.begin(), m_temp.end(), 0.0f);
    m_greyScale.fill(0.0f);
    std::fill(m_colour.begin(), m_colour.end(), 0u);
    m_fileHeader.fill(0);
    m_dataHeader.fill(0);
    std::fill(m_raw.begin(), m_raw.end(), std::uint16_t(0));
    m_strPath.clear();
    m_strNameFault.clear();
    for (auto& p : m_roiPaths)
        p.clear();
    // Null means nothing to draw, so a drawing left here would carry over to the next image.
    m_roiDrawing.reset();
    m_colorBar.reset();
}

_output_data_info_::_output_data_info_(int screenIdx, int kind, int width, int height, int alarmIdx, int alarmNumber)
    : m_nScreenIdx(screenIdx), m_nAlarmIdx(alarmIdx), m_nAlarmNumber(alarmNumber), m_nKind(std::uint32_t(kind)),
      m_nWidth(width), m_nHeight(height) {
    // m_snapshots owns the frames and the queue only borrows them. No lock is taken because no
    // other thread can know the job yet.
    for (auto& s : m_snapshots) {
        s = std::make_unique<_output_frame_info_>(width, height);
        m_freeQueue.push_back(s.get());
    }
}

_output_data_info_::~_output_data_info_() {
    DebugTrace("[ %d ] [ %s ] [ AlarmIdx %d ] %s Destructor", m_nScreenIdx, "_output_data_info_::~_output_data_info_",
               m_nAlarmNumber, GetTypeName(int(m_nKind)).toUtf8().constData());
}

// Words the alarm kinds itself and leaves the rest to OutputDisplayName. The range check stops a
// negative kind from turning into a large unsigned one.
QString _output_data_info_::GetTypeName(int kind) const {
    const int n = m_nAlarmNumber + 1;
    switch (kind) {
    case kAlarmCSV: return QStringLiteral("Record Alarm[%1] CSV").arg(n);
    case kAlarmROIsCSV: return QStringLiteral("Record Alarm[%1] ROIs CSV").arg(n);
    case kAlarmStatROIsCSV: return QStringLiteral("Record Alarm[%1] Stat ROIs CSV").arg(n);
    case kAlarmImage: return QStringLiteral("Record Alarm[%1] Image").arg(n);
    case kAlarmSingleFrame: return {};
    default:
        if (kind < 0 || kind > int(kRecordImage))
            return {};
        return OutputDisplayName(std::uint32_t(kind), m_strROIName, m_nIsoIdx, m_nAlarmNumber, false);
    }
}

// The caller owns the result. If a later snapshot fails to allocate, unwinding frees the earlier
// ones; exceptions other than bad_alloc pass through.
_output_data_info_* NewOutputDataInfo(int screenIdx, int kind, int width, int height, int alarmIdx, int alarmNumber) {
    try {
        return new _output_data_info_(screenIdx, kind, width, height, alarmIdx, alarmNumber);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// oneShot changes only the alarm kinds that use the lead word: kind 16 with alarmNumber 2 gives
// "Export Alarm[3] CSV", or "Record Alarm[3] CSV" without it.
QString OutputDisplayName(std::uint32_t kind, const QString& roiName, int isoIdx, int alarmNumber, bool oneShot) {
    const QString lead = oneShot ? QStringLiteral("Export") : QStringLiteral("Record");
    const int n = alarmNumber + 1;
    switch (kind) {
    case kExportCSV: return QStringLiteral("Export CSV");
    case kExportIsotherm: return QStringLiteral("Export Isotherm[%1]").arg(isoIdx + 1);
    case kExportBMP: return QStringLiteral("Export BMP");
    case kExportPNG: return QStringLiteral("Export PNG");
    case kExportJPEG: return QStringLiteral("Export JPEG");
    case kExportROICSV: return QStringLiteral("Export ROI(%1) CSV").arg(roiName);
    case kExportSingleFrame: return QStringLiteral("Export SingleFrame");
    case kRecordCSV: return QStringLiteral("Record CSV");
    case kRecordROICSV: return QStringLiteral("Record ROI(%1) CSV").arg(roiName);
    case kRecordStatROICSV: return QStringLiteral("Record StatROI(%1) CSV").arg(roiName);
    case kRecordImage: return QStringLiteral("Record Image");
    case kAlarmSingleFrame: return QStringLiteral("Export Alarm[%1] SingleFrame").arg(n);
    case kAlarmCSV: return QStringLiteral("%1 Alarm[%2] CSV").arg(lead).arg(n);
    case kAlarmROIsCSV: return QStringLiteral("%1 Alarm[%2] ROIs CSV").arg(lead).arg(n);
    case kAlarmStatROIsCSV: return QStringLiteral("%1 Alarm[%2] Stat ROIs CSV").arg(lead).arg(n);
    case kAlarmImage: return QStringLiteral("%1 Alarm[%2] Image").arg(lead).arg(n);
    default: return {};
    }
}

QString OutputFileExtension(std::uint32_t kind) {
    switch (kind) {
    case kExportCSV:
    case kExportIsotherm:
    case kExportROICSV:
    case kRecordCSV:
    case kRecordROICSV:
    case kRecordStatROICSV:
    case kAlarmCSV:
    case kAlarmROIsCSV:
    case kAlarmStatROIsCSV: return QStringLiteral(".csv");
    case kExportBMP: return QStringLiteral(".bmp");
    case kExportPNG: return QStringLiteral(".png");
    case kExportJPEG:
    case kRecordImage:
    case kAlarmImage: return QStringLiteral(".jpg");
    case kExportSingleFrame:
    case kAlarmSingleFrame: return QStringLiteral(".tsq");
    default: return {};
    }
}

int OutputStopCode(std::uint32_t kind) {
    switch (kind) {
    case kRecordCSV:
    case kRecordROICSV:
    case kRecordStatROICSV:
    case kRecordImage:
    case kAlarmCSV:
    case kAlarmROIsCSV:
    case kAlarmStatROIsCSV:
    // The enum leaves the number after each stoppable kind free, so 7 gives 8 and 22 gives 23
    // without meeting another kind.
    case kAlarmImage: return int(kind) + 1;
    default: return -1;
    }
}

// The factor 7 depends on kOutputConditionRois being 4. At 640 x 480 the planes take 8601600 bytes
// and the raw frame 615680, before the structures and the five-fold total.
std::size_t OutputJobBytes(int width, int height) {
    const std::size_t plane = Plane(width, height);
    // mask, temperatures, four ROI planes, colour: 4 bytes a pixel; the raw frame with its trailer row.
    const std::size_t perSnapshot = plane * 4 * 7 + Plane(width, height + 1) * 2 + sizeof(_output_frame_info_);
    return perSnapshot * kOutputSnapshots + sizeof(_output_data_info_);
}

OutputSaveDialog OutputSaveDialogOf(std::uint32_t kind) {
    QString text;
    switch (kind) {
    case kExportCSV: text = QStringLiteral("CSV File"); break;
    case kExportBMP: text = QStringLiteral("BMP Image File"); break;
    case kExportPNG: text = QStringLiteral("PNG Image File"); break;
    case kExportJPEG: text = QStringLiteral("JPG Image File"); break;
    case kExportSingleFrame: text = QStringLiteral("RAW Image File"); break;
    default: return {};
    }
    const QString pattern = QLatin1Char('*') + OutputFileExtension(kind);
    // For kind 0 this gives "All Files (*.*)|*.*|CSV File (*.csv)|*.csv||".
    return {pattern, QStringLiteral("All Files (*.*)|*.*|%1 (%2)|%2||").arg(text, pattern)};
}

QStringList DialogNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    // Texts sit at even places and patterns at odd ones, so every second part is kept; a last text
    // without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

bool IsOutputNamedByUser(std::uint32_t kind, bool automaticFileName) {
    return !automaticFileName && !OutputSaveDialogOf(kind).defaultName.isEmpty();
}

// "a.b.csv" gives the title "a.b" and the extension "csv", without the dot that
// OutputFileExtension includes.
void SetOutputManualName(_output_data_info_& job, const QString& path) {
    const QFileInfo info(path);
    job.m_strFullPath = info.absoluteFilePath();
    job.m_strFileName = info.fileName();
    job.m_strFileTitle = info.completeBaseName();
    job.m_strExt = info.suffix();
    job.m_strFolder = info.absolutePath() + QLatin1Char('/');
}
