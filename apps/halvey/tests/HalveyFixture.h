// A Halvey dialog for one test: a scratch folder for its images and the message boxes it showed.
#pragma once

#include "HalveyDlg.h"
#include "JpegFixture.h"

#include "testkit/TempDir.h"

#include <QDir>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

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
