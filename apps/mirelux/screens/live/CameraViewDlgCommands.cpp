// Menu commands of the live screen: the command table, its update rules and the handlers.
#include "screens/live/CameraViewDlg.h"

#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/StatisticsViewerDlg.h"

#include "screens/environment/CameraEnvironmentPropDlg.h"
#include "screens/focuszoom/FocusZoomDlg.h"
#include "screens/screenbase/ROIEditCommands.h"
#include "model/recording/RecordFileNames.h"
#include "model/recording/camera/CameraRecorders.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/msgbox/MSGBox.h"
#include "qv_link/QvLinkProtocol.h"
#include "resources/abi/CommandIds.h"

#include <QMenu>

#include <algorithm>
#include <shared_mutex>
#include <utility>

namespace {

// The option record's flag as a check mark.
CommandState CheckFlag(const _scr_option_info_* option, std::atomic<int> _camera_option_info_::*field) {
    return CommandState::Check(option && (option->*field).load() != 0);
}
// The option record derives from _camera_option_info_, so one option pointer serves both overloads
// and the class of the member pointer picks which is used. With no record, both give an unchecked
// row.
CommandState CheckFlag(const _scr_option_info_* option, std::atomic<int> _scr_option_info_::*field) {
    return CommandState::Check(option && (option->*field).load() != 0);
}

} // namespace

// The option record's flag wins where there is a record; without one, any connection state but
// Frozen counts as live. Freeze is enabled at 1 and Live at 0, so the two menu rows swap as this
// value changes.
int CCameraViewDlg::LiveFlag() const {
    return m_pOption ? m_pOption->m_bLive.load() : (m_camera.GetConnectionState() == ConnectionState::Frozen ? 0 : 1);
}

// Each entry pairs a command id with a handler and, where given, a rule that yields the row's
// state. The rules that capture o keep the pointer m_pOption has at this moment: run this after
// the option record is set, and again if another record takes its place. Lambdas that capture this
// read the members when they run.
void CCameraViewDlg::BuildCommandTable() {
    ScreenCommandTable& t = m_commands;
    _scr_option_info_* o = m_pOption;
    const auto disabled = [](int) { return CommandState::Disabled(); };
    // The option record's switches: flipped and stored by the screen manager.
    const auto toggle = [this](const std::function<void(CConfigMan&, int)>& fn) {
        // The toggle function is copied into the returned handler, because the handler stays in
        // the table after this method and its locals are gone.
        return [this, fn](int) {
            fn(m_manager, m_nScreenIdx);
            update();
        };
    };

    t.Set(cmd::Environment, [this](int) { OnEnvironment(); });

    // The ROI set's tools, files and delete.
    t.Set(
        cmd::RoiPointer,
        [this](int) {
            // The pointer is tool -1 in the option record, below the drawing tools that count from
            // 0, so its radio mark and theirs never show together.
            if (m_roi.IsDrawingMode())
                m_roi.EndAddMode();
        },
        [o](int) { return CommandState::Radio(o && o->m_nROITool.load() == -1); });
    // The tool number is the offset in the id range: RoiToolFirst + 2 is marked when m_nROITool is
    // 2.
    t.SetRange(
        cmd::RoiToolFirst, cmd::RoiToolLast, [this](int id) { OnROICommand(id); },
        [o](int id) { return CommandState::Radio(o && o->m_nROITool.load() == id - cmd::RoiToolFirst); });
    t.SetRange(cmd::RoiFileFirst, cmd::RoiFileLast, [this](int id) { OnROICommand(id); });
    t.Set(cmd::RoiDelete, [this](int id) { OnROICommand(id); });
    t.Set(cmd::PolygonDelete, [this](int id) { OnROICommand(id); });
    // ROI properties and the measurement dialogs.
    for (const int id :
         {cmd::TemperatureFilter, cmd::TemperatureCorrection, cmd::RoiProperties, cmd::PolygonProperties})
        t.Set(id, [this](int command) { OnROICommand(command); });
    // ROI copy and the polygon's vertices.
    for (const int id : {cmd::RoiCopy, cmd::PolygonCopy})
        t.Set(
            id, [this](int) { OnCopyROI(); },
            [this](int) { return CommandState::Enable(roiedit::CanCopy(m_roi, CVantorROI::kLiveROILimit)); });
    roiedit::SetPolygonPointCommands(t, m_roi, this);

    t.Set(
        cmd::Freeze, [this](int) { OnStream(false); }, [this](int) { return CommandState::Enable(LiveFlag() == 1); });
    t.Set(
        cmd::Live, [this](int) { OnStream(true); }, [this](int) { return CommandState::Enable(LiveFlag() == 0); });
    t.Set(cmd::ShowCurrentTime, toggle([](CConfigMan& m, int i) { m.ToggleShowCurrentTime(i); }),
          [o](int) { return CheckFlag(o, &_scr_option_info_::m_bShowCurrentTime); });
    t.Set(cmd::ShowMinMaxTemp, toggle([](CConfigMan& m, int i) { m.ToggleShowMinMaxTemp(i); }),
          [o](int) { return CheckFlag(o, &_scr_option_info_::m_bShowMinMaxTemp); });
    t.Set(cmd::ShowMinMaxMarkers, toggle([](CConfigMan& m, int i) { m.ToggleShowMinMax(i); }),
          [o](int) { return CheckFlag(o, &_scr_option_info_::m_bShowMinMax); });
    // Invert has its own handler instead of toggle, because a connected camera can refuse it and
    // the stored flag must then go back.
    t.Set(
        cmd::InvertPalette, [this](int) { OnInvert(); },
        [o](int) { return CheckFlag(o, &_camera_option_info_::m_bInvert); });
    t.Set(cmd::Mirror, toggle([](CConfigMan& m, int i) { m.ToggleMirror(i); }),
          [o](int) { return CheckFlag(o, &_camera_option_info_::m_bMirror); });
    t.Set(cmd::Flip, toggle([](CConfigMan& m, int i) { m.ToggleFlip(i); }),
          [o](int) { return CheckFlag(o, &_camera_option_info_::m_bFlip); });
    t.Set(
        cmd::ZoomView, [this](int) { OnZoom(); }, [o](int) { return CheckFlag(o, &_scr_option_info_::m_bZoomImage); });
    t.Set(
        cmd::FocusZoom, [this](int) { OnFocusZoom(); },
        [this, o](int) {
            // Needs an option record with at least one of the two controls, and no recording in
            // progress. A null record disables the row before its fields are read.
            return CommandState::Enable(!m_camera.IsRecording() && o &&
                                        (o->m_bFocusControl.load() != 0 || o->m_bZoomControl.load() != 0));
        });
    t.Set(
        cmd::AlarmList, [this](int) { OnAlarmList(); }, [this](int) { return CommandState::Enable(!m_alarmListDlg); });
    t.Set(
        cmd::Statistics, [this](int) { OnStatistic(); },
        [this](int) { return CommandState::Enable(!HasStatisticView()); });
    t.SetRange(cmd::ChartFirst, cmd::ChartLast, [this](int id) { OnChartWindow(id); });
    // The check mark follows the palette the camera object reports, not a value in the option
    // record, so it needs no record.
    t.SetRange(
        cmd::PaletteFirst, cmd::PaletteLast, [this](int id) { OnPalette(id - cmd::PaletteFirst); },
        [this](int id) { return CommandState::Check(m_camera.GetPaletteType() == id - cmd::PaletteFirst); });

    // Isotherms of the colour bar.
    t.SetRange(cmd::IsothermMenuFirst, cmd::IsothermMenuLast, [this](int id) {
        m_colorBar.OnContextCommand(id);
        update();
    });
    t.SetRange(
        cmd::IsothermAddFirst, cmd::IsothermAddLast,
        [this](int id) {
            // The handler repeats the slot test of its rule, so a command that arrives when the
            // slots are full still adds nothing. Types count from 1, since an add type of 0 means
            // no isotherm is being added: IsothermAddFirst gives 1, the next id 2.
            if (m_colorBar.IsothermCount() < CColorBarCtrl::kSlots)
                m_colorBar.SetAddType(id - cmd::IsothermAddFirst + 1);
        },
        [this](int) { return CommandState::Enable(m_colorBar.IsothermCount() < CColorBarCtrl::kSlots); });

    // Exports and records.
    const auto output = [this](int id) { m_pOutputCommands->OnCommand(id); };
    // The rule asks m_pOutputCommands each time the row's state is wanted, so that object has to
    // exist before the first menu is shown.
    const auto outputRule = [this](int id) { return CommandState::Enable(m_pOutputCommands->IsCommandAvailable(id)); };
    t.SetRange(cmd::ExportFirst, cmd::ExportLast, output);
    t.SetRange(cmd::RoiOutputFirst, cmd::RoiOutputLast, output, outputRule);
    // Only bit 0 of the mask counts here. With a mask of 2, another recording is running but the
    // row stays enabled, and OnRecordingStartRAW then joins the file already open.
    t.Set(
        cmd::RecordRaw, [this](int) { OnRecordingStartRAW(); },
        [this](int) { return CommandState::Enable((m_recorders->Raw().RecordMask() & 1u) == 0); });
    t.Set(cmd::RecordAvi, {}, [this](int) { return CommandState::Enable(m_camera.IsRecording()); });
    for (const int id : {cmd::RecordCsv, cmd::RecordImages, cmd::RecordCsvStop, cmd::RecordImagesStop})
        t.Set(id, output, outputRule);
    t.Set(
        cmd::RecordRawStop, [this](int) { OnRecordingStopRAW(); },
        [this](int) { return CommandState::Enable((m_recorders->Raw().RecordMask() & 1u) != 0); });
    t.Set(cmd::RecordAviStop, {}, disabled);
    // The check mark reads the stored rate, which OnFrameRate changes only after the command went
    // out, so it does not move at the moment of the click.
    t.SetRange(
        cmd::FrameRateFirst, cmd::FrameRateLast, [this](int id) { OnFrameRate(id - cmd::FrameRateFirst); },
        [o](int id) { return CommandState::Check(o && o->m_nFrameRate.load() == id - cmd::FrameRateFirst); });
    t.Set(cmd::IsothermExport, output);
}

// ---- palette, display and camera options ------------------------------------------------------

void CCameraViewDlg::OnStream(bool live) {
    // Without a connection only the flag, the colour bar and the menu rows change; no stream
    // command goes to the camera.
    if (m_camera.IsConnected())
        m_camera.SetStreaming(live ? 1 : 0);
    // The colour bar reads the scale of the picture it stands beside.
    {
        // The stream thread rewrites the scale each frame under the frame lock (held only while it works).
        const CCameraDataInfo::ReadRecords records(m_camera);
        m_colorBar.SetScaleTable(records.Shown().m_greyScale.data());
    }
    if (m_pOption)
        m_pOption->m_bLive = live ? 1 : 0;
    update();
}

void CCameraViewDlg::OnInvert() {
    // The record is flipped first so that the next line reads the new value to send. If the camera
    // refuses, a second flip restores it: 0 becomes 1, SetInvert(1) fails, and the flag is 0
    // again.
    m_manager.ToggleInvert(m_nScreenIdx);
    const int inverted = m_pOption ? m_pOption->m_bInvert.load() : 0;
    // Without a camera the next connection applies it; a refusal leaves the image as it was, and
    // then the record and its row keep what the image shows.
    if (m_camera.IsConnected() && !m_camera.SetInvert(inverted)) {
        m_manager.ToggleInvert(m_nScreenIdx);
        return;
    }
    m_scene.MarkBrushDirty();
    update();
}

void CCameraViewDlg::OnPalette(int n) {
    m_camera.SetChangePalette(n);
    m_scene.MarkBrushDirty();
    update();
}

// Wraps a step so that it runs on the GUI thread once the camera link reports whether the command
// went out. The window handle is locked inside the posted job, not before posting, because the
// window can close while the job waits; the step, which usually captures this, is then dropped.
CCameraLink::CommandDone CCameraViewDlg::OnCommandSent(std::function<void(bool sent)> step) {
    return [h = platform::ui::WindowHandle(m_inbox), step = std::move(step)](int sent) {
        platform::ui::PostToGui([h, step, sent] {
            if (h.lock())
                step(sent != 0);
        });
    };
}

void CCameraViewDlg::OnFrameRate(int n) {
    if (!m_camera.IsConnected())
        return;
    // Stored once it went out, so the rate kept (and applied again at the next connect) is the one the
    // camera has; a refusal that follows puts the one before back.
    m_camera.PostFrameRateSkip(
        n, OnCommandSent([this, n](bool sent) {
            // A command that never went out leaves the stored rate and m_nFrameRateBefore
            // untouched, so there is nothing to undo.
            if (!sent) {
                AddNotice(QStringLiteral("Frame rate not set: the camera did not receive the command."), 5000, 0x7FFF,
                          NoticeKind::Warning);
                return;
            }
            // The old rate has to be saved before SetFrameRate overwrites it. With 2 stored and 4
            // chosen, this keeps 2 and stores 4, and a refusal stores 2 again. Without an option
            // record it keeps -1, which means there is no rate to put back.
            m_nFrameRateBefore = m_pOption ? m_pOption->m_nFrameRate.load() : -1;
            m_manager.SetFrameRate(m_nScreenIdx, n);
        }));
}

void CCameraViewDlg::OnNUC() {
    if (!m_camera.IsConnected())
        return;
    // A NUC run stores nothing, so only failures need handling: one not sent is told here, one the
    // camera refuses in OnSettingRefused.
    m_camera.PostNUC(OnCommandSent([this](bool sent) {
        if (!sent)
            AddNotice(QStringLiteral("NUC not run: the camera did not receive the command."), 5000, 0x7FFF,
                      NoticeKind::Warning);
    }));
}

// Takes the refusals that come after a command was sent, told apart by setting code. Other codes
// are ignored.
void CCameraViewDlg::OnSettingRefused(std::uint16_t code) {
    if (code == qvlink::wire::setting::kStreamMode) {
        // The exchange leaves -1 behind, so a second refusal shows its notice but cannot put the
        // same old rate back over a newer one.
        if (m_nFrameRateBefore >= 0)
            m_manager.SetFrameRate(m_nScreenIdx, std::exchange(m_nFrameRateBefore, -1));
        AddNotice(QStringLiteral("Frame rate not set: the camera refused it."), 5000, 0x7FFF, NoticeKind::Warning);
    } else if (code == qvlink::wire::setting::rv::kNucNow) {
        AddNotice(QStringLiteral("NUC not run: the camera refused it."), 5000, 0x7FFF, NoticeKind::Warning);
    }
}

void CCameraViewDlg::OnZoom() {
    m_scene.ToggleZoom(true);
    update();
}

void CCameraViewDlg::OnFocusZoom() {
    // The dialog lives on the stack and borrows m_camera, so both the dialog and its use of the
    // camera end with this handler.
    CFocusZoomDlg dlg(m_nScreenIdx, &m_camera, this);
    dlg.setWindowModality(Qt::WindowModal);
    dlg.DoModal();
}

void CCameraViewDlg::OnCopyROI() {
    // The copy's row is written at once; dropping it updates its place.
    roiedit::CopyROI(m_roi, this, [this](int slot) {
        // From a copy: the row is written without the frame lock.
        _roi_stats_info_ copy;
        // A slot without a record ends the copy here: nothing is written to the database and the
        // mouse is not grabbed.
        if (!m_roi.CopyRec(slot, copy))
            return;
        // Only types 1 and 4 have their points written as text; the other types pass an empty
        // string.
        m_roi.DBInsertROI(copy.ROI_TYPE == 1 || copy.ROI_TYPE == 4 ? CVantorROI::PointText(copy) : std::string(), copy);
        // The copy now follows the pointer, and the grab keeps the moves coming when it leaves the
        // window. Escape in keyPressEvent drops the copy and releases the grab.
        grabMouse();
    });
    update();
}

// ---- output settings, exports and recordings --------------------------------------------------

void CCameraViewDlg::OnEnvironment() {
    // One settings dialog at a time, and none without an option record, since the dialog works on
    // that record.
    if (!m_pOption || m_envDlg)
        return;
    auto* dlg = new CCameraEnvironmentPropDlg(m_nScreenIdx, this, m_pOption);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    m_envDlg = dlg;
    // open() returns at once, so the result is handled in this connection, made before the dialog
    // opens. m_pOption is tested again because time has passed since the handler ran. The accepted
    // values are read from the option record, not from the dialog.
    connect(dlg, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && m_pOption)
            OnEnvironmentDone(m_pOption->GetEnvInfo());
    });
    dlg->open();
}

// Requires a non-null m_pOption, which the caller has checked: the row is found by its group and
// camera ids.
void CCameraViewDlg::OnEnvironmentDone(const _environment_info_& e) {
    const auto flag = [](bool on) { return SqlValue(on ? 1 : 0); };
    // The values are bound by position: 17 settings in the order of the SET list, then the two
    // keys. A new column needs its question mark and its value at the same place. The local name
    // hides QWidget::update() in this method.
    SqlStatement update(
        "UPDATE ENVIRONMENT_INFO SET OUTPUT_PATH = ?, AUTOMATIC_FILENAME = ?, IMG_REALSIZE = ?, IMG_INC_COLORBAR = ?, "
        "IMG_SHOW_MINMAX = ?, IMG_SHOW_TEMP = ?, IMG_SHOW_ROI = ?, IMG_SHOW_ROI_NAME = ?, IMG_TIMESTAMP_ENABLE = ?, "
        "IMG_TIMESTAMP_DATE_TYPE = ?, IMG_TIMESTAMP_LOC = ?, IMG_TITLE_ENABLE = ?, IMG_TITLE_TEXT = ?, "
        "IMG_INTERVAL = ?, CSV_INTERVAL = ?, ROICSV_INTERVAL = ?, ROISTATCSV_INTERVAL = ? "
        "WHERE GROUP_ID = ? AND CAMERA_ID = ?",
        {e.m_strOutputPath.toStdString(), flag(e.m_bAutomaticFileName), flag(e.m_bRealSize), flag(e.m_bIncColorBar),
         flag(e.m_bShowMinMax), flag(e.m_bShowTemp), flag(e.m_bShowROI), flag(e.m_bShowROIName), flag(e.m_bTimeStamp),
         e.m_nTimeStampDateType, e.m_nTimeStampLoc, flag(e.m_bTitle), e.m_strTitleText.toStdString(), e.m_nImgInterval,
         e.m_nCSVInterval, e.m_nROICSVInterval, e.m_nROIStatCSVInterval, m_pOption->m_strGroupID.toStdString(),
         m_pOption->m_strCameraID.toStdString()});
    CDBManager& db = m_services.db ? *m_services.db : CDBManager::GetInstance();
    db.ExecuteQuery(update, false);
    // An empty path names no drive to watch; recordings then go to the program's own folder, as
    // OnRecordingStartRAW shows.
    if (!e.m_strOutputPath.isEmpty())
        m_manager.AddWatchDrive(CConfigMan::DriveRootOf(e.m_strOutputPath));
}

// Starts source 0, the user's recording, in one of three ways: by a file dialog when automatic
// names are off, by joining a file already open, or under a new generated name.
void CCameraViewDlg::OnRecordingStartRAW() {
    const _environment_info_ env = m_pOption ? m_pOption->GetEnvInfo() : _environment_info_();
    QString folder = env.m_strOutputPath;
    folder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (folder.isEmpty())
        folder = CUtilManager::GetExePath(false);
    RawRecorder& raw = m_recorders->Raw();
    // The dialog only starts here; the recording begins in OnRawFileChosen. While m_bFileDialog is
    // set, a further command does nothing, so two dialogs cannot open.
    if (!env.m_bAutomaticFileName) {
        if (!m_bFileDialog.load())
            StartRawFileDialog(folder);
        return;
    }
    if (raw.RecordMask() != 0) {
        raw.RequestRAWRecord(0, {}, {}); // joins the alarm recording's file
        return;
    }
    std::string why;
    // On failure the result is empty and the reason is left in why, for the trace and the notice.
    // The camera info is read without a test, so it must be set by now.
    const auto name = recording::ManualTsqName(folder.toStdString(), m_spCameraInfo->strIP, m_spCameraInfo->strAlias,
                                               recording::LocalTimeStamp(), &why);
    if (!name) {
        DebugTrace("[ %d ] [ %s ] No file name in %s: %s.", m_nScreenIdx, "CCameraViewDlg::OnRecordingStartRAW",
                   folder.toUtf8().constData(), why.c_str());
        AddNotice(QStringLiteral("Record RAW Fail - No file name: %1").arg(QString::fromStdString(why)), 5000, 0x7FFF,
                  NoticeKind::Warning);
        return;
    }
    raw.RequestRAWRecord(0, name->path, name->nameTemplate);
}

// The mask is tested again because an alarm may have started recording while the dialog was open;
// the chosen path is then not used and the open file is joined. Otherwise the path also serves as
// the name template.
void CCameraViewDlg::OnRawFileChosen(const QString& path) {
    RawRecorder& raw = m_recorders->Raw();
    if (raw.RecordMask() != 0)
        raw.RequestRAWRecord(0, {}, {});
    else
        raw.RequestRAWRecord(0, path.toStdString(), path.toStdString());
}

// The source number 0 matches the start requests above, so this ends the user's recording and not
// that of an alarm.
void CCameraViewDlg::OnRecordingStopRAW() {
    // The notice names the file; it stays open while an alarm still records into it.
    m_recorders->Raw().FinishRAWRecord(0, true);
}

// ---- chart windows ----------------------------------------------------------------------------

void CCameraViewDlg::OnChartWindow(int id) {
    OnChartCommand(m_roi, this, m_manager.GetScreenTitle(m_nScreenIdx), id);
}
