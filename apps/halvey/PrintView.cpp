#include "PrintView.h"

#include "HalveyDlg.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

CPrintView::CPrintView(CHalveyDlg* reportDlg, QObject* parent)
    : QObject(parent), m_pReportDlg(reportDlg), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The report's offsets and font heights are printer pixels laid out for 600 dpi; a PDF would
    // otherwise get 1200 and print everything at half size.
    m_printer->setResolution(600);
}

CPrintView::~CPrintView() {
    // The preview draws on our printer; it goes first, unless the user already closed it.
    delete m_pPreviewFrame.data();
}

void CPrintView::FilePrintPreview() {
    m_bDirectPrint = false;
    auto* frame = new QPrintPreviewDialog(m_printer.get(), m_pReportDlg);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(QStringLiteral("Report Preview"));
    if (auto* pages = frame->findChild<QPrintPreviewWidget*>())
        pages->setViewMode(QPrintPreviewWidget::SinglePageView);
    connect(frame, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { RunJob(*printer); });
    m_pPreviewFrame = frame;
    frame->showMaximized();
}

void CPrintView::FilePrint() {
    m_bDirectPrint = true;
    QPrintDialog dialog(m_printer.get(), m_pReportDlg);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RunJob(*m_printer);
}

int CPrintView::RunJob(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    const int pages = m_pReportDlg->PrepareReportLayout(painter);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer.newPage();
        m_pReportDlg->PrintReportPage(painter, page);
    }
    m_pReportDlg->EndReportPrinting();
    painter.end();
    return pages;
}
