// The player's output jobs: exports and records of the frames it shows, their commands and menu, the
// save dialog of a file the user names, and the raw and AVI recordings.
#include "screens/player/TSQPlayerDlg.h"

#include "model/camdata/ImageDataInfo.h"
#include "framework/caption/CaptionImageButtons.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "model/recording/RecordFileNames.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <QFileDialog>
#include <QMenu>

#include <memory>

void CTSQPlayerDlg::AddOutputCommands() {
    ScreenCommandTable& t = m_commands;
    const auto run = [this](int id) { m_pOutputCommands->OnCommand(id); };
    // The live screen's rule, with the player's own conditions: a file for the exports and the
    // stops, a file of other than one frame for the records. Jobs write on frames the player
    // shows: once a damaged frame has ended the stream, only the stops are left.
    const auto rule = [this](bool needsFile, bool needsFrames) {
        return [this, needsFile, needsFrames](int id) {
            const bool stop = id == cmd::RoiRecordStop || id == cmd::PolygonRecordStop || id == cmd::RecordCsvStop ||
                              id == cmd::RecordImagesStop;
            return CommandState::Enable((!needsFile || IsOpen()) && (!needsFrames || m_nFrameCount != 1) &&
                                        (stop || !m_bStreamBroken) && m_pOutputCommands->IsCommandAvailable(id));
        };
    };
    t.SetRange(cmd::ExportFirst, cmd::ExportLast, run, rule(true, false));
    t.Set(cmd::RecordCsv, run, rule(true, true));
    t.Set(cmd::RecordImages, run, rule(true, true));
    t.SetRange(cmd::RoiOutputFirst, cmd::RoiOutputLast, run, rule(false, false));
    t.SetRange(cmd::RecordStopFirst, cmd::RecordStopLast, run, rule(true, false));
    t.Set(cmd::IsothermExport, run, [this](int) { return CommandState::Enable(!m_bStreamBroken); });
}

void CTSQPlayerDlg::InitializeOutput() {
    // The open file fixed the frame size before its stream thread started.
    m_nImageWidth = m_camera.ImageWidth();
    m_nImageHeight = m_camera.ImageHeight();
    BindOutput(QString(), QString(), m_bDarkTheme);
}

bool CTSQPlayerDlg::InitOutput(_output_data_info_* job) {
    if (!job)
        return false;
    const bool automatic = !m_pOption || m_pOption->GetEnvInfo().m_bAutomaticFileName;
    if (!IsOutputNamedByUser(job->m_nKind, automatic))
        return m_output.AddOutput(job);
    // Busy: the caller keeps (and deletes) the job.
    if (m_bFileDialog)
        return false;
    DebugTrace("CTSQPlayerDlg< %d > InitOutput Thread", m_nScreenIdx);
    // Owned from here on: handed to the manager on a chosen file, deleted on Cancel.
    auto owned = std::make_shared<std::unique_ptr<_output_data_info_>>(job);
    const auto chosen = [this, owned](const QString& path) {
        if (path.isEmpty() || m_bDestroying.load())
            return;
        SetOutputManualName(**owned, path);
        if (m_output.AddOutput(owned->get()))
            (void)owned->release();
    };
    const OutputSaveDialog dialog = OutputSaveDialogOf(job->m_nKind);
    (void)AskSaveFile(dialog.defaultName, dialog.filter, chosen);
    return true;
}

QString CTSQPlayerDlg::OutputFolder() const {
    QString folder = m_pOption ? m_pOption->GetEnvInfo().m_strOutputPath : QString();
    folder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (folder.isEmpty())
        folder = CUtilManager::GetExeFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool CTSQPlayerDlg::AskSaveFile(const QString& defaultName, const QString& filter,
                                std::function<void(const QString& path)> chosen) {
    // One file dialog of the player at a time.
    if (m_bFileDialog)
        return false;
    const QString folder = OutputFolder();
    if (m_services.chooseSaveFile) {
        chosen(m_services.chooseSaveFile(folder, defaultName, filter));
        return true;
    }
    // Window-modal: the player keeps painting and playing while the user chooses.
    m_bFileDialog = true;
    QFileDialog* dlg = CScreenOutputCommands::OpenFileDialog(this, folder, filter, defaultName, false,
                                                             [this, chosen = std::move(chosen)](const QString& path) {
                                                                 m_bFileDialog = false;
                                                                 if (!m_bDestroying.load())
                                                                     chosen(path);
                                                             });
    dlg->setObjectName(QStringLiteral("PlayerFileDlg"));
    return true;
}

void CTSQPlayerDlg::OnRecordingStartRAW() {
    RawRecorder& raw = m_recorders->Raw();
    const bool automatic = !m_pOption || m_pOption->GetEnvInfo().m_bAutomaticFileName;
    if (raw.RecordMask() != 0) {
        raw.RequestRAWRecord(0, {}, {}); // joins the alarm recording's file
        return;
    }
    if (!automatic) {
        (void)AskSaveFile(QStringLiteral("*.tsq"), QStringLiteral("All Files (*.*)|*.*|TSQ File (*.tsq)|*.tsq||"),
                          [this](const QString& path) {
                              if (path.isEmpty())
                                  return;
                              RawRecorder& rec = m_recorders->Raw();
                              // An alarm recording started meanwhile: the manual requester joins its file.
                              if (rec.RecordMask() != 0)
                                  rec.RequestRAWRecord(0, {}, {});
                              else
                                  rec.RequestRAWRecord(0, path.toStdString(), path.toStdString());
                          });
        return;
    }
    std::string why;
    const auto name = recording::PlayerManualTsqName(OutputFolder().toStdString(), recording::LocalTimeStamp(), &why);
    if (name)
        raw.RequestRAWRecord(0, name->path, name->nameTemplate);
    else
        AddNotice(QStringLiteral("Record RAW Fail - No file name: %1").arg(QString::fromStdString(why)), 5000, 0x7FFF,
                  NoticeKind::Warning);
}

void CTSQPlayerDlg::OnRecordingStopRAW() {
    m_recorders->Raw().FinishRAWRecord(0, true);
}

void CTSQPlayerDlg::OnRecordingStartAVI() {
    AviRecorder& avi = m_recorders->Avi();
    if (avi.IsRecording())
        return;
    const bool automatic = !m_pOption || m_pOption->GetEnvInfo().m_bAutomaticFileName;
    if (!automatic) {
        (void)AskSaveFile(QStringLiteral("*.avi"), QStringLiteral("All Files (*.*)|*.*|AVI Movie File (*.avi)|*.avi||"),
                          [this](const QString& path) {
                              AviRecorder& rec = m_recorders->Avi();
                              if (!path.isEmpty() && !rec.IsRecording())
                                  rec.StartAVIRecord(path.toStdString());
                          });
        return;
    }
    std::string why;
    if (const auto name = recording::PlayerAviName(OutputFolder().toStdString(), m_nScreenIdx - 999,
                                                   recording::LocalTimeStamp(), &why))
        avi.StartAVIRecord(*name);
    else
        AddNotice(QStringLiteral("Record AVI Fail - No file name: %1").arg(QString::fromStdString(why)), 5000, 0x7FFF,
                  NoticeKind::Warning);
}

void CTSQPlayerDlg::OnRecordingStopAVI() {
    // The stream thread closes the file at its next frame.
    m_recorders->Avi().StopAVIRecord();
}
