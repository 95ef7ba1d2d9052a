// A Halvey dialog for one test: a scratch folder for its images and the message boxes it showed.
#pragma once

#include "HalveyDlg.h"
#include "JpegFixture.h"

#include "qttestkit/MeetModals.h"
#include "testkit/TempDir.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QColor>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halveytest {

// Colours compared with room for JPEG and smooth scaling.
inline bool Near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

struct ShownBox {
    QString text;
    QString caption;
};

class HalveyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        m_dlg = std::make_unique<CHalveyDlg>();
        m_dlg->m_fnMessageBox = [this](const QString& text, const QString& caption) {
            m_boxes.push_back({text, caption});
        };
    }

    QString PathOf(const QString& name) const { return QString::fromStdString((m_dir / name.toStdString()).string()); }

    // Writes the bytes as a file in the scratch folder and returns its path.
    QString Write(const QString& name, const QByteArray& bytes) {
        QString path = PathOf(name);
        EXPECT_TRUE(WriteFile(path, bytes)) << path.toStdString();
        return path;
    }

    QString Cell(int row, int column) const { return m_dlg->ImageList()->item(row, column)->text(); }
    int Rows() const { return m_dlg->ImageList()->rowCount(); }

    static QString Run(const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    static QString PageText(const QString& pdf, int page) {
        return Run(QStringLiteral("/usr/bin/pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), pdf, QStringLiteral("-")});
    }

    // Prints as the user does: the dialog's Print button, then in the print dialog the PDF printer
    // chosen from its list (the last entry), the file's name typed and Print pressed. The windows met
    // on the way, the print dialog among them.
    int PrintToPdfWithTheButton(const QString& pdf) {
        return qvtest::MeetModals(
            [&] {
                QTest::mouseClick(m_dlg->findChild<QPushButton*>(QString::number(CHalveyDlg::IDC_BTN_PRINT)),
                                  Qt::LeftButton);
            },
            [&](QWidget& modal) {
                auto* dialog = qobject_cast<QPrintDialog*>(&modal);
                ASSERT_NE(dialog, nullptr) << qvtest::DescribeModal(modal).toStdString();
                auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                ASSERT_TRUE(printers && file && buttons);
                printers->setFocus();
                QTest::keyClick(printers, Qt::Key_End);
                ASSERT_TRUE(printers->currentText().contains(QStringLiteral("PDF")))
                    << printers->currentText().toStdString();
                file->setFocus();
                file->selectAll();
                QTest::keyClicks(file, pdf);
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
    }

    // The pages of a PDF as PNG files (pdftoppm, 50 dpi) beside the artifacts, under `stem`-N.png.
    static std::vector<QImage> PdfPages(const QString& pdf, const std::string& stem) {
        const auto prefix = ArtifactDir() / stem;
        for (int page = 1; std::filesystem::remove(prefix.string() + "-" + std::to_string(page) + ".png"); ++page) {}
        QProcess process;
        process.start(QStringLiteral("/usr/bin/pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                       QString::fromStdString(prefix.string())});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::vector<QImage> pages;
        for (int page = 1;; ++page) {
            const QImage image(QString::fromStdString(prefix.string() + "-" + std::to_string(page) + ".png"));
            if (image.isNull())
                break;
            pages.push_back(image);
        }
        return pages;
    }

    // Where screenshots and rendered pages go: the build's artifact folder for Halvey.
    static std::filesystem::path ArtifactDir() {
        const char* dir = std::getenv("QV_ARTIFACT_DIR");
        std::filesystem::path path = dir && *dir ? dir : std::filesystem::temp_directory_path() / "halvey_artifacts";
        std::filesystem::create_directories(path);
        return path;
    }

    qvtest::TempDir m_dir{"halvey_test_"};
    std::unique_ptr<CHalveyDlg> m_dlg;
    std::vector<ShownBox> m_boxes;
};

} // namespace halveytest
