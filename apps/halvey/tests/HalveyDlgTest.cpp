// The report dialog offscreen: opening images, the list texts, inspection data, removing rows, the logo.
#include "HalveyFixture.h"

#include "qttestkit/FileDialogView.h"
#include "qttestkit/MeetModals.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/NotAFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <clocale>
#include <cstdio>
#include <string>

namespace halveytest {
namespace {

using namespace std::chrono_literals;

// Halvey's tests run on a screen as small as the ones it must fit.
const bool g_smallDesktop = qvtest::UseOffscreenDesktop(1024, 768);

// Drives a shown dialog with mouse and key events and reads the results from its widgets. Message
// boxes are recorded in m_boxes instead of being shown, so a test clears that list before an
// action whose box it wants to see alone. The helpers find controls by their numeric ids.
class HalveyDlgTest : public HalveyTest {
protected:
    void SetUp() override {
        HalveyTest::SetUp();
        m_dlg->show();
        // Clicks are aimed at laid-out positions and colours are read from grabs, so the window
        // has to be up before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    // Writes a radiometric JPEG and hands its path straight to the dialog, without the file
    // dialog. The flat colour lets a test tell by FrameCentre which image is on show.
    QString Open(const QString& name, const Params& p = Params{}, QColor colour = QColor(200, 60, 40)) {
        QString path = Write(name, RadiometricJpeg(p, colour));
        m_dlg->OpenImage(path);
        return path;
    }
    // Opens `path` as a user does: the Open button, its name typed into the file dialog, Return; the
    // one box that follows reads `box` (none when empty).
    void OpenThroughTheDialog(const QString& path, const QString& box) {
        // Boxes from earlier steps would spoil the count below.
        m_boxes.clear();
        // The first function sets the modal off and the second acts on it; the click does not
        // return until the file dialog has closed. The result counts the modals met, and it stays
        // 1 even when a box follows, because boxes go to m_boxes.
        const int met = qvtest::MeetModals([&] { Click(CHalveyDlg::IDC_BTN_OPEN); },
                                           [&](QWidget& dialog) {
                                               // This is the object name Qt gives the name field of
                                               // its own file dialog; a native dialog would have no
                                               // such child.
                                               auto* name =
                                                   dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                               ASSERT_NE(name, nullptr);
                                               name->setText(path);
                                               QTest::keyClick(name, Qt::Key_Return);
                                           });
        EXPECT_EQ(met, 1);
        if (box.isEmpty()) {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text.toStdString(), box.toStdString());
            EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Error Message"));
        }
    }
    template <class W>
    W* Control(int id) const {
        // Each control carries its numeric id, written in decimal, as its object name.
        W* w = m_dlg->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QPushButton* Apply() const { return Control<QPushButton>(CHalveyDlg::IDC_BTN_APPLY); }
    QLineEdit* Edit(int id) const { return Control<QLineEdit>(id); }
    QPlainTextEdit* Description() const { return Control<QPlainTextEdit>(CHalveyDlg::IDC_EDIT_DESCRIPTION); }

    // Aims at column 1 because column 0 holds the check box: the click selects the row without a
    // chance of checking it for the print. The events are then processed so that the inputs and
    // the photo have followed the selection before a test looks.
    void ClickRow(int row) {
        QTableWidget* list = m_dlg->ImageList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 1)).center());
        QCoreApplication::processEvents();
    }
    // Clicks five pixels above the bottom of the list, which is empty space only while the few
    // rows leave room there. This takes the selection away as a user would.
    void ClickBesideRows() {
        QTableWidget* list = m_dlg->ImageList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
        QCoreApplication::processEvents();
    }
    void Click(int id) { QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton); }
    // The old text is cleared first, since typed keys would otherwise be added to it.
    void Type(int id, const QString& text) {
        QLineEdit* edit = Edit(id);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // True only when the Apply button, the description and the four edits are all enabled. A false
    // result therefore says that at least one is disabled, not that all six are.
    bool InputsEnabled() const {
        const int ids[] = {CHalveyDlg::IDC_EDIT_COMPANY, CHalveyDlg::IDC_EDIT_CUSTOMER, CHalveyDlg::IDC_EDIT_SITE,
                           CHalveyDlg::IDC_EDIT_THERMOGRAPHER};
        bool all = Apply()->isEnabled() && Description()->isEnabled();
        for (int id : ids)
            all = all && Edit(id)->isEnabled();
        return all;
    }
    void Screenshot(const char* name) {
        const auto path = ArtifactDir() / name;
        EXPECT_TRUE(m_dlg->grab().save(QString::fromStdString(path.string()), "PNG")) << path;
    }
    // The colour in the middle of a frame as the user sees it.
    QColor FrameCentre(int id) {
        // A grab renders the widget as it is painted, so this checks the picture on show and not
        // just the dialog's record of it. The middle is sampled because an image fitted into the
        // frame may leave its borders bare.
        QWidget* frame = m_dlg->findChild<QWidget*>(QString::number(id));
        const QImage shot = frame->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
};

TEST_F(HalveyDlgTest, ListShowsScaledValues) {
    // The five numbers are level, span, atmospheric temperature, transmission and emissivity as
    // the file stores them. Level and span are tenths of a degree, so -123 shows as -12.30; the
    // atmospheric temperature is in thousandths, so 23456 is 23.456 and rounds to 23.46; 950
    // thousandths become 0.95.
    Open(QStringLiteral("IMG_0001.jpg"), Params{-123, 250, 23456, 950, 980});
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("IMG_0001"));
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("-12.30°C"));
    EXPECT_EQ(Cell(0, 2), QString::fromUtf8("25.00°C"));
    EXPECT_EQ(Cell(0, 3), QString::fromUtf8("23.46°C"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("0.95"));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("0.98"));
    EXPECT_EQ(Cell(0, 6), PathOf(QStringLiteral("IMG_0001.jpg")));
    // The hidden column keeps the full path, while the first column shows the name without folder
    // or extension.
    EXPECT_TRUE(m_dlg->ImageList()->isColumnHidden(6));
    EXPECT_EQ(m_dlg->ImageList()->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(HalveyDlgTest, ListValuesKeepTheDotUnderAGermanLocale) {
    // The machine may carry no German locale: build one in the scratch folder.
    const QString localeDir = PathOf(QStringLiteral("locale"));
    QDir().mkpath(localeDir);
    QProcess localedef;
    // The output folder bears the locale's name, since the C library looks for a folder of that
    // name under LOCPATH.
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), localeDir + QStringLiteral("/de_DE.UTF-8")});
    ASSERT_TRUE(localedef.waitForFinished(120000));
    // Copied into a string because the next setlocale call may overwrite the buffer this pointer
    // leads to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null array means the variable was not set, which the restore below tells apart from set
    // but empty.
    const QByteArray previousLocPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", localeDir.toLocal8Bit());
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The C library and Qt each keep a locale of their own, so both are switched: a text made
    // through either would show a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    char probe[16];
    // Taken while the German locale holds and checked after the restore, this proves that the test
    // did not pass merely because the switch had no effect.
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    Open(QStringLiteral("IMG_0002.jpg"), Params{-123, 0, 0, 950, 0});

    // The locales and LOCPATH are put back before the first assertion on the results, because a
    // failing ASSERT leaves the test at once and would hand the German setting to the tests after
    // it.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, previous.c_str());
    if (previousLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", previousLocPath);

    ASSERT_TRUE(german) << "localedef could not build de_DE.UTF-8: " << localedef.readAllStandardError().toStdString();
    EXPECT_STREQ(probe, "1,50"); // the locale is really in force
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("-12.30°C"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("0.95"));
}

TEST_F(HalveyDlgTest, NamesThatStartAlikeAreDifferentImages) {
    // Each name is the beginning of another: IMG_001 starts IMG_0012, which starts IMG_00123. The
    // middle one is listed first, so a comparison by prefix would refuse the shorter or the longer
    // name that follows, whichever way round it compared.
    Open(QStringLiteral("IMG_0012.jpg"));
    Open(QStringLiteral("IMG_001.jpg"));
    Open(QStringLiteral("IMG_00123.jpg"));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("IMG_0012"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("IMG_001"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("IMG_00123"));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(HalveyDlgTest, ExtensionAndContentChecks) {
    // An extension in capitals is accepted, and the row left here is the count that each refusal
    // below must keep.
    Open(QStringLiteral("photo.JPG"));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("photo"));

    struct Refused {
        QString name;
        QByteArray bytes;
        QString message;
    };
    // The first two hold valid parameters, so only their names can be the reason for refusal. The
    // next two have fitting names but no parameter block: the Exif segment is an APP1 without the
    // camera's tag, which the segment walk passes over before it ends with NoBlock.
    const Refused refused[] = {
        {QStringLiteral("thermal.png"), RadiometricJpeg(Params{}), QStringLiteral("Failed to load IR file!!")},
        {QStringLiteral("noext"), RadiometricJpeg(Params{}), QStringLiteral("Failed to load IR file!!")},
        {QStringLiteral("plain.jpg"), PlainJpeg(), QStringLiteral("No IR information!!")},
        {QStringLiteral("exif_only.jpg"), Splice(PlainJpeg(), {ExifSegment()}, Where::AfterSoi),
         QStringLiteral("No IR information!!")},
        // The parameters read, but a frame the picture cannot be decoded from: said, not listed blank.
        {QStringLiteral("huge.jpg"), WithFrameSize(RadiometricJpeg(Params{}), 65535, 65535),
         QStringLiteral("The picture of huge.jpg cannot be shown: its frame says 65535 x 65535 pixels.")},
        {QStringLiteral("empty.jpg"), WithFrameSize(RadiometricJpeg(Params{}), 0, 0),
         QStringLiteral("The picture of empty.jpg cannot be shown: its frame says 0 x 0 pixels.")},
    };
    for (const Refused& r : refused) {
        m_boxes.clear();
        m_dlg->OpenImage(Write(r.name, r.bytes));
        ASSERT_EQ(m_boxes.size(), 1u) << r.name.toStdString();
        EXPECT_EQ(m_boxes[0].text.toStdString(), r.message.toStdString()) << r.name.toStdString();
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Error Message"));
        EXPECT_EQ(Rows(), 1) << r.name.toStdString();
    }
    // A file that is no JPEG at all is dropped without a word.
    m_boxes.clear();
    // The bytes do not begin with the JPEG start marker, so ScanIrSegments returns an error with
    // an empty message, and an empty message means no box.
    m_dlg->OpenImage(Write(QStringLiteral("notes.jpg"), QByteArray("just text")));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Rows(), 1);
}

TEST_F(HalveyDlgTest, LongPathOpens) {
    QString folder = PathOf(QString());
    // Six folders of 60 letters and their slashes add 366 characters, while each name stays below
    // the 255-byte limit that file systems commonly put on one name.
    for (int i = 0; i < 6; ++i)
        folder += QStringLiteral("/") + QString(60, QChar(u'a' + i));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/deep.jpg");
    ASSERT_GT(path.size(), 300);
    ASSERT_TRUE(WriteFile(path, RadiometricJpeg(Params{10, 20, 30, 40, 50})));
    m_dlg->OpenImage(path);
    ASSERT_EQ(Rows(), 1);
    // The hidden path column must hold the path uncut, since the row has no other record of where
    // its file lies.
    EXPECT_EQ(Cell(0, 6), path);
}

TEST_F(HalveyDlgTest, ApplyAddsThenUpdates) {
    // The button has its own starting text; from the first selection on it reads Add or Update,
    // depending on whether the selected image has an entry.
    EXPECT_EQ(Apply()->text(), QStringLiteral("Apply"));
    EXPECT_FALSE(InputsEnabled());
    // Two clearly different colours, so that the frame's centre shows which of the two photos is
    // on display.
    Open(QStringLiteral("IMG_A.jpg"), Params{}, QColor(220, 30, 30));
    Open(QStringLiteral("IMG_B.jpg"), Params{}, QColor(30, 30, 220));

    // IMG_A has no entry yet, so selecting it enables the inputs and puts the dialog in add mode.
    ClickRow(0);
    EXPECT_TRUE(InputsEnabled());
    EXPECT_TRUE(m_dlg->IsAddMode());
    EXPECT_TRUE(m_dlg->IsPhotoShown());
    EXPECT_TRUE(Near(FrameCentre(CHalveyDlg::IDC_STATIC_PHOTO), QColor(220, 30, 30)));
    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("Acme"));
    Type(CHalveyDlg::IDC_EDIT_CUSTOMER, QStringLiteral("Northwind"));
    Type(CHalveyDlg::IDC_EDIT_SITE, QStringLiteral("Plant 4"));
    Type(CHalveyDlg::IDC_EDIT_THERMOGRAPHER, QStringLiteral("J. Doe"));
    QTest::keyClicks(Description(), QStringLiteral("Hot joint on feeder 2"));
    Click(CHalveyDlg::IDC_BTN_APPLY);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Added measurement information!"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Message"));
    // One press of Apply makes one entry, filed under the image's name without its extension.
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 1u);
    const CMeasureInfo& added = *m_dlg->MeasureInfos().front();
    EXPECT_EQ(added.GetImageName(), QStringLiteral("IMG_A"));
    EXPECT_EQ(added.GetCompany(), QStringLiteral("Acme"));
    EXPECT_EQ(added.GetCustomer(), QStringLiteral("Northwind"));
    EXPECT_EQ(added.GetSite(), QStringLiteral("Plant 4"));
    EXPECT_EQ(added.GetThermographer(), QStringLiteral("J. Doe"));
    EXPECT_EQ(added.GetDescription(), QStringLiteral("Hot joint on feeder 2"));

    // IMG_B has no entry, so the inputs must come up empty: text left over from IMG_A would be
    // stored under the wrong image by the next Apply.
    ClickRow(1);
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    EXPECT_TRUE(Edit(CHalveyDlg::IDC_EDIT_COMPANY)->text().isEmpty());
    EXPECT_TRUE(Near(FrameCentre(CHalveyDlg::IDC_STATIC_PHOTO), QColor(30, 30, 220)));

    // Going back loads the stored entry into the inputs and switches the button to Update.
    ClickRow(0);
    EXPECT_EQ(Apply()->text(), QStringLiteral("Update"));
    EXPECT_FALSE(m_dlg->IsAddMode());
    EXPECT_EQ(Edit(CHalveyDlg::IDC_EDIT_COMPANY)->text(), QStringLiteral("Acme"));
    EXPECT_EQ(Description()->toPlainText(), QStringLiteral("Hot joint on feeder 2"));
    Screenshot("halvey_dialog_update.png");

    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("Acme GmbH"));
    m_boxes.clear();
    Click(CHalveyDlg::IDC_BTN_APPLY);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Updated measurement information!"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Message"));
    // Still one entry: an update changes the stored one and does not add a second of the same
    // name.
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 1u);
    EXPECT_EQ(m_dlg->MeasureInfos().front()->GetCompany(), QStringLiteral("Acme GmbH"));

    // With no row selected there is nothing to apply the inputs to, so they are disabled and the
    // photo goes, while the stored entry stays.
    ClickBesideRows();
    EXPECT_FALSE(InputsEnabled());
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    EXPECT_FALSE(m_dlg->IsPhotoShown());
}

// The user adds an image's data, corrects a field and presses Apply again: the button said "Update"
// once the data was added, the correction replaces the entry, and the printed page shows it.
TEST_F(HalveyDlgTest, ApplyAfterACorrectionReplacesTheEntryAndThePrintShowsIt) {
    Open(QStringLiteral("IMG_A.jpg"));
    Open(QStringLiteral("IMG_B.jpg"));
    ClickRow(0);
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("First Company"));
    QTest::keyClicks(Description(), QStringLiteral("Old joint"));
    Click(CHalveyDlg::IDC_BTN_APPLY);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Added measurement information!"));
    // The switch to Update comes with the adding itself; the row is not clicked again. The
    // correction below depends on it, as it is typed with the same row still selected.
    EXPECT_EQ(Apply()->text(), QStringLiteral("Update"));
    EXPECT_FALSE(m_dlg->IsAddMode());

    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("Second Company"));
    // Selecting everything makes the typed text replace the old; the Type helper serves only the
    // single-line edits.
    Description()->selectAll();
    QTest::keyClicks(Description(), QStringLiteral("New joint"));
    Click(CHalveyDlg::IDC_BTN_APPLY);
    // The list was not cleared after the first Apply, so the second box is the one at index 1.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, QStringLiteral("Updated measurement information!"));
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 1u);
    EXPECT_EQ(m_dlg->MeasureInfos().front()->GetCompany(), QStringLiteral("Second Company"));
    Screenshot("halvey_dialog_corrected.png");

    // The row checked with Space, as the user may, then printed to a PDF with the Print button.
    QTableWidget* list = m_dlg->ImageList();
    // Space acts on the current cell, so the click goes to column 0, where the check box is. If
    // the click itself checked the box, Space would uncheck it again, and the assertion on the
    // state would stop the test before printing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
    QCoreApplication::processEvents();
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(list->item(0, 0)->checkState(), Qt::Checked);
    const QString pdf = PathOf(QStringLiteral("corrected.pdf"));
    m_boxes.clear();
    EXPECT_EQ(PrintToPdfWithTheButton(pdf), 1);
    EXPECT_TRUE(m_boxes.empty());
    const QString page = PageText(pdf, 1);
    EXPECT_TRUE(page.contains(QStringLiteral("Company: Second Company"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("New joint"))) << page.toStdString();
    // The absence of the old texts matters as much as the presence of the new: a page printed from
    // both versions would pass the two checks above.
    EXPECT_FALSE(page.contains(QStringLiteral("First Company"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Old joint"))) << page.toStdString();
    // Two images are listed but only IMG_A is checked, so the print has a single page.
    EXPECT_EQ(PdfPages(pdf, "halvey_corrected_pdf").size(), 1u);
}

TEST_F(HalveyDlgTest, InspectionDataBelongsToTheExactName) {
    Open(QStringLiteral("IMG_0012.jpg"));
    Open(QStringLiteral("IMG_001.jpg"));
    // Row 1 is IMG_001, whose name is the beginning of the one in row 0. Its entry is made first,
    // so a lookup by prefix would find it for IMG_0012.
    ClickRow(1);
    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("Short name's company"));
    Click(CHalveyDlg::IDC_BTN_APPLY);

    ClickRow(0);
    // Add and an empty field show that IMG_0012 was not matched with the entry just made for
    // IMG_001.
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    EXPECT_TRUE(Edit(CHalveyDlg::IDC_EDIT_COMPANY)->text().isEmpty());
    Type(CHalveyDlg::IDC_EDIT_COMPANY, QStringLiteral("Long name's company"));
    Click(CHalveyDlg::IDC_BTN_APPLY);
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 2u);

    // Removing IMG_0012 takes its own entry, not IMG_001's.
    ClickRow(0);
    Click(CHalveyDlg::IDC_BTN_REMOVE);
    // The row and its entry go together, and the surviving entry is checked by both name and
    // company, so that a mix-up of the two would show.
    ASSERT_EQ(Rows(), 1);
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 1u);
    EXPECT_EQ(m_dlg->MeasureInfos().front()->GetImageName(), QStringLiteral("IMG_001"));
    EXPECT_EQ(m_dlg->MeasureInfos().front()->GetCompany(), QStringLiteral("Short name's company"));
}

TEST_F(HalveyDlgTest, RemoveAndRemoveAll) {
    Open(QStringLiteral("IMG_A.jpg"));
    Open(QStringLiteral("IMG_B.jpg"));
    Open(QStringLiteral("IMG_C.jpg"));
    // Only the first two images get an entry; IMG_C stays without one, so rows and entries differ
    // in number: three against two.
    for (int row : {0, 1}) {
        ClickRow(row);
        Type(CHalveyDlg::IDC_EDIT_SITE, QStringLiteral("Site %1").arg(row));
        Click(CHalveyDlg::IDC_BTN_APPLY);
    }
    // Selecting a row with an entry fills the inputs first, so there is something for the next
    // step to clear.
    ClickRow(1);
    ASSERT_EQ(Edit(CHalveyDlg::IDC_EDIT_SITE)->text(), QStringLiteral("Site 1"));

    // Without a selection nothing is deleted, but the inputs clear and the image goes.
    m_dlg->ImageList()->clearSelection();
    Click(CHalveyDlg::IDC_BTN_REMOVE);
    // All three rows and both entries are kept: a cleared selection must not fall back on the row
    // that was selected last.
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(m_dlg->MeasureInfos().size(), 2u);
    EXPECT_FALSE(InputsEnabled());
    EXPECT_TRUE(Edit(CHalveyDlg::IDC_EDIT_SITE)->text().isEmpty());
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    EXPECT_FALSE(m_dlg->IsPhotoShown());

    // Removing row 0 moves the others up, so IMG_B becomes row 0. Its entry must stay with it,
    // which is why the name is checked and not only the count.
    ClickRow(0);
    Click(CHalveyDlg::IDC_BTN_REMOVE);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("IMG_B"));
    ASSERT_EQ(m_dlg->MeasureInfos().size(), 1u);
    EXPECT_EQ(m_dlg->MeasureInfos().front()->GetImageName(), QStringLiteral("IMG_B"));
    EXPECT_FALSE(InputsEnabled());

    // This empties the entries along with the rows; an entry left behind would reappear if an
    // image of that name were opened again.
    Click(CHalveyDlg::IDC_BTN_REMOVE_ALL);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(m_dlg->MeasureInfos().empty());
    EXPECT_FALSE(InputsEnabled());
    EXPECT_EQ(Apply()->text(), QStringLiteral("Add"));
    Screenshot("halvey_dialog_empty.png");
}

TEST_F(HalveyDlgTest, LogoLoadsOrIsRefused) {
    // One flat colour, so that a single pixel can tell whether the logo is drawn.
    const QColor green(20, 160, 40);
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(green);
    const QString logoPath = PathOf(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    EXPECT_FALSE(m_dlg->HasLogo());

    m_dlg->LoadLogo(logoPath);
    EXPECT_TRUE(m_dlg->HasLogo());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Near(FrameCentre(CHalveyDlg::IDC_STATIC_LOGO), green));
    Open(QStringLiteral("IMG_A.jpg"));
    ClickRow(0);
    Screenshot("halvey_dialog_logo.png");
    // On the 1024 x 768 screen the box shows whole: inside the window, clear of the print row below it,
    // with its bottom edge drawn under the logo.
    ASSERT_EQ(1024, QGuiApplication::primaryScreen()->availableGeometry().width());
    QWidget* box = m_dlg->findChild<QWidget*>(QString::number(CHalveyDlg::IDC_STATIC_LOGO));
    QWidget* preview = m_dlg->findChild<QWidget*>(QString::number(CHalveyDlg::IDC_BTN_PREVIEW));
    ASSERT_TRUE(box && preview);
    QWidget* window = box->window();
    // Both positions are converted to window coordinates, since the box and the button need not
    // have the same parent.
    const QRect at(box->mapTo(window, QPoint(0, 0)), box->size());
    EXPECT_TRUE(window->rect().contains(at));
    EXPECT_LT(at.bottom(), preview->mapTo(window, QPoint(0, 0)).y());
    const QImage whole = window->grab().toImage();
    // The lowest pixel row of the box must be its edge, not logo green, and two pixels higher the
    // logo must show. Together they prove that the logo reaches down to the edge without painting
    // over it.
    EXPECT_FALSE(Near(whole.pixelColor(at.center().x(), at.bottom()), green)) << "no bottom edge";
    EXPECT_TRUE(Near(whole.pixelColor(at.center().x(), at.bottom() - 2), green));

    // The bytes begin like a PNG but hold no image, so the loading fails on the content and not on
    // the name. The failure also drops the logo loaded before: HasLogo turns false and the green
    // leaves the frame.
    m_dlg->LoadLogo(Write(QStringLiteral("broken.png"), QByteArray("\x89PNG broken", 11)));
    EXPECT_FALSE(m_dlg->HasLogo());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("This file isn't a right bitmap!"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Message"));
    EXPECT_FALSE(Near(FrameCentre(CHalveyDlg::IDC_STATIC_LOGO), green));
}

// Labels, buttons, list titles and cells show whole with an image in the list, each with a few pixels
// to spare, so that a slightly wider font does not cut them.
TEST_F(HalveyDlgTest, ShowsItsTextsWhole) {
    // A long file name puts the name column under strain; with short names a column too narrow
    // would go unnoticed.
    Open(QStringLiteral("kiln_door_left_side_2026-12-04.jpg"));
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    // Eight pixels are asked for beyond what each text needs.
    fit.SetMargin(8);
    fit.CheckWindow(m_dlg.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    m_dlg->grab().save(QStringLiteral("/tmp/textfit-halvey.png"));
}

// The Open dialog opens large enough for its columns: a file's size and date show whole in the list.
TEST_F(HalveyDlgTest, OpenDialogShowsItsColumnsWhole) {
    // A folder of its own keeps the listing to the single file made here, which the count at the
    // end relies on.
    const QString folder = PathOf(QStringLiteral("images"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile big(folder + QStringLiteral("/IMG_0001.jpg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(44.7 * 1024 * 1024))); // a sparse file: "44.7 MiB"
    big.close();
    const QString previous = QDir::currentPath();
    // The file dialog is expected to start in the current folder. The old one is put back before
    // the checks that follow, so that later tests start from where they would have.
    ASSERT_TRUE(QDir::setCurrent(folder));
    int shown = 0;
    const int met = qvtest::MeetModals(
        [&] { Click(CHalveyDlg::IDC_BTN_OPEN); },
        [&](QWidget& dialog) {
            // This is the object name of the detail view in Qt's own file dialog, the one with
            // size and date columns.
            auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(files, nullptr);
            // Qt reads a folder in the background, so the list is empty at first; measured at
            // once, there would be no texts to fit.
            ASSERT_TRUE(qvtest::PumpUntil(
                [&] { return files->model()->rowCount(files->rootIndex()) > 0 && files->isVisible(); }, 10s));
            QCoreApplication::processEvents();
            shown = files->model()->rowCount(files->rootIndex());
            qvtest::TextFitChecker fit;
            fit.CheckWindow(&dialog);
            EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
            dialog.grab().save(QString::fromStdString((ArtifactDir() / "textfit-open.png").string()));
        });
    QDir::setCurrent(previous);
    EXPECT_EQ(met, 1);
    // A failed ASSERT in the function above leaves only that function. The count would then still
    // be 0 or the failure recorded, so an unfilled list cannot pass unseen.
    EXPECT_EQ(shown, 1);
    // Looking at the dialog must not open the file in it.
    EXPECT_EQ(Rows(), 0);
}

// On a 1024 x 768 screen both file dialogs open with every column whole and in view, the date too,
// and the dialog itself on the screen.
TEST_F(HalveyDlgTest, FileDialogsShowEveryColumnOnASmallScreen) {
    ASSERT_EQ(1024, QGuiApplication::primaryScreen()->availableGeometry().width());
    const QString folder = PathOf(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"IMG_0001.jpg", "logo.png"}) {
        QFile file(folder + QStringLiteral("/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A size of several digits with its unit makes the size column as wide as real pictures
        // would; resizing an empty file gives that size without writing the data.
        ASSERT_TRUE(file.resize(qint64(44.7 * 1024 * 1024)));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    m_dlg->show();
    struct Case {
        int button;
        const char* what;
    };
    // The same checks run on both buttons, and the label names the dialog in failures and in the
    // screenshot files.
    for (const Case& c : {Case{CHalveyDlg::IDC_BTN_OPEN, "Open"}, Case{CHalveyDlg::IDC_BTN_LOGO, "Logo"}}) {
        const int button = c.button;
        const std::string what = c.what;
        const int met =
            qvtest::MeetModals([&] { Click(button); },
                               [&](QWidget& dialog) {
                                   // The cast fails for anything but a Qt file dialog, for
                                   // instance a message box that came up in its place.
                                   auto* files = qobject_cast<QFileDialog*>(&dialog);
                                   ASSERT_NE(nullptr, files) << what;
                                   qvtest::ExpectFileColumnsInView(*files, what);
                                   dialog.grab().save(QString::fromStdString(
                                       (ArtifactDir() / (std::string("smallscreen-") + what + ".png")).string()));
                                   // Rejected as by Cancel, so neither an image nor a logo is
                                   // loaded and the row count at the end stays 0.
                                   files->reject();
                               });
        EXPECT_EQ(1, met) << what;
    }
    QDir::setCurrent(previous);
    EXPECT_EQ(0, Rows());
}

TEST_F(HalveyDlgTest, AboutBoxFromTheContextMenu) {
    QString entry, title, text;
    // The timer is set before the event is sent, because the context menu runs an event loop of
    // its own and sendEvent does not return until the menu is gone. The function therefore runs
    // inside that loop.
    QTimer::singleShot(0, [&] {
        qvtest::PumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 10s);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the three texts stay empty and the comparisons at the end fail, so
        // leaving early hides nothing.
        if (!menu || menu->actions().isEmpty())
            return;
        entry = menu->actions().front()->text();
        // The same trick once more: trigger() blocks while the About box is open, so its reader
        // has to be queued before the call.
        QTimer::singleShot(0, [&] {
            qvtest::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10s);
            if (QWidget* about = QApplication::activeModalWidget()) {
                title = about->windowTitle();
                if (auto* label = about->findChild<QLabel*>())
                    text = label->text();
                // The button is found by its object name and clicked to end the box; until then
                // trigger() cannot return.
                QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
            }
        });
        menu->actions().front()->trigger();
        // An action triggered from code does not close its menu, so it is closed here to let the
        // menu's loop end and sendEvent return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_dlg->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(m_dlg.get(), &event);
    EXPECT_EQ(entry, QStringLiteral("&About Halvey..."));
    EXPECT_EQ(title, QStringLiteral("About Halvey"));
    EXPECT_EQ(text, QStringLiteral("Halvey, Version 1.0"));
}

// The windows Halvey opens over its dialog show their texts whole: the boxes of its own message
// function (an error and a notice) and the About box from the context menu.
TEST_F(HalveyDlgTest, BoxesAndTheAboutBoxShowTheirTextsWhole) {
    // The boxes must really appear to be measured, so this dialog is separate from m_dlg, which
    // only records them.
    CHalveyDlg dlg; // its own message function, not the recording one
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::vector<QString> met;
    const auto meet = [&](QWidget& modal) {
        // The object name is joined to the title, so the list compared at the end gives both the
        // kind and the order of the windows. The About box bears the name 100, which gives
        // 100About Halvey, while message boxes add nothing before their title.
        met.push_back(modal.objectName() + modal.windowTitle());
        qvtest::TextFitChecker fit;
        fit.CheckWindow(&modal);
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        const auto shot = ArtifactDir() / ("textfit-box-" + std::to_string(met.size()) + ".png");
        modal.grab().save(QString::fromStdString(shot.string()));
    };
    qvtest::MeetModals([&] { dlg.OpenImage(Write(QStringLiteral("plain.jpg"), PlainJpeg())); }, meet);
    qvtest::MeetModals(
        [&] {
            // No image is listed yet, so Preview has nothing to show and answers with a notice,
            // the second window met.
            QTest::mouseClick(dlg.findChild<QPushButton*>(QString::number(CHalveyDlg::IDC_BTN_PREVIEW)),
                              Qt::LeftButton);
        },
        meet);
    qvtest::MeetModals(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(&dlg, &event);
        },
        meet);
    // A name on the list already, from another folder; then the one checked file cut short before the print.
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("elsewhere"))));
    // A noisy picture gives scan data long enough to be cut in the middle further down.
    const QByteArray whole = Splice(NoisyJpeg(), {WzSegment(0, ParamPayload(Params{}))});
    dlg.OpenImage(Write(QStringLiteral("IMG_9.jpg"), whole));
    ASSERT_EQ(dlg.ImageList()->rowCount(), 1);
    // The same bytes under the same name in another folder: the content is fine, so only the name
    // on the list can bring up the box.
    qvtest::MeetModals([&] { dlg.OpenImage(Write(QStringLiteral("elsewhere/IMG_9.jpg"), whole)); }, meet);
    dlg.ImageList()->item(0, 0)->setCheckState(Qt::Checked);
    // The file is overwritten only after it was listed and checked: whole at opening, it now ends
    // 100 bytes into its scan. The print must therefore find the damage itself when it reads the
    // file again.
    Write(QStringLiteral("IMG_9.jpg"), whole.left(ScanAt(whole, true) + 100));
    qvtest::MeetModals(
        [&] {
            QTest::mouseClick(dlg.findChild<QPushButton*>(QString::number(CHalveyDlg::IDC_BTN_PRINT)), Qt::LeftButton);
        },
        meet);
    // In order: no parameters in plain.jpg, the notice from Preview, the About box, the name
    // listed twice and the file cut short.
    EXPECT_EQ(met, (std::vector<QString>{QStringLiteral("Error Message"), QStringLiteral("Message"),
                                         QStringLiteral("100About Halvey"), QStringLiteral("Error Message"),
                                         QStringLiteral("Error Message")}));
}

// Opened through the Open button: a file whose name is listed already is not listed again, and the
// user is told why, whether it is the same file or one of that name in another folder.
TEST_F(HalveyDlgTest, AFileOfAListedNameIsToldWhyItIsNotAdded) {
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("site_a"))));
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("site_b"))));
    // The two files share a name but differ in their values, so the list can show which of them it
    // holds.
    const QString first = Write(QStringLiteral("site_a/IMG_7.jpg"), RadiometricJpeg(Params{10, 20, 30, 40, 50}));
    const QString other = Write(QStringLiteral("site_b/IMG_7.jpg"), RadiometricJpeg(Params{90, 80, 70, 60, 50}));
    // The order matters: the first opening puts the name on the list, and the other two meet it
    // there. A file from another folder is told with both paths, the same file again with its name
    // alone.
    const std::pair<QString, QString> opened[] = {
        {first, QString()},
        {other, other + QStringLiteral(" is not added: ") + first +
                    QStringLiteral(" of the same name is already on the list.")},
        {first, QStringLiteral("IMG_7 is already on the list.")},
    };
    for (const auto& [path, box] : opened) {
        SCOPED_TRACE(path.toStdString());
        OpenThroughTheDialog(path, box);
    }
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 6), first);
    // Level 10 is 1.00 degrees; had the second file replaced the first, its level 90 would show as
    // 9.00.
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("1.00°C"));
}

// Opened through the dialog's Open button as a user does: the file's name typed into the file
// dialog, then Return. A JPEG whose picture does not decode whole (a frame header and no scan, a file
// cut in its scan, a scan of garbage) is told as a frame too large is, and not listed; a link to
// /dev/zero, a FIFO or a socket named .jpg is refused at once with its reason; the good one is listed.
// Last of the dialog's tests: its file dialog remembers the folder chosen here for the ones after.
TEST_F(HalveyDlgTest, OnlyJpegsWhosePictureDecodesAreListedAndNoFileIsWaitedOn) {
    const QByteArray good = Splice(NoisyJpeg(), {WzSegment(0, ParamPayload(Params{250, 100, 20000, 950, 980}))});
    // Two offsets into the file: cutting at the first leaves the headers without the scan's own
    // header, cutting at the second keeps that header but none of the picture data.
    const int sos = ScanAt(good, false), scan = ScanAt(good, true);
    ASSERT_GT(sos, 0);
    // The cuts below need a scan of some length: half of it must still be a real piece of picture
    // data.
    ASSERT_GT(good.size() - scan, 4000);
    QByteArray garbage;
    // The remainder by 251 gives 0 to 250, starting with 11, 48 and 85, so no byte is 0xFF and the
    // decoder meets no marker before the end marker added later. The bytes are the same in each
    // run.
    for (int i = 0; i < 3000; ++i)
        garbage += char((i * 37 + 11) % 251 == 0xFF ? 0x00 : (i * 37 + 11) % 251);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    // All four keep the good file's parameters and frame size, so those checks pass and only
    // decoding can refuse them. The second and fourth close with an end marker, which shows that a
    // proper ending does not save a missing or damaged scan.
    const Case broken[] = {
        {QStringLiteral("header_only.jpg"), good.left(sos)},
        {QStringLiteral("header_then_end.jpg"), good.left(sos) + QByteArray("\xFF\xD9", 2)},
        {QStringLiteral("half.jpg"), good.left(scan + (good.size() - scan) / 2)},
        {QStringLiteral("garbage_scan.jpg"), good.left(scan) + garbage + QByteArray("\xFF\xD9", 2)},
    };
    std::vector<std::pair<QString, QString>> opened; // path, the one box it must give
    for (const Case& c : broken)
        opened.emplace_back(Write(c.name, c.bytes),
                            QStringLiteral("The picture of %1 cannot be shown: the file holds no picture that can be "
                                           "decoded.")
                                .arg(c.name));
    // Each of these carries a reason text of its own, which the expected box repeats after the
    // file's name.
    const auto notFiles = qvtest::MakeNotFiles(m_dir.Path(), "camera", ".jpg");
    for (const auto& n : notFiles) {
        const QString name = QString::fromStdString(n.path.filename().string());
        opened.emplace_back(QString::fromStdString(n.path.string()),
                            name + QStringLiteral(" cannot be opened: ") + QString::fromLatin1(n.why));
    }
    // Four broken pictures and three things that are no files; the count guards against a kind
    // that could not be made and would otherwise be left out silently.
    ASSERT_EQ(opened.size(), 7u);
    // The good file comes last, so it also shows that the dialog still works after seven refusals.
    opened.emplace_back(Write(QStringLiteral("good.jpg"), good), QString());
    // Set up before the first opening, so that it covers the whole loop.
    const qvtest::FifoWatch watch(notFiles);
    for (const auto& entry : opened) {
        const QString& path = entry.first;
        const QString& box = entry.second;
        SCOPED_TRACE(path.toStdString());
        OpenThroughTheDialog(path, box);
    }
    EXPECT_FALSE(watch.Freed());
    // Eight were opened and one is listed, so none of the refused left a row behind.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("good"));
    ClickRow(0);
    // The listed picture is also shown when selected: passing the decoding check has to mean that
    // a photo appears.
    EXPECT_TRUE(m_dlg->IsPhotoShown());
    EXPECT_FALSE(m_dlg->Photo().isNull());
    m_dlg->grab().save(QString::fromStdString((ArtifactDir() / "broken-jpegs-refused.png").string()));
}

} // namespace
} // namespace halveytest
