// The player's output jobs: exports and records of the frames it shows, their commands and menu, the
// statistics viewer's records and the save dialog of an export the user names.
#include "player/TSQPlayerDlg.h"

#include "camdata/ImageDataInfo.h"
#include "caption/CaptionImageButtons.h"

#include "common/DebugTrace.h"
#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"

#include <QMenu>

#include <memory>

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

void CTSQPlayerDlg::AddOutputCommands() {
    ScreenCommandTable& t = m_commands;
    const auto run = [this](int id) { m_pOutputCommands->OnCommand(id); };
    // The live screen's rule, with the player's own conditions: a file for the exports and the
    // stops, a file of other than one frame for the records. Jobs write on frames the player
    // shows: once a damaged frame has ended the stream, only the stops are left.
    const auto rule = [this](bool needsFile, bool needsFrames) {
        return [this, needsFile, needsFrames](int id) {
            const bool stop = id == 40085 || id == 40088 || id == 40089 || id == 40090;
            return CommandState::Enable((!needsFile || IsOpen()) && (!needsFrames || m_nFrameCount != 1) &&
                                        (stop || !m_bStreamBroken) && m_pOutputCommands->IsCommandAvailable(id));
        };
    };
    t.SetRange(40070, 40074, run, rule(true, false));
    t.Set(40076, run, rule(true, true));
    t.Set(40078, run, rule(true, true));
    t.SetRange(40083, 40088, run, rule(false, false));
    t.SetRange(40089, 40090, run, rule(true, false));
    t.Set(40109, run, [this](int) { return CommandState::Enable(!m_bStreamBroken); });
}

void CTSQPlayerDlg::InitializeOutput() {
    // The open file fixed the frame size before its stream thread started.
    if (m_camera.m_pStreamData) {
        m_nImageWidth = m_camera.m_pStreamData->m_nWidth;
        m_nImageHeight = m_camera.m_pStreamData->m_nHeight;
    }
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
