// The updater's window offscreen: preview screens as PNG artifacts, the progress bar, the keys that do
// nothing, a real state 4 with its countdown and OK button, and the second instance.
#include "FennrickApp.h"
#include "FennrickDlg.h"
#include "common/LoggerEx.h"
#include "platform/sys/ExeDir.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/file.h>

#include <fcntl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {

std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts" / "fennrick";
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> Args(std::initializer_list<const char*> rest) {
    std::vector<std::string> v{"/opt/suite/fennrick"};
    for (const char* a : rest)
        v.emplace_back(a);
    return v;
}

TEST(FennrickScreen, PreviewStatesAndTablesAsPictures) {
    CFennrickDlg dlg(Args({"test"}));
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    EXPECT_EQ(dlg.GetUpdateState().state, UpdateState::Checking);
    // Left clicks step through the states and wrap; the preview never ends by itself.
    for (int state = 0; state <= 9; ++state) {
        EXPECT_EQ(static_cast<int>(dlg.GetUpdateState().state), state);
        const QImage frame = dlg.RenderFrame();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(CFennrickDlg::kWidth, CFennrickDlg::kHeight));
        EXPECT_TRUE(frame.save(
            QString::fromStdString((ArtifactDir() / ("preview-state-" + std::to_string(state) + ".png")).string())));
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 200));
    }
    EXPECT_EQ(dlg.GetUpdateState().state, UpdateState::Checking);
    EXPECT_TRUE(dlg.isVisible());

    // Right clicks go through the tables 0 to 4000 and back; 5000 is never chosen this way.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 200)); // state 1: a message screen
    const char* names[] = {"kor", "chn_sc", "jpn", "eng", "rus"};
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(dlg.Arguments().stringOffset, t * 1000);
        EXPECT_TRUE(dlg.RenderFrame().save(
            QString::fromStdString((ArtifactDir() / (std::string("preview-table-") + names[t] + ".png")).string())));
        QTest::mouseClick(&dlg, Qt::RightButton, {}, QPoint(20, 200));
    }
    EXPECT_EQ(dlg.Arguments().stringOffset, 0);

    // The busy server's long English text wraps inside the window: the edge columns stay background.
    for (int t = 0; t < 3; ++t)
        QTest::mouseClick(&dlg, Qt::RightButton, {}, QPoint(20, 200));
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 200));
    ASSERT_EQ(dlg.GetUpdateState().state, UpdateState::ServerBusy);
    const QImage busy = dlg.RenderFrame();
    EXPECT_TRUE(busy.save(QString::fromStdString((ArtifactDir() / "preview-state-3-eng.png").string())));
    const QColor background(37, 37, 37);
    for (int y = 60; y < 300; ++y)
        for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559})
            if (busy.pixelColor(x, y) != background) {
                ADD_FAILURE() << "text at the edge " << x << "," << y;
                y = 300;
                break;
            }
}

TEST(FennrickScreen, TraditionalTableAsPicture) {
    qvtest::TempDir tmp("fennrick_gui_");
    // No login settings: the check fails at once (state 9), shown in the traditional-character table.
    CFennrickDlg dlg(Args({"MLX", "3814709", "chn_tc", "1.0.0.0", "/opt/suite/mirelux", "127.0.0.1"}));
    dlg.SetPauseForTesting([](std::chrono::milliseconds) {});
    dlg.SetSettingsFileForTesting(tmp / "update.ini");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Arguments().stringOffset, 5000);
    ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.GetUpdateState().state == UpdateState::CheckFailed; }, 20s));
    EXPECT_EQ(dlg.LoadLangString(2), QString::fromUtf8("目前正在使用\n最新版本。"));
    EXPECT_EQ(dlg.MessageText(dlg.GetUpdateState()), QString::fromUtf8("更新檢查失敗。"));
    EXPECT_TRUE(dlg.RenderFrame().save(QString::fromStdString((ArtifactDir() / "state-9-chn_tc.png").string())));
}

TEST(FennrickScreen, ProgressBarFillEndsAtAThirdOfItsWidth) {
    CFennrickDlg dlg(Args({"test"}));
    ASSERT_TRUE(dlg.OnInitDialog());
    for (int i = 0; i < 7; ++i)
        dlg.PreviewNextState();
    ASSERT_EQ(dlg.GetUpdateState().state, UpdateState::Downloading);
    const QImage frame = dlg.RenderFrame();
    // R = (30, 40 + 60, 560 - 30, 40 + 120); the preview fills 33 %.
    const int left = 30, width = 500, y = 106;
    const int end = left + width * 33 / 100;
    const QColor fill(32, 92, 158);
    const QColor background(37, 37, 37);
    EXPECT_EQ(frame.pixelColor(left + 2, y), fill);
    EXPECT_EQ(frame.pixelColor(end - 1, y), fill);
    EXPECT_EQ(frame.pixelColor(end + 1, y), background);
    EXPECT_EQ(frame.pixelColor(529 - 2, y), background);
    EXPECT_EQ(frame.pixelColor(left, y), QColor(Qt::black)); // the outline
}

// A clock that moves only when the test says so, shared by the worker and the window.
class TestClock {
public:
    FennrickClocks Now() {
        std::lock_guard lock(m_lock);
        return {m_start.tick + m_offset, m_start.time + m_offset};
    }
    void Advance(std::chrono::milliseconds by) {
        std::lock_guard lock(m_lock);
        m_offset += by;
    }

private:
    std::mutex m_lock;
    const FennrickClocks m_start{std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    std::chrono::milliseconds m_offset{0};
};

struct RealFailedCheck {
    explicit RealFailedCheck(const std::filesystem::path& settings)
        : dlg(Args({"TEST"})) { // runs with all values empty: the connection cannot be made
        dlg.SetPauseForTesting([](std::chrono::milliseconds) {});
        dlg.SetSettingsFileForTesting(settings);
        dlg.SetClockForTesting([this] { return clock.Now(); });
        dlg.SetStarterForTesting([this](const std::string& file, const std::vector<std::string>& args) {
            std::vector<std::string> call{file};
            call.insert(call.end(), args.begin(), args.end());
            started.push_back(call);
            return pid_t{-1};
        });
    }
    // Opens the window and waits until the check has failed (no settings: no login).
    bool ShownWithFailedCheck() {
        if (!dlg.OnInitDialog())
            return false;
        dlg.show();
        return qvtest::PumpUntil([&] { return dlg.GetUpdateState().state == UpdateState::CheckFailed; }, 20s);
    }

    TestClock clock;
    CFennrickDlg dlg;
    std::vector<std::vector<std::string>> started;
};

TEST(FennrickScreen, RealFailedCheckCountsDownFromFiveAndOkFinishesAtOnce) {
    qvtest::TempDir tmp("fennrick_gui_");
    RealFailedCheck run(tmp / "update.ini");
    CFennrickDlg& dlg = run.dlg;
    ASSERT_TRUE(run.ShownWithFailedCheck());
    const UpdateStateSnapshot s = dlg.GetUpdateState();
    EXPECT_TRUE(s.closePending);
    EXPECT_EQ(s.closeDelay, 5000ms);
    EXPECT_EQ(dlg.CountdownSeconds(s), 5);
    run.clock.Advance(2500ms);
    EXPECT_EQ(dlg.CountdownSeconds(s), 3);
    ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.IsOkButtonVisible(); }, 5s));
    EXPECT_TRUE(dlg.RenderFrame().save(QString::fromStdString((ArtifactDir() / "state-9-real.png").string())));

    // Enter and Esc do nothing.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(run.started.empty());

    // A press on the button and a release outside it: no click.
    const QPoint inside = dlg.OkButtonRect().center().toPoint();
    QTest::mousePress(&dlg, Qt::LeftButton, {}, inside);
    QTest::mouseMove(&dlg, QPoint(5, 60));
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(5, 60));
    EXPECT_TRUE(run.started.empty());

    QTest::mouseClick(&dlg, Qt::LeftButton, {}, inside);
    ASSERT_EQ(run.started.size(), 1u);
    EXPECT_EQ(run.started[0], (std::vector<std::string>{"", "updater_pass"}));
    EXPECT_TRUE(qvtest::PumpUntil([&] { return !dlg.isVisible(); }, 5s));
    EXPECT_EQ(run.started.size(), 1u);
}

TEST(FennrickScreen, RealFailedCheckClosesByItselfOnceTheDelayHasPassed) {
    qvtest::TempDir tmp("fennrick_gui_");
    RealFailedCheck run(tmp / "update.ini");
    CFennrickDlg& dlg = run.dlg;
    ASSERT_TRUE(run.ShownWithFailedCheck());
    run.clock.Advance(5000ms); // not more than the delay yet
    ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.IsOkButtonVisible(); }, 5s));
    EXPECT_TRUE(run.started.empty());
    EXPECT_EQ(dlg.CountdownSeconds(dlg.GetUpdateState()), 0);
    run.clock.Advance(1ms);
    EXPECT_TRUE(qvtest::PumpUntil([&] { return !dlg.isVisible(); }, 5s));
    EXPECT_EQ(run.started, (std::vector<std::vector<std::string>>{{"", "updater_pass"}}));
}

TEST(FennrickScreen, ClosingDuringThePauseEndsTheRunWithoutAStep) {
    qvtest::TempDir tmp("fennrick_gui_");
    int started = 0;
    {
        CFennrickDlg dlg(Args({"MLX", "3814709", "eng", "1.0.0.0", "/opt/suite/mirelux", "127.0.0.1"}));
        dlg.SetSettingsFileForTesting(tmp / "update.ini");
        dlg.SetStarterForTesting([&](const std::string&, const std::vector<std::string>&) {
            ++started;
            return pid_t{-1};
        });
        ASSERT_TRUE(dlg.OnInitDialog());
        // The worker now waits 2000 ms before it connects; the window goes away first.
    }
    EXPECT_EQ(started, 0);
}

TEST(FennrickScreen, BadCommandLineShowsTheBoxInKorean) {
    CFennrickDlg dlg(Args({"MLX", "3814709"}));
    std::optional<QString> box;
    dlg.SetMessageBoxForTesting([&](const QString& text) { box = text; });
    EXPECT_FALSE(dlg.OnInitDialog());
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, QString::fromUtf8("초기화 정보가 옳바르지 않습니다."));
    EXPECT_EQ(dlg.GetUpdateState().state, UpdateState::None);
}

// Answers the "already running" box the way a user does, once it is on the screen; its texts show whole.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
                    continue;
                texts.push_back(box->text());
                qvtest::TextFitChecker fit;
                fit.CheckWindow(box);
                EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
                if (texts.size() == 1) {
                    EXPECT_TRUE(
                        box->grab().save(QString::fromStdString((ArtifactDir() / "already-running.png").string())));
                }
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
            }
        });
        m_poll.start(10);
    }
    std::vector<QString> texts;

private:
    QTimer m_poll;
};

TEST(FennrickScreen, SecondInstanceShowsTheBoxThenEnds) {
    qvtest::TempDir runtime("fennrick_rt_");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> savedValue = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    CFennrickApp first;
    EXPECT_TRUE(first.CheckRunning());
    CFennrickApp second;
    BoxAnswerer user;
    EXPECT_FALSE(second.CheckRunning());
    EXPECT_EQ(user.texts, (std::vector<QString>{"It is already running."}));
    // The start of the second one ends there, after the box and before any window.
    EXPECT_FALSE(second.InitInstance(Args({"test"})));
    EXPECT_EQ(user.texts.size(), 2u);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();

    savedValue ? ::setenv("XDG_RUNTIME_DIR", savedValue->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

// A lock file of the expected name that another account made (and holds) is not used: it cannot stop
// this user's updater.
TEST(FennrickScreen, LockFileOfAnotherOwnerNeitherBlocksNorIsUsed) {
    qvtest::TempDir runtime("fennrick_rt_");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> savedValue = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::filesystem::path lock = CFennrickApp::LockFile();
    ASSERT_EQ(lock, runtime.Path() / "fennrick" / "CFennrick.lock");
    qvtest::TempDir::Write(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), 4242, 4242), 0);
    const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    CFennrickApp app;
    BoxAnswerer user;
    EXPECT_TRUE(app.CheckRunning());
    EXPECT_TRUE(user.texts.empty());
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);

    ::close(held);
    savedValue ? ::setenv("XDG_RUNTIME_DIR", savedValue->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

// The string tables by offset, the traditional-character one too, which the preview's clicks never reach.
const std::pair<const char*, int> kTables[] = {{"kor", 0},    {"chn_sc", 1000}, {"jpn", 2000},
                                               {"eng", 3000}, {"rus", 4000},    {"chn_tc", 5000}};

// The figures under the bar are drawn in the size of the file line above them in every table, each
// label whole beside its value: no two figures' texts share a pixel column in the same row.
TEST(FennrickScreen, ProgressFiguresKeepTheirSizeAndRoom) {
    CFennrickDlg dlg(Args({"test"}));
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 200));
    ASSERT_EQ(dlg.GetUpdateState().state, UpdateState::Downloading);
    for (const auto& [name, offset] : kTables) {
        SCOPED_TRACE(name);
        dlg.SetStringOffsetForTesting(offset);
        const QImage frame = dlg.RenderFrame();
        EXPECT_TRUE(
            frame.save(QString::fromStdString((ArtifactDir() / (std::string("progress-") + name + ".png")).string())));
        // The figures are the texts below the bar; the file line is the first text of the screen.
        std::vector<CFennrickDlg::PaintedText> figures;
        for (const auto& t : dlg.PaintedTexts())
            if (t.rect.top() >= 40 + 130)
                figures.push_back(t);
        ASSERT_EQ(figures.size(), 8u);
        const QFont sibling = dlg.PaintedTexts().at(1).font; // the file line (after the title)
        qvtest::TextFitChecker fit;
        std::vector<QRectF> ink;
        for (const auto& t : figures) {
            fit.CheckSameSize(QString::fromLatin1(name), QStringLiteral("figure"), t.text, t.font, sibling);
            fit.CheckPaintedText(QString::fromLatin1(name), QStringLiteral("figure"), t.rect.toAlignedRect(), t.text,
                                 t.font);
            const double width = QFontMetricsF(t.font).horizontalAdvance(t.text);
            const double left = (t.flags & Qt::AlignRight) ? t.rect.right() - width : t.rect.left();
            ink.emplace_back(left, t.rect.top(), width, t.rect.height());
            EXPECT_GE(left, 30) << t.text.toStdString();
            EXPECT_LE(left + width, 530) << t.text.toStdString();
        }
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        for (std::size_t i = 0; i < ink.size(); ++i)
            for (std::size_t j = i + 1; j < ink.size(); ++j)
                EXPECT_FALSE(ink[i].adjusted(0, 1, 5, -1).intersects(ink[j].adjusted(0, 1, 5, -1)))
                    << figures[i].text.toStdString() << " / " << figures[j].text.toStdString();
        // Every figure was drawn where its text says: ink in each figure's box.
        for (const QRectF& r : ink) {
            bool drawn = false;
            for (int y = int(r.top()); y < int(r.bottom()) && !drawn; ++y)
                for (int x = int(r.left()); x < int(r.right()) && !drawn; ++x)
                    drawn = frame.pixelColor(x, y) != QColor(37, 37, 37);
            EXPECT_TRUE(drawn);
        }
    }
}

// A message keeps its own lines whole in every table: the font shrinks before a line is wrapped, so no
// line breaks at a hyphen or leaves a word alone.
TEST(FennrickScreen, MessagesKeepTheirLinesWhole) {
    CFennrickDlg dlg(Args({"test"}));
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    for (const auto& [name, offset] : kTables) {
        dlg.SetStringOffsetForTesting(offset);
        for (int state = 0; state <= 9; ++state, dlg.PreviewNextState()) {
            const QString message = dlg.MessageText(dlg.GetUpdateState());
            if (message.isEmpty())
                continue;
            dlg.RenderFrame();
            const auto& painted = dlg.PaintedTexts();
            const auto shown = std::find_if(painted.begin(), painted.end(),
                                            [&](const CFennrickDlg::PaintedText& t) { return t.text == message; });
            ASSERT_NE(shown, painted.end()) << name << " " << state;
            const QFontMetricsF fm(shown->font);
            const int lines = int(message.count(QLatin1Char('\n'))) + 1;
            const QRectF wrapped = fm.boundingRect(shown->rect, shown->flags, message);
            EXPECT_LT(wrapped.height(), fm.lineSpacing() * (lines + 0.5))
                << name << " state " << state << ": " << message.toStdString() << " at " << shown->font.pixelSize();
            EXPECT_GE(shown->font.pixelSize(), 20) << name << " state " << state;
        }
    }
}

// Checks every text the last frame painted against its rectangle inside the window, and keeps the frame.
void ExpectPaintedTextsWhole(CFennrickDlg& dlg, const std::string& name) {
    const QImage frame = dlg.RenderFrame();
    EXPECT_TRUE(frame.save(QString::fromStdString((ArtifactDir() / ("textfit-" + name + ".png")).string())));
    const QRect window(0, 0, CFennrickDlg::kWidth, CFennrickDlg::kHeight);
    qvtest::TextFitChecker fit;
    for (const auto& t : dlg.PaintedTexts())
        fit.CheckPaintedText(QString::fromStdString(name), QStringLiteral("painted"), t.rect.toRect() & window, t.text,
                             t.font, t.flags & Qt::TextWordWrap);
    EXPECT_FALSE(dlg.PaintedTexts().empty()) << name;
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
}

// Every state of the preview in every table, and a real failed check with its reason in every language.
TEST(FennrickScreen, ShowsItsTextsWhole) {
    {
        CFennrickDlg dlg(Args({"test"}));
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        for (const auto& [table, offset] : kTables) {
            dlg.SetStringOffsetForTesting(offset);
            for (int state = 0; state <= 9; ++state) {
                ASSERT_EQ(static_cast<int>(dlg.GetUpdateState().state), state);
                ExpectPaintedTextsWhole(dlg, std::string("preview-") + table + "-" + std::to_string(state));
                QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 200));
            }
        }
    }
    qvtest::TempDir tmp("fennrick_fit_");
    for (const char* language : {"kor", "chn_sc", "chn_tc", "jpn", "eng", "rus"}) {
        CFennrickDlg dlg(Args({"MLX", "3814709", language, "1.0.0.0", "/opt/suite/mirelux", "127.0.0.1"}));
        dlg.SetPauseForTesting([](std::chrono::milliseconds) {});
        dlg.SetSettingsFileForTesting(tmp / "update.ini");
        ASSERT_TRUE(dlg.OnInitDialog());
        dlg.show();
        ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.GetUpdateState().state == UpdateState::CheckFailed; }, 20s));
        ASSERT_FALSE(dlg.GetUpdateState().reason.empty());
        ExpectPaintedTextsWhole(dlg, std::string("failed-") + language);
    }
}

} // namespace
