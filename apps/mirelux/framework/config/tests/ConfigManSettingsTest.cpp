// The configuration manager: stored settings, the option records, the engine flags, drives and
// notices.
#include "framework/config/tests/ConfigManFixture.h"

using namespace configtest;

// Runs the configuration manager on a real database, with stored rows going in and records, rows
// and notices coming out. Opening a group with AddScreen loads each camera's rows into an option
// record. Setters then change that record and, for a live screen, its row too. Live screens use
// indices from 0 and players use indices from 1000, and the two kinds keep their settings apart.
// Windows and message boxes appear only once posted GUI work is drained, so tests that need them
// call DrainPosted first. The later tests share the drive watch and each screen's notice list.
TEST_F(ConfigManTest, StoredSettingsLoadAndAlwaysOpenInAutomaticGain) {
    InsertConfigRow("CA0000000001",
                    ", PALETTE, MIRROR, EMISSIVITY, ATM_TEMP, ZERO_OFFSET, AGC_MODE, AGC_MIN_TEMP, "
                    "AGC_MAX_TEMP, AGC_SCALE, AGC_PLATEAU, AGC_TDE, ALARM, FRAME_RATE",
                    ", 7, 1, '0.90', '25.50', 3, 0, '25', '40', 1, 250, 5, 1, 4");
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID, OUTPUT_PATH, "
                                           "OUTPUT_ROI_FILE_PATH, IMG_SHOW_ROI, IMG_TITLE_TEXT, CSV_INTERVAL) "
                                           "VALUES ('GR0000000001', 'CA0000000001', '', ?, 1, 'Kiln', 2500)",
                                           {(dir.Path() / "roi").string() + "/"}),
                              true),
              1);
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    const _scr_option_info_& o = *manager.GetOption(0);
    EXPECT_EQ(o.m_nPalette, 7);
    EXPECT_EQ(o.m_bMirror, 1);
    EXPECT_FLOAT_EQ(o.m_fEmissivity, 0.90f);
    EXPECT_FLOAT_EQ(o.m_fAtmTemp, 25.5f);
    EXPECT_FLOAT_EQ(o.m_fZeroOffset, 3.0f);
    // The row holds mode 0 with limits 25 and 40, yet the record comes back with mode 2 and both
    // limits at 0. Only these three are replaced on loading; scale, plateau and TDE below keep
    // their stored values.
    EXPECT_EQ(o.m_nAGCMode, 2);
    EXPECT_EQ(o.m_fAGCMinTemp, 0.0f);
    EXPECT_EQ(o.m_fAGCMaxTemp, 0.0f);
    EXPECT_EQ(o.m_nAGCScale, 1);
    EXPECT_EQ(o.m_nAGCPlateau, 250);
    EXPECT_EQ(o.m_nAGCTDE, 5);
    EXPECT_EQ(o.m_bAlarm, 1);
    EXPECT_EQ(o.m_nFrameRate, 4);

    const QString exeFolder = QString::fromStdString(dir.Path().string()) + "/";
    EXPECT_EQ(o.m_envInfo.m_strOutputPath, exeFolder); // empty column: the program's folder
    EXPECT_EQ(o.m_envInfo.m_strOutputROIFilePath, QString::fromStdString((dir.Path() / "roi").string()) + "/");
    EXPECT_TRUE(o.m_envInfo.m_bShowROI);
    EXPECT_TRUE(o.m_envInfo.m_bAutomaticFileName);
    EXPECT_EQ(o.m_envInfo.m_strTitleText, "Kiln");
    EXPECT_EQ(o.m_envInfo.m_nCSVInterval, 2500);
    // The insert above leaves the interval out. A camera that has a row then gets 1000, while one
    // without a row keeps the record's own 5000, as checked further down.
    EXPECT_EQ(o.m_envInfo.m_nImgInterval, 1000);
    // Loading a record also puts the drive of its output path under watch, here for the folder
    // that was filled in for an empty column.
    EXPECT_TRUE(manager.FindWatchDrive(CConfigMan::DriveRootOf(exeFolder)).has_value());

    // Cameras without rows keep the record's defaults and watch nothing new.
    const _scr_option_info_& other = *manager.GetOption(1);
    EXPECT_EQ(other.m_nPalette, 1);
    EXPECT_FLOAT_EQ(other.m_fEmissivity, 0.95f);
    EXPECT_EQ(other.m_envInfo.m_nImgInterval, 5000);
    EXPECT_TRUE(other.m_envInfo.m_strOutputPath.isEmpty());
}

// Field reads the database and GetOption reads the record, so both sides of a live setter are
// checked. Two rows are inserted to show that an update is limited to the screen's own camera.
TEST_F(ConfigManTest, LiveSettersQueueBoundUpdatesPlayerSettersStayInMemory) {
    InsertConfigRow("CA0000000001");
    InsertConfigRow("CA0000000002");
    ASSERT_EQ(manager.AddScreen(0, {}), 1);

    manager.ToggleMirror(0);
    EXPECT_EQ(Field("CONFIG_INFO", "MIRROR"), "1");
    manager.ToggleMirror(0);
    EXPECT_EQ(Field("CONFIG_INFO", "MIRROR"), "0");
    EXPECT_EQ(manager.GetOption(0)->m_bMirror, 0);

    // Each case holds a deferred call, the column it should change and the text expected there.
    // The text matters because it shows how a number is formatted on its way into the row.
    struct Case {
        std::function<void()> set;
        const char* column;
        const char* stored;
    };
    // Emissivity and the temperatures are written with two decimals: 0.875 becomes 0.88 and 12.5
    // becomes 12.50. The zero offset of 4.0 is written as plain 4. The toggles expect 1 because
    // these flags start at 0.
    const Case cases[] = {
        {[&] { manager.SetPalette(0, 12); }, "PALETTE", "12"},
        {[&] { manager.SetFrameRate(0, 8); }, "FRAME_RATE", "8"},
        {[&] { manager.ToggleInvert(0); }, "INVERT", "1"},
        {[&] { manager.ToggleShowCurrentTime(0); }, "SHOW_CURRENTTIME", "1"},
        {[&] { manager.SetBoxBlur(0, 3); }, "BOX_BLUR", "3"},
        {[&] { manager.SetAlarm(0, 1); }, "ALARM", "1"},
        {[&] { manager.SetEmissivity(0, 0.875f); }, "EMISSIVITY", "0.88"},
        {[&] { manager.SetAtmTemp(0, -5.25f); }, "ATM_TEMP", "-5.25"},
        {[&] { manager.SetZeroOffset(0, 4.0f); }, "ZERO_OFFSET", "4"},
        {[&] { manager.SetAGCMinTemp(0, 12.5f); }, "AGC_MIN_TEMP", "12.50"},
        {[&] { manager.SetAGCPlateau(0, 4000); }, "AGC_PLATEAU", "4000"},
    };
    // The cases run in order on the same row and nothing is reset afterwards. The palette
    // therefore stays at 12, which the later checks use to show that the row was left alone.
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(Field("CONFIG_INFO", c.column), c.stored) << c.column;
    }
    EXPECT_EQ(Field("CONFIG_INFO", "PALETTE", "CA0000000002"), "1"); // only the screen's own row

    // Quote marks in keys cannot change the statement: values are bound.
    manager.GetOption(1)->m_strCameraID = "x' OR '1'='1";
    // No row has this camera key, so the 5 is stored nowhere. If the key were pasted into the SQL
    // text, its OR part would be true for other rows as well, and the first camera's palette would
    // read 5 instead of 12.
    manager.SetPalette(1, 5);
    EXPECT_EQ(Field("CONFIG_INFO", "PALETTE"), "12");

    // A player screen changes its record only; an index without a screen changes nothing.
    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/a.tsq", {}), 1);
    manager.SetPalette(1000, 3);
    manager.ToggleFlip(1000);
    EXPECT_EQ(manager.GetPlayerOption(1000)->m_nPalette, 3);
    EXPECT_EQ(manager.GetPlayerOption(1000)->m_bFlip, 1);
    EXPECT_EQ(Field("CONFIG_INFO", "FLIP"), "0");
    manager.SetPalette(3, 9);    // beyond the live count
    manager.SetPalette(1002, 9); // free player slot
    // The group has three cameras, so index 3 has a record but no live screen. The setter goes by
    // the live count and leaves that record at its default.
    EXPECT_EQ(manager.GetOption(3)->m_nPalette, 1);
    EXPECT_EQ(Field("CONFIG_INFO", "PALETTE"), "12");
    // An update still waiting in the queue could change a row after the checks above had passed,
    // so the queue has to be empty here.
    EXPECT_EQ(db.GetQueuedCount(), 0u);
}

// The ROI file folder goes to the record and the screen's row, where the next start reads it.
TEST_F(ConfigManTest, RoiFileFolderIsKeptInTheRecordAndTheRow) {
    InsertConfigRow("CA0000000001");
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID, OUTPUT_ROI_FILE_PATH) "
                                           "VALUES ('GR0000000001', 'CA0000000001', '/old/')"),
                              true),
              1);
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    // The apostrophe would end a quoted SQL string early, so this folder survives only if it is
    // bound as a value. The path also comes back without an added slash at its end.
    const QString folder = QStringLiteral("/data/o'brien roi");
    manager.SetOutputROIFilePath(0, folder);
    EXPECT_EQ(manager.GetOption(0)->GetEnvInfo().m_strOutputROIFilePath, folder);
    EXPECT_EQ(Field("ENVIRONMENT_INFO", "OUTPUT_ROI_FILE_PATH"), folder.toStdString());

    // A player keeps its folder in its own row: the live row stays.
    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/a.tsq", {}), 1);
    manager.SetOutputROIFilePath(1000, QStringLiteral("/player/"));
    EXPECT_EQ(Field("ENVIRONMENT_INFO", "OUTPUT_ROI_FILE_PATH"), folder.toStdString());
}

TEST_F(ConfigManTest, PlayerFoldersComeFromTheirOwnRow) {
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO TSQPLAYER_INFO VALUES ('/load/', '/out/', '')"), true), 1);
    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/a.tsq", {}), 1);
    auto option = manager.GetPlayerOption(1000);
    EXPECT_EQ(option->m_envInfo.m_strOutputPath, "/out/");
    // An empty ROI folder stays empty in a player's record. That differs from a live screen's
    // empty output path, which is replaced by the program's folder.
    EXPECT_TRUE(option->m_envInfo.m_strOutputROIFilePath.isEmpty());
}

TEST_F(ConfigManTest, RecordHelpers) {
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    EXPECT_TRUE(manager.IsDefaultTempCorrection(0));
    // This differs from 0.95 by only about one ten-millionth, so the default check has no
    // tolerance wide enough to hide such a change.
    manager.GetOption(0)->m_fEmissivity = 0.9500001f;
    EXPECT_FALSE(manager.IsDefaultTempCorrection(0));
    // Without a live screen at the index the answer is false, so false does not by itself mean
    // that the correction was changed.
    EXPECT_FALSE(manager.IsDefaultTempCorrection(3));

    // With the flag set, the smallest allowed coordinate is 1 instead of 0, and the largest is the
    // last pixel: 700 becomes 639 and 500 becomes 479. Without the flag, -3 becomes 0.
    EXPECT_EQ(manager.ClampPointToImage(0, {0, 0}, 640, 480, true), QPoint(1, 1));
    EXPECT_EQ(manager.ClampPointToImage(0, {700, 500}, 640, 480, true), QPoint(639, 479));
    EXPECT_EQ(manager.ClampPointToImage(0, {-3, 9}, 640, 480, false), QPoint(0, 9));
    EXPECT_EQ(manager.ClampPointToImage(3, {700, 500}, 640, 480, true), QPoint(700, 500)); // no record

    // The rectangle is moved, not resized. At the far side it stops one pixel short of the edge:
    // 620 + 40 passes 640, so x becomes 640 - 40 - 1 = 599, and y becomes 480 - 40 - 1 = 439.
    const std::pair<QRect, QRect> moves[] = {
        {QRect(-10, 5, 40, 40), QRect(0, 5, 40, 40)},
        {QRect(620, 450, 40, 40), QRect(599, 439, 40, 40)},
        {QRect(100, 100, 40, 40), QRect(100, 100, 40, 40)},
        {QRect(-50, -50, 800, 20), QRect(0, 0, 800, 20)}, // wider than the image: left edge kept
    };
    for (auto [in, out] : moves)
        EXPECT_EQ(CConfigMan::KeepRectInImage(in, 640, 480), out);

    _scr_option_info_& o = *manager.GetOption(0);
    o.m_ptScreen = QPoint(100, 50);
    // Cascaded below the screen's caption row, so that its buttons stay free.
    const int below = 50 + CConfigMan::kScreenCaptionHeight;
    // Each call advances a counter in the record, so asking for a position also uses it up. With
    // the screen at x = 100, the ninth chart lands at 100 + 15 * 9 = 235.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(o.NextChartPosition(), QPoint(100 + 15 * n, below + 15 * n));
    EXPECT_EQ(o.NextChartPosition(), QPoint(115, below + 15)); // the tenth starts over one step in

    o.m_nImageWidth = 640;
    o.m_nImageHeight = 480;
    o.m_rcView = QRect(0, 0, 320, 240);
    o.m_rcNavi = QRect(0, 0, 160, 120);
    o.m_rcZoom = QRect(0, 0, 640, 480);
    // The assignments above calculate nothing themselves, so the scales follow a changed size or
    // rectangle only after this call.
    o.CalcScale();
    EXPECT_FLOAT_EQ(o.m_fSx, 0.5f);
    EXPECT_FLOAT_EQ(o.m_fNy, 2.0f);
    EXPECT_FLOAT_EQ(o.m_fZx, 0.5f);
}

TEST_F(ConfigManTest, ScreensOfAStoredGroupGetCopiesOfItsCameraRecords) {
    CDBManager storeDb;
    ASSERT_EQ(storeDb.SetDBInfo(dir.Path() / "store.db"), 1);
    CGroupManager store(storeDb);
    ASSERT_TRUE(store.CreateDBTable());
    // The new table may or may not hold a row already, so a count of 0 is accepted too. Afterwards
    // the row inserted below is the only one to load folders from.
    ASSERT_GE(storeDb.ExecuteQuery(SqlStatement("DELETE FROM TSQPLAYER_INFO"), true), 0);
    ASSERT_EQ(
        storeDb.ExecuteQuery(SqlStatement("INSERT INTO TSQPLAYER_INFO VALUES ('/load/', '/out/', '/roi/')"), true), 1);
    _group_info_* pending = store.CreatePendingGroup();
    ASSERT_NE(pending, nullptr);
    pending->strName = "Kilns";
    for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
        auto camera = std::make_unique<_camera_info_>();
        camera->strIP = ip;
        camera->strModel = "RV";
        // The store takes ownership of the camera, so the local pointer must not be used after the
        // move.
        store.AddPendingCamera(std::move(camera));
    }
    ASSERT_TRUE(store.AddGroup());
    // Reads the group and the player folders back from the database. The manager is then tested on
    // loaded data, including the ids compared at the end.
    store.InitLoadDB();
    ASSERT_EQ(store.GetGroupCount(), 1);

    // Takes away the fixture's own group source so that the groups come from the store.
    manager.SetGroupSource(nullptr);
    manager.SetGroupStore(&store);
    EXPECT_EQ(manager.GetTSQLoadPath(), "/load/"); // the player's folder as the store loaded it
    manager.SetPlayerFolders("/mine/", "", "");
    EXPECT_EQ(manager.GetTSQLoadPath(), "/mine/");
    std::vector<_camera_info_*> handed;
    // This factory notes which camera record each screen is given and returns no window, as the
    // test needs only the pointers.
    CUICameraThread::SetScreenFactories(
        [&](int, const platform::ui::WindowHandle&, _camera_info_* camera, const std::shared_ptr<_scr_option_info_>&) {
            handed.push_back(camera);
            return nullptr;
        },
        nullptr);
    EXPECT_EQ(manager.AddScreen(5, {}), 0);
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    // The factory runs as posted GUI work, so the list of cameras stays empty until this call.
    platform::ui::DrainPosted();
    ASSERT_EQ(handed.size(), 2u);
    const _group_info_* group = store.GetGroup(0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(handed[std::size_t(i)], nullptr);
        // A different address with the same IP shows a copy. A screen can then go on using its
        // camera record even if the store changes or reloads its own.
        EXPECT_NE(handed[std::size_t(i)], group->cameras[std::size_t(i)].get()); // the screen's own copy
        EXPECT_EQ(handed[std::size_t(i)]->strIP, group->cameras[std::size_t(i)]->strIP);
        EXPECT_EQ(manager.GetOption(i)->m_strGroupID.toStdString(), group->strId);
        EXPECT_EQ(manager.GetOption(i)->m_strCameraID.toStdString(), group->cameras[std::size_t(i)]->strCameraId);
    }
    // The store is local to this test and is destroyed before the fixture's manager, so the
    // manager must let go of the pointer first.
    manager.SetGroupStore(nullptr);
}

TEST(ConfigManEngine, EngineFlagsFollowTheSdkType) {
    // Only SDK type 1 sets the flags. Type 2 gives 0 again, so the flags are not simply a copy of
    // the type.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (auto [sdk, flag] : cases) {
        CConfigMan manager(sdk);
        EXPECT_EQ(manager.m_nEngineType, flag) << sdk;
        EXPECT_EQ(manager.m_nCLPlatformType, flag) << sdk;
        EXPECT_EQ(manager.m_nCLDeviceType, flag) << sdk;
        EXPECT_FALSE(manager.m_bOpenCLReady);
    }
}

TEST_F(ConfigManTest, DriveOperationsAreTheBoundWatchs) {
    const std::filesystem::path out = dir.Path() / "rec";
    std::filesystem::create_directories(out);
    // Both cameras write to the same folder and so share one drive, while the group's third camera
    // gets no output path. The per-screen and per-drive counts below depend on this.
    for (const char* camera : {"CA0000000001", "CA0000000002"})
        ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID, OUTPUT_PATH) "
                                               "VALUES ('GR0000000001', ?, ?)",
                                               {camera, out.string()}),
                                  true),
                  1);
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    platform::ui::DrainPosted();
    const QString path = QString::fromStdString(out.string());
    const QString drive = CConfigMan::DriveRootOf(path);
    ASSERT_TRUE(watch.FindWatchDrive(drive)) << "the screens' load adds their drive to the watch";
    EXPECT_EQ(manager.GetDriveState(QStringLiteral("/proc/self")), -1) << "not watched";

    // The check through the manager is the watch's: one table, one state.
    SetFree(drive, 100);
    manager.GetFreeSpaceofDrive();
    // With 100 MB free the drive is in state 2, and with the 100000 set later it returns to 0. A
    // path on no watched drive gives -1, so callers must not read every nonzero state as a lack of
    // space.
    EXPECT_EQ(watch.GetDriveState(path), 2);
    EXPECT_EQ(manager.GetDriveState(path), 2);
    ASSERT_TRUE(manager.FindWatchDrive(drive));
    EXPECT_EQ(manager.FindWatchDrive(drive)->freeMB, 100u);

    // The writers' sequence: one notice per screen, one box per drive, in the screen's own list.
    auto inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<_msgbox_info_> boxes;
    inbox->onValue<std::unique_ptr<_msgbox_info_>>(
        platform::ui::kWmUser + 54, [&](std::unique_ptr<_msgbox_info_> info) { boxes.push_back(*info); });
    // The message box goes to the main frame's inbox, so this has to be set before a box is
    // requested.
    manager.m_hMainFrame = inbox;
    QWidget* window0 = manager.GetOption(0)->m_pScreenWnd;
    // A true result means that this screen has not yet been counted in the current episode. It
    // stays false from the second call on, until the drive has recovered.
    EXPECT_TRUE(manager.CountDriveErrorNotice(0));
    EXPECT_FALSE(manager.CountDriveErrorNotice(0));
    EXPECT_TRUE(manager.CountDriveErrorNotice(1)) << "each screen counts for itself";
    EXPECT_FALSE(manager.CountDriveErrorNotice(2)) << "no output path, no drive";
    EXPECT_TRUE(manager.CountDriveErrorBox(0));
    EXPECT_FALSE(manager.CountDriveErrorBox(1)) << "one box per drive";
    // Showing is separate from counting: the calls above decide whether to show something, and
    // these two do it.
    manager.NotifyDiskSpaceError(0, drive, window0);
    manager.ShowDiskSpaceErrorBox(drive);
    platform::ui::DrainPosted();

    const auto notices = manager.GetOption(0)->m_pNotifyList->Snapshot();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->m_strText, QStringLiteral("[ %1 ] No free hard disk space !").arg(drive));
    EXPECT_EQ(notices[0]->m_strKey, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_ERR"));
    EXPECT_EQ(notices[0]->m_clrColor, 255u);
    // The notice has no time limit of its own; it stays up until the watch finds enough space
    // again.
    EXPECT_EQ(notices[0]->m_nWaitTime.load(), platform::kInfinite);
    EXPECT_EQ(notices[0]->m_hWnd.data(), window0);
    // Screen 1 was counted but never notified, so its list stays empty. Counting alone adds no
    // notice.
    EXPECT_EQ(manager.GetOption(1)->m_pNotifyList->Count(), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("No free hard disk space !"));
    EXPECT_EQ(boxes[0].type, 16);

    // Space comes back: the watch ends the episode and the notice fades out of its screen.
    SetFree(drive, 100000);
    manager.GetFreeSpaceofDrive();
    EXPECT_EQ(manager.GetDriveState(path), 0);
    // The notice finishes on its own time after the check, so the test waits up to five seconds
    // for its done event before reading its state.
    ASSERT_TRUE(notices[0]->m_hDone.wait(5000));
    EXPECT_FALSE(notices[0]->m_bVisible.load());
    EXPECT_TRUE(manager.CountDriveErrorNotice(0)) << "a new episode counts again";
}

TEST_F(ConfigManTest, NoticesGoToTheirScreensListAndStopWhenItCloses) {
    ASSERT_EQ(manager.AddScreen(0, {}), 1); // three live screens
    platform::ui::DrainPosted();
    QWidget* window1 = manager.GetOption(1)->m_pScreenWnd;
    // The fifth argument decides whether the wait time applies. It is true here, so 5000 is kept;
    // the next notice passes the same 5000 with false and waits without end.
    auto first = manager.AddNotify(1, "Record RAW Start - a", "sub", window1, true, false, 5000, "Record RAW Start",
                                   14326108, NoticeKind::Information);
    auto second = manager.AddNotify(1, "Alarm", "", window1, false, true, 5000, "ALARM", 32767, NoticeKind::Warning);
    auto other =
        manager.AddNotify(0, "Export", "", nullptr, true, false, 5000, "EXPORT", 14326108, NoticeKind::Information);
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(first->m_nID, 0);
    EXPECT_EQ(second->m_nID, 1);
    EXPECT_EQ(other->m_nID, 0) << "each screen numbers its own notices";
    EXPECT_EQ(first->m_strSubText, QStringLiteral("sub"));
    EXPECT_EQ(first->m_nWaitTime.load(), 5000u);
    EXPECT_EQ(second->m_nWaitTime.load(), platform::kInfinite) << "untimed";
    EXPECT_TRUE(second->m_bStyle);
    EXPECT_EQ(first->m_kind, NoticeKind::Information);
    EXPECT_EQ(second->m_kind, NoticeKind::Warning);
    EXPECT_EQ(manager.GetOption(1)->m_pNotifyList->Count(), 2u);
    EXPECT_EQ(manager.GetOption(1)->m_nNotifyCount, 2);
    EXPECT_EQ(manager.GetOption(0)->m_pNotifyList->Count(), 1u);

    // Index 3 is the first one past the three live screens, and 1000 and 1003 are player slots
    // with no player open. All of these indices give a null result, so callers must check it
    // before use.
    for (int idx : {3, 4, -1, 1000, 1003, 2000})
        EXPECT_EQ(manager.AddNotify(idx, "x", "", nullptr, true, false, 100, "K", 1, NoticeKind::Warning), nullptr)
            << idx;

    // A player's notices live in its own record.
    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/a.tsq", {}), 1);
    platform::ui::DrainPosted();
    auto played =
        manager.AddNotify(1000, "Export", "", nullptr, false, false, 0, "EXPORT", 14326108, NoticeKind::Information);
    ASSERT_TRUE(played);
    EXPECT_EQ(manager.GetPlayerOption(1000)->m_pNotifyList->Count(), 1u);
    // The window goes first and the slot after it, the same order as for live screens below.
    delete manager.GetPlayerOption(1000)->m_pScreenWnd;
    manager.EraseTSQPlayScreen(1000);
    // The player's record is gone by now, but the returned handle still keeps the notice readable.
    ASSERT_TRUE(played->m_hDone.wait(5000));
    EXPECT_FLOAT_EQ(played->m_fAlpha.load(), 1.0f) << "stopped, not faded";

    // Screen 1 closes: its notices stop at once; screen 0 keeps its own.
    delete manager.GetOption(1)->m_pScreenWnd;
    manager.EraseUIThread(1);
    EXPECT_EQ(manager.GetOption(1)->m_pNotifyList->Count(), 0u);
    for (const auto& notice : {first, second}) {
        ASSERT_TRUE(notice->m_hDone.wait(5000));
        EXPECT_FLOAT_EQ(notice->m_fAlpha.load(), 1.0f);
    }
    EXPECT_EQ(manager.GetOption(0)->m_pNotifyList->Count(), 1u);

    // The pane clears the group: no screen takes notices; the next group starts from zero.
    manager.ClearLiveScreens();
    // Clearing the group stops the notices of screens whose windows are still open, so it does not
    // depend on the windows closing first.
    EXPECT_TRUE(other->m_hDone.wait(5000));
    EXPECT_EQ(manager.AddNotify(0, "x", "", nullptr, true, false, 100, "K", 1, NoticeKind::Warning), nullptr);
    // Runs over all four places although only three were opened. Deleting a null window pointer is
    // allowed, so the unused place needs no special case.
    for (int i = 0; i < 4; ++i) {
        delete manager.GetOption(i)->m_pScreenWnd;
        manager.EraseUIThread(i);
    }
    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    // No posted work has been drained since the group was opened, so this screen takes a notice
    // before its window has been created.
    auto again = manager.AddNotify(0, "x", "", nullptr, true, false, 100, "K", 1, NoticeKind::Warning);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->m_nID, 0);
    EXPECT_EQ(manager.GetOption(0)->m_pNotifyList->Count(), 1u);
}
