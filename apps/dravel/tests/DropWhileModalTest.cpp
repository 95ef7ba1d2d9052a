// The camera drops while a box or a dialog of a page is open: the disconnect notice comes on top,
// the user answers both by key, and the main window takes input again. Real message boxes and
// dialogs, the camera simulator stopped on loopback.
#include "PageControls.h"
#include "RvSimKit.h"
#include "UserInput.h"

#include "pages/TabUpdateDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <map>

namespace dravel_test {
namespace {

using user::ClickAt;

const QString kDropNotice = QStringLiteral("Disconnected signal from a camera!");

// Texts in order, as Answerer::Answered gives them.
std::string Texts(QStringList texts) {
    texts.sort();
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// The real boxes and dialogs; only the file dialog is answered with a chosen file.
class RealBoxesUi : public pagekit::UiService {
public:
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return file; }
    QString file;
};

// What a modal window says: a box its text, any other dialog its title.
QString Says(QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal))
        return box->text();
    return modal.windowTitle();
}

// Whether the window on top says this.
bool OnTop(const QString& says) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && Says(*modal) == says;
}

// Answers the modal windows by key as they come on top. The held one stays open until the
// disconnect notice has come; the connection is ended (`drop`) once `dropWhen` holds. A window
// that does not close after its key is closed by force when the bound passes, and the run counts
// as failed. Windows in `mayGoUnanswered` need not have been answered for the run to end.
class Answerer {
public:
    Answerer(std::function<bool()> dropWhen, std::function<void()> drop, QString held, std::map<QString, Qt::Key> keys,
             QStringList mayGoUnanswered = {})
        : m_dropWhen(std::move(dropWhen)), m_drop(std::move(drop)), m_held(std::move(held)), m_keys(std::move(keys)),
          m_mayGoUnanswered(std::move(mayGoUnanswered)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start(10);
    }
    // Every window of the key table answered and none left open (or the bound passed).
    bool Done() const {
        if (m_failed)
            return true;
        if (!m_stopped || QApplication::activeModalWidget())
            return false;
        return std::all_of(m_keys.begin(), m_keys.end(), [this](const auto& entry) {
            return m_mayGoUnanswered.contains(entry.first) ||
                   std::find(m_answered.begin(), m_answered.end(), entry.first) != m_answered.end();
        });
    }
    bool Failed() const { return m_failed; }
    // The texts of the windows answered, in order of text.
    std::string Answered() const {
        QStringList sorted(m_answered.begin(), m_answered.end());
        sorted.sort();
        return sorted.join(QStringLiteral(" | ")).toStdString();
    }
    QString Stuck() const { return m_stuck; }
    // The modal windows still shown when the disconnect notice came on top.
    QStringList UnderNotice() const { return m_underNotice; }

private:
    void Tick() {
        if (!m_stopped && m_dropWhen()) {
            m_stopped = true;
            m_drop();
        }
        if (m_clock.elapsed() > 30000) {
            ForceClose();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("keyed").toBool())
            return;
        const QString says = Says(*modal);
        if (says == kDropNotice && !m_noticeSeen) {
            m_noticeSeen = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w);
                    dialog && dialog != modal && dialog->isVisible() && dialog->isModal())
                    m_underNotice << Says(*dialog);
        } else if (says == m_held && !m_noticeSeen)
            return;
        if (says == m_held || says == kDropNotice)
            SaveShot(*modal,
                     QStringLiteral("drop_while_modal_%1_%2")
                         .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                         .arg(m_answered.size()));
        modal->setProperty("keyed", true);
        m_answered.push_back(says);
        const auto key = m_keys.find(says);
        const Qt::Key k = key == m_keys.end() ? Qt::Key_Escape : key->second;
        // Queued: the key's handler may open a window of its own, in whose loop this timer must run.
        QMetaObject::invokeMethod(
            modal,
            [modal, k] {
                QWidget* focus = modal->focusWidget();
                QTest::keyClick(focus ? focus : modal, k);
            },
            Qt::QueuedConnection);
    }
    // The bound passed: whatever is still open took no input.
    void ForceClose() {
        m_failed = true;
        m_timer.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && dialog->isModal()) {
                m_stuck += Says(*dialog) + QStringLiteral(" (enabled: %1); ").arg(dialog->isEnabled());
                dialog->done(QDialog::Rejected);
            }
    }

    std::function<bool()> m_dropWhen;
    std::function<void()> m_drop;
    QString m_held;
    std::map<QString, Qt::Key> m_keys;
    QStringList m_mayGoUnanswered;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    bool m_noticeSeen = false;
    bool m_failed = false;
    std::vector<QString> m_answered;
    QString m_stuck;
    QStringList m_underNotice;
};

class DropWhileModalTest : public RvSimTest {
protected:
    void SetUp() override {
        RvSimTest::SetUp();
        pagekit::SetUi(&m_real);
    }
    bool ShowConnected(camsim::Simulator& sim) { return user::Show(Dlg()) && ConnectTo(sim) && Synced(sim); }
    void ClickTab(QTabWidget* tabs, QWidget* page) {
        QTabBar* bar = tabs->tabBar();
        const int index = tabs->indexOf(page);
        ASSERT_GE(index, 0);
        ClickAt(bar, bar->tabRect(index).center());
        ASSERT_EQ(page, tabs->currentWidget());
    }
    QString Firmware(std::size_t size) {
        std::vector<std::uint8_t> b(size);
        for (std::size_t i = 0; i < size; ++i)
            b[i] = static_cast<std::uint8_t>(i * 13 + 1);
        auto put = [&b](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(0, CTabUpdateDlg::kFileMagic);
        put(8, 42);
        put(4, Crc32(b.data() + 8, size - 8));
        const auto path = m_dir / "camera.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return QString::fromStdString(path.string());
    }
    // Update page: File Selection with the file, then Update.
    void StartUpload(std::size_t size) {
        CTabUpdateDlg& page = Dlg().m_tabUpdate;
        ClickTab(Dlg().m_wzTabs, &page);
        m_real.file = Firmware(size);
        ClickAt(In<QPushButton>(page, "1042"));
        ClickAt(In<QPushButton>(page, "1045"));
    }
    // After both answers: no window is left blocking, the controls are idle, and a click on
    // Connect reaches a camera again.
    void ExpectUsable(std::uint8_t model) {
        EXPECT_EQ(nullptr, QApplication::activeModalWidget());
        ExpectIdle();
        auto& next = StartSim(Model(model));
        Dlg().m_strPort = QString::number(next.Port());
        ClickAt(Button("1022"));
        EXPECT_TRUE(Connected());
        EXPECT_EQ(QStringLiteral("Disconnect"), Button("1022")->text());
    }
    void Run(Answerer& answerer) {
        ASSERT_TRUE(Pump([&] { return answerer.Done(); }, 60s));
        EXPECT_FALSE(answerer.Failed()) << "still open and deaf to keys: " << answerer.Stuck().toStdString();
    }

    RealBoxesUi m_real;
};

const QString kQuestion = QStringLiteral("Do you want to update a firmware?");
const QString kCompleted = QStringLiteral("Completed to send a firmware file!");
const QString kFailed = QStringLiteral("Failed to send firmware file!!!");

TEST_F(DropWhileModalTest, CompletedBoxOfTheUpdatePage) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ShowConnected(sim));
    Answerer answerer([] { return OnTop(kCompleted); }, [&sim] { sim.Stop(); }, kCompleted,
                      {{kQuestion, Qt::Key_Return}, {kCompleted, Qt::Key_Escape}, {kDropNotice, Qt::Key_Return}});
    StartUpload(3 * 1024);
    Run(answerer);
    EXPECT_EQ(Texts({kCompleted, kDropNotice, kQuestion}), answerer.Answered());
    ExpectUsable(0x11);
}

// The camera stops reading and then drops: the failed transfer and the disconnect notice come in
// either order.
TEST_F(DropWhileModalTest, CameraDropsMidTransfer) {
    camsim::Options o = Model(0x11);
    o.firmwareStallAfter = 5;
    auto& sim = StartSim(o);
    ASSERT_TRUE(ShowConnected(sim));
    Answerer answerer([&sim] { return sim.State().firmware.blocksReceived >= 5; }, [&sim] { sim.Stop(); }, QString(),
                      {{kQuestion, Qt::Key_Return}, {kFailed, Qt::Key_Return}, {kDropNotice, Qt::Key_Return}});
    StartUpload(2000 * 1024);
    Run(answerer);
    EXPECT_EQ(Texts({kDropNotice, kQuestion, kFailed}), answerer.Answered());
    EXPECT_FALSE(Dlg().m_tabUpdate.IsWorkerRunning());
    ExpectUsable(0x11);
}

TEST_F(DropWhileModalTest, SpotDialogOfTheAnalysisPage) {
    auto& sim = StartSim(Model(0x11));
    sim.PatchBlock(57, {1}); // the spot indicator on: the spots' Setup buttons take clicks
    ASSERT_TRUE(ShowConnected(sim));
    const QString title = QStringLiteral("Spot Emissivity Setting");
    Answerer answerer([&] { return OnTop(title); }, [&sim] { sim.Stop(); }, title,
                      {{title, Qt::Key_Escape}, {kDropNotice, Qt::Key_Return}});
    CTabSpotDlg& page = Dlg().m_tabSpot;
    ClickTab(Dlg().m_wzTabs, &page);
    ClickAt(In<QPushButton>(page, "1094"));
    Run(answerer);
    EXPECT_EQ(Texts({kDropNotice, title}), answerer.Answered());
    ExpectUsable(0x11);
}

TEST_F(DropWhileModalTest, RebootQuestionOfTheRvSystemPage) {
    auto& sim = StartSim(Model(0x21));
    ASSERT_TRUE(ShowConnected(sim));
    const QString question = QStringLiteral("Camera will be rebooted after setting.\nWould you like to proceed?");
    Answerer answerer([&] { return OnTop(question); }, [&sim] { sim.Stop(); }, question,
                      {{question, Qt::Key_Escape}, {kDropNotice, Qt::Key_Return}});
    CRVSystemDlg& page = Dlg().m_rvSystem;
    ClickTab(Dlg().m_rvTabs, &page);
    auto* tv = In<QComboBox>(page, "1245");
    const int before = tv->currentIndex();
    ASSERT_TRUE(user::Activate(tv));
    tv->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tv, before == 0 ? Qt::Key_Down : Qt::Key_Up);
    Run(answerer);
    EXPECT_EQ(Texts({question, kDropNotice}), answerer.Answered());
    EXPECT_EQ(before, tv->currentIndex()) << "No keeps the TV mode";
    ExpectUsable(0x21);
}

// The question about the camera closes as Cancel when the camera drops: the disconnect notice is all
// the user answers, and nothing reaches a camera afterwards.
TEST_F(DropWhileModalTest, InitializeQuestionClosesWithItsConnection) {
    const QString question = QStringLiteral("Do you want to initialize the camera?");
    for (const std::uint8_t model : {std::uint8_t{0x21}, std::uint8_t{0x11}}) {
        SCOPED_TRACE(model);
        auto& sim = StartSim(Model(model));
        ASSERT_TRUE(ShowConnected(sim));
        Dlg().m_pageLog.clear();
        // The question is given a key that answers nothing: only its connection's end can close it.
        Answerer answerer([&] { return OnTop(question); }, [&sim] { sim.Stop(); }, question,
                          {{question, Qt::Key_Shift}, {kDropNotice, Qt::Key_Return}}, {question});
        ClickAt(Button("1117"));
        Run(answerer);
        EXPECT_NE(std::string::npos, answerer.Answered().find(kDropNotice.toStdString()));
        EXPECT_FALSE(answerer.UnderNotice().contains(question)) << "the question outlived its connection";
        EXPECT_EQ(0, sim.State().resets);
        for (const std::string& call : Dlg().m_pageLog)
            EXPECT_EQ(std::string::npos, call.find("InitDefaults")) << "a page was reset for a camera gone: " << call;
        ExpectUsable(model);
        ClickAt(Button("1022"));
    }
}

} // namespace
} // namespace dravel_test
