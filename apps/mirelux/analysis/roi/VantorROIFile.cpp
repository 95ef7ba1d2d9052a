// CVantorROI: ROI_INFO rows and .roi files.
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/SqlStatement.h"

#include "common/DebugTrace.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kRowColumns =
    "GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, ROI_SHOW_NAME, ROI_SHOW_MINMAX, ROI_SHOW_MINMAX_TEMP, ROI_COLOR, "
    "ROI_TYPE, LEFT, TOP, RIGHT, BOTTOM, POINT_CNT, POLYGON_POINT, ROI_LOCAL_PARAM, ROI_EMISSIVITY, ROI_ATM_TEMP, "
    "ROI_ATM_TRANS, ROI_ZERO_OFFSET";
constexpr int kRowValues = 20;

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

std::string RowPlaceholders() {
    return "(" + SqlPlaceholders(kRowValues) + ")";
}

} // namespace

CDBManager& CVantorROI::Db() const {
    return m_pDB ? *m_pDB : CDBManager::GetInstance();
}

std::string CVantorROI::PointText(const _roi_stats_info_& r) {
    if (r.ROI_TYPE == 1)
        return FormatString("%d,%d:%d,%d", r.LEFT, r.TOP, r.RIGHT, r.BOTTOM);
    if (r.ROI_TYPE != 4)
        return {};
    std::string text;
    for (int i = 0; i < std::min(r.POINT_CNT, kRoiMaxPoints); ++i) {
        if (i)
            text += ':';
        text += FormatString("%d,%d", r.m_pImagePoints[std::size_t(i)].x, r.m_pImagePoints[std::size_t(i)].y);
    }
    return text;
}

void CVantorROI::DBInsertROI(const std::string& pointText, const _roi_stats_info_& roi) {
    if (IsPlayer() || !m_pScrOption)
        return;
    Db().ExecuteQuery({std::string("INSERT INTO ROI_INFO (") + kRowColumns + ") VALUES " + RowPlaceholders(),
                       RowValues(*m_pScrOption, roi, pointText)},
                      false);
}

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

bool CVantorROI::WriteRecord(int slot, const std::function<void(_roi_stats_info_&)>& change, bool resend) {
    _roi_stats_info_* roi = Rec(slot);
    if (!roi)
        return false;
    qv::WriteLock lock(FrameLock());
    change(*roi);
    if (_roi_stats_info_* frozen = FreezeRec(slot))
        change(*frozen);
    if (resend && roi->m_bUsed)
        SendConfig(*roi);
    return true;
}

void CVantorROI::DBDeleteROIRows(const std::vector<int>& targets) {
    if (IsPlayer() || !m_pScrOption || targets.empty())
        return;
    std::vector<SqlValue> values{m_pScrOption->m_strGroupID.toStdString(), m_pScrOption->m_strCameraID.toStdString()};
    for (int slot : targets)
        values.emplace_back(slot);
    Db().ExecuteQuery({"DELETE FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX IN (" +
                           SqlPlaceholders(targets.size()) + ")",
                       std::move(values)},
                      false);
}

bool CVantorROI::SaveROIFile(const std::filesystem::path& path) {
    m_strFilePath = path;
    ini::IniFile file;
    int depth = 0;
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_* r = Rec(i);
        if (r && r->m_bUsed && !IsFixedRole(i))
            ++depth;
    }
    bool ok = file.Set("INFO", "Depth", std::to_string(depth));
    int n = 0;
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_* r = Rec(i);
        if (!r || !r->m_bUsed || IsFixedRole(i))
            continue;
        m_strSection = FormatString("ROI %d", ++n);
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
    ok = ok && file.Save(path);
    if (!ok)
        DebugTrace("[ %d ] [ %s ] ROI File Save Fail. [ %s ]", m_nScreenIdx, "CVantorROI::SaveROIFile",
                   path.string().c_str());
    return ok;
}

std::string CVantorROI::GetINIString(const std::string& key) const {
    std::string value = m_ini.GetString(m_strSection, key);
    if (value.size() > 2047)
        value.resize(2047);
    return value;
}

bool CVantorROI::ROIFileFitsAlone(const std::filesystem::path& path) const {
    const ini::IniFile file = ini::IniFile::Load(path);
    const int depth = std::max(0, ini::ToInt(file.GetString("INFO", "Depth")));
    int used = 0;
    for (int i = 0; i < kRoiCount; ++i)
        if (const _roi_stats_info_* r = Rec(i); r && r->m_bUsed)
            ++used;
    const int others = std::max(0, used - m_nROICount); // the whole-frame and zoom ROIs
    return depth <= kRoiCount - others && depth <= (IsPlayer() ? kPlayerROILimit : kLiveROILimit);
}

int CVantorROI::LoadROIFile(const std::filesystem::path& path) {
    m_strFilePath = path;
    m_ini = ini::IniFile::Load(path);
    m_strSection = "INFO";
    const int depth = std::max(0, ini::ToInt(GetINIString("Depth")));
    int used = 0;
    for (int i = 0; i < kRoiCount; ++i)
        if (const _roi_stats_info_* r = Rec(i); r && r->m_bUsed)
            ++used;
    // The screen keeps room for its whole-frame and zoom ROIs: its user limit applies too.
    const int limit = IsPlayer() ? kPlayerROILimit : kLiveROILimit;
    if (depth > kRoiCount - used || m_nROICount + depth > limit) {
        m_ini = {};
        return 1;
    }
    std::string insert;
    std::vector<SqlValue> values;
    const auto clampPoint = [this](int x, int y) { return Clamp({x, y}); };
    for (int n = 1; n <= depth; ++n) {
        m_strSection = FormatString("ROI %d", n);
        const std::string name = GetINIString("Name");
        const std::uint32_t color = std::uint32_t(ini::ToInt(GetINIString("Color")));
        const int type = ini::ToInt(GetINIString("Type"));
        const auto num = [this](const char* key) { return ini::ToInt(GetINIString(key)); };
        const _int_point_ p1 = clampPoint(num("POINT1_X"), num("POINT1_Y"));
        const _int_point_ p2 = clampPoint(num("POINT2_X"), num("POINT2_Y"));
        int slot = -1;
        std::string pointText;
        switch (type) {
        case 0: slot = AddSpot(p1, true, name, color); break;
        case 1:
            slot = AddLine(p1, p2, true, name, color);
            pointText = FormatString("%d,%d:%d,%d", p1.x, p1.y, p2.x, p2.y);
            break;
        case 2: slot = AddRect(p1, p2, true, name, color); break;
        case 3: slot = AddEllipse(p1, p2, true, name, color); break;
        case 4: {
            const int count = num("POINT_CNT");
            if (count < 1 || count > kRoiMaxPoints)
                break; // a file this program never writes: no vertex past the twentieth
            slot = AddPolygon({0, 0}, true, name, color);
            if (slot < 0)
                break;
            qv::WriteLock lock(FrameLock());
            _roi_stats_info_& r = *Rec(slot);
            r.POINT_CNT = count;
            for (int v = 0; v < count; ++v) {
                const _int_point_ p = clampPoint(num(FormatString("POINT%d_X", v + 1).c_str()),
                                                 num(FormatString("POINT%d_Y", v + 1).c_str()));
                r.m_pImagePoints[std::size_t(v)] = p;
                r.m_pScreenPoints[std::size_t(v)] = ToScreen(p);
                r.m_pZoomPoints[std::size_t(v)] = ToZoomScreen(p);
                r.SetHandleRect(v);
            }
            pointText = PointText(r);
            r.m_rcBound = GetPolygonBound(r);
            SendConfig(r);
            if (_roi_stats_info_* f = FreezeRec(slot))
                f->CopyFrom(r, false);
            break;
        }
        case 5: slot = Add3x3Spot(p1, true, name, color); break;
        default: break;
        }
        if (slot < 0 || IsPlayer() || !m_pScrOption)
            continue;
        insert += insert.empty() ? RowPlaceholders() : ", " + RowPlaceholders();
        const auto row = RowValues(*m_pScrOption, *Rec(slot), pointText);
        values.insert(values.end(), row.begin(), row.end());
    }
    m_ini = {};
    if (!insert.empty())
        Db().ExecuteQuery(
            {std::string("INSERT INTO ROI_INFO (") + kRowColumns + ") VALUES " + insert + ";", std::move(values)},
            false);
    return 0;
}
