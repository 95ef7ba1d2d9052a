// Runs one print or preview job of the report and hands each step to the report dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPrintPreviewDialog>

#include <memory>

class CHalveyDlg;
class QPrinter;

class CPrintView : public QObject {
    Q_OBJECT
public:
    CPrintView(CHalveyDlg* reportDlg, QObject* parent = nullptr);
    ~CPrintView() override;
    CPrintView(const CPrintView&) = delete;
    CPrintView& operator=(const CPrintView&) = delete;

    // Opens the non-modal preview window ("Report Preview", maximised, one page at a time); it deletes
    // itself when the user closes it.
    void FilePrintPreview();
    // Asks for the printer, then prints; a cancelled dialog ends the job quietly.
    void FilePrint();

    // One job on a printer that is already set up: the layout, one page per checked row, the end.
    // Returns the number of pages drawn.
    int RunJob(QPrinter& printer);

    QPrintPreviewDialog* PreviewFrame() const { return m_pPreviewFrame; }
    bool IsDirectPrint() const { return m_bDirectPrint; }

private:
    CHalveyDlg* m_pReportDlg;
    bool m_bDirectPrint = true;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QPrintPreviewDialog> m_pPreviewFrame;
};
