// The group store on a real file: adding, editing and deleting groups, shared cameras, counters, notices.
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "mireluxkit/DbTestSupport.h"

#include "platform/sys/ExeDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <fstream>
#include <set>
#include <thread>

namespace {

// Builds a complete camera record. The numbers and texts mostly differ from one another, so a
// value stored in the wrong column shows up in the row comparisons. Name and serial derive from
// the arguments: MAC "aa" gives the serial "SN-aa". Group and camera ids stay empty, as they are
// for a device that has not been stored yet.
std::unique_ptr<_camera_info_> Camera(const std::string& ip, const std::string& mac, const std::string& alias = "") {
    auto c = std::make_unique<_camera_info_>();
    c->strIP = ip;
    c->strMAC = mac;
    c->strAlias = alias;
    c->strName = "cam-" + ip;
    c->strModel = "RV640";
    c->nType = 3;
    c->strFWVer = "1.2.3";
    c->strFPGAVer = "0x21";
    c->nOEM = 1;
    c->nRomMask = 11;
    c->nEngMask = 12;
    c->nTempMode = 2;
    c->strSerial = "SN-" + mac;
    c->nPort = 15001;
    return c;
}

// Runs a group store against a real file in a scratch directory. Tests change data through
// m_groups and check it through a separate raw connection, so they see what is in the file and not
// what the store remembers. m_groups is built with m_db, so m_db has to be declared before it.
class GroupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory has to be set before ConnectDB, which gets a bare file name and places it
        // in the executable's directory. Rows() looks for the file there.
        platform::SetExecutableDirForTesting(m_dir.Path());
        ASSERT_EQ(m_groups.ConnectDB("groupdb.db"), 1);
        // Both extra arguments of a notice are expected to be 0; only its number is kept, so tests
        // can count notices and compare their kind.
        m_groups.SetNotifyReceiver([this](unsigned msg, std::uintptr_t w, std::intptr_t l) {
            EXPECT_EQ(w, 0u);
            EXPECT_EQ(l, 0);
            m_notices.push_back(msg);
        });
    }
    // The directory is set outside the fixture and would outlive it, so it is put back to an empty
    // path.
    void TearDown() override { platform::SetExecutableDirForTesting({}); }

    // Goes through the steps the store expects: create the pending group, fill it, hand over its
    // cameras, then store it. The store drops the pending group whether or not that succeeds, so g
    // must not be used after the last call.
    bool AddGroup(const std::string& name, int color, std::vector<std::unique_ptr<_camera_info_>> cameras) {
        _group_info_* g = m_groups.CreatePendingGroup();
        g->strName = name;
        g->nColor = color;
        for (auto& c : cameras)
            m_groups.AddPendingCamera(std::move(c));
        return m_groups.AddGroup();
    }
    // Index of a loaded group by name, -1 when not loaded.
    int IndexOf(const std::string& name) {
        for (int i = 0; i < m_groups.GetGroupCount(); ++i) {
            if (m_groups.GetGroup(i)->strName == name)
                return i;
        }
        return -1;
    }
    std::string Rows(const std::string& sql) {
        // The raw connection does not see statements still waiting in the manager's queue, so they
        // are written first.
        m_db.Flush();
        RawDb raw(m_dir / "groupdb.db");
        // The flattened text has commas between columns and semicolons between rows, and is empty
        // for no rows.
        return Flatten(raw.Rows(sql));
    }
    // Per-camera rows of every table, "table:group/camera" sorted, to see what a change left.
    std::string CameraRows() {
        std::string out;
        for (const char* t :
             {"CAMERA_GROUP", "CONFIG_INFO", "ENVIRONMENT_INFO", "ISOTHERM_INFO", "ROI_INFO", "ALARM_SCHEDULE_INFO"}) {
            // The two ids are joined into one column, and ORDER BY 1 sorts by that joined text, so
            // the result does not depend on the order of insertion.
            const std::string rows = Rows(std::string("SELECT GROUP_ID || '/' || CAMERA_ID FROM ") + t + " ORDER BY 1");
            out += std::string(t) + ":" + rows + "\n";
        }
        return out;
    }
    // Screen settings, isotherms, ROIs and one alarm with a condition, as the screens would have stored them.
    void AddScreenRows(const std::string& groupId, const std::string& cameraId, const std::string& alarmId) {
        RawDb raw(m_dir / "groupdb.db");
        const std::string g = "'" + groupId + "'", c = "'" + cameraId + "'";
        ASSERT_EQ(raw.Exec("UPDATE CONFIG_INFO SET PALETTE = 7 WHERE GROUP_ID = " + g + " AND CAMERA_ID = " + c +
                           ";"
                           "INSERT INTO ISOTHERM_INFO (GROUP_ID, CAMERA_ID) VALUES (" +
                           g + ", " + c +
                           ");"
                           "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_NAME) VALUES (" +
                           g + ", " + c +
                           ", 'r');"
                           "INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX) VALUES ('" +
                           alarmId + "', " + g + ", " + c +
                           ", 0);"
                           "INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID) VALUES ('CD-" +
                           alarmId + "', '" + alarmId + "');"),
                  SQLITE_OK);
    }

    ScratchDir m_dir;
    CDBManager m_db;
    CGroupManager m_groups{m_db};
    std::vector<unsigned> m_notices;
};

TEST_F(GroupManagerTest, FirstGroupInANewFile) {
    TraceRecorder trace;
    // The list is built in a lambda because an initializer list can only copy its elements, and a
    // unique_ptr cannot be copied.
    ASSERT_TRUE(AddGroup("Boiler room", 0x3366ff, [] {
        std::vector<std::unique_ptr<_camera_info_>> v;
        v.push_back(Camera("127.0.0.2", "00:11:22:33:44:55", "North"));
        return v;
    }()));

    EXPECT_EQ(m_notices, std::vector<unsigned>{WM_GROUPS_CHANGED});
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr);
    EXPECT_EQ(m_groups.GetPendingCameraList(), nullptr);
    EXPECT_TRUE(trace.Contains("CGroupManager::DestroyConnInfo()"));

    // The colour is stored as a decimal number: 0x3366ff is 51 * 65536 + 102 * 256 + 255 =
    // 3368703.
    EXPECT_EQ(Rows("SELECT GROUP_ID, GROUP_NAME, GROUP_COLOR FROM GROUP_INFO"), "GR0000000001,Boiler room,3368703");
    // local time as "YYYY-MM-DD hh:mm:ss"
    const std::string date = Rows("SELECT REG_DATE FROM GROUP_INFO");
    ASSERT_EQ(date.size(), 19u);
    for (std::size_t i = 0; i < date.size(); ++i) {
        // Gives the character expected at position i, where '0' stands for any digit. Positions 4
        // and 7 hold a dash, 10 a space, 13 and 16 a colon.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
        else
            EXPECT_EQ(date[i], expected) << date;
    }
    EXPECT_EQ(Rows("SELECT * FROM CAMERA_INFO"), "CA0000000001,127.0.0.2,00:11:22:33:44:55,cam-127.0.0.2,RV640,3,1.2.3,"
                                                 "0x21,1,11,12,2,SN-00:11:22:33:44:55,15001");
    EXPECT_EQ(Rows("SELECT * FROM CAMERA_GROUP"), "GR0000000001,CA0000000001,North");
    // One group and one camera used up one number each; the alarm and condition counters have not
    // moved.
    EXPECT_EQ(Rows("SELECT GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ FROM SEQUENCE_INFO"), "1,1,0,0");
    // the camera's screen starts from the defaults
    EXPECT_EQ(Rows("SELECT GROUP_ID, CAMERA_ID, PALETTE, EMISSIVITY, ATM_TEMP, ATM_TRANS, AGC_MODE FROM CONFIG_INFO"),
              "GR0000000001,CA0000000001,1,0.95,20.00,1.00,2");
    // Both output folders start as the executable's directory with a slash at the end.
    const std::string folder = m_dir.Path().string() + "/";
    EXPECT_EQ(Rows("SELECT GROUP_ID, CAMERA_ID, OUTPUT_PATH, OUTPUT_ROI_FILE_PATH, AUTOMATIC_FILENAME, IMG_INTERVAL "
                   "FROM ENVIRONMENT_INFO"),
              "GR0000000001,CA0000000001," + folder + "," + folder + ",1,1000");

    // The list is loaded from the file before it is checked, so the values below have gone through
    // the tables and back.
    m_groups.InitLoadDB();
    ASSERT_EQ(m_groups.GetGroupCount(), 1);
    const _group_info_* g = m_groups.GetGroup(0);
    EXPECT_EQ(g->strId, "GR0000000001");
    EXPECT_EQ(g->nColor, 0x3366ff);
    ASSERT_EQ(g->nCameraCount, 1);
    const _camera_info_& c = *g->cameras[0];
    // The group's name and id are also copied into each loaded camera record.
    EXPECT_EQ(c.strGroupName, "Boiler room");
    EXPECT_EQ(c.strGroupId, "GR0000000001");
    EXPECT_EQ(c.strCameraId, "CA0000000001");
    EXPECT_EQ(c.strAlias, "North");
    EXPECT_EQ(c.strSerial, "SN-00:11:22:33:44:55");
    EXPECT_EQ(c.nEngMask, 12);
    EXPECT_EQ(c.nPort, 15001);
}

TEST_F(GroupManagerTest, CameraSharedByTwoGroups) {
    auto one = [](std::unique_ptr<_camera_info_> c) {
        std::vector<std::unique_ptr<_camera_info_>> v;
        v.push_back(std::move(c));
        return v;
    };
    ASSERT_TRUE(AddGroup("A", 1, one(Camera("127.0.0.2", "aa", "in A"))));
    // Same IP and MAC as the camera in group A, but a newer firmware and another alias. The
    // firmware belongs to the device and is shared, the alias belongs to the membership in one
    // group.
    auto updated = Camera("127.0.0.2", "aa", "in B");
    updated->strFWVer = "2.0.0";
    ASSERT_TRUE(AddGroup("B", 2, one(std::move(updated))));

    // one CAMERA_INFO row, rewritten from the newer record; rows of its own in each group
    EXPECT_EQ(Rows("SELECT CAMERA_ID, CAMERA_SWVER FROM CAMERA_INFO"), "CA0000000001,2.0.0");
    EXPECT_EQ(Rows("SELECT * FROM CAMERA_GROUP ORDER BY GROUP_ID"),
              "GR0000000001,CA0000000001,in A;GR0000000002,CA0000000001,in B");
    EXPECT_EQ(Rows("SELECT count(*) FROM CONFIG_INFO"), "2");
    EXPECT_EQ(Rows("SELECT count(*) FROM ENVIRONMENT_INFO"), "2");
    // The known camera was found again, so the second group took no new camera number.
    EXPECT_EQ(Rows("SELECT CAMERA_SEQ FROM SEQUENCE_INFO"), "1");

    // deleting A keeps the camera, which B still holds
    AddScreenRows("GR0000000001", "CA0000000001", "AL0000000001");
    AddScreenRows("GR0000000002", "CA0000000001", "AL0000000002");
    // DeleteGroup takes an index into the loaded list, so the list has to be loaded after the two
    // groups were added.
    m_groups.InitLoadDB();
    ASSERT_TRUE(m_groups.DeleteGroup(IndexOf("A")));
    EXPECT_EQ(Rows("SELECT GROUP_ID FROM GROUP_INFO"), "GR0000000002");
    EXPECT_EQ(Rows("SELECT CAMERA_ID FROM CAMERA_INFO"), "CA0000000001");
    EXPECT_EQ(CameraRows(), "CAMERA_GROUP:GR0000000002/CA0000000001\n"
                            "CONFIG_INFO:GR0000000002/CA0000000001\n"
                            "ENVIRONMENT_INFO:GR0000000002/CA0000000001\n"
                            "ISOTHERM_INFO:GR0000000002/CA0000000001\n"
                            "ROI_INFO:GR0000000002/CA0000000001\n"
                            "ALARM_SCHEDULE_INFO:GR0000000002/CA0000000001\n");
    EXPECT_EQ(Rows("SELECT CONDITION_ID FROM ALARM_ROI_CONDITION"), "CD-AL0000000002");

    // deleting B, the last holder, removes the camera too
    m_groups.InitLoadDB();
    ASSERT_TRUE(m_groups.DeleteGroup(IndexOf("B")));
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_INFO"), "0");
    EXPECT_EQ(Rows("SELECT count(*) FROM ALARM_ROI_CONDITION"), "0");
    EXPECT_EQ(CameraRows(),
              "CAMERA_GROUP:\nCONFIG_INFO:\nENVIRONMENT_INFO:\nISOTHERM_INFO:\nROI_INFO:\nALARM_SCHEDULE_INFO:\n");
    // Two groups added and two deleted give one notice each.
    EXPECT_EQ(m_notices.size(), 4u);
}

// A condition row leads to its group only through its alarm. The delete therefore has to find the
// alarms of both cameras before their rows are gone.
TEST_F(GroupManagerTest, DeleteRemovesTheConditionsOfEveryAlarmOfTheGroup) {
    std::vector<std::unique_ptr<_camera_info_>> cams;
    cams.push_back(Camera("127.0.0.2", "aa"));
    cams.push_back(Camera("127.0.0.3", "bb"));
    ASSERT_TRUE(AddGroup("G", 1, std::move(cams)));
    AddScreenRows("GR0000000001", "CA0000000001", "AL0000000001");
    AddScreenRows("GR0000000001", "CA0000000002", "AL0000000002");
    {
        RawDb raw(m_dir / "groupdb.db");
        // This condition belongs to an alarm that the group does not have. It must survive, which
        // rules out clearing the whole table.
        ASSERT_EQ(
            raw.Exec("INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID) VALUES ('CD-other', 'AL9999999999')"),
            SQLITE_OK);
    }
    m_groups.InitLoadDB();
    ASSERT_TRUE(m_groups.DeleteGroup(0));
    EXPECT_EQ(Rows("SELECT CONDITION_ID FROM ALARM_ROI_CONDITION"), "CD-other");
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_INFO"), "0");
}

TEST_F(GroupManagerTest, EditingAGroup) {
    std::vector<std::unique_ptr<_camera_info_>> cams;
    cams.push_back(Camera("127.0.0.2", "aa", "keep"));
    cams.push_back(Camera("127.0.0.3", "bb", "drop"));
    cams.push_back(Camera("127.0.0.4", "cc", "swap"));
    ASSERT_TRUE(AddGroup("Line 1", 10, std::move(cams)));
    std::vector<std::unique_ptr<_camera_info_>> other;
    other.push_back(Camera("127.0.0.3", "bb", "elsewhere"));
    ASSERT_TRUE(AddGroup("Line 2", 20, std::move(other)));
    for (const char* cam : {"CA0000000001", "CA0000000002", "CA0000000003"})
        AddScreenRows("GR0000000001", cam, std::string("AL-") + cam);

    m_groups.InitLoadDB();
    _group_info_* g = m_groups.GetGroup(IndexOf("Line 1"));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cameras.size(), 3u);
    // The changes made through g after this call are what ModifyGroup stores, so the pending group
    // is the loaded group itself and not a copy of it.
    m_groups.SetPendingGroup(g);
    g->strName = "Line 1 (east)";
    g->nColor = 11;
    // drop 127.0.0.3 (also in Line 2), replace 127.0.0.4 by a device with another MAC, add a new camera,
    // and retype the alias of 127.0.0.2 on a fresh copy the way the wizard hands it over
    auto& list = *m_groups.GetPendingCameraList();
    list.clear();
    auto fresh = Camera("127.0.0.2", "aa", "kept, renamed");
    // release() gives up the unique_ptr's ownership and CameraInfoPtr takes it over. The fresh
    // record has no camera id, so the store has to recognise the device by what it carries.
    list.push_back(CameraInfoPtr(fresh.release()));
    list.push_back(CameraInfoPtr(Camera("127.0.0.4", "dd", "swapped").release()));
    list.push_back(CameraInfoPtr(Camera("127.0.0.5", "ee", "new").release()));
    ASSERT_TRUE(m_groups.ModifyGroup());
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr);
    // Two groups added and one edited make three notices.
    EXPECT_EQ(m_notices.size(), 3u);

    EXPECT_EQ(Rows("SELECT GROUP_NAME, GROUP_COLOR FROM GROUP_INFO WHERE GROUP_ID = 'GR0000000001'"),
              "Line 1 (east),11");
    // The swapped camera has the old IP but another MAC, so it counts as a new device: it gets
    // number 4 and the added one number 5.
    EXPECT_EQ(
        Rows("SELECT CAMERA_ID, CAMERA_ALIAS FROM CAMERA_GROUP WHERE GROUP_ID = 'GR0000000001' ORDER BY CAMERA_ID"),
        "CA0000000001,kept, renamed;CA0000000004,swapped;CA0000000005,new");
    // the dropped camera stays for Line 2 with everything there; its rows of Line 1 are gone
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_INFO WHERE CAMERA_ID = 'CA0000000002'"), "1");
    EXPECT_EQ(Rows("SELECT CAMERA_ALIAS FROM CAMERA_GROUP WHERE CAMERA_ID = 'CA0000000002'"), "elsewhere");
    for (const char* t : {"CONFIG_INFO", "ENVIRONMENT_INFO", "ISOTHERM_INFO", "ROI_INFO", "ALARM_SCHEDULE_INFO"}) {
        EXPECT_EQ(Rows(std::string("SELECT count(*) FROM ") + t +
                       " WHERE GROUP_ID = 'GR0000000001' AND CAMERA_ID = 'CA0000000002'"),
                  "0")
            << t;
    }
    // its alarm conditions stay in the file
    EXPECT_EQ(Rows("SELECT count(*) FROM ALARM_ROI_CONDITION WHERE ALARM_ID = 'AL-CA0000000002'"), "1");

    // the kept camera keeps its screen settings; the swapped device starts again from the defaults
    EXPECT_EQ(Rows("SELECT CAMERA_ID, PALETTE FROM CONFIG_INFO WHERE GROUP_ID = 'GR0000000001' ORDER BY CAMERA_ID"),
              "CA0000000001,7;CA0000000004,1;CA0000000005,1");
    // the replaced device was in this group only: its camera row and its rows here are gone
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_INFO WHERE CAMERA_ID = 'CA0000000003'"), "0");
    EXPECT_EQ(Rows("SELECT count(*) FROM ROI_INFO WHERE CAMERA_ID = 'CA0000000003'"), "0");
    // One row for each of the cameras 1, 4 and 5; those of the dropped and the replaced camera are
    // gone.
    EXPECT_EQ(Rows("SELECT count(*) FROM ENVIRONMENT_INFO WHERE GROUP_ID = 'GR0000000001'"), "3");
    EXPECT_EQ(Rows("SELECT CAMERA_SEQ FROM SEQUENCE_INFO"), "5");

    m_groups.InitLoadDB();
    const _group_info_* after = m_groups.GetGroup(IndexOf("Line 1 (east)"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->nCameraCount, 3);
}

TEST_F(GroupManagerTest, EditSurvivesAReloadOfTheList) {
    std::vector<std::unique_ptr<_camera_info_>> cams;
    cams.push_back(Camera("127.0.0.2", "aa"));
    ASSERT_TRUE(AddGroup("Before", 1, std::move(cams)));
    m_groups.InitLoadDB();
    m_groups.SetPendingGroup(m_groups.GetGroup(0));
    m_groups.InitLoadDB(); // the pane reloads while the wizard is open
    // The reload has rebuilt the list that the group came from, so the pending group has to stay
    // alive on its own for this access to be valid.
    m_groups.GetPendingGroup()->strName = "After";
    ASSERT_TRUE(m_groups.ModifyGroup());
    EXPECT_EQ(Rows("SELECT GROUP_NAME FROM GROUP_INFO"), "After");
    // The unchanged camera is neither lost nor entered a second time by the edit.
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_GROUP"), "1");
}

TEST_F(GroupManagerTest, AliasesAndNamesAreStoredAsTyped) {
    std::vector<std::unique_ptr<_camera_info_>> cams;
    // The digits go into a column that prefers integers, where SQLite turns "007" into 7 and the
    // leading zeros are lost.
    cams.push_back(Camera("127.0.0.2", "aa", "007"));
    // The quote would end a text literal if the alias were pasted into the SQL. Loaded back
    // unchanged, it shows that the alias was stored as data.
    cams.push_back(Camera("127.0.0.3", "bb", "Gate 'B'; DROP TABLE CAMERA_INFO; --"));
    ASSERT_TRUE(AddGroup("O'Neil \"yard\"", 1, std::move(cams)));
    m_groups.InitLoadDB();
    ASSERT_EQ(m_groups.GetGroupCount(), 1);
    const _group_info_* g = m_groups.GetGroup(0);
    EXPECT_EQ(g->strName, "O'Neil \"yard\"");
    std::set<std::string> aliases;
    for (const auto& c : g->cameras)
        aliases.insert(c->strAlias);
    // a numeric alias goes into the INTEGER column as a number, as stored files have it
    EXPECT_EQ(aliases, (std::set<std::string>{"7", "Gate 'B'; DROP TABLE CAMERA_INFO; --"}));
    // A text that is no number keeps its type in the same column, so one column holds both kinds.
    EXPECT_EQ(Rows("SELECT typeof(CAMERA_ALIAS) FROM CAMERA_GROUP ORDER BY CAMERA_ID"), "integer;text");

    EXPECT_TRUE(m_groups.GroupNameExists("O'Neil \"yard\""));
    // Names are compared exactly: another case does not match, and neither does the beginning of a
    // name.
    EXPECT_FALSE(m_groups.GroupNameExists("o'neil \"yard\""));
    EXPECT_FALSE(m_groups.GroupNameExists("O'Neil"));

    // The literal is split before the 1 because a hex escape takes in every hex digit that
    // follows; written together, the last byte would be read as \x961.
    EXPECT_TRUE(m_groups.UpdateCameraAlias("GR0000000001", "CA0000000001",
                                           "Dock \xE2\x84\x96"
                                           "1"));
    EXPECT_EQ(Rows("SELECT CAMERA_ALIAS FROM CAMERA_GROUP WHERE CAMERA_ID = 'CA0000000001'"), "Dock \xE2\x84\x96"
                                                                                              "1");

    // The list starts with an old entry to show that the call replaces the contents instead of
    // adding to them.
    std::vector<std::string> ips{"stale"};
    m_groups.GetCameraIPList(ips);
    // Sorting makes the comparison independent of the order in which the addresses are returned.
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
}

// A group without cameras is valid and has to load as well, although no membership row leads to
// it.
TEST_F(GroupManagerTest, ListLookupsAndEmptyGroups) {
    ASSERT_TRUE(AddGroup("Empty", 5, {}));
    m_groups.InitLoadDB();
    ASSERT_EQ(m_groups.GetGroupCount(), 1);
    EXPECT_EQ(m_groups.GetGroup(0)->nCameraCount, 0);
    EXPECT_TRUE(m_groups.GetGroup(0)->cameras.empty());
    // With one group loaded, 0 is the only valid index. The values just below and just above it
    // give null here and false from DeleteGroup, and the stored group stays.
    EXPECT_EQ(m_groups.GetGroup(-1), nullptr);
    EXPECT_EQ(m_groups.GetGroup(1), nullptr);
    EXPECT_FALSE(m_groups.DeleteGroup(1));
    EXPECT_FALSE(m_groups.DeleteGroup(-1));
    EXPECT_EQ(Rows("SELECT count(*) FROM GROUP_INFO"), "1");
}

// Lets an add, an edit and a delete fail halfway and compares the tables before and after. Each
// change has to be one transaction for this to hold.
TEST_F(GroupManagerTest, AFailingStepLeavesEverythingAsItWas) {
    std::vector<std::unique_ptr<_camera_info_>> cams;
    cams.push_back(Camera("127.0.0.2", "aa"));
    ASSERT_TRUE(AddGroup("Kept", 1, std::move(cams)));
    // The notice of the successful add is dropped, so the check at the end covers the failing
    // changes alone.
    m_notices.clear();
    const std::string before = CameraRows() + Rows("SELECT * FROM SEQUENCE_INFO") + Rows("SELECT * FROM CAMERA_INFO") +
                               Rows("SELECT GROUP_ID, GROUP_NAME FROM GROUP_INFO");

    // the last table a group change writes is missing: every step before it must be undone
    {
        RawDb raw(m_dir / "groupdb.db");
        ASSERT_EQ(raw.Exec("ALTER TABLE ENVIRONMENT_INFO RENAME TO ENV_AWAY"), SQLITE_OK);
    }
    std::vector<std::unique_ptr<_camera_info_>> more;
    // One camera is already stored and the other is new, so the failed add has rewritten a camera
    // row, inserted another and taken numbers by the time it has to be undone.
    more.push_back(Camera("127.0.0.2", "aa"));
    more.push_back(Camera("127.0.0.9", "zz"));
    EXPECT_FALSE(AddGroup("Lost", 2, std::move(more)));
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr) << "the pending group is freed all the same";

    m_groups.InitLoadDB();
    _group_info_* g = m_groups.GetGroup(0);
    ASSERT_NE(g, nullptr);
    m_groups.SetPendingGroup(g);
    g->strName = "Renamed";
    // The new camera makes the edit write an ENVIRONMENT_INFO row, which is the step that fails;
    // the changed name has to be undone with it.
    g->cameras.push_back(CameraInfoPtr(Camera("127.0.0.7", "77").release()));
    EXPECT_FALSE(m_groups.ModifyGroup());

    // Loading again replaces the renamed group in memory with the stored one before the delete is
    // tried.
    m_groups.InitLoadDB();
    EXPECT_FALSE(m_groups.DeleteGroup(0));

    {
        RawDb raw(m_dir / "groupdb.db");
        // The table gets its name back before the second snapshot, because CameraRows() reads it
        // by that name.
        ASSERT_EQ(raw.Exec("ALTER TABLE ENV_AWAY RENAME TO ENVIRONMENT_INFO"), SQLITE_OK);
    }
    const std::string after = CameraRows() + Rows("SELECT * FROM SEQUENCE_INFO") + Rows("SELECT * FROM CAMERA_INFO") +
                              Rows("SELECT GROUP_ID, GROUP_NAME FROM GROUP_INFO");
    // The snapshot includes SEQUENCE_INFO, so the numbers taken by the failed changes have to be
    // given back too.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(GroupManagerTest, CountersNeverHandOutANumberTwice) {
    // GetAlarmSeq reads the last number handed out and leaves it alone; GetNextAlarmSeq raises the
    // counter first and returns the new value, so the first number is 1.
    EXPECT_EQ(m_groups.GetAlarmSeq(), 0);
    EXPECT_EQ(m_groups.GetNextAlarmSeq(), 1);
    EXPECT_EQ(m_groups.GetNextAlarmSeq(), 2);
    EXPECT_EQ(m_groups.GetAlarmSeq(), 2);
    // The condition counter starts at 1 although the alarm counter is already at 2: the counters
    // are independent.
    EXPECT_EQ(m_groups.GetNextConditionSeq(), 1);
    EXPECT_EQ(m_groups.GetConditionSeq(), 1);
    EXPECT_EQ(m_groups.GetGroupSeq(), 0);
    // The number is padded with zeros to ten digits. The largest int, 2147483647, has exactly ten,
    // so ids of one kind have the same length and sort as text in the order of their numbers.
    EXPECT_EQ(CGroupManager::FormatIdentifier("AL", 1), "AL0000000001");
    EXPECT_EQ(CGroupManager::FormatIdentifier("CD", 2147483647), "CD2147483647");

    // screens on several threads ask at once, through stores sharing the one database
    CGroupManager second(m_db);
    // Each thread fills its own list, so the lists need no lock and the counter is the one thing
    // the threads compete for.
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 1 and 3 use the second store, 0 and 2 the first. A lock held inside one
            // store would not be enough to keep the numbers apart.
            CGroupManager& store = t % 2 ? second : m_groups;
            for (int i = 0; i < 40; ++i)
                got[static_cast<std::size_t>(t)].push_back(store.GetNextCameraSeq());
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<int> all;
    for (const auto& v : got)
        all.insert(v.begin(), v.end());
    // 4 threads times 40 calls give 160 numbers. With 160 different values from 1 to 160, none was
    // handed out twice and none was skipped.
    EXPECT_EQ(all.size(), 160u);
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 160);
    EXPECT_EQ(m_groups.GetCameraSeq(), 160);
}

TEST_F(GroupManagerTest, CounterWithoutItsRowHandsOutNothing) {
    {
        RawDb raw(m_dir / "groupdb.db");
        ASSERT_EQ(raw.Exec("DELETE FROM SEQUENCE_INFO"), SQLITE_OK);
    }
    // 0 means that no number could be taken; valid ones start at 1.
    EXPECT_EQ(m_groups.GetNextGroupSeq(), 0);
    EXPECT_EQ(m_groups.GetGroupSeq(), 0);
    std::vector<std::unique_ptr<_camera_info_>> cams;
    cams.push_back(Camera("127.0.0.2", "aa"));
    // The add has to stop on that 0 and leave no rows behind, instead of storing a group under the
    // id for number 0.
    EXPECT_FALSE(AddGroup("G", 1, std::move(cams)));
    EXPECT_EQ(Rows("SELECT count(*) FROM GROUP_INFO"), "0");
    EXPECT_EQ(Rows("SELECT count(*) FROM CAMERA_INFO"), "0");
}

TEST_F(GroupManagerTest, PlayerFoldersAreLoadedAndFilledIn) {
    {
        RawDb raw(m_dir / "groupdb.db");
        // The three folders cover the three cases: empty text, a path already set, and NULL. The
        // first and last are filled with the executable's directory, the middle one is left as it
        // is.
        ASSERT_EQ(raw.Exec("UPDATE TSQPLAYER_INFO SET TSQ_LOAD_PATH = '', TSQ_OUTPUT_PATH = '/data/out/', "
                           "TSQ_OUTPUT_ROI_FILE_PATH = NULL"),
                  SQLITE_OK);
    }
    std::vector<CGroupManager::PlayerFolders> received;
    m_groups.SetPlayerFoldersReceiver([&](const CGroupManager::PlayerFolders& f) { received.push_back(f); });
    m_groups.InitLoadDB();
    const std::string folder = m_dir.Path().string() + "/";
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].loadPath, folder);
    EXPECT_EQ(received[0].outputPath, "/data/out/");
    EXPECT_EQ(received[0].roiFilePath, folder);
    CGroupManager::PlayerFolders kept;
    // The same folders can be asked for later, without waiting for the receiver to be called.
    ASSERT_TRUE(m_groups.GetPlayerFolders(kept));
    EXPECT_EQ(kept.loadPath, folder);
    // The folders filled in are also written back to the table. Rows() flushes first, so the check
    // holds even if that write was queued.
    EXPECT_EQ(Rows("SELECT * FROM TSQPLAYER_INFO"), folder + ",/data/out/," + folder);

    // no row: the folders stay as they were and nothing is queued
    {
        RawDb raw(m_dir / "groupdb.db");
        ASSERT_EQ(raw.Exec("DELETE FROM TSQPLAYER_INFO"), SQLITE_OK);
    }
    // Without a row there is nothing to fill in or pass on: the receiver is not called again and
    // the table stays empty.
    m_groups.InitLoadDB();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(m_db.GetQueuedCount(), 0u);
    EXPECT_EQ(Rows("SELECT count(*) FROM TSQPLAYER_INFO"), "0");
}

TEST_F(GroupManagerTest, CancelledNewGroupIsDropped) {
    TraceRecorder trace;
    // With nothing pending the call still reports 1, but writes no trace line. The line appears
    // below, once there is a group to drop.
    EXPECT_EQ(m_groups.DestroyConnInfo(), 1);
    EXPECT_FALSE(trace.Contains("DestroyConnInfo"));
    _group_info_* g = m_groups.CreatePendingGroup();
    // A new pending group has the colour -1 until one is set.
    EXPECT_EQ(g->nColor, -1);
    m_groups.AddPendingCamera(Camera("127.0.0.2", "aa"));
    ASSERT_EQ(m_groups.GetPendingCameraList()->size(), 1u);
    EXPECT_EQ(m_groups.DestroyConnInfo(), 1);
    EXPECT_TRUE(trace.Contains("CGroupManager::DestroyConnInfo()"));
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr);
    // The pending group was dropped by the call above, so there is nothing to store and the add
    // fails.
    EXPECT_FALSE(m_groups.AddGroup());
    EXPECT_EQ(Rows("SELECT count(*) FROM GROUP_INFO"), "0");
}

// A group database on disk with one stored group, and what the store told of its file.
class GroupManagerFileStateTest : public ::testing::Test {
protected:
    // Both objects are local, so the manager is gone and the file closed when SetUp returns. The
    // tests can then damage, lock or protect the file before they open it themselves.
    void SetUp() override {
        platform::SetExecutableDirForTesting(m_dir.Path());
        CDBManager db;
        CGroupManager groups(db);
        ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
        groups.CreatePendingGroup()->strName = "Lab West";
        groups.AddPendingCamera(Camera("127.0.0.116", "aa"));
        ASSERT_TRUE(groups.AddGroup());
    }
    void TearDown() override { platform::SetExecutableDirForTesting({}); }

    void Listen(CDBManager& db) {
        db.SetStorageFailureHandler([this](const CDBManager::StorageFailure& f) {
            // The handler may be called on another thread than the test's, so the list is guarded,
            // and Told() hands out a copy taken under the same lock.
            std::lock_guard lock(m_lock);
            m_told.push_back(f);
        });
    }
    std::vector<CDBManager::StorageFailure> Told() {
        std::lock_guard lock(m_lock);
        return m_told;
    }
    bool AddGroup(CGroupManager& groups, const std::string& name) {
        groups.CreatePendingGroup()->strName = name;
        groups.AddPendingCamera(Camera("127.0.0.3", "bb"));
        return groups.AddGroup();
    }

    ScratchDir m_dir;
    // Initialised from m_dir, so it has to be declared after it.
    std::filesystem::path m_path = m_dir / "groupdb.db";
    std::mutex m_lock;
    std::vector<CDBManager::StorageFailure> m_told;
};

// A file cut short, one overwritten with garbage and one another program holds exclusively are
// refused at the connect, said so once with the file and the reason, and left byte for byte.
TEST_F(GroupManagerFileStateTest, UnusableFilesAreRefusedToldAndLeftAsTheyAre) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int code;
    };
    // Lives outside the case so that the exclusive lock lasts through the connect attempt; the
    // loop releases it at the end of each round.
    std::unique_ptr<RawDb> holder;
    const Case cases[] = {
        {"cut in half", [&] { DamageFile(m_path, Damage::CutInHalf); }, SQLITE_CORRUPT},
        {"garbage", [&] { DamageFile(m_path, Damage::Garbage); }, SQLITE_NOTADB},
        {"held exclusively",
         [&] {
             holder = std::make_unique<RawDb>(m_path);
             ASSERT_EQ(holder->Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
         },
         SQLITE_BUSY},
    };
    const std::string sound = FileBytes(m_path);
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case's name to a failure message. The next line then restores the
        // sound file, and its temporary stream is closed at the end of the statement, before the
        // file is spoiled again.
        SCOPED_TRACE(c.name);
        { std::ofstream(m_path, std::ios::binary | std::ios::trunc) << sound; }
        c.spoil();
        const std::string before = FileBytes(m_path);
        m_told.clear();
        {
            CDBManager db;
            // Keeps the locked case short: the connect gives up after 200 ms instead of the usual
            // wait.
            db.SetBusyTimeout(200);
            Listen(db);
            CGroupManager groups(db);
            EXPECT_EQ(groups.ConnectDB("groupdb.db"), 0);
            EXPECT_FALSE(db.IsOpen());
            groups.InitLoadDB();
            EXPECT_EQ(groups.GetGroupCount(), 0);
            // The load and the add run against no database. They must fail quietly, since the one
            // failure already told at the connect is the single entry expected below.
            EXPECT_FALSE(AddGroup(groups, "Yard"));
            const auto told = Told();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].kind, CDBManager::StorageFailure::Kind::Open);
            EXPECT_EQ(told[0].file, m_path);
            // SQLite's extended codes keep the basic code in the low byte. For example
            // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, which is SQLITE_BUSY.
            EXPECT_EQ(told[0].code & 0xFF, c.code) << told[0].message;
            EXPECT_FALSE(told[0].message.empty());
        }
        // Closing the connection ends its transaction without changes and frees the file before
        // its bytes are compared and the next round rewrites it.
        holder.reset();
        EXPECT_EQ(FileBytes(m_path), before);
    }
}

// A lock another program holds for a moment (a backup) is waited for: the connect succeeds.
TEST_F(GroupManagerFileStateTest, BriefLockOfAnotherProgramIsWaitedFor) {
    RawDb backup(m_path);
    ASSERT_EQ(backup.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // The lock ends after 300 ms while the connect below is already waiting. The busy timeout is
    // left at its default here, because the short one of the other tests would run out first.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        backup.Exec("COMMIT");
    });
    CDBManager db;
    Listen(db);
    CGroupManager groups(db);
    EXPECT_EQ(groups.ConnectDB("groupdb.db"), 1);
    // The thread uses backup by reference, so it has to end before that connection is destroyed.
    release.join();
    groups.InitLoadDB();
    ASSERT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(groups.GetGroup(0)->strName, "Lab West");
    EXPECT_TRUE(Told().empty());
}

// Another program holds the write lock: the groups load, a change fails and is told once for the
// whole spell; once a change lands again, the next failure is told again.
TEST_F(GroupManagerFileStateTest, WriteLockOfAnotherProgramIsToldOncePerSpell) {
    CDBManager db;
    db.SetBusyTimeout(200);
    Listen(db);
    CGroupManager groups(db);
    ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
    auto writer = std::make_unique<RawDb>(m_path);
    // BEGIN IMMEDIATE takes the write lock but still lets others read, which is why the load below
    // works. The UPDATE sets the colour to its own value and changes no content.
    ASSERT_EQ(writer->Exec("BEGIN IMMEDIATE; UPDATE GROUP_INFO SET GROUP_COLOR = GROUP_COLOR;"), SQLITE_OK);
    groups.InitLoadDB();
    ASSERT_EQ(groups.GetGroupCount(), 1);
    EXPECT_FALSE(AddGroup(groups, "Yard"));
    EXPECT_FALSE(AddGroup(groups, "Gate"));
    auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, CDBManager::StorageFailure::Kind::Write);
    EXPECT_EQ(told[0].code & 0xFF, SQLITE_BUSY);
    EXPECT_EQ(told[0].file, m_path);

    writer.reset(); // rolls back and lets go
    // This successful change ends the spell, so the next failure counts as a new one and raises
    // the number told from 1 to 2.
    EXPECT_TRUE(AddGroup(groups, "Yard"));
    writer = std::make_unique<RawDb>(m_path);
    ASSERT_EQ(writer->Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_FALSE(AddGroup(groups, "Gate"));
    EXPECT_EQ(Told().size(), 2u);
    writer.reset();
    RawDb check(m_path);
    // Both attempts to add "Gate" met the lock, so the name must not appear.
    EXPECT_EQ(check.Scalar("SELECT GROUP_CONCAT(GROUP_NAME) FROM GROUP_INFO"), "Lab West,Yard");
}

// A file another program holds at the connect is told once, as locked, and a later connect opens it
// once the lock has ended: the groups load and changes are kept.
TEST_F(GroupManagerFileStateTest, LockedFileOpensOnALaterConnectOnceFree) {
    auto holder = std::make_unique<RawDb>(m_path);
    ASSERT_EQ(holder->Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    CDBManager db;
    db.SetBusyTimeout(200);
    Listen(db);
    CGroupManager groups(db);
    EXPECT_EQ(groups.ConnectDB("groupdb.db"), 0);
    EXPECT_EQ(groups.ConnectDB("groupdb.db"), 0); // still held: the same spell, not told again
    auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, CDBManager::StorageFailure::Kind::Open);
    // The code is passed unmasked, so it may be an extended one.
    EXPECT_TRUE(CSqlite3DataBase::IsLockFailure(told[0].code)) << told[0].code;
    EXPECT_FALSE(db.IsOpen());

    holder.reset();
    // The same manager is used again: unlike the refusal of a damaged file, a failed open because
    // of a lock leaves it free to try once more.
    EXPECT_EQ(groups.ConnectDB("groupdb.db"), 1);
    EXPECT_TRUE(db.IsOpen());
    groups.InitLoadDB();
    ASSERT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(groups.GetGroup(0)->strName, "Lab West");
    EXPECT_TRUE(AddGroup(groups, "Yard"));
    // The one entry is the lock told at the start; the successful connect and the change add
    // nothing.
    EXPECT_EQ(Told().size(), 1u);
    RawDb check(m_path);
    EXPECT_EQ(check.Scalar("SELECT GROUP_CONCAT(GROUP_NAME) FROM GROUP_INFO"), "Lab West,Yard");
}

// Damage is not a lock: a damaged file is told with SQLite's damage codes, never as locked.
TEST(SqliteFailureKinds, LockCodesAreTheOnlyLockFailures) {
    // The list mixes basic and extended codes, so the extended ones have to be reduced to their
    // low byte before they are compared.
    for (int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE})
        EXPECT_TRUE(CSqlite3DataBase::IsLockFailure(code)) << code;
    for (int code : {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_FULL, SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_IOERR})
        EXPECT_FALSE(CSqlite3DataBase::IsLockFailure(code)) << code;
}

// A change refused by a full disk is told once as a write failure, the database counts as failing
// writes (as a read-only one does) until a change lands again, and what was stored stays.
TEST_F(GroupManagerFileStateTest, FullDiskRefusesChangesUntilOneIsWrittenAgain) {
    // Declared before the manager, so it is destroyed after it and outlives the connection whose
    // writes it refuses.
    FullDiskVfs disk;
    CDBManager db;
    Listen(db);
    CGroupManager groups(db);
    ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
    EXPECT_FALSE(db.IsWriteFailing());
    disk.SetFull(true);
    EXPECT_FALSE(AddGroup(groups, "Yard"));
    // The second failure belongs to the same spell and is not told again, while IsWriteFailing()
    // stays true until a change is written.
    EXPECT_FALSE(AddGroup(groups, "Gate"));
    EXPECT_TRUE(db.IsWriteFailing());
    auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, CDBManager::StorageFailure::Kind::Write);
    EXPECT_EQ(told[0].code & 0xFF, SQLITE_FULL) << told[0].message;

    disk.SetFull(false);
    EXPECT_TRUE(AddGroup(groups, "Yard"));
    // The successful add clears the state by itself; no new connect is needed.
    EXPECT_FALSE(db.IsWriteFailing());
    RawDb check(m_path);
    EXPECT_EQ(check.Scalar("SELECT GROUP_CONCAT(GROUP_NAME) FROM GROUP_INFO"), "Lab West,Yard");
}

// A file the program may only read loads its groups and is told as one that cannot be written
// at the connect, before the user makes changes that would be lost.
TEST_F(GroupManagerFileStateTest, ReadOnlyFileLoadsAndIsToldAtOnce) {
    const std::string before = FileBytes(m_path);
    ReadOnlyFile readOnly(m_path);
    // Some users may write a file whatever its permissions say. The test is then skipped, because
    // the file would open for writing.
    if (!readOnly.Ok())
        GTEST_SKIP() << "no way to make a file read-only for this user here";
    CDBManager db;
    Listen(db);
    CGroupManager groups(db);
    // The connect counts as a success, since the groups can be read. That changes cannot be stored
    // is told separately, as a write failure and not as a failed open.
    ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
    EXPECT_TRUE(db.IsReadOnly());
    // True before any write has been tried, so a screen can ask in advance.
    EXPECT_TRUE(db.IsWriteFailing());
    auto told = Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, CDBManager::StorageFailure::Kind::Write);
    EXPECT_EQ(told[0].code & 0xFF, SQLITE_READONLY);
    groups.InitLoadDB();
    ASSERT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(groups.GetGroup(0)->strName, "Lab West");
    EXPECT_FALSE(AddGroup(groups, "Yard"));
    // The refused add belongs to the spell that began at the connect, so it is not told a second
    // time.
    EXPECT_EQ(Told().size(), 1u);
    EXPECT_EQ(FileBytes(m_path), before);
}

// Uses a store that was never connected. Its calls have to return at once with 0, false or an
// empty list, and nothing may be announced as changed.
TEST(GroupManagerNoDatabaseTest, EverythingIsSkipped) {
    ScratchDir dir;
    CDBManager db;
    CGroupManager groups(db);
    std::vector<unsigned> notices;
    groups.SetNotifyReceiver([&](unsigned m, std::uintptr_t, std::intptr_t) { notices.push_back(m); });

    EXPECT_EQ(groups.GetGroupSeq(), 0);
    EXPECT_EQ(groups.GetNextGroupSeq(), 0);
    EXPECT_EQ(groups.GetNextCameraSeq(), 0);
    EXPECT_FALSE(groups.GroupNameExists("x"));
    groups.InitLoadDB();
    EXPECT_EQ(groups.GetGroupCount(), 0);
    std::vector<std::string> ips{"x"};
    groups.GetCameraIPList(ips);
    EXPECT_TRUE(ips.empty());

    groups.CreatePendingGroup()->strName = "G";
    groups.AddPendingCamera(Camera("127.0.0.2", "aa"));
    EXPECT_FALSE(groups.AddGroup());
    // The failed add frees the pending group here too, so the caller has nothing to clean up.
    EXPECT_EQ(groups.GetPendingGroup(), nullptr);
    EXPECT_FALSE(groups.DeleteGroup(0));
    EXPECT_FALSE(groups.UpdateCameraAlias("GR", "CA", "a"));
    EXPECT_TRUE(notices.empty());
}

TEST(CameraInfoTest, CloneCopiesAllButTheExtraTexts) {
    // The record is copied out of the temporary unique_ptr, which is gone at the end of this
    // statement.
    _camera_info_ c = *Camera("127.0.0.2", "aa", "alias");
    c.strExtra1 = "x1";
    c.strExtra2 = "x2";
    c.strExtra3 = "x3";
    c.strGroupName = "G";
    c.strGroupId = "GR0000000001";
    c.strCameraId = "CA0000000001";
    c.nDHCP = 1;
    c.strNetmask = "255.0.0.0";
    c.strGateway = "127.0.0.1";
    c.strBuildDate = "2024-05-01";
    c.strBuildTime = "12:00";
    c.nReachable = 1;

    auto copy = c.Clone();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->strExtra1.empty());
    EXPECT_TRUE(copy->strExtra2.empty());
    EXPECT_TRUE(copy->strExtra3.empty());
    // The three texts that Clone() leaves empty are filled in by hand, so that one comparison can
    // cover them together with the copied fields.
    copy->strExtra1 = c.strExtra1;
    copy->strExtra2 = c.strExtra2;
    copy->strExtra3 = c.strExtra3;
    // Puts the fields into a tuple so that they can be compared in one step. A field added to the
    // record is not checked until it is listed here as well.
    const auto fields = [](const _camera_info_& r) {
        return std::make_tuple(r.strExtra1, r.strGroupName, r.strGroupId, r.strCameraId, r.strModel, r.strName, r.nOEM,
                               r.nType, r.nRomMask, r.nEngMask, r.nTempMode, r.nDHCP, r.strIP, r.nPort, r.strNetmask,
                               r.strGateway, r.strMAC, r.strFWVer, r.strBuildDate, r.strBuildTime, r.strFPGAVer,
                               r.strSerial, r.strAlias, r.nReachable, r.strExtra2, r.strExtra3);
    };
    EXPECT_EQ(fields(*copy), fields(c));
}

} // namespace
