// File dialogs on a 1024 x 768 screen: every column of the file list shows whole and in view, and the
// dialog stays on the screen, however it is opened.
#include "platform/ui/FileDialogColumns.h"
#include "qttestkit/FileDialogView.h"
#include "qttestkit/MeetModals.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

const bool g_smallDesktop = qvtest::UseOffscreenDesktop(1024, 768);

class FileDialogColumns : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1024, QGuiApplication::primaryScreen()->availableGeometry().width()); }
    // A folder holding one file of the given name, as large as a size column has to show.
    QString FolderWith(const QString& name) {
        QString folder = QString::fromStdString((m_dir / name.toStdString()).string()) + QStringLiteral(".d");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile big(folder + QStringLiteral("/") + name);
        EXPECT_TRUE(big.open(QIODevice::WriteOnly));
        EXPECT_TRUE(big.resize(qint64(1023.5 * 1024 * 1024))); // sparse
        return folder;
    }

    qvtest::TempDir m_dir{"file_dialog_columns_"};
};

// The two ways the programs open a file dialog: shown at once and fitted right after (a modeless
// dialog), or fitted first and then run (a modal one); each for short names, and for a recording's
// long name that the caller names as the widest.
TEST_F(FileDialogColumns, EveryColumnShowsWholeOnTheScreen) {
    const QString recording = QStringLiteral("255.255.255.255(Camera 1)_RAW_20261228_235858.tsq");
    struct Case {
        const char* what;
        bool modeless;
        QString file;
        QString widestName;
    };
    const Case cases[] = {{"modeless, a recording", true, recording, recording},
                          {"modal, an image", false, QStringLiteral("IMG_0001.jpg"), QString()},
                          {"modal, a recording", false, recording, recording},
                          {"modeless, an image", true, QStringLiteral("IMG_0002.jpg"), QString()}};
    for (const Case& c : cases) {
        auto* dialog = new QFileDialog(nullptr, QString(), FolderWith(c.file), QStringLiteral("All Files (*)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (c.modeless) {
            dialog->open();
            platform::ui::FitFileDialogColumns(*dialog, c.widestName, QStringLiteral("tsq File"));
            qvtest::ExpectFileColumnsInView(*dialog, c.what);
            dialog->reject();
            continue;
        }
        platform::ui::FitFileDialogColumns(*dialog, c.widestName, QStringLiteral("tsq File"));
        const int met = qvtest::MeetModals([&] { dialog->exec(); },
                                           [&](QWidget& shown) {
                                               qvtest::ExpectFileColumnsInView(*dialog, c.what);
                                               qobject_cast<QDialog*>(&shown)->reject();
                                           });
        EXPECT_EQ(1, met) << c.what;
    }
    QCoreApplication::processEvents();
}

} // namespace
