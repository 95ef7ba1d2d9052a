// The group pane's image buttons as a user sees them, with the program's images loaded.
#include "PaneFixture.h"
#include "qttestkit/VisibleFileDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace {

class PaneButtonsTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        static const bool loaded = CUtilManager::GetInstance().LoadResourceDLL(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/ResourceDLL_x64.so")).toStdString());
        ASSERT_TRUE(loaded);
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    }
};

// The folder and + buttons look as they did before the pointer came over them once their dialog
// has closed with the pointer far away: the dialog held the pointer, so the pane saw it leave no button.
TEST_F(PaneButtonsTest, FolderAndAddButtonsLoseTheirHoverLookWhenTheirDialogCloses) {
    MakePane();
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane));
    auto* open = pane->findChild<QAbstractButton*>(QString::number(CGroupListDlg::kIdOpenFile));
    auto* add = pane->findChild<QAbstractButton*>(QString::number(CGroupListDlg::kIdAddGroup));
    ASSERT_TRUE(open && add);
    // Each dialog opens where the pointer goes while it is up, far from the pane, and closes there.
    const auto awayAndClose = [](QDialog& dialog) {
        dialog.move(700, 500);
        QTest::mouseMove(&dialog, QPoint(20, 20));
        dialog.reject();
    };
    pane->m_fnGroupWizard = [&](CGroupListDlg& owner, bool) {
        QDialog wizard(&owner);
        wizard.resize(200, 120);
        QTimer::singleShot(0, &wizard, [&] { awayAndClose(wizard); });
        wizard.exec();
    };
    struct Case {
        const char* name;
        QAbstractButton* button;
    };
    for (const Case c : {Case{"add", add}, Case{"folder", open}}) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(pane, QPoint(pane->width() / 2, pane->height() - 20));
        QApplication::processEvents();
        const QImage plain = c.button->grab().toImage();
        QTest::mouseMove(c.button);
        QApplication::processEvents();
        ASSERT_TRUE(c.button->underMouse());
        EXPECT_NE(c.button->grab().toImage(), plain) << "the hover look shows";
        QTest::mouseClick(c.button, Qt::LeftButton);
        if (c.button == open) {
            QFileDialog* files = qvtest::VisibleFileDialog(std::chrono::seconds(20), qvtest::DeferredDeletes::Run);
            ASSERT_TRUE(files);
            awayAndClose(*files);
        }
        ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        pane->activateWindow(); // the window system gives the pane back its focus
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane));
        QApplication::processEvents();
        EXPECT_FALSE(c.button->underMouse());
        EXPECT_EQ(c.button->grab().toImage(), plain);
        pane->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/pane_buttons_after_") +
                          QString::fromLatin1(c.name) + QStringLiteral(".png"));
    }
}

} // namespace
