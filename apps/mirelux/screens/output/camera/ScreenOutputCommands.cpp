/*
 * Turns a screen's menu commands into output jobs and stop requests. A start command picks a kind,
 * NewJob builds the job with the current image size, the ROI and isotherm paths add a slot, and
 * Hand gives it to the screen's initOutput. Stop commands skip the job path and go straight to the
 * output manager with a stop code and a slot. The parts are borrowed and may be unset; a command
 * that lacks the part it needs starts or stops nothing. Two static helpers stand apart: one builds
 * the output manager's services, the other opens the file dialog.
 */
#include "screens/output/camera/ScreenOutputCommands.h"

#include "model/camdata/ImageDataInfo.h"
#include "screens/colorbar/ColorBarCtrl.h"
#include "framework/config/ConfigMan.h"
#include "framework/freespace/NotifyList.h"
#include "analysis/roi/VantorROI.h"
#include "resources/abi/CommandIds.h"
#include "platform/ui/FileDialogColumns.h"

#include <QFileDialog>

#include <algorithm>

CScreenOutputCommands::CScreenOutputCommands(Parts parts) : m_parts(std::move(parts)) {}

// Asks for the size at each job, so a changed image size reaches the next one. Without the
// callback the default QSize gives -1 by -1. The closing -1 pair is the alarm index and number,
// which these jobs do not have.
_output_data_info_* CScreenOutputCommands::NewJob(std::uint32_t kind) const {
    const QSize size = m_parts.imageSize ? m_parts.imageSize() : QSize();
    return NewOutputDataInfo(m_parts.screenIdx, int(kind), size.width(), size.height(), -1, -1);
}

// Ends the caller's ownership either way: an accepted job belongs to the screen, a refused one is
// deleted here, as it is when initOutput is unset. Callers must not touch the job afterwards, so
// slot and name are filled in before this call.
void CScreenOutputCommands::Hand(_output_data_info_* job) const {
    if (job && !(m_parts.initOutput && m_parts.initOutput(job)))
        delete job;
}

void CScreenOutputCommands::OnCommand(int id) {
    // Indexed by id minus cmd::ExportFirst, so the entries must stay in the order of the export
    // command ids. A new export needs its id, its case label and its entry here together.
    static constexpr std::uint32_t kExportKinds[] = {kExportCSV, kExportBMP, kExportPNG, kExportJPEG,
                                                     kExportSingleFrame};
    switch (id) {
    case cmd::ExportCsv:
    case cmd::ExportBmp:
    case cmd::ExportPng:
    case cmd::ExportJpeg:
    case cmd::ExportSingleFrame: OnExport(kExportKinds[id - cmd::ExportFirst]); break;
    case cmd::RecordCsv: OnExport(kRecordCSV); break;
    case cmd::RecordImages: OnExport(kRecordImage); break;
    case cmd::RoiExportCsv:
    case cmd::PolygonExportCsv: OnROIOutput(kExportROICSV); break;
    case cmd::RoiRecordCsv:
    case cmd::PolygonRecordCsv: OnROIOutput(kRecordROICSV); break;
    case cmd::RoiRecordStop:
    case cmd::PolygonRecordStop: OnROIRecordStop(); break;
    case cmd::RecordCsvStop:
    case cmd::RecordImagesStop:
        // These records belong to no ROI, so -1 stands where the ROI stops pass a slot.
        if (m_parts.output)
            m_parts.output->StopOutputs(OutputStopCode(id == cmd::RecordCsvStop ? kRecordCSV : kRecordImage), -1);
        break;
    case cmd::IsothermExport: OnIsothermExport(); break;
    default: break;
    }
}

bool CScreenOutputCommands::IsCommandAvailable(int id) const {
    // Without an output manager nothing counts as running: the frame records can be started and
    // their stops are unavailable.
    const auto running = [this](std::uint32_t kind) { return m_parts.output && m_parts.output->HasJob(kind); };
    switch (id) {
    case cmd::RecordCsv: return !running(kRecordCSV);
    case cmd::RecordImages: return !running(kRecordImage);
    case cmd::RecordCsvStop: return running(kRecordCSV);
    case cmd::RecordImagesStop: return running(kRecordImage);
    case cmd::RoiExportCsv:
    case cmd::PolygonExportCsv: return CanROIOutput();
    case cmd::RoiRecordCsv:
    case cmd::PolygonRecordCsv: return CanROIOutput() && !HasROIRecord();
    case cmd::RoiRecordStop:
    case cmd::PolygonRecordStop: return CanROIOutput() && HasROIRecord();
    default: return true;
    }
}

void CScreenOutputCommands::OnExport(std::uint32_t kind) {
    Hand(NewJob(kind));
}

int CScreenOutputCommands::MenuROI() const {
    if (!m_parts.roi)
        return -1;
    // Slot 0 is a real ROI, so only a negative value means no hover. With slot 2 hovered and slot
    // 5 selected, the result is 2.
    const int hover = m_parts.roi->GetHoverROI();
    return hover >= 0 ? hover : m_parts.roi->GetSelectedROI();
}

// Zero selected also passes, which lets a merely hovered ROI be exported; OnROIOutput checks for
// itself that there is a slot.
bool CScreenOutputCommands::CanROIOutput() const {
    return m_parts.roi && m_parts.roi->GetSelectedCount() < 2;
}

bool CScreenOutputCommands::HasROIRecord() const {
    const int slot = MenuROI();
    // Asked per slot, so a record running on ROI 2 does not block starting one on ROI 5.
    return slot >= 0 && m_parts.output && m_parts.output->HasJob(kRecordROICSV, slot);
}

void CScreenOutputCommands::OnROIOutput(std::uint32_t kind) {
    const int slot = MenuROI();
    // A slot of 0 or more also proves that m_parts.roi is set, since MenuROI gives -1 without it.
    // The menu is closed below even when no job was made.
    if (slot >= 0 && slot < kRoiCount) {
        _output_data_info_* job = NewJob(kind);
        if (job) {
            job->m_nROIIdx = slot;
            job->m_strROIName = m_parts.roi->GetROIName(slot);
        }
        Hand(job);
    }
    if (m_parts.roi)
        m_parts.roi->CloseMenu();
}

void CScreenOutputCommands::OnROIRecordStop() {
    const int slot = MenuROI();
    if (slot >= 0 && m_parts.output)
        m_parts.output->StopOutputs(OutputStopCode(kRecordROICSV), slot);
    if (m_parts.roi)
        m_parts.roi->CloseMenu();
}

void CScreenOutputCommands::OnIsothermExport() {
    CColorBarCtrl* bar = m_parts.colorBar;
    if (!bar)
        return;
    bar->OnContextCommand(cmd::IsothermExport); // closes the bar's menu state
    // Only an isotherm under the pointer has bounds to export.
    const int index = bar->m_nHoverIdx;
    // The hover index is a slot number, and a slot may hold no isotherm, so it must also appear in
    // the bar's order. With only slot 1 stored, an index of 2 ends here without a job.
    const auto& order = bar->ZOrder();
    if (index < 0 || index >= CColorBarCtrl::kSlots || std::find(order.begin(), order.end(), index) == order.end())
        return;
    // The writer reads the slot's bounds when it writes the file.
    _output_data_info_* job = NewJob(kExportIsotherm);
    // Only the index is stored. An isotherm at 30 to 40 when the job is made and moved to 60 to 62
    // before the write is exported with 60 to 62.
    if (job)
        job->m_nIsoIdx = index;
    Hand(job);
}

// The slot comes from the caller and not from MenuROI, so hover and selection play no part.
void CScreenOutputCommands::OnStatisticView(int roiIdx, bool on) {
    if (!on) {
        if (m_parts.output)
            m_parts.output->StopOutputs(OutputStopCode(kRecordStatROICSV), roiIdx);
        return;
    }
    _output_data_info_* job = NewJob(kRecordStatROICSV);
    if (job) {
        job->m_nROIIdx = roiIdx;
        job->m_strROIName = m_parts.roi ? m_parts.roi->GetROIName(roiIdx) : QString();
    }
    Hand(job);
}

COutputListManager::Services CScreenOutputCommands::Services(CConfigMan& manager, int screenIdx, QWidget* view,
                                                             const _scr_option_info_* option, CNotifyList* notices) {
    COutputListManager::Services services;
    services.watch = &manager.FreeSpaceWatch();
    services.requestDriveCheck = [&manager] { manager.FreeSpaceCheckEvent().set(); };
    // The lambda keeps the manager by reference and the other pointers as they are now, so they
    // must outlive the services. The route depends on whether option was null at this call; with
    // notices null too, the notice is dropped.
    services.notify = [&manager, screenIdx, view, option, notices](const QString& text, const QString& path,
                                                                   const QString& key, std::uint32_t colour,
                                                                   NoticeKind kind) {
        if (option)
            manager.AddNotify(screenIdx, text, path, view, true, true, 5000, key, colour, kind);
        else if (notices)
            notices->AddNotify(0, screenIdx, text, path, view, true, true, 5000, key, colour, kind);
    };
    return services;
}

QFileDialog* CScreenOutputCommands::OpenFileDialog(QWidget* parent, const QString& folder, const QString& filter,
                                                   const QString& defaultName, bool open,
                                                   std::function<void(const QString& path)> finished) {
    auto* dlg = new QFileDialog(parent, QString(), folder);
    // The dialog deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = DialogNameFilters(filter);
    dlg->setNameFilters(filters);
    if (filters.size() > 1)
        dlg->selectNameFilter(filters[1]);
    dlg->selectFile(defaultName);
    // The default name's extension ("*.roi", ".tsq") goes onto a name typed without one, so the
    // file is found again under the same filter.
    const int dot = defaultName.lastIndexOf(QLatin1Char('.'));
    // "*.roi" gives "roi" and ".tsq" gives "tsq". A name without a dot gives nothing, and "*.*"
    // gives "*", which the next test rejects because it is a pattern and no extension.
    const QString suffix = dot >= 0 ? defaultName.mid(dot + 1) : QString();
    if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('*')))
        dlg->setDefaultSuffix(suffix);
    // Bound to the parent too: a screen already going away gets no answer.
    QObject::connect(dlg, &QFileDialog::finished, parent ? static_cast<QObject*>(parent) : dlg,
                     [dlg, finished = std::move(finished)](int result) {
                         // The finished signal comes for Cancel as well, so the callback runs in
                         // both cases. The dialog can still be read here because delete-on-close
                         // is deferred to the event loop.
                         const QStringList files = dlg->selectedFiles();
                         finished(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
                     });
    // Returns at once; the answer arrives later through the connection made above.
    dlg->open();
    // The name it proposes is as long as the names it lists.
    platform::ui::FitFileDialogColumns(*dlg, defaultName.contains(QLatin1Char('*')) ? QString() : defaultName,
                                       QStringLiteral("JPEG image"));
    return dlg;
}
