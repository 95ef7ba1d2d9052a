// The output commands every screen offers: exports and records of the frame, of one ROI and of one
// isotherm, and the statistics viewer's records. Jobs are made from the screen's ROI set, colour bar
// and image size and handed to the screen's own InitOutput, which names them or asks for the file.
#pragma once

#include "model/output/OutputListManager.h"

#include <QSize>

#include <cstdint>
#include <functional>

class CColorBarCtrl;
class CConfigMan;
class CNotifyList;
class CVantorROI;
class QFileDialog;
class QWidget;
struct _scr_option_info_;

class CScreenOutputCommands {
public:
    struct Parts {
        int screenIdx = 0;
        COutputListManager* output = nullptr;
        CVantorROI* roi = nullptr;
        CColorBarCtrl* colorBar = nullptr;
        // The size of the frames the jobs take (the camera's, or the open file's).
        std::function<QSize()> imageSize;
        // Takes the job; false leaves it with the caller, which deletes it.
        std::function<bool(_output_data_info_*)> initOutput;
    };
    explicit CScreenOutputCommands(Parts parts);

    // Runs one of the output commands: the exports, the CSV and image records and their stops, the
    // ROI menu's exports and records, and the colour bar's isotherm export.
    void OnCommand(int id);
    // The rule the command has on every screen (a screen adds its own conditions): a record starts
    // while none of its kind runs and stops while one runs; the ROI items need fewer than two ROIs
    // selected.
    [[nodiscard]] bool IsCommandAvailable(int id) const;

    // A one-shot export of the frame (kinds 0, 2, 3, 4, 6) or a record of frames (7, 13).
    void OnExport(std::uint32_t kind);
    // An export (kind 5) or a record (kind 9) of the menu's ROI; the ROI menu is closed after it.
    void OnROIOutput(std::uint32_t kind);
    // Stops the record of the menu's ROI.
    void OnROIRecordStop();
    // Kind 1 for the isotherm under the pointer when the colour bar's menu opened.
    void OnIsothermExport();
    // The statistics viewer's record of one ROI: on starts it (kind 11), off stops it.
    void OnStatisticView(int roiIdx, bool on);

    // The ROI the ROI menu acts on: the hovered ROI, else the first selected one; -1 for none.
    [[nodiscard]] int MenuROI() const;
    // Fewer than two ROIs are selected.
    [[nodiscard]] bool CanROIOutput() const;
    // A record of the menu's ROI runs.
    [[nodiscard]] bool HasROIRecord() const;

    // What a screen's output manager works with: the program's free-space watch and the screen's
    // notices (through the screen manager while the screen has its record there, else `notices`).
    // A screen's file dialog, window-modal so the screen keeps painting while the user chooses: filter
    // in the "text|pattern|...||" form with its second entry selected; a name typed without an
    // extension takes that of `defaultName`. finished gets the chosen path, or an empty one on Cancel.
    static QFileDialog* OpenFileDialog(QWidget* parent, const QString& folder, const QString& filter,
                                       const QString& defaultName, bool open,
                                       std::function<void(const QString& path)> finished);
    [[nodiscard]] static COutputListManager::Services Services(CConfigMan& manager, int screenIdx, QWidget* view,
                                                               const _scr_option_info_* option, CNotifyList* notices);

private:
    [[nodiscard]] _output_data_info_* NewJob(std::uint32_t kind) const;
    void Hand(_output_data_info_* job) const;

    Parts m_parts;
};
