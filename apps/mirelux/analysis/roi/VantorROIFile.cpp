// CVantorROI: ROI_INFO rows and .roi files.
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/SqlStatement.h"
#include "framework/controls/FieldLength.h"
#include "framework/util/ShownName.h"

#include "common/DebugTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

// The INSERT binds by position, so this order must match RowValues one for one. A new column needs
// its value at the same place there and a higher kRowValues.
constexpr const char* kRowColumns =
    "GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, ROI_SHOW_NAME, ROI_SHOW_MINMAX, ROI_SHOW_MINMAX_TEMP, ROI_COLOR, "
    "ROI_TYPE, LEFT, TOP, RIGHT, BOTTOM, POINT_CNT, POLYGON_POINT, ROI_LOCAL_PARAM, ROI_EMISSIVITY, ROI_ATM_TEMP, "
    "ROI_ATM_TRANS, ROI_ZERO_OFFSET";
constexpr int kRowValues = 20;

// Builds one row in kRowColumns order. The colour passes through a signed 32-bit integer, so one
// with its top bit set is stored as a negative number: 0xFF0000FF becomes -16776961.
std::vector<SqlValue> RowValues(const _scr_option_info_& o, const _roi_stats_info_& r, const std::string& pointText) {
    return {o.m_strGroupID.toStdString(),
            o.m_strCameraID.toStdString(),
            r.ROI_INDEX,
            r.ROI_NAME,
            r.ROI_SHOW_NAME,
            r.ROI_SHOW_MINMAX,
            r.ROI_SHOW_MINMAX_TEMP,
            int(std::int32_t(r.ROI_COLOR)),
            r.ROI_TYPE,
            r.LEFT,
            r.TOP,
            r.RIGHT,
            r.BOTTOM,
            r.POINT_CNT,
            pointText,
            r.ROI_LOCAL_PARAM,
            SqlRealText(r.ROI_EMISSIVITY, 2),
            SqlRealText(r.ROI_ATM_TEMP, 2),
            SqlRealText(r.ROI_ATM_TRANS, 2),
            int(std::trunc(r.ROI_ZERO_OFFSET))};
}

// Gives one parenthesised group for one row. DBInsertROI uses a single group; LoadROIFile joins
// several with commas into one INSERT.
std::string RowPlaceholders() {
    return "(" + SqlPlaceholders(kRowValues) + ")";
}

// Twenty ROIs of twenty vertices take a few kilobytes; a larger file is no ROI file and is not read.
constexpr std::uint64_t kLargestROIFile = 1u << 20;

// What one INI value may hold; longer values are cut.
constexpr std::size_t kIniValueBytes = 2047;

// A whole decimal number, or nothing: a file's "abc" or "3x" is no type or count.
std::optional<int> WholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // The sign is set aside only for the digit check, and the conversion below still gets it: "-2"
    // gives -2, while a lone "-" leaves no digits and gives nothing.
    const std::string_view digits =
        !text.empty() && (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // No range is checked here; ReadROIFile tests Depth, Type and POINT_CNT against their own
    // limits.
    return ini::ToInt(text);
}

// A file's value as a refusal quotes it: its first characters only.
std::string Quoted(const std::string& value) {
    constexpr int kShown = 24;
    const QString text = QString::fromStdString(value);
    const QString cut = fieldlength::CutToCharacters(text, kShown);
    // The dots appear only when the cut dropped something, which shows as a shorter text.
    return "\"" + cut.toStdString() + (cut.size() < text.size() ? "...\"" : "\"");
}

} // namespace

// A database set on the object takes the place of the shared instance. The row methods here all go
// through this call, so they reach the same one.
CDBManager& CVantorROI::Db() const {
    return m_pDB ? *m_pDB : CDBManager::GetInstance();
}

// Makes the POLYGON_POINT text. A line (type 1) uses its two ends from the rectangle fields, such
// as "10,20:30,40"; a polygon (type 4) lists its image points the same way. Other types give an
// empty text, their geometry being in LEFT, TOP, RIGHT and BOTTOM.
std::string CVantorROI::PointText(const _roi_stats_info_& r) {
    if (r.ROI_TYPE == 1)
        return FormatString("%d,%d:%d,%d", r.LEFT, r.TOP, r.RIGHT, r.BOTTOM);
    if (r.ROI_TYPE != 4)
        return {};
    std::string text;
    // The cap keeps the index within kRoiMaxPoints whatever the record's count says; a zero or
    // negative count gives an empty text.
    for (int i = 0; i < std::min(r.POINT_CNT, kRoiMaxPoints); ++i) {
        if (i)
            text += ':';
        text += FormatString("%d,%d", r.m_pImagePoints[std::size_t(i)].x, r.m_pImagePoints[std::size_t(i)].y);
    }
    return text;
}

// Does nothing in a player or without screen options: the options supply the group and camera that
// key the row. The other row methods keep the same rule.
void CVantorROI::DBInsertROI(const std::string& pointText, const _roi_stats_info_& roi) {
    if (IsPlayer() || !m_pScrOption)
        return;
    Db().ExecuteQuery({std::string("INSERT INTO ROI_INFO (") + kRowColumns + ") VALUES " + RowPlaceholders(),
                       RowValues(*m_pScrOption, roi, pointText)},
                      false);
}

// Writes the shape alone, leaving name, colour and measuring values as stored. The type is not
// written either, so a row keeps the type it was inserted with. Without a matching row the UPDATE
// changes nothing.
void CVantorROI::DBUpdateROIGeometry(const std::string& pointText, const _roi_stats_info_& roi) {
    if (IsPlayer() || !m_pScrOption)
        return;
    Db().ExecuteQuery(
        {"UPDATE ROI_INFO SET LEFT = ?, TOP = ?, RIGHT = ?, BOTTOM = ?, POINT_CNT = ?, POLYGON_POINT = ? "
         "WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
         {roi.LEFT, roi.TOP, roi.RIGHT, roi.BOTTOM, roi.POINT_CNT, pointText, m_pScrOption->m_strGroupID.toStdString(),
          m_pScrOption->m_strCameraID.toStdString(), roi.ROI_INDEX}},
        false);
}

// The counterpart of DBUpdateROIGeometry: it leaves the coordinates and points alone, so a
// property edit cannot overwrite a stored shape.
void CVantorROI::DBUpdateROIProperties(const _roi_stats_info_& roi) {
    if (IsPlayer() || !m_pScrOption)
        return;
    Db().ExecuteQuery({"UPDATE ROI_INFO SET ROI_NAME = ?, ROI_SHOW_NAME = ?, ROI_SHOW_MINMAX = ?, "
                       "ROI_SHOW_MINMAX_TEMP = ?, ROI_COLOR = ?, ROI_LOCAL_PARAM = ?, ROI_EMISSIVITY = ?, "
                       "ROI_ATM_TEMP = ?, ROI_ATM_TRANS = ?, ROI_ZERO_OFFSET = ? "
                       "WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
                       {roi.ROI_NAME, roi.ROI_SHOW_NAME, roi.ROI_SHOW_MINMAX, roi.ROI_SHOW_MINMAX_TEMP,
                        int(std::int32_t(roi.ROI_COLOR)), roi.ROI_LOCAL_PARAM, SqlRealText(roi.ROI_EMISSIVITY, 2),
                        SqlRealText(roi.ROI_ATM_TEMP, 2), SqlRealText(roi.ROI_ATM_TRANS, 2),
                        std::int64_t(std::lround(roi.ROI_ZERO_OFFSET)), m_pScrOption->m_strGroupID.toStdString(),
                        m_pScrOption->m_strCameraID.toStdString(), roi.ROI_INDEX}},
                      false);
}

// Applies one change to the live record and, where there is one, to its frozen copy, under a
// single edit lock. The callback can therefore run twice and should set values rather than add to
// them or use up what it captured. No row is written here. False means no camera or a slot out of
// range; an unused slot is still changed and gives true.
bool CVantorROI::WriteRecord(int slot, const std::function<void(_roi_stats_info_&)>& change, bool resend) {
    if (!m_pCamera || slot < 0 || slot >= kRoiCount)
        return false;
    EditLock lock(*this);
    _roi_stats_info_* roi = EditRec(slot);
    change(*roi);
    if (_roi_stats_info_* frozen = EditFreezeRec(slot))
        change(*frozen);
    // Sent after the change, so the configuration carries the new values. An unused slot is not
    // sent.
    if (resend && roi->m_bUsed)
        SendConfig(*roi);
    return true;
}

// Deletes the given slots' rows with one statement. An empty list returns early, since it would
// leave the IN list without a placeholder.
void CVantorROI::DBDeleteROIRows(const std::vector<int>& targets) {
    if (IsPlayer() || !m_pScrOption || targets.empty())
        return;
    // The values follow the order of the question marks: group, camera, then the slots. Three
    // slots make five values.
    std::vector<SqlValue> values{m_pScrOption->m_strGroupID.toStdString(), m_pScrOption->m_strCameraID.toStdString()};
    for (int slot : targets)
        values.emplace_back(slot);
    Db().ExecuteQuery({"DELETE FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX IN (" +
                           SqlPlaceholders(targets.size()) + ")",
                       std::move(values)},
                      false);
}

// Writes the used ROIs, without the fixed-role ones, as an INFO section and sections "ROI 1" up to
// Depth, the layout ReadROIFile expects. It works in a player too. On failure it returns false and
// fills why if given.
bool CVantorROI::SaveROIFile(const std::filesystem::path& path, std::string* why) {
    m_strFilePath = path;
    ini::IniFile file;
    int depth = 0;
    bool ok = true;
    // The file's text is made under the frame lock; the file is written after it.
    {
        // One lock spans both passes, so the Depth counted first agrees with the sections written
        // after it. Both loops must keep the same filter.
        qv::ReadLock lock(FrameLock());
        for (int i = 0; i < kRoiCount; ++i) {
            const _roi_stats_info_* r = Rec(i);
            if (r && r->m_bUsed && !IsFixedRole(i))
                ++depth;
        }
        ok = file.Set("INFO", "Depth", std::to_string(depth));
        int n = 0;
        for (int i = 0; i < kRoiCount; ++i) {
            const _roi_stats_info_* r = Rec(i);
            if (!r || !r->m_bUsed || IsFixedRole(i))
                continue;
            // Sections are numbered without gaps and slot numbers are not kept: used slots 2 and 5
            // become "ROI 1" and "ROI 2".
            m_strSection = FormatString("ROI %d", ++n);
            // A failed Set is remembered in ok while the loop goes on; the file is then not saved.
            const auto put = [&](const std::string& key, long long value) {
                ok &= file.Set(m_strSection, key, std::to_string(value));
            };
            // A name with a line break cannot stand on one line: it is written without one.
            std::string name = r->ROI_NAME;
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            ok &= file.Set(m_strSection, "Name", name);
            put("Color", std::int32_t(r->ROI_COLOR));
            put("Type", r->ROI_TYPE);
            switch (r->ROI_TYPE) {
            case 0:
            // Types 0 and 5 are single-point spots, so the top-left corner is enough to place them
            // again.
            case 5:
                put("POINT1_X", r->LEFT);
                put("POINT1_Y", r->TOP);
                break;
            case 2:
            case 3:
                put("POINT1_X", r->LEFT);
                put("POINT1_Y", r->TOP);
                put("POINT2_X", r->RIGHT);
                put("POINT2_Y", r->BOTTOM);
                break;
            case 1:
            case 4: {
                // Lines and polygons are written from their image points, with the count held to
                // kRoiMaxPoints. Keys count from 1, so point 0 becomes POINT1_X and POINT1_Y.
                const int count = std::clamp(r->POINT_CNT, 0, kRoiMaxPoints);
                put("POINT_CNT", count);
                for (int v = 0; v < count; ++v) {
                    put(FormatString("POINT%d_X", v + 1), r->m_pImagePoints[std::size_t(v)].x);
                    put(FormatString("POINT%d_Y", v + 1), r->m_pImagePoints[std::size_t(v)].y);
                }
                break;
            }
            default: break;
            }
        }
    }
    // Cleared so that an older error is not reported as this one. If a Set already failed, Save is
    // skipped, errno stays 0 and the general reason is used.
    errno = 0;
    ok = ok && file.Save(path);
    if (!ok) {
        // Kept at once, because the calls that build the message may change errno.
        const int err = errno;
        const std::string reason = err ? std::string(std::strerror(err)) : std::string("it could not be written");
        DebugTrace("[ %d ] [ %s ] ROI File Save Fail. [ %s ] [ %s ]", m_nScreenIdx, "CVantorROI::SaveROIFile",
                   path.string().c_str(), reason.c_str());
        if (why)
            *why = "The ROI file could not be saved: " + reason + ".\n" + path.string();
    }
    return ok;
}

// Reads from the section m_strSection names at that moment, so the section must be set before the
// call. The limit counts bytes, not characters.
std::string CVantorROI::GetINIString(const std::string& key) const {
    std::string value = m_ini.GetString(m_strSection, key);
    if (value.size() > kIniValueBytes)
        value.resize(kIniValueBytes);
    return value;
}

// Checks and parses a file without changing the object, and writes rois only on success. With
// alone set, the present user ROIs are not counted against the limits. A kROIFileTooMany result
// leaves why untouched.
CVantorROI::ROIFileResult CVantorROI::ReadROIFile(const std::filesystem::path& path, bool alone,
                                                  std::vector<FileROI>* rois, std::string* why) const {
    const auto refuse = [why](ROIFileResult result, std::string reason) {
        if (why)
            *why = std::move(reason);
        return result;
    };
    std::string unread;
    const std::optional<ini::IniFile> read = ini::IniFile::TryLoad(path, &unread, kLargestROIFile);
    if (!read)
        return refuse(kROIFileNoROI, "The file cannot be loaded: " + unread);
    const ini::IniFile& file = *read;
    const auto value = [&file](const std::string& section, const char* key) {
        std::string text = file.GetString(section, key);
        if (text.size() > kIniValueBytes)
            text.resize(kIniValueBytes);
        return text;
    };
    // Tests that the key exists, so a missing Depth gets a different message from one that is
    // present but empty or not a number.
    if (!file.Get("INFO", "Depth"))
        return refuse(kROIFileNoROI, "The file is no ROI file: it has no [INFO] section with a Depth.");
    const std::string depthText = value("INFO", "Depth");
    const std::optional<int> depth = WholeNumber(depthText);
    if (!depth || *depth < 1)
        return refuse(kROIFileNoROI, "The file holds no ROI: its Depth is " + Quoted(depthText) + ".");
    int used = 0;
    {
        qv::ReadLock lock(FrameLock());
        for (int i = 0; i < kRoiCount; ++i)
            if (const _roi_stats_info_* r = Rec(i); r && r->m_bUsed)
                ++used;
    }
    // The screen keeps room for its whole-frame and zoom ROIs: its user limit applies too.
    const int fixed = std::max(0, used - m_nROICount);
    const int users = alone ? 0 : m_nROICount;
    const int limit = IsPlayer() ? kPlayerROILimit : kLiveROILimit;
    // With 2 fixed ROIs, 3 user ROIs and a Depth of 4, 9 must fit kRoiCount and 7 the user limit.
    // The first test subtracts rather than adds, so a huge Depth cannot overflow; the sum is
    // reached only once Depth is known to be small.
    if (*depth > kRoiCount - fixed - users || users + *depth > limit)
        return kROIFileTooMany;

    std::vector<FileROI> found;
    // A bad section is skipped and the rest still load. Its fault is reported only if no section
    // at all could be used, and then just the first one.
    std::string firstFault;
    for (int n = 1; n <= *depth; ++n) {
        const std::string section = FormatString("ROI %d", n);
        const auto fault = [&](const std::string& text) {
            if (firstFault.empty())
                firstFault = FormatString("[%s] ", section.c_str()) + text;
        };
        const std::string typeText = value(section, "Type");
        const std::optional<int> type = WholeNumber(typeText);
        // Checked before the value's range, so that a missing Type is not reported as an unknown
        // empty one.
        if (!file.Get(section, "Type")) {
            fault("has no Type.");
            continue;
        }
        if (!type || *type < 0 || *type > 5) {
            fault("has the unknown Type " + Quoted(typeText) + ".");
            continue;
        }
        FileROI roi;
        roi.type = *type;
        // As a typed name: no control characters, whole characters up to the field's length, invalid
        // bytes replaced.
        roi.name =
            fieldlength::CutToCharacters(shownname::WithoutControls(QString::fromStdString(value(section, "Name"))),
                                         fieldlength::kROIName)
                .toStdString();
        // Turns the signed number of SaveROIFile back into the colour's bits: -16776961 gives
        // 0xFF0000FF again.
        roi.color = std::uint32_t(ini::ToInt(value(section, "Color")));
        const auto point = [&](int v) {
            return _int_point_{ini::ToInt(value(section, FormatString("POINT%d_X", v).c_str())),
                               ini::ToInt(value(section, FormatString("POINT%d_Y", v).c_str()))};
        };
        // Spots need one point and other shapes two; a line's POINT_CNT is not read. Only a
        // polygon replaces this with its own count.
        int count = roi.type == 0 || roi.type == 5 ? 1 : 2;
        if (roi.type == 4) {
            const std::string countText = value(section, "POINT_CNT");
            const std::optional<int> vertices = WholeNumber(countText);
            // A file this program never writes: no vertex past the twentieth.
            if (!vertices || *vertices < 1 || *vertices > kRoiMaxPoints) {
                fault("is a polygon of " + Quoted(countText) + " vertices.");
                continue;
            }
            // LoadROIFile relies on this range: it takes the first point unasked and indexes the
            // record's point arrays without a check of its own.
            count = *vertices;
        }
        for (int v = 1; v <= count; ++v)
            roi.points.push_back(point(v));
        found.push_back(std::move(roi));
    }
    if (found.empty())
        return refuse(kROIFileNoROI, "The file holds no ROI that can be loaded: " + firstFault);
    if (rois)
        *rois = std::move(found);
    return kROIFileLoaded;
}

// Adds the file's ROIs to those already present. The whole file is checked first, so a refusal
// adds nothing. Each ROI is then created in memory, and their rows go to the database together. An
// ROI that finds no slot is passed over, and the result is still kROIFileLoaded.
int CVantorROI::LoadROIFile(const std::filesystem::path& path, std::string* why) {
    m_strFilePath = path;
    std::vector<FileROI> rois;
    if (const ROIFileResult checked = ReadROIFile(path, false, &rois, why); checked != kROIFileLoaded)
        return checked;
    std::string insert;
    std::vector<SqlValue> values;
    const auto clampPoint = [this](_int_point_ p) { return Clamp(p); };
    int n = 0;
    for (const FileROI& file : rois) {
        m_strSection = FormatString("ROI %d", ++n);
        const std::string& name = file.name;
        const std::uint32_t color = file.color;
        const _int_point_ p1 = clampPoint(file.points.at(0));
        // Single-point types have no second point; p1 stands in so that the index stays valid.
        const _int_point_ p2 = file.points.size() > 1 ? clampPoint(file.points[1]) : p1;
        int slot = -1;
        std::string pointText;
        switch (file.type) {
        case 0: slot = AddSpot(p1, true, name, color); break;
        case 1:
            slot = AddLine(p1, p2, true, name, color);
            // The same form as PointText gives, made from the clamped ends.
            pointText = FormatString("%d,%d:%d,%d", p1.x, p1.y, p2.x, p2.y);
            break;
        case 2: slot = AddRect(p1, p2, true, name, color); break;
        case 3: slot = AddEllipse(p1, p2, true, name, color); break;
        case 4: {
            // The polygon starts from a placeholder point, and its real vertices are filled in
            // below once it has a slot.
            slot = AddPolygon({0, 0}, true, name, color);
            if (slot < 0)
                break;
            // Held to the end of this case, so it is released before the read lock further down is
            // taken.
            EditLock lock(*this);
            _roi_stats_info_& r = *EditRec(slot);
            // Set before PointText is called, since that reads only as many vertices as POINT_CNT
            // says.
            r.POINT_CNT = int(file.points.size());
            for (std::size_t v = 0; v < file.points.size(); ++v) {
                const _int_point_ p = clampPoint(file.points[v]);
                r.m_pImagePoints[v] = p;
                r.m_pScreenPoints[v] = ToScreen(p);
                r.m_pZoomPoints[v] = ToZoomScreen(p);
                r.SetHandleRect(int(v));
            }
            pointText = PointText(r);
            r.m_rcBound = GetPolygonBound(r);
            // Sent once vertices and bound are complete. The frozen copy is refreshed after that,
            // so that it too has the loaded shape rather than the placeholder.
            SendConfig(r);
            if (_roi_stats_info_* f = EditFreezeRec(slot))
                f->CopyFrom(r, false);
            break;
        }
        case 5: slot = Add3x3Spot(p1, true, name, color); break;
        default: break;
        }
        // A player or a screen without options keeps the ROI in memory but makes no row.
        if (slot < 0 || IsPlayer() || !m_pScrOption)
            continue;
        // Each ROI adds one group here and its twenty values below, so the two stay in step: two
        // ROIs make two groups and 40 values.
        insert += insert.empty() ? RowPlaceholders() : ", " + RowPlaceholders();
        qv::ReadLock lock(FrameLock());
        const auto row = RowValues(*m_pScrOption, *Rec(slot), pointText);
        values.insert(values.end(), row.begin(), row.end());
    }
    // Nothing is run when no row was gathered. The frame lock is no longer held while the database
    // works.
    if (!insert.empty())
        Db().ExecuteQuery(
            {std::string("INSERT INTO ROI_INFO (") + kRowColumns + ") VALUES " + insert + ";", std::move(values)},
            false);
    return kROIFileLoaded;
}
