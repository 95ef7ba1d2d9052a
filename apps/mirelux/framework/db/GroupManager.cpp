// Groups, cameras, counters and player folders in the group database.
#include "framework/db/GroupManager.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBTransaction.h"
#include "common/DebugTrace.h"
#include "platform/sys/LocalTime.h"

#include "platform/sys/ExeDir.h"

#include <cstdio>
#include <ctime>

namespace {

// Fixed-width, zero-padded fields, such as 2031-03-05 07:08:09, make stored dates sort as text in
// time order.
std::string LocalTimeText() {
    const platform::LocalTime local = platform::LocalNow();
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return buffer;
}

} // namespace

// Built on the first call and bound to the one CDBManager instance; C++ makes this first
// construction happen once even when threads race for it.
CGroupManager& CGroupManager::GetInstance() {
    static CGroupManager instance(CDBManager::GetInstance());
    return instance;
}

CGroupManager::CGroupManager(CDBManager& db) : m_db(db) {}

// The result ends in a slash, so a file name can be appended directly: /opt/app becomes /opt/app/,
// while a path that already ends in one is left alone.
std::string CGroupManager::GetExeFolder() {
    std::string folder = platform::ExecutableDir().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Only a negative result counts as failure, so a result of 0 passes here. NextSeq needs a changed
// row and therefore calls ExecuteQuery itself and asks for at least 1.
bool CGroupManager::Run(const SqlStatement& statement) {
    return m_db.ExecuteQuery(statement, true) >= 0;
}

// --- receivers ---

void CGroupManager::SetNotifyReceiver(NotifyReceiver receiver) {
    qv::MutexLock lock(m_receiverLock);
    m_notify = std::move(receiver);
}

void CGroupManager::SetPlayerFoldersReceiver(PlayerFoldersReceiver receiver) {
    qv::MutexLock lock(m_receiverLock);
    m_playerFoldersReceiver = std::move(receiver);
}

// Returns false and leaves out untouched until InitLoadDB has read a TSQPLAYER_INFO row.
bool CGroupManager::GetPlayerFolders(PlayerFolders& out) const {
    qv::MutexLock lock(m_receiverLock);
    if (!m_havePlayerFolders)
        return false;
    out = m_playerFolders;
    return true;
}

// The receiver is copied under the lock and called after it is released, so it may set receivers
// or ask for the player folders without blocking on m_receiverLock.
void CGroupManager::NotifyGroupsChanged() {
    NotifyReceiver receiver;
    {
        qv::MutexLock lock(m_receiverLock);
        receiver = m_notify;
    }
    if (m_db.IsOpen() && receiver)
        receiver(WM_GROUPS_CHANGED, 0, 0);
}

// --- loading ---

void CGroupManager::InitLoadDB() {
    // The list is rebuilt from scratch, so pointers from an earlier GetGroup must not be used
    // afterwards. A list record being edited is the exception: m_pendingListRecord still holds it.
    m_groups.clear();

    if (auto q = m_db.SelectQuery("SELECT GROUP_ID, GROUP_NAME, GROUP_COLOR, REG_DATE FROM GROUP_INFO")) {
        for (; q->HasRow(); q->Next()) {
            GroupInfoPtr group(new _group_info_);
            group->strName = q->GetField("GROUP_NAME");
            group->strId = q->GetField("GROUP_ID");
            group->nColor = q->GetFieldInt("GROUP_COLOR");
            group->strRegDate = q->GetField("REG_DATE");
            m_groups.push_back(std::move(group));
        }
    }

    // The cameras come in a second pass, one query per group. A camera linked to two groups gets
    // two separate records, each with the group name and alias of its own link; the join leaves
    // out links whose camera has no CAMERA_INFO row.
    for (auto& group : m_groups) {
        auto q = m_db.SelectQuery({"SELECT CG.GROUP_ID, CG.CAMERA_ALIAS, CI.* FROM CAMERA_GROUP CG "
                                   "JOIN CAMERA_INFO CI ON CG.CAMERA_ID = CI.CAMERA_ID WHERE CG.GROUP_ID = ?",
                                   {group->strId}});
        if (!q)
            continue;
        for (; q->HasRow(); q->Next()) {
            CameraInfoPtr camera(new _camera_info_);
            camera->strGroupName = group->strName;
            camera->strGroupId = q->GetField("GROUP_ID");
            camera->strCameraId = q->GetField("CAMERA_ID");
            camera->strIP = q->GetField("CAMERA_IP");
            camera->strAlias = q->GetField("CAMERA_ALIAS");
            camera->strName = q->GetField("CAMERA_NAME");
            camera->strModel = q->GetField("CAMERA_MODEL");
            camera->strMAC = q->GetField("CAMERA_MAC");
            camera->nType = q->GetFieldInt("CAMERA_TYPE");
            camera->strFWVer = q->GetField("CAMERA_SWVER");
            camera->strFPGAVer = q->GetField("CAMERA_FPGAVER");
            camera->nOEM = q->GetFieldInt("CAMERA_OEM");
            camera->nRomMask = q->GetFieldInt("CAMERA_ROM_MASK");
            camera->nEngMask = q->GetFieldInt("CAMERA_ENG_MASK");
            camera->nTempMode = q->GetFieldInt("CAMERA_TEMPMODE");
            camera->nPort = q->GetFieldInt("CAMERA_PORT");
            camera->strSerial = q->GetField("CAMERA_SERIAL");
            group->cameras.push_back(std::move(camera));
        }
        if (!group->cameras.empty())
            group->nCameraCount = static_cast<std::int32_t>(group->cameras.size());
    }

    // Without a row the function ends here: no folders are kept and the player folders receiver is
    // not called.
    auto q = m_db.SelectQuery("SELECT TSQ_LOAD_PATH, TSQ_OUTPUT_PATH, TSQ_OUTPUT_ROI_FILE_PATH FROM TSQPLAYER_INFO");
    if (!q || !q->HasRow())
        return;
    PlayerFolders folders;
    // Each column is paired with the member it fills. The names are fixed here, which matters
    // because they are joined into the UPDATE text below; a bound parameter can carry a value but
    // not a column name.
    const std::pair<const char*, std::string*> columns[] = {
        {"TSQ_LOAD_PATH", &folders.loadPath},
        {"TSQ_OUTPUT_PATH", &folders.outputPath},
        {"TSQ_OUTPUT_ROI_FILE_PATH", &folders.roiFilePath},
    };
    for (const auto& [column, target] : columns) {
        // An empty path falls back to the program's own folder, and the value in use is written
        // back, so the table and the folders in memory agree.
        std::string value = q->GetField(column);
        if (value.empty())
            value = GetExeFolder();
        *target = value;
        m_db.ExecuteQuery({std::string("UPDATE TSQPLAYER_INFO SET ") + column + " = ?", {value}}, false);
    }
    PlayerFoldersReceiver receiver;
    {
        // The folders are stored before the receiver is called, so a receiver set later can still
        // fetch them through GetPlayerFolders. The call itself happens outside the lock.
        qv::MutexLock lock(m_receiverLock);
        m_playerFolders = folders;
        m_havePlayerFolders = true;
        receiver = m_playerFoldersReceiver;
    }
    if (receiver)
        receiver(folders);
}

// The index is a position in m_groups. The record stays owned by the list, and an index outside 0
// to count minus one gives nullptr.
_group_info_* CGroupManager::GetGroup(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_groups.size())
        return nullptr;
    return m_groups[static_cast<std::size_t>(index)].get();
}

int CGroupManager::GetGroupCount() const {
    return static_cast<int>(m_groups.size());
}

// The list is emptied before the query, so after a failed query the caller sees no addresses
// rather than old ones.
void CGroupManager::GetCameraIPList(std::vector<std::string>& list) {
    list.clear();
    auto q = m_db.SelectQuery("SELECT CAMERA_IP FROM CAMERA_INFO");
    if (!q)
        return;
    for (; q->HasRow(); q->Next())
        list.push_back(q->GetField("CAMERA_IP"));
}

// A failed query also gives false, the same answer as for a name that is not found.
bool CGroupManager::GroupNameExists(const std::string& name) {
    auto q = m_db.SelectQuery({"SELECT COUNT(*) AS CNT FROM GROUP_INFO WHERE GROUP_NAME = ?", {name}});
    return q && q->HasRow() && q->GetFieldInt("CNT") > 0;
}

// --- pending pair ---

_group_info_* CGroupManager::CreatePendingGroup() {
    // Drops an earlier pending group, so at most one exists. The new record belongs to the
    // manager: the caller fills it but must not delete it, and the pointer is dead after AddGroup
    // or DestroyConnInfo.
    DestroyConnInfo();
    m_ownedPending = std::make_unique<_group_info_>();
    m_pendingGroup = m_ownedPending.get();
    m_pendingCameras = &m_pendingGroup->cameras;
    return m_pendingGroup;
}

// Edits a record of the list in place instead of a copy. The matching shared pointer is kept in
// m_pendingListRecord, so the record outlives a reload of the list during the edit. Passing
// nullptr just ends the earlier edit.
void CGroupManager::SetPendingGroup(_group_info_* listRecord) {
    DestroyConnInfo();
    m_pendingGroup = listRecord;
    m_pendingCameras = listRecord ? &listRecord->cameras : nullptr;
    for (const auto& group : m_groups) {
        if (group.get() == listRecord)
            m_pendingListRecord = group;
    }
}

// Ownership moves to the pending list. With no pending group the camera is destroyed on return.
void CGroupManager::AddPendingCamera(std::unique_ptr<_camera_info_> camera) {
    if (!m_pendingCameras || !camera)
        return;
    m_pendingCameras->push_back(CameraInfoPtr(camera.release()));
}

// Forgets the pending pair without freeing a group made by CreatePendingGroup; both callers reset
// m_ownedPending first.
void CGroupManager::ClearPending() {
    m_pendingGroup = nullptr;
    m_pendingCameras = nullptr;
    m_pendingListRecord.Release();
}

// Returns 1 whether or not something was pending, so it can be called at any time.
int CGroupManager::DestroyConnInfo() {
    if (!m_pendingGroup)
        return 1;
    DebugTrace("CGroupManager::DestroyConnInfo()");
    m_ownedPending.reset(); // a list record being edited belongs to the list
    ClearPending();
    return 1;
}

// --- counters ---

int CGroupManager::ReadSeq(const char* column) {
    auto q = m_db.SelectQuery(std::string("SELECT ") + column + " FROM SEQUENCE_INFO");
    return q && q->HasRow() ? q->GetFieldInt(column) : 0;
}

int CGroupManager::NextSeq(const char* column) {
    // Read, add and write back under one transaction, so no two callers get the same number.
    CDBTransaction tx(m_db);
    if (!tx.IsActive())
        return 0;
    auto q = m_db.SelectQuery(std::string("SELECT ") + column + " FROM SEQUENCE_INFO");
    if (!q || !q->HasRow()) {
        DebugTrace(">> [E] [ %s ] SEQUENCE_INFO holds no row, no %s handed out.", "CGroupManager::NextSeq", column);
        return 0;
    }
    const int next = q->GetFieldInt(column) + 1;
    // The result is dropped before its table is updated and the transaction commits.
    q.reset();
    if (m_db.ExecuteQuery({std::string("UPDATE SEQUENCE_INFO SET ") + column + " = ?", {next}}, true) < 1)
        return 0;
    return tx.Commit() ? next : 0;
}

// Pads the number to ten digits: GR and 42 give GR0000000042. A null prefix gives the digits
// alone, and text beyond 47 characters is cut off.
std::string CGroupManager::FormatIdentifier(const char* prefix, int seq) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%.10d", prefix ? prefix : "", seq);
    return buffer;
}

int CGroupManager::GetGroupSeq() {
    return ReadSeq("GROUP_SEQ");
}
int CGroupManager::GetCameraSeq() {
    return ReadSeq("CAMERA_SEQ");
}
int CGroupManager::GetAlarmSeq() {
    return ReadSeq("ALARM_SEQ");
}
int CGroupManager::GetConditionSeq() {
    return ReadSeq("CONDITION_SEQ");
}
int CGroupManager::GetNextGroupSeq() {
    return NextSeq("GROUP_SEQ");
}
int CGroupManager::GetNextCameraSeq() {
    return NextSeq("CAMERA_SEQ");
}
int CGroupManager::GetNextAlarmSeq() {
    return NextSeq("ALARM_SEQ");
}
int CGroupManager::GetNextConditionSeq() {
    return NextSeq("CONDITION_SEQ");
}

// --- camera rows ---

std::string CGroupManager::FindCameraIdByIP(const std::string& ip) {
    // The address is what identifies a camera already stored. An empty result means that no row
    // matched or the query failed.
    auto q = m_db.SelectQuery({"SELECT CAMERA_ID FROM CAMERA_INFO WHERE CAMERA_IP = ?", {ip}});
    return q && q->HasRow() ? q->GetField("CAMERA_ID") : std::string();
}

// The group's own link is left out of the count, so the answer is the same before and after that
// link is deleted. It decides whether a shared CAMERA_INFO row may go.
bool CGroupManager::IsCameraInOtherGroup(const std::string& groupId, const std::string& cameraId) {
    auto q = m_db.SelectQuery(
        {"SELECT COUNT(*) AS CNT FROM CAMERA_GROUP WHERE CAMERA_ID = ? AND GROUP_ID <> ?", {cameraId, groupId}});
    return q && q->HasRow() && q->GetFieldInt("CNT") > 0;
}

// The address is not among the columns written, because callers reach the row by looking up that
// address. The values must keep the order of the markers, with the id last for the WHERE clause.
bool CGroupManager::UpdateCameraInfo(const _camera_info_& c) {
    return Run(
        {"UPDATE CAMERA_INFO SET CAMERA_MAC = ?, CAMERA_NAME = ?, CAMERA_MODEL = ?, CAMERA_TYPE = ?, CAMERA_SWVER = ?, "
         "CAMERA_FPGAVER = ?, CAMERA_OEM = ?, CAMERA_ROM_MASK = ?, CAMERA_ENG_MASK = ?, CAMERA_TEMPMODE = ?, "
         "CAMERA_SERIAL = ?, CAMERA_PORT = ? WHERE CAMERA_ID = ?",
         {c.strMAC, c.strName, c.strModel, c.nType, c.strFWVer, c.strFPGAVer, c.nOEM, c.nRomMask, c.nEngMask,
          c.nTempMode, c.strSerial, c.nPort, c.strCameraId}});
}

// The 14 markers must match the column list and the value list in number and order; a new column
// has to be added in all three places.
bool CGroupManager::InsertCameraInfo(const _camera_info_& c) {
    return Run(
        {"INSERT INTO CAMERA_INFO (CAMERA_ID, CAMERA_IP, CAMERA_MAC, CAMERA_NAME, CAMERA_MODEL, CAMERA_TYPE, "
         "CAMERA_SWVER, CAMERA_FPGAVER, CAMERA_OEM, CAMERA_ROM_MASK, CAMERA_ENG_MASK, CAMERA_TEMPMODE, CAMERA_SERIAL, "
         "CAMERA_PORT) VALUES (" +
             SqlPlaceholders(14) + ")",
         {c.strCameraId, c.strIP, c.strMAC, c.strName, c.strModel, c.nType, c.strFWVer, c.strFPGAVer, c.nOEM,
          c.nRomMask, c.nEngMask, c.nTempMode, c.strSerial, c.nPort}});
}

bool CGroupManager::InsertCameraGroup(const std::string& groupId, const std::string& cameraId,
                                      const std::string& alias) {
    return Run(
        {"INSERT INTO CAMERA_GROUP (GROUP_ID, CAMERA_ID, CAMERA_ALIAS) VALUES (?, ?, ?)", {groupId, cameraId, alias}});
}

// Names just the keys and the two output folders, which start as the program's folder; the
// remaining columns get the defaults of their tables.
bool CGroupManager::InsertDefaultCameraRows(const std::string& groupId, const std::string& cameraId) {
    const std::string folder = GetExeFolder();
    return Run({"INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", {groupId, cameraId}}) &&
           Run({"INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID, OUTPUT_PATH, OUTPUT_ROI_FILE_PATH) VALUES (?, ?, "
                "?, ?)",
                {groupId, cameraId, folder, folder}});
}

// The camera's own row goes only when no other group links to it, while the rows keyed by group
// and camera go in either case. A false return can leave some deletes done, so it has to run
// inside a transaction, as ModifyGroup provides.
bool CGroupManager::RemoveCameraFromGroup(const std::string& groupId, const std::string& cameraId) {
    if (!IsCameraInOtherGroup(groupId, cameraId) && !Run({"DELETE FROM CAMERA_INFO WHERE CAMERA_ID = ?", {cameraId}}))
        return false;
    // The ROI conditions of the deleted alarms stay in the file.
    for (const char* table :
         {"CAMERA_GROUP", "ALARM_SCHEDULE_INFO", "CONFIG_INFO", "ENVIRONMENT_INFO", "ISOTHERM_INFO", "ROI_INFO"}) {
        if (!Run({std::string("DELETE FROM ") + table + " WHERE GROUP_ID = ? AND CAMERA_ID = ?", {groupId, cameraId}}))
            return false;
    }
    return true;
}

bool CGroupManager::UpdateCameraAlias(const std::string& groupId, const std::string& cameraId,
                                      const std::string& alias) {
    return Run(
        {"UPDATE CAMERA_GROUP SET CAMERA_ALIAS = ? WHERE GROUP_ID = ? AND CAMERA_ID = ?", {alias, groupId, cameraId}});
}

// The reported model is kept in memory only, while the port is also stored. An empty model or a
// port of 0 or less leaves the earlier value alone.
void CGroupManager::CameraConnected(const std::string& cameraId, const std::string& reportedModel, int port) {
    if (cameraId.empty())
        return;
    if (!reportedModel.empty())
        m_reportedModels[cameraId] = reportedModel;
    if (port <= 0)
        return;
    // One CAMERA_INFO row serves every group that holds the camera.
    if (!Run({"UPDATE CAMERA_INFO SET CAMERA_PORT = ? WHERE CAMERA_ID = ?", {port, cameraId}}))
        return;
    // The loaded records follow once the row is updated, so a failed update leaves them as they
    // were. The search does not stop at the first match, because each group has its own record of
    // the camera.
    for (const GroupInfoPtr& group : m_groups)
        if (group)
            for (const CameraInfoPtr& camera : group->cameras)
                if (camera && camera->strCameraId == cameraId)
                    camera->nPort = port;
}

std::string CGroupManager::ReportedModel(const std::string& cameraId) const {
    const auto it = m_reportedModels.find(cameraId);
    return it == m_reportedModels.end() ? std::string() : it->second;
}

// --- group changes ---

bool CGroupManager::AddGroup() {
    if (!m_pendingGroup)
        return false;
    // Stays false when the database is closed, so the pending group is then dropped without being
    // stored.
    bool ok = false;
    if (m_db.IsOpen()) {
        CDBTransaction tx(m_db);
        ok = tx.IsActive();
        _group_info_& group = *m_pendingGroup;
        const int groupSeq = ok ? GetNextGroupSeq() : 0;
        ok = ok && groupSeq > 0;
        if (ok) {
            group.strId = FormatIdentifier("GR", groupSeq);
            group.strRegDate = LocalTimeText();
            ok = Run({"INSERT INTO GROUP_INFO (GROUP_ID, GROUP_NAME, GROUP_COLOR, REG_DATE) VALUES (?, ?, ?, ?)",
                      {group.strId, group.strName, group.nColor, group.strRegDate}});
        }
        // After the first failure nothing more is written; the commit is skipped and the
        // destructor of tx undoes the rows already inserted.
        for (auto& camera : group.cameras) {
            if (!ok)
                break;
            if (!camera)
                continue;
            camera->strGroupId = group.strId;
            camera->strGroupName = group.strName;
            // A known address reuses its camera row and refreshes it with the new data; an unknown
            // one gets the next camera number. Either way strCameraId is set before the link and
            // default rows that need it.
            const std::string found = FindCameraIdByIP(camera->strIP);
            if (!found.empty()) {
                camera->strCameraId = found;
                ok = UpdateCameraInfo(*camera);
            } else {
                const int cameraSeq = GetNextCameraSeq();
                ok = cameraSeq > 0;
                if (ok) {
                    camera->strCameraId = FormatIdentifier("CA", cameraSeq);
                    ok = InsertCameraInfo(*camera);
                }
            }
            ok = ok && InsertCameraGroup(group.strId, camera->strCameraId, camera->strAlias);
            ok = ok && InsertDefaultCameraRows(group.strId, camera->strCameraId);
        }
        ok = ok && tx.Commit();
        if (!ok)
            DebugTrace(">> [E] [ %s ] Group not stored, nothing changed.", "CGroupManager::AddGroup");
    }
    // Told only after the commit, when the connection lock is released and a receiver that reads
    // the database finds the new group.
    if (ok)
        NotifyGroupsChanged();
    // The pending group goes on failure too, so another attempt must start again with
    // CreatePendingGroup.
    DestroyConnInfo();
    return ok;
}

bool CGroupManager::UpdateGroupCameras(const std::string& groupId) {
    // Stored cameras that the edited list no longer holds (same address and MAC) leave the group.
    std::vector<std::string> removed;
    // Needs a pending group and the caller's open transaction, since a false return may leave
    // changes half done. The ids are collected first and deleted after the loop, so the tables do
    // not change under the query being read.
    if (auto q = m_db.SelectQuery({"SELECT CG.GROUP_ID, CG.CAMERA_ID, CI.CAMERA_IP, CI.CAMERA_MAC FROM CAMERA_GROUP CG "
                                   "JOIN CAMERA_INFO CI ON CG.CAMERA_ID = CI.CAMERA_ID WHERE CG.GROUP_ID = ?",
                                   {groupId}})) {
        for (; q->HasRow(); q->Next()) {
            const std::string ip = q->GetField("CAMERA_IP");
            const std::string mac = q->GetField("CAMERA_MAC");
            bool kept = false;
            for (const auto& camera : *m_pendingCameras) {
                // Both values must match. A device replaced by another at the same address has a
                // new MAC, so the old camera leaves the group here and the new one is added below.
                if (camera && camera->strIP == ip && camera->strMAC == mac) {
                    kept = true;
                    break;
                }
            }
            if (!kept)
                removed.push_back(q->GetField("CAMERA_ID"));
        }
    } else {
        return false;
    }
    // Removal has to come before the next loop: otherwise the address lookup there could find the
    // old device's row and reuse its id.
    for (const auto& cameraId : removed) {
        if (!RemoveCameraFromGroup(groupId, cameraId))
            return false;
    }

    for (auto& camera : *m_pendingCameras) {
        if (!camera)
            continue;
        const std::string found = FindCameraIdByIP(camera->strIP);
        if (found.empty()) {
            const int cameraSeq = GetNextCameraSeq();
            if (cameraSeq <= 0)
                return false;
            camera->strCameraId = FormatIdentifier("CA", cameraSeq);
            camera->strGroupId = groupId;
            camera->strGroupName = m_pendingGroup->strName;
            if (!InsertCameraInfo(*camera) || !InsertCameraGroup(groupId, camera->strCameraId, camera->strAlias) ||
                !InsertDefaultCameraRows(groupId, camera->strCameraId))
                return false;
            continue;
        }
        auto linked = m_db.SelectQuery(
            {"SELECT COUNT(*) AS CNT FROM CAMERA_GROUP WHERE GROUP_ID = ? AND CAMERA_ID = ?", {groupId, found}});
        // A failed query must not pass for a count of 0, which would insert a second link for a
        // camera already in the group.
        if (!linked)
            return false;
        const bool inGroup = linked->HasRow() && linked->GetFieldInt("CNT") > 0;
        // A record the wizard added afresh carries no ids yet: key the camera on this group and the
        // camera found by address, so the new alias and camera data reach their rows.
        camera->strCameraId = found;
        camera->strGroupId = groupId;
        camera->strGroupName = m_pendingGroup->strName;
        // A camera already in the group has its data and alias updated. One known only from
        // elsewhere gets a link and default rows for this group.
        if (inGroup) {
            if (!UpdateCameraInfo(*camera) || !UpdateCameraAlias(groupId, found, camera->strAlias))
                return false;
        } else {
            if (!InsertCameraGroup(groupId, found, camera->strAlias) || !InsertDefaultCameraRows(groupId, found))
                return false;
        }
    }
    return true;
}

bool CGroupManager::ModifyGroup() {
    if (!m_pendingGroup)
        return false;
    bool ok = false;
    if (m_db.IsOpen()) {
        CDBTransaction tx(m_db);
        // The name and colour change while GROUP_ID and REG_DATE stay. The group row and its
        // cameras share one transaction, so they are stored together or not at all.
        ok = tx.IsActive() && Run({"UPDATE GROUP_INFO SET GROUP_NAME = ?, GROUP_COLOR = ? WHERE GROUP_ID = ?",
                                   {m_pendingGroup->strName, m_pendingGroup->nColor, m_pendingGroup->strId}});
        ok = ok && UpdateGroupCameras(m_pendingGroup->strId);
        ok = ok && tx.Commit();
        if (!ok)
            DebugTrace(">> [E] [ %s ] Group changes not stored, nothing changed.", "CGroupManager::ModifyGroup");
    }
    if (ok)
        NotifyGroupsChanged();
    // Ends the edit on success and failure alike. For a list record the reset does nothing, and
    // the record lives on in the list.
    m_ownedPending.reset();
    ClearPending();
    return ok;
}

bool CGroupManager::DeleteGroup(int index) {
    // Works on the database alone: m_groups keeps the deleted group, and the indexes stay as they
    // are, until InitLoadDB runs again.
    _group_info_* group = GetGroup(index);
    if (!group || !m_db.IsOpen())
        return false;
    const std::string groupId = group->strId;

    CDBTransaction tx(m_db);
    bool ok = tx.IsActive() && Run({"DELETE FROM GROUP_INFO WHERE GROUP_ID = ?", {groupId}});

    // Read before the CAMERA_GROUP rows are deleted, because those rows tell which cameras the
    // group had.
    std::vector<std::string> cameraIds;
    if (ok) {
        auto q = m_db.SelectQuery({"SELECT CAMERA_ID FROM CAMERA_GROUP WHERE GROUP_ID = ?", {groupId}});
        ok = q != nullptr;
        for (; ok && q->HasRow(); q->Next())
            cameraIds.push_back(q->GetField("CAMERA_ID"));
    }
    for (const auto& cameraId : cameraIds) {
        if (ok && !IsCameraInOtherGroup(groupId, cameraId))
            ok = Run({"DELETE FROM CAMERA_INFO WHERE CAMERA_ID = ?", {cameraId}});
    }
    ok = ok && Run({"DELETE FROM CAMERA_GROUP WHERE GROUP_ID = ?", {groupId}});
    ok = ok && Run({"DELETE FROM CONFIG_INFO WHERE GROUP_ID = ?", {groupId}});

    // The conditions are deleted by ALARM_ID alone, so the group's alarm ids must be read while
    // its ALARM_SCHEDULE_INFO rows still exist.
    std::vector<SqlValue> alarmIds;
    if (ok) {
        auto q = m_db.SelectQuery({"SELECT ALARM_ID FROM ALARM_SCHEDULE_INFO WHERE GROUP_ID = ?", {groupId}});
        ok = q != nullptr;
        for (; ok && q->HasRow(); q->Next())
            alarmIds.emplace_back(q->GetField("ALARM_ID"));
    }
    if (ok && !alarmIds.empty()) {
        // One marker per id: three alarms give three markers and three bound values. A group
        // without alarms skips the statement.
        const std::string markers = SqlPlaceholders(alarmIds.size());
        ok = Run({"DELETE FROM ALARM_ROI_CONDITION WHERE ALARM_ID IN (" + markers + ")", alarmIds});
    }
    // Once ok is false the remaining deletes are skipped, and the early return below lets the
    // destructor of tx roll back.
    for (const char* table : {"ALARM_SCHEDULE_INFO", "ISOTHERM_INFO", "ROI_INFO", "ENVIRONMENT_INFO"}) {
        ok = ok && Run({std::string("DELETE FROM ") + table + " WHERE GROUP_ID = ?", {groupId}});
    }
    ok = ok && tx.Commit();
    if (!ok) {
        DebugTrace(">> [E] [ %s ] Group not deleted, nothing changed.", "CGroupManager::DeleteGroup");
        return false;
    }
    NotifyGroupsChanged();
    return true;
}
