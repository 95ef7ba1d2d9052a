// Report pages: a PDF job through the print view, the same pages drawn into pictures, and the preview window.
#include "HalveyFixture.h"
#include "PrintView.h"

#include "platform/sys/LocalTime.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace halveytest {
namespace {

using namespace std::chrono_literals;

// Flat colours far apart, so one pixel tells which picture a page shows. The pictures are JPEG
// files, which change colours slightly, so they are compared with Near and not for equality.
const QColor kRed(220, 30, 30);
const QColor kGreen(30, 200, 30);
const QColor kBlue(30, 30, 220);
const QColor kLogo(150, 40, 160);

// Fixture with three listed images. Rows 1 and 2 are checked and row 0 is not, so report page 1 is
// row 1 (green) and page 2 is row 2 (blue). Only row 1 has inspection data, which makes page 2 the
// case without any.
class HalveyReportTest : public HalveyTest {
protected:
    void SetUp() override {
        HalveyTest::SetUp();
        // Red has the same parameters as green and comes first in the list. It stays unchecked, so
        // a page numbered by list row instead of by checked row would show the wrong picture.
        Add(QStringLiteral("IMG_RED.jpg"), Params{-123, 250, 23456, 950, 980}, kRed);
        Add(QStringLiteral("IMG_GREEN.jpg"), Params{-123, 250, 23456, 950, 980}, kGreen);
        Add(QStringLiteral("IMG_BLUE.jpg"), Params{415, 100, -5000, 1000, 930}, kBlue);
        // A fatal failure here keeps the test body from running, so no test works on rows that
        // were not added.
        ASSERT_EQ(Rows(), 3);
        Check(1);
        Check(2);
        GiveData(1, QStringLiteral("Acme"), QStringLiteral("Northwind"), QStringLiteral("Plant 4"),
                 QStringLiteral("J. Doe"), QStringLiteral("Hot joint on feeder 2"));
    }

    void Add(const QString& name, const Params& p, QColor colour) {
        m_dlg->OpenImage(Write(name, RadiometricJpeg(p, colour)));
    }
    void Check(int row, bool on = true) {
        m_dlg->ImageList()->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Fills in the inspection data as a user would: select the row, let the dialog react to the
    // click, type into the fields, apply. The fields are found by object name, "1011" to "1015".
    void GiveData(int row, const QString& company, const QString& customer, const QString& site,
                  const QString& thermographer, const QString& description) {
        // Cleared first so that the given row is the only one selected when the data is applied.
        m_dlg->ImageList()->clearSelection();
        m_dlg->ImageList()->selectRow(row);
        m_dlg->OnClickImageList();
        m_dlg->findChild<QLineEdit*>(QStringLiteral("1011"))->setText(company);
        m_dlg->findChild<QLineEdit*>(QStringLiteral("1012"))->setText(customer);
        m_dlg->findChild<QLineEdit*>(QStringLiteral("1013"))->setText(site);
        m_dlg->findChild<QLineEdit*>(QStringLiteral("1014"))->setText(thermographer);
        m_dlg->findChild<QPlainTextEdit*>(QStringLiteral("1015"))->setPlainText(description);
        m_dlg->OnApply();
        // Boxes shown up to here are forgotten, so a test counts only those of the action it
        // checks.
        m_boxes.clear();
    }

    // The print job of the checked rows on A4 at 600 dpi into a PDF file; the pages it printed.
    int PrintToPdf(const QString& pdf) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(600);
        // The checked files are read before the view prints, in the same order as in RenderPage.
        // The files are whole in the tests that come this way, so the read has nothing to report.
        EXPECT_TRUE(m_dlg->ReadReportPages().isEmpty());
        CPrintView view(m_dlg.get());
        return view.RunJob(printer);
    }

    // A4 at 600 dpi, as a printer of that resolution would draw it.
    static QImage A4Page() {
        // A4 is 210 x 297 mm: 210 / 25.4 * 600 = 4960.6 and 297 / 25.4 * 600 = 7015.7, rounded to
        // 4961 x 7016.
        QImage page(4961, 7016, QImage::Format_RGB32);
        // QImage keeps its resolution in dots per metre: 600 / 0.0254 gives 23622. A painter on
        // the image takes its resolution from here, so without it the layout would be worked out
        // for another dpi.
        page.setDotsPerMeterX(qRound(600 / 0.0254));
        page.setDotsPerMeterY(qRound(600 / 0.0254));
        page.fill(Qt::white);
        return page;
    }
    // Draws one report page, counted from 1, by the dialog's own steps: read the files, lay out
    // for this painter, print the page, end. The number of pages the layout found is left in
    // m_pageCount.
    QImage RenderPage(int page) {
        QImage image = A4Page();
        QPainter painter(&image);
        EXPECT_TRUE(m_dlg->ReadReportPages().isEmpty());
        m_pageCount = m_dlg->PrepareReportLayout(painter);
        m_dlg->PrintReportPage(painter, page);
        m_dlg->EndReportPrinting();
        // Ended before the image is returned, so that no painter is still active on it when it
        // leaves the function.
        painter.end();
        return image;
    }
    // Keeps a quarter-size copy (4961 to 1240 pixels wide) for people to look at. Only the saving
    // is checked; the picture is not compared with anything.
    void SaveArtifact(const QImage& page, const char* name) {
        const auto path = ArtifactDir() / name;
        EXPECT_TRUE(page.scaledToWidth(1240, Qt::SmoothTransformation).save(QString::fromStdString(path.string())));
    }

    int m_pageCount = 0;
};

// Prints through the real PDF path and reads the file back with outside tools: pdfinfo for page
// count and paper size, the extracted text for the contents of each page.
TEST_F(HalveyReportTest, PdfHasOnePagePerCheckedRow) {
    const QString pdf = PathOf(QStringLiteral("report.pdf"));
    EXPECT_EQ(PrintToPdf(pdf), 2);

    const QString info = Run(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)")))) << info.toStdString();

    const QString first = PageText(pdf, 1);
    const QString second = PageText(pdf, 2);
    const auto today = platform::LocalNow();
    // Day before month, each padded to two digits, as the label on the page announces.
    const QString date = QString::asprintf("%02d/%02d/%04d", today.day, today.month, today.year);
    // The parameters are whole numbers in the file and are scaled for print: level -123 and span
    // 250 are tenths of a degree (-12.30, 25.00), atmospheric temperature 23456 is thousandths and
    // rounds to 23.46, and transmission 950 and emissivity 980 are thousandths too (0.95, 0.98).
    for (const QString& expected :
         {QStringLiteral("< Inspection Report >"), QStringLiteral("Report Date(Day/Month/Year): ") + date,
          QStringLiteral("Company: Acme"), QStringLiteral("Customer: Northwind"), QStringLiteral("Site: Plant 4"),
          QStringLiteral("Thermographer: J. Doe"), QStringLiteral("Object Parameters"),
          QStringLiteral("Image Name: IMG_GREEN"), QString::fromUtf8("Level: -12.30°C"),
          QString::fromUtf8("Span: 25.00°C"), QString::fromUtf8("Atm. Temp.: 23.46°C"),
          QStringLiteral("Atm. Trans: 0.95"), QStringLiteral("Emissivity: 0.98"), QStringLiteral("Description"),
          QStringLiteral("Hot joint on feeder 2")})
        EXPECT_TRUE(first.contains(expected)) << expected.toStdString() << "\n" << first.toStdString();
    // Page 1 must hold neither the other checked row nor the unchecked one.
    EXPECT_FALSE(first.contains(QStringLiteral("IMG_BLUE")));
    EXPECT_FALSE(first.contains(QStringLiteral("IMG_RED")));

    EXPECT_TRUE(second.contains(QStringLiteral("Image Name: IMG_BLUE"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QString::fromUtf8("Level: 41.50°C")));
    EXPECT_FALSE(second.contains(QStringLiteral("IMG_GREEN")));
    // No inspection data: the four labels stand without values, and no description.
    EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("Company:\\s+Customer:\\s*\\n"))))
        << second.toStdString();
    // Only white space may stand between one label and the next and up to the line's end, so any
    // value printed for either field breaks the match.
    EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("Thermographer:\\s+Site:\\s*\\n"))));
    EXPECT_FALSE(second.contains(QStringLiteral("Acme")));
    EXPECT_FALSE(second.contains(QStringLiteral("Hot joint")));
}

// Checks by pixel colour what PDF text cannot show: photo, logo and grey bars. The logo is loaded
// before the first page is drawn, and both pages must carry it.
TEST_F(HalveyReportTest, PagesDrawnIntoPictures) {
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(kLogo);
    const QString logoPath = PathOf(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    m_dlg->LoadLogo(logoPath);

    const QImage first = RenderPage(1);
    EXPECT_EQ(m_pageCount, 2);
    // Read after a page has been drawn, so these measures are in pixels of that page; the sample
    // points below are built from them.
    const int m = m_dlg->LeftMargin();
    const int w = m_dlg->ReportWidth();
    const int h = m_dlg->LineHeight();
    ASSERT_GT(h, 0);
    ASSERT_GT(m, 0);
    SaveArtifact(first, "halvey_report_page1.png");
    const QImage second = RenderPage(2);
    SaveArtifact(second, "halvey_report_page2.png");

    const QPoint photoCentre(m + w / 2, (13 + 30) * h / 2);
    EXPECT_TRUE(Near(first.pixelColor(photoCentre), kGreen)) << first.pixelColor(photoCentre).name().toStdString();
    EXPECT_TRUE(Near(second.pixelColor(photoCentre), kBlue));
    const QPoint logoCentre(m + 400, 4 * h);
    EXPECT_TRUE(Near(first.pixelColor(logoCentre), kLogo));
    EXPECT_TRUE(Near(second.pixelColor(logoCentre), kLogo));
    // The two bars are plain fills, so their grey is compared exactly, halfway down each bar's
    // line.
    for (int barLine : {32, 37})
        EXPECT_EQ(first.pixelColor(m + 80, barLine * h + h / 2), QColor(200, 200, 200)) << barLine;

    // The dialog's photo is now the last page's image.
    const QImage& photo = m_dlg->Photo();
    ASSERT_FALSE(photo.isNull());
    EXPECT_TRUE(Near(photo.pixelColor(photo.width() / 2, photo.height() / 2), kBlue));
}

// The text is 2000 times 12 characters, far more than the description area holds. It must fill the
// area to its last line and leave everything below white.
TEST_F(HalveyReportTest, LongDescriptionIsCutAtTheBottomOfItsArea) {
    QString words;
    for (int i = 0; i < 2000; ++i)
        words += QStringLiteral("overheating ");
    // Row 2 is the second checked row, so its data is printed on page 2.
    GiveData(2, QString(), QString(), QString(), QString(), words);
    const QImage page = RenderPage(2);
    SaveArtifact(page, "halvey_report_long_description.png");
    const int m = m_dlg->LeftMargin();
    const int w = m_dlg->ReportWidth();
    const int h = m_dlg->LineHeight();
    const int bottom = (m_dlg->LinesPerPage() + 5) * h;
    // If the area ended at or below the page's edge, the scan for ink beneath it would look at no
    // pixels and pass without proving anything.
    ASSERT_LT(bottom, page.height());

    // True if any pixel in the rectangle is not pure white. The end row and the right column are
    // left out, so neighbouring areas can share a border value.
    auto inkIn = [&page](int top, int end, int left, int right) {
        for (int y = top; y < end; ++y)
            for (int x = left; x < right; ++x)
                if (page.pixelColor(x, y) != QColor(Qt::white))
                    return true;
        return false;
    };
    // Ink in the last line shows that the text was cut at the bottom and did not simply stop
    // early.
    EXPECT_TRUE(inkIn(bottom - h, bottom, m + 150, m + w));
    EXPECT_FALSE(inkIn(bottom, page.height(), 0, page.width()));
}

// Values too long for their column, beside others as long, stay in it: the strip between the columns
// and the page right of the report stay white, and the values are still printed.
TEST_F(HalveyReportTest, LongValuesKeepToTheirColumns) {
    const QString longName = QStringLiteral("IMG_kiln_door_left_side_bottom_hinge_after_the_repair_2026-12-04_17-45");
    Add(longName + QStringLiteral(".jpg"), Params{-123, 250, 23456, 950, 980}, kRed);
    ASSERT_EQ(Rows(), 4);
    // Rows 1 and 2 stay checked, so the new row is the third checked one and prints as page 3.
    Check(3);
    QString words;
    for (int i = 0; i < 12; ++i)
        words += QStringLiteral("Northwind ");
    GiveData(3, words, words, words, words, QStringLiteral("Seal worn"));
    const QImage page = RenderPage(3);
    SaveArtifact(page, "halvey_report_long_values.png");
    const int m = m_dlg->LeftMargin();
    const int w = m_dlg->ReportWidth();
    const int h = m_dlg->LineHeight();
    // Counts only dark pixels, with a lightness below 200. Faint edges of smoothed letters and the
    // bars' grey, which is exactly 200, are not taken for text.
    auto inkIn = [&page](int top, int end, int left, int right) {
        for (int y = top; y < end; ++y)
            for (int x = left; x < right; ++x)
                if (page.pixelColor(x, y).lightness() < 200)
                    return true;
        return false;
    };
    for (int line : {9, 10, 33}) {
        SCOPED_TRACE(line);
        if (line != 33) { // the image name takes the room the short level leaves
            EXPECT_FALSE(inkIn(line * h, (line + 1) * h, m + w / 2 - 40, m + w / 2)) << "between the columns";
        }
        EXPECT_FALSE(inkIn(line * h, (line + 1) * h, m + w + 1, page.width())) << "right of the report";
        // The white strips alone would also pass if nothing were printed, so text is required in
        // the 600 to 100 pixels left of the middle.
        EXPECT_TRUE(inkIn(line * h, (line + 1) * h, m + w / 2 - 600, m + w / 2 - 100)) << "the left value";
    }
    for (int line : {9, 10})
        EXPECT_TRUE(inkIn(line * h, (line + 1) * h, m + w - 500, m + w)) << "the right value, line " << line;
}

// The longest values users give print whole and at the value size: a long value takes the room its
// row's other field leaves, or a second line, before it is drawn smaller. Checked in the printed PDF's
// text and in the page's text layout.
TEST_F(HalveyReportTest, LongestValuesPrintWhole) {
    const QString name = QStringLiteral("IMG_kiln_door_left_side_bottom_hinge_after_the_repair_2026-12-04_17-45");
    const QString company = QStringLiteral("Wolkenstein-Ueberlingen Industrieanlagen Service GmbH & Co. KG");
    const QString thermographer = QStringLiteral("Maximilian Alexander Wolkenstein-Ueberlingen");
    Add(name + QStringLiteral(".jpg"), Params{-123, 250, 23456, 950, 980}, kRed);
    ASSERT_EQ(Rows(), 4);
    // With the other rows unchecked the long one is the only page, so the PDF's page 1 and the
    // texts the dialog keeps describe the same row.
    Check(1, false);
    Check(2, false);
    Check(3);
    GiveData(3, company, QStringLiteral("Northwind"), QStringLiteral("Plant 4"), thermographer,
             QStringLiteral("Seal worn"));

    const QString pdf = PathOf(QStringLiteral("longest.pdf"));
    ASSERT_EQ(PrintToPdf(pdf), 1);
    const QString text = PageText(pdf, 1);
    const int m = m_dlg->LeftMargin();
    const int w = m_dlg->ReportWidth();
    const int h = m_dlg->LineHeight();
    // A reference to the texts the dialog laid out for the PDF job. They are checked before
    // RenderPage at the end of the test, which lays the page out again.
    const auto& drawn = m_dlg->ReportTexts();

    struct Field {
        QString label;
        QString value;
    };
    const Field fields[] = {
        {QStringLiteral("Company: "), company},
        {QStringLiteral("Customer: "), QStringLiteral("Northwind")},
        {QStringLiteral("Thermographer: "), thermographer},
        {QStringLiteral("Site: "), QStringLiteral("Plant 4")},
        {QStringLiteral("Image Name: "), name},
        {QString::fromUtf8("Level: "), QString::fromUtf8("-12.30°C")},
        {QStringLiteral("Span: "), QString::fromUtf8("25.00°C")},
        {QStringLiteral("Atm. Trans: "), QStringLiteral("0.95")},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.label.toStdString());
        // A value may be drawn in several pieces when it takes a second line. Joined in drawing
        // order they must give exactly the given value; a field that was not drawn leaves this
        // empty and fails as well.
        QString whole;
        for (const auto& t : drawn)
            if (t.value && t.label == field.label) {
                whole += t.text;
                // 90 pixels at 600 dpi is 10.8 points, the full value size; a smaller number means
                // the text was shrunk to fit.
                EXPECT_EQ(t.font.pixelSize(), 90) << t.text.toStdString();
                // Trimmed because a piece that ends at a line break can carry a space that the
                // extracted text need not keep.
                EXPECT_TRUE(text.contains(t.text.trimmed())) << t.text.toStdString() << "\n" << text.toStdString();
            }
        EXPECT_EQ(whole, field.value);
    }
    // Nothing overlaps, everything stays in the report's width and above the image and the second bar.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const QRect& r = drawn[i].rect;
        EXPECT_GE(r.left(), m) << drawn[i].text.toStdString();
        EXPECT_LE(r.right(), m + w) << drawn[i].text.toStdString();
        EXPECT_TRUE(r.bottom() < 13 * h || (r.top() >= 33 * h && r.bottom() < 37 * h)) << drawn[i].text.toStdString();
        // Starting at i + 1 compares each pair once and never a text with itself.
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(r.intersects(drawn[j].rect))
                << drawn[i].text.toStdString() << " / " << drawn[j].text.toStdString();
    }
    SaveArtifact(RenderPage(1), "halvey_report_longest_values.png");
}

// Preview and print each show the message once and return before any window is created. A print
// dialog here would be modal and hold up the test.
TEST_F(HalveyReportTest, NothingCheckedShowsAMessage) {
    Check(1, false);
    Check(2, false);
    m_dlg->OnReportPreview();
    m_dlg->OnReportPrint();
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const ShownBox& box : m_boxes) {
        EXPECT_EQ(box.text, QStringLiteral("Please check items on the list!"));
        EXPECT_EQ(box.caption, QStringLiteral("Message"));
    }
    EXPECT_EQ(m_dlg->PreviewFrame(), nullptr);
    EXPECT_EQ(m_dlg->PrintView(), nullptr);
}

// Follows three preview windows: one closed by the user, one replaced while open, and one closed
// just before its owner is destroyed. QPointer turns null when its window is deleted, which is how
// each end is seen.
TEST_F(HalveyReportTest, PreviewOpensAgainAfterTheUserClosedIt) {
    m_dlg->show();
    m_dlg->OnReportPreview();
    QPointer<QPrintPreviewDialog> first = m_dlg->PreviewFrame();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Report Preview"));
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    auto* pages = first->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->viewMode(), QPrintPreviewWidget::SinglePageView);
    EXPECT_EQ(pages->pageCount(), 2);
    QCoreApplication::processEvents();
    const auto shot = ArtifactDir() / "halvey_preview.png";
    first->grab().save(QString::fromStdString(shot.string()));

    first->close();
    // Closing does not delete the window at once. The deletion is posted, so events are pumped
    // with deferred deletes included until the pointer is null.
    ASSERT_TRUE(qvtest::PumpUntil([&] { return first.isNull(); }, 10s, qvtest::DeferredDeletes::Run));

    m_dlg->OnReportPreview();
    QPointer<QPrintPreviewDialog> second = m_dlg->PreviewFrame();
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->findChild<QPrintPreviewWidget*>()->pageCount(), 2);

    // Still open: the next preview replaces it.
    m_dlg->OnReportPreview();
    // No events run between the call and this check, so the old window must be gone by the time
    // the new preview has opened.
    EXPECT_TRUE(second.isNull());
    QPointer<QPrintPreviewDialog> third = m_dlg->PreviewFrame();
    ASSERT_FALSE(third.isNull());
    third->close();
    // The dialog goes while the third window is closed but perhaps not yet deleted; the window
    // must go with it.
    m_dlg.reset();
    EXPECT_TRUE(third.isNull());
    // Delivers deletions still posted, so that a second delete of a window that is already gone
    // would show up here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_boxes.empty());
}

// The preview window's own controls (page, zoom) show whole.
TEST_F(HalveyReportTest, PreviewShowsItsTextsWhole) {
    m_dlg->show();
    m_dlg->OnReportPreview();
    QPrintPreviewDialog* preview = m_dlg->PreviewFrame();
    ASSERT_NE(preview, nullptr);
    // Lets the window finish its layout first; the text check measures widgets at their final
    // size.
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(preview);
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    preview->grab().save(QString::fromStdString((ArtifactDir() / "textfit-preview.png").string()));
    preview->close();
}

TEST_F(HalveyReportTest, CancelledPrintDialogEndsQuietly) {
    bool sawDialog = false;
    // Queued before OnReportPrint because that call does not return while its modal dialog is
    // open. The timer fires in an event loop running inside the call, waits for the print dialog
    // and rejects it.
    QTimer::singleShot(0, [&] {
        qvtest::PumpUntil([] { return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()) != nullptr; },
                          30s);
        // Asked again because the wait may have run out after 30 seconds; then sawDialog stays
        // false and the test fails below.
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    m_dlg->OnReportPrint();
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_dlg->PreviewFrame(), nullptr);
}

// Listed files changed on disk before the print: the job reads each checked file once and prints
// what that read holds. One cut short in its picture gets no page, and the user is told which and why;
// one that now holds another picture and other values prints those, and its row shows them. With
// nothing left to print, no print dialog opens.
TEST_F(HalveyReportTest, PrintingReadsWhatItPrintsAndRefusesWhatNoLongerDecodes) {
    const QColor yellow(230, 210, 30);
    const QByteArray whole = Splice(NoisyJpeg(), {WzSegment(0, ParamPayload(Params{-123, 250, 23456, 950, 980}))});
    const int scan = ScanAt(whole, true);
    ASSERT_GT(scan, 0);
    // Keeps everything before the scan and half of what follows: 10000 bytes with the scan at 2000
    // are cut to 6000. The parameter segment stays readable and only the picture is incomplete.
    Write(QStringLiteral("IMG_GREEN.jpg"), whole.left(scan + (whole.size() - scan) / 2));
    // Same name, new contents: level 100 prints as 10.00 and transmission 900 as 0.90, where the
    // file first listed gave 41.50 and 1000.
    Write(QStringLiteral("IMG_BLUE.jpg"), RadiometricJpeg(Params{100, 50, 1000, 900, 950}, yellow));

    const QString pdf = PathOf(QStringLiteral("changed.pdf"));
    EXPECT_EQ(PrintToPdfWithTheButton(pdf), 1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text.toStdString(),
              "IMG_GREEN is not printed. The picture of IMG_GREEN.jpg cannot be shown: the file holds no picture "
              "that can be decoded.");
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Error Message"));

    const QString info = Run(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QString page = PageText(pdf, 1);
    EXPECT_TRUE(page.contains(QStringLiteral("Image Name: IMG_BLUE"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8("Level: 10.00°C"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Atm. Trans: 0.90"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("IMG_GREEN"))) << page.toStdString();
    // 41.50 is the level read when the image was opened; finding it would mean that the page was
    // printed from old data.
    EXPECT_FALSE(page.contains(QStringLiteral("41.50"))) << page.toStdString();
    EXPECT_EQ(Cell(2, 1), QString::fromUtf8("10.00°C"));
    EXPECT_EQ(Cell(2, 4), QStringLiteral("0.90"));
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("-12.30°C"));

    // The page as the PDF shows it: the new picture in the image area.
    const std::vector<QImage> pages = PdfPages(pdf, "halvey_changed_file");
    ASSERT_EQ(pages.size(), 1u);
    // The job laid the page out in 600 dpi pixels of the paper's width.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // pdfinfo gives the width in points, 72 to the inch. A width of 595 points is 595 / 72 * 600 =
    // 4958 layout pixels, so a picture 1240 pixels wide has a scale of about 0.25.
    const double scale = pages[0].width() / (size.captured(1).toDouble() / 72.0 * 600.0);
    const QPoint photo(qRound((m_dlg->LeftMargin() + m_dlg->ReportWidth() / 2.0) * scale),
                       qRound(43 * m_dlg->LineHeight() / 2.0 * scale));
    EXPECT_TRUE(Near(pages[0].pixelColor(photo), yellow)) << pages[0].pixelColor(photo).name().toStdString();

    // Now only the row whose picture cannot be decoded is checked: it is reported again, no page
    // is left, and no file may be created.
    Check(2, false);
    m_boxes.clear();
    const QString none = PathOf(QStringLiteral("none.pdf"));
    EXPECT_EQ(PrintToPdfWithTheButton(none), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("IMG_GREEN is not printed.")))
        << m_boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(none));
}

} // namespace
} // namespace halveytest
