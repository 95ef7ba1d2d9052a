// The camera-group store: schema and migration of the group database, groups, cameras, counters, player folders.
#pragma once

#include "framework/db/GroupInfo.h"
#include "framework/db/SqlStatement.h"
#include "common/ThreadSafety.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDBManager;

// Message to the group pane when the stored groups changed (window message WM_USER + 40).
inline constexpr unsigned WM_GROUPS_CHANGED = 0x0400 + 40;

class CGroupManager {
public:
    static CGroupManager& GetInstance(); // on CDBManager::GetInstance()

    // Tests give each store a database manager of its own.
    explicit CGroupManager(CDBManager& db);
    CGroupManager(const CGroupManager&) = delete;
    CGroupManager& operator=(const CGroupManager&) = delete;

    // --- file, tables and migration ---

    // Opens the file (a relative path lies beside the program), builds a new file, brings an older one
    // to the current layout: 1 connected, 0 failed. Called again after an open that failed on
    // another program's lock, it tries the same file again.
    int ConnectDB(const std::filesystem::path& path);
    // Creates each table the file lacks, all in one transaction; false when any CREATE failed.
    bool CreateDBTable();
    bool TableExists(const std::string& table);
    // True when the table's stored CREATE text contains the column name.
    bool ColumnExists(const std::string& table, const std::string& column);

    // Each creates one table layout under the given name; false when the CREATE failed.
    bool CreateTableSequenceInfo(const std::string& name);
    bool CreateTableGroupInfo(const std::string& name);
    bool CreateTableCameraInfo(const std::string& name);
    bool CreateTableCameraGroup(const std::string& name);
    bool CreateTableConfigInfo(const std::string& name);
    bool CreateTableROIInfo(const std::string& name);
    bool CreateTableISOThermInfo(const std::string& name);
    bool CreateTableEnvironmentInfo(const std::string& name);
    bool CreateTableTSQPlayerInfo(const std::string& name);
    bool CreateTableAlarmScheduleInfo(const std::string& name);
    bool CreateTableAlarmROICondition(const std::string& name);

    // The four layout changes of older files, each all or nothing; false when one failed.
    bool MigrateTables();

    // --- groups ---

    // Rebuilds the group list and hands the player's folders on.
    void InitLoadDB();
    _group_info_* GetGroup(int index); // null out of range; no reference taken
    int GetGroupCount() const;
    void GetCameraIPList(std::vector<std::string>& list);
    bool GroupNameExists(const std::string& name);

    // Pending pair: a new group owned by the store, or a record of the group list being edited.
    _group_info_* CreatePendingGroup();
    void SetPendingGroup(_group_info_* listRecord);
    _group_info_* GetPendingGroup() const { return m_pendingGroup; }
    CameraInfoList* GetPendingCameraList() const { return m_pendingCameras; }
    void AddPendingCamera(std::unique_ptr<_camera_info_> camera);

    // Each runs as one transaction and returns false when nothing was stored.
    bool AddGroup();
    bool ModifyGroup();
    bool DeleteGroup(int index);
    bool UpdateCameraAlias(const std::string& groupId, const std::string& cameraId, const std::string& alias);
    int DestroyConnInfo(); // always 1

    // GUI thread. A screen's camera answered: the port it was reached on becomes CAMERA_PORT (row and
    // loaded records), and the model its information block tells is kept for this run beside the
    // announced one, which stays in CAMERA_MODEL (the wizard knows the network's cameras by it).
    void CameraConnected(const std::string& cameraId, const std::string& reportedModel, int port);
    // The model the camera reported at its last connect in this run; empty when it has not connected.
    [[nodiscard]] std::string ReportedModel(const std::string& cameraId) const;

    // --- identifiers ---

    int GetGroupSeq();
    int GetCameraSeq();
    int GetAlarmSeq();
    int GetConditionSeq();
    // The counter plus 1, read and written back in one transaction; 0 when that failed.
    int GetNextGroupSeq();
    int GetNextCameraSeq();
    int GetNextAlarmSeq();
    int GetNextConditionSeq();
    // "GR", "CA", "AL" or "CD" and the number in ten digits: GR0000000001.
    static std::string FormatIdentifier(const char* prefix, int seq);

    // --- receivers ---

    // Told of WM_GROUPS_CHANGED on the thread that made the change; it posts on, never works there.
    using NotifyReceiver = std::function<void(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;
    void SetNotifyReceiver(NotifyReceiver receiver);

    // The player's folders as loaded (load, output, ROI file), for the screen manager.
    struct PlayerFolders {
        std::string loadPath;
        std::string outputPath;
        std::string roiFilePath;
    };
    using PlayerFoldersReceiver = std::function<void(const PlayerFolders&)>;
    void SetPlayerFoldersReceiver(PlayerFoldersReceiver receiver);
    bool GetPlayerFolders(PlayerFolders& out) const; // false until a load found them

    // The program's folder with a trailing separator.
    static std::string GetExeFolder();

private:
    bool CreateLayout(const char* member, const char* layout, const std::string& name);
    bool MigrateStep(const char* table, const char* column, const char* typeAndDefault, const char* tempTable);
    bool CreateLayoutByName(const std::string& layout, const std::string& name);
    std::vector<std::string> TableColumns(const std::string& table);

    int ReadSeq(const char* column);
    int NextSeq(const char* column);

    std::string FindCameraIdByIP(const std::string& ip);
    bool IsCameraInOtherGroup(const std::string& groupId, const std::string& cameraId);
    bool UpdateCameraInfo(const _camera_info_& camera);
    bool InsertCameraInfo(const _camera_info_& camera);
    bool InsertCameraGroup(const std::string& groupId, const std::string& cameraId, const std::string& alias);
    bool InsertDefaultCameraRows(const std::string& groupId, const std::string& cameraId);
    bool RemoveCameraFromGroup(const std::string& groupId, const std::string& cameraId);
    bool UpdateGroupCameras(const std::string& groupId);
    bool Run(const SqlStatement& statement); // immediate; false on failure or without a database

    void NotifyGroupsChanged();
    void ClearPending();

    CDBManager& m_db;
    CameraInfoList* m_pendingCameras = nullptr;
    std::vector<GroupInfoPtr> m_groups;
    _group_info_* m_pendingGroup = nullptr;
    std::unique_ptr<_group_info_> m_ownedPending;        // a new group being created
    GroupInfoPtr m_pendingListRecord;                    // keeps an edited list record alive across a reload
    std::map<std::string, std::string> m_reportedModels; // camera id -> model its connection reported

    mutable qv::Mutex m_receiverLock;
    NotifyReceiver m_notify QV_GUARDED_BY(m_receiverLock);
    PlayerFoldersReceiver m_playerFoldersReceiver QV_GUARDED_BY(m_receiverLock);
    bool m_havePlayerFolders QV_GUARDED_BY(m_receiverLock) = false;
    PlayerFolders m_playerFolders QV_GUARDED_BY(m_receiverLock);
};
