// The live screen's menu commands against a simulated camera on loopback, chosen from the menus a
// user opens: exports, recordings and the output settings dialog.
#include "screens/live/CameraViewDlg.h"
#include "livekit/ScreenMenus.h"
#include "framework/msgbox/ButtonMBEx.h"
#include "livekit/ScreenCommandsRig.h"
#include "qttestkit/FileDialogView.h"

#include <QFile>

namespace {

using namespace livetest;
using menutest::Choose;
using menutest::ChooseFrom;
using menutest::kOutputMenu;
using menutest::OpenCaptionMenu;

// The screens' tests run on a screen as small as the ones the program must fit.
const bool g_smallDesktop = qvtest::UseOffscreenDesktop(1024, 768);

// Chooses `item` of sub-menu `sub` of the screen's Output menu, opened by a click on its button.
bool Output(CCameraViewDlg& s, const QString& sub, const QString& item) {
    // When the menu does not open, the && stops there and nothing is chosen, so a caller's
    // ASSERT_TRUE covers both the click on the button and the choice of the item.
    return OpenCaptionMenu(s, kOutputMenu) && ChooseFrom(sub, item);
}

// ---- exports ----------------------------------------------------------------------------------

TEST(ScreenCommands, ExportPNGWithAutomaticAndManualNames) {
    // Until Output(false) below, exports name their files themselves, so the first one must put a
    // file in the folder without opening a dialog.
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    ASSERT_TRUE(Output(s, "Export", "Export PNG"));
    EXPECT_FALSE(s.IsFileDialogRunning());
    // The file count alone is not enough: the PNG is read back on the next line, so the wait also
    // lasts until the screen has no output work left.
    ASSERT_TRUE(PumpUntil([&] { return FilesIn(rig.out.Path(), ".png").size() == 1 && !s.Outputs().HasWork(); }, 20s));
    EXPECT_FALSE(QImage(QString::fromStdString(FilesIn(rig.out.Path(), ".png")[0].string())).isNull());

    // From here each export that needs a name asks for it in a file dialog.
    rig.Output(false);
    ASSERT_TRUE(Output(s, "Export", "Export PNG"));
    QFileDialog* dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    // While the dialog is open a second export that needs one makes no job (the dialog is modal to
    // the screen's window; the menu is reached past it).
    ASSERT_TRUE(Output(s, "Export", "Export BMP"));
    const auto chosen = rig.out.Path() / "chosen.png";
    dlg->selectFile(QString::fromStdString(chosen.string()));
    // QFileDialog::accept() is protected while QDialog::accept() is public and virtual, so the
    // call through the base class still runs the file dialog's own handling.
    static_cast<QDialog*>(dlg)->accept(); // as the Save button does
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(chosen) && !s.Outputs().HasWork(); }, 20s));
    EXPECT_FALSE(s.IsFileDialogRunning());

    ASSERT_TRUE(Output(s, "Export", "Export PNG"));
    dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    dlg->reject();
    PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s);
    // Two files: the automatically named one and chosen.png. The rejected dialog added none, and
    // the BMP asked for while a dialog was open left no file either, as the next line checks.
    EXPECT_EQ(FilesIn(rig.out.Path(), ".png").size(), 2u);
    EXPECT_TRUE(FilesIn(rig.out.Path(), ".bmp").empty());
}

// Save ROI and Load ROI open their file dialog with every column whole and in view on a 1024 x 768
// screen, the date too.
TEST(ScreenCommands, ROIFileDialogsShowEveryColumnOnASmallScreen) {
    // The column check below has meaning on a desktop of this width alone, so the test stops at
    // once if the small desktop is not in force.
    ASSERT_EQ(1024, QGuiApplication::primaryScreen()->availableGeometry().width());
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    QFile kept(QString::fromStdString((rig.out.Path() / "kiln_rois.roi").string()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // Growing the empty file to 2.5 * 1024 * 1024 = 2621440 bytes gives the dialog a row with a
    // real size to show. Its content does not matter, because both dialogs are rejected and
    // nothing is loaded.
    ASSERT_TRUE(kept.resize(qint64(2.5 * 1024 * 1024)));
    kept.close();
    // This is a local copy: the changed folder takes effect through SetEnvInfo(), and it must do
    // so before the dialogs open.
    _environment_info_ env = rig.Option().GetEnvInfo();
    env.m_strOutputROIFilePath = QString::fromStdString(rig.out.Path().string());
    rig.Option().SetEnvInfo(env);
    for (const char* item : {"Save ROI", "Load ROI"}) {
        ASSERT_TRUE(OpenCaptionMenu(s, menutest::kROIMenu) && Choose(item)) << item;
        QFileDialog* dlg = OpenFileDialog(&s);
        ASSERT_TRUE(dlg) << item;
        qvtest::ExpectFileColumnsInView(*dlg, item);
        dlg->grab().save(
            QString::fromStdString((ArtifactDir() / (std::string("roi_dialog_") + item + ".png")).string()));
        // The dialog has to be gone before the next pass, which looks for the dialog of its own
        // item on the same screen.
        dlg->reject();
        PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s);
    }
}

TEST(ScreenCommands, IsothermExportNeedsAnIsothermUnderThePointer) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    rig.Output(false); // isotherm CSVs never ask for a name
    // No isotherm under the pointer: the bar shows no menu.
    EXPECT_EQ(menutest::OpenIsothermMenu(s, 0.5), nullptr);
    _isotherm_info_ iso;
    iso.m_nIndex = 1;
    iso.m_nType = 1;
    // The bounds from -100 to 1000 are wide enough to take in the whole simulated scene, so the
    // band covers the bar at any height and the export has a value for each cell.
    iso.m_fLowTemp = -100;
    iso.m_fHighTemp = 1000;
    s.ColorBar().AddIsotherm(iso);

    // Adding an isotherm starts no output by itself; the job waited for below therefore comes from
    // the menu choice.
    EXPECT_FALSE(s.Outputs().HasWork());
    // Its band covers the whole bar.
    ASSERT_TRUE(menutest::OpenIsothermMenu(s, 0.5));
    ASSERT_TRUE(Choose("Export to CSV"));
    EXPECT_FALSE(s.ColorBar().IsMenuShown());
    EXPECT_FALSE(s.IsFileDialogRunning());
    ASSERT_TRUE(PumpUntil([&] { return FilesIn(rig.out.Path(), ".csv").size() == 1 && !s.Outputs().HasWork(); }, 20s));
    // Every cell lies inside the bounds, so none is empty.
    std::ifstream csv(FilesIn(rig.out.Path(), ".csv")[0]);
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    // An empty cell between two others would leave two commas side by side, as in "20.1,,20.3".
    // The first line of the file is the one checked.
    EXPECT_EQ(line.find(",,"), std::string::npos);
}

// ---- raw recording ----------------------------------------------------------------------------

std::vector<std::shared_ptr<_cam_notify_>> NoticesWith(CCameraViewDlg& s, const QString& piece) {
    // The result shares ownership of the notices, so they stay valid for the caller even if the
    // screen drops them. Null entries are skipped before their text is read.
    std::vector<std::shared_ptr<_cam_notify_>> out;
    for (const auto& n : s.Notices().Snapshot())
        if (n && n->m_strText.contains(piece))
            out.push_back(n);
    return out;
}

TEST(ScreenCommands, RawRecordingStartsStopsAndLeavesAReadableFile) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    RawRecorder& raw = s.Recorders().Raw();

    ASSERT_TRUE(Output(s, "Recording", "Record raw frames"));
    // The mask has one bit for each party that wants the recording: 1 is the bit of the menu
    // command, and an alarm adds its own (see the test that joins the two).
    EXPECT_EQ(raw.RecordMask(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 3; }, 20s));
    // The path is copied while the recording runs, because the file is opened again by that name
    // after the stop.
    const std::string path = raw.Path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), rig.out.Path());
    // rfind() with start position 0 can match at the beginning alone, so a result of 0 means that
    // the name starts with this prefix; the rest of the name is left open.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("127.0.0.1(Camera 1)_Record_", 0), 0u) << path;
    ASSERT_TRUE(Output(s, "Stop recording", "Stop raw recording"));
    EXPECT_EQ(raw.RecordMask(), 0u);
    EXPECT_FALSE(raw.IsRecording());
    EXPECT_FALSE(NoticesWith(s, QStringLiteral("Record RAW Finish - ")).empty());

    void* file = nullptr;
    IRF_IR_FILE_HEADER_T header{};
    IRF_IR_CAM_DATA_T data{};
    long size = 0, first = 0;
    // The SDK call takes a writable character pointer, which the const path cannot give, hence the
    // copy.
    std::string text = path;
    ASSERT_EQ(QVSDK_OpenTSQ(&file, text.data(), &header, &data, &size, &first), 1) << path;
    // EXPECT_EQ binds its arguments to references, which a packed field does not allow; the value
    // is copied into an ordinary int first.
    const int width = header.width; // a packed field
    EXPECT_EQ(width, s.Camera().ImageWidth());
    EXPECT_GT(size, first);
    EXPECT_EQ(QVSDK_CloseTSQ(&file, &data), 1);
}

TEST(ScreenCommands, RawRecordingJoinsAnAlarmRecordingAndLeavesItsFileOpen) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    RawRecorder& raw = s.Recorders().Raw();
    // An alarm records into its own file.
    const std::string alarmPath = (rig.out.Path() / "alarm_1.tsq").string();
    // Request 1 takes bit 1 of the mask, value 2. The mask then goes 2, 2 | 1 = 3 when the menu
    // command joins, back to 2 when the menu command stops, and to 0 when the alarm finishes.
    raw.RequestRAWRecord(1, alarmPath, (rig.out.Path() / "alarm_@@.tsq").string());
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 2; }, 20s));

    ASSERT_TRUE(Output(s, "Recording", "Record raw frames"));
    EXPECT_EQ(raw.RecordMask(), 3u);
    // Joining opens no second file: the path stays the alarm's, and the folder still holds a
    // single recording at the end.
    EXPECT_EQ(raw.Path(), alarmPath);
    EXPECT_FALSE(menutest::Enabled(OpenCaptionMenu(s, kOutputMenu), "Record raw frames"));
    // Reading the item's state left the menu open; it is closed so that the next command starts
    // from a click on the button.
    menutest::CloseMenus();
    ASSERT_TRUE(Output(s, "Stop recording", "Stop raw recording"));
    EXPECT_EQ(raw.RecordMask(), 2u);
    EXPECT_TRUE(raw.IsRecording());
    // The user is told that the recording finished, with the alarm's file named, although that
    // file is still being written for the alarm.
    EXPECT_FALSE(NoticesWith(s, QStringLiteral("Record RAW Finish - ") + QString::fromStdString(alarmPath)).empty());
    EXPECT_EQ(FilesIn(rig.out.Path(), ".tsq").size(), 1u);
    // The last party leaves, the mask has no bit left, and now the recording itself ends.
    raw.FinishRAWRecord(1, true);
    EXPECT_FALSE(raw.IsRecording());
}

TEST(ScreenCommands, RawRecordingWithManualNameGoesIntoTheChosenFile) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    rig.Output(false);
    RawRecorder& raw = s.Recorders().Raw();

    ASSERT_TRUE(Output(s, "Recording", "Record raw frames"));
    QFileDialog* dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    dlg->reject();
    // The cancelled dialog must be gone before the command is chosen again, since a request made
    // while a file dialog is open starts nothing.
    ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s));
    EXPECT_EQ(raw.RecordMask(), 0u);

    ASSERT_TRUE(Output(s, "Recording", "Record raw frames"));
    dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    const auto chosen = rig.out.Path() / "mine.tsq";
    dlg->selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(dlg)->accept(); // as the Save button does
    // Frames are counted once the name is accepted, so two of them show that the recording runs
    // into the chosen file.
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 2; }, 20s));
    EXPECT_EQ(raw.Path(), chosen.string());
    ASSERT_TRUE(Output(s, "Stop recording", "Stop raw recording"));
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

// ---- output settings --------------------------------------------------------------------------

TEST(ScreenCommands, EnvironmentDialogStoresTheRowAndWatchesTheDrive) {
    CFreeSpaceWatch watch; // outlives the rig's manager
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Manager().BindFreeSpaceWatch(watch); // empty: loading the screen watched its default folder
    CCameraViewDlg& s = rig.S();
    const QString folder = QString::fromStdString(rig.out.Path().string() + "/");
    const QString drive = CConfigMan::DriveRootOf(folder);
    // The record is edited as a copy and set back before the dialog opens, so that the dialog
    // starts from these values.
    _environment_info_ env = rig.Option().GetEnvInfo();
    env.m_bShowTemp = true; // not edited by the dialog, yet stored back
    env.m_strOutputPath.clear();
    rig.Option().SetEnvInfo(env);

    // An empty folder adds no drive to the watch.
    ASSERT_FALSE(watch.FindWatchDrive(drive).has_value()) << drive.toStdString();
    const auto openDialog = [&] { return OpenCaptionMenu(s, kOutputMenu) && Choose("Camera environment"); };
    // ASSERT_TRUE needs a function returning void and leaves just this lambda when it fails; the
    // test itself goes on to its next check. The button is found by its object name, its control
    // id as text.
    const auto pressOk = [&](QWidget* dialog) {
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("5010"));
        ASSERT_TRUE(ok);
        qvtest::Click(ok, ok->rect().center());
    };
    ASSERT_TRUE(openDialog());
    auto* dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
    ASSERT_TRUE(dlg);
    // The colon makes this title unacceptable; "Oven 2", without it, is stored further down.
    dlg->Grid()->FindItemByID(CCameraEnvironmentPropDlg::kItemTitleText)->SetValue(QStringLiteral("Oven: 2"));
    // Queued before OK is pressed: the refusal shows a message box, and this closes it from inside
    // the event handling that the box runs, so that the press can return.
    QTimer::singleShot(0, [] {
        PumpUntil(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible() && box->ButtonCount() > 0) {
                        QPushButton* ok = box->Button(0);
                        qvtest::Click(ok, ok->rect().center());
                        return true;
                    }
                // No box with a button is up yet, so PumpUntil handles more events and looks
                // again, for 10 seconds at most.
                return false;
            },
            10s);
    });
    pressOk(dlg);
    EXPECT_TRUE(dlg->isVisible()); // refused title
    dlg->Grid()->FindItemByID(CCameraEnvironmentPropDlg::kItemTitleText)->SetValue(QStringLiteral("Oven 2"));
    pressOk(dlg);
    // The dialog is removed by a deferred delete, which this wait has to carry out before the
    // screen reports that it has no dialog.
    ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));
    EXPECT_EQ(Column(rig.Db(), "ENVIRONMENT_INFO", "IMG_TITLE_TEXT"), "Oven 2");
    // The title was stored but the output folder is still empty, so accepting the dialog adds no
    // drive here either.
    EXPECT_FALSE(watch.FindWatchDrive(drive).has_value());

    ASSERT_TRUE(openDialog());
    // The first dialog is gone, so its pointer must not be used again; the second one is fetched
    // anew.
    dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
    ASSERT_TRUE(dlg);
    platform::propgrid::PropertyGrid* grid = dlg->Grid();
    grid->FindItemByID(CCameraEnvironmentPropDlg::kItemOutputPath)->SetValue(folder);
    const auto choose = [&](int id, int index) {
        dynamic_cast<CEnvOptionProp*>(grid->FindItemByID(id))->Choose(index);
    };
    // In the on/off rows index 0 is on and index 1 is off: this choice is stored as 0, and the
    // index 0 given to the seven items below is stored as 1. The date type and the time stamp's
    // place store the index itself, so there 1 stays 1.
    choose(CCameraEnvironmentPropDlg::kItemAutomaticName, 1);
    for (int id : {6, 7, 8, 9, 10, 11, 14})
        choose(id, 0);
    choose(CCameraEnvironmentPropDlg::kItemDateType, 1);
    choose(CCameraEnvironmentPropDlg::kItemTimeStampLoc, 1);
    // Four different numbers, so that an interval written to another one's column would show in
    // the comparison.
    grid->FindItemByID(16)->SetValue(3600000);
    grid->FindItemByID(17)->SetValue(1000);
    grid->FindItemByID(18)->SetValue(2000);
    grid->FindItemByID(19)->SetValue(600000);
    pressOk(dlg);
    ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));

    // Pending writes have to reach the database before the row is selected.
    rig.Db().Flush();
    CSqlite3QueryPtr rows = rig.Db().SelectQuery(
        SqlStatement("SELECT OUTPUT_PATH, AUTOMATIC_FILENAME, IMG_REALSIZE, IMG_INC_COLORBAR, IMG_SHOW_MINMAX, "
                     "IMG_SHOW_TEMP, IMG_SHOW_ROI, IMG_SHOW_ROI_NAME, IMG_TIMESTAMP_ENABLE, IMG_TIMESTAMP_DATE_TYPE, "
                     "IMG_TIMESTAMP_LOC, IMG_TITLE_ENABLE, IMG_TITLE_TEXT, IMG_INTERVAL, CSV_INTERVAL, "
                     "ROICSV_INTERVAL, ROISTATCSV_INTERVAL, OUTPUT_ROI_FILE_PATH FROM ENVIRONMENT_INFO "
                     "WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                     kKeys));
    ASSERT_TRUE(rows && rows->HasRow());
    // In the order of the SELECT's columns, as they are compared by position. The sixth value,
    // IMG_SHOW_TEMP, was set in the record and not in the dialog, and the title comes from the
    // first dialog; both show that storing the row keeps what this dialog left alone.
    const std::vector<std::string> expected{folder.toStdString(),
                                            "0",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "Oven 2",
                                            "3600000",
                                            "1000",
                                            "2000",
                                            "600000",
                                            ""};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows->GetFieldByIndex(int(i)), expected[i]) << "column " << i;
    // The options in memory must follow the row, so that the running screen uses the new choice at
    // once.
    EXPECT_FALSE(rig.Option().GetEnvInfo().m_bAutomaticFileName);
    // The same drive was absent after the first OK; what brings it in is the folder entered in the
    // second dialog.
    EXPECT_TRUE(watch.FindWatchDrive(drive).has_value());
}

} // namespace
