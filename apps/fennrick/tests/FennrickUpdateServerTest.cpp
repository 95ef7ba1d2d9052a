// The update procedure end to end against a real FTP server on loopback: installer runs, file
// replacement with backups, the hand-over of the updater's own file, refusals and server replies.
#include "FennrickApp.h"
#include "FennrickDlg.h"
#include "LangTable.h"
#include "framework/update/UpdaterHelper.h"
#include "common/LoggerEx.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"
#include "platform/sys/ExeDir.h"
#include "ftpserver/FtpTestServer.h"
#include "ftpserver/TestSigningKey.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/ClosedPort.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/TraceLog.h"
#include "testkit/UpdateTestFolders.h"
#include "testkit/WaitFor.h"
#include "testkit/NoUserDownloadFolders.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>

using qvtest::WriteFile;
using testsupport::FtpServerOptions;
using testsupport::FtpTestServer;
using testsupport::PatternBytes;
using testsupport::TestSigningKey;
using namespace std::chrono_literals;

namespace {

constexpr const char* kCurrent = "1.2.3.4";
constexpr const char* kArgsScript = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

std::string ReadFile(const std::filesystem::path& p) {
    return qvtest::TempDir::Read(p);
}

mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every file below a folder with its content hash and mode.
std::map<std::string, std::pair<std::size_t, mode_t>> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::size_t, mode_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).string()] = {std::hash<std::string>{}(ReadFile(e.path())),
                                                                           ModeOf(e.path())};
    return files;
}

QString PaintedReason(CFennrickDlg& dlg);

struct Started {
    std::string file;
    std::vector<std::string> args;
    bool operator==(const Started&) const = default;
};

class FennrickUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        install = base / "suite";
        platform::SetExecutableDirForTesting(install);
        std::filesystem::create_directories(base / "Log");
        CLoggerEx::GetInstance().Clear();
        CLoggerEx::GetInstance().SetFolder(base / "Log");
        key.emplace(base);
        ASSERT_TRUE(key->Ok());

        WriteFile(install / "mirelux", "old main program", 0755);
        WriteFile(install / "libqv_link.so", "old library", 0640);
        WriteFile(install / "ResourceDLL_x64.dll", "old resources", 0644);
        WriteFile(install / ftp::kUpdaterFileName, "old updater", 0755);
        WriteFile(install / "Config.ini", "[GENERAL]\nLANGUAGE=eng\n", 0644);
        WriteFile(install / "groupdb.db", "the user's groups", 0644);
    }

    void TearDown() override {
        server.reset();
        CLoggerEx::GetInstance().Clear();
        platform::SetExecutableDirForTesting({});
    }

    void StartServer(const FtpServerOptions& options = {}) {
        server = std::make_unique<FtpTestServer>(options);
        versionBody.clear();
        releaseLines.clear();
        ASSERT_TRUE(server->Start()) << server->Error();
        WriteFile(base / "update.ini",
                  "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() +
                      "\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\nALLOW_PLAIN_FTP=" + server->Host() + "\n",
                  0600);
    }

    // The signed version file: the body's [VERSION] values and the release list of every file put so far.
    void PutVersion(const std::string& body) {
        versionBody = body;
        PublishVersion();
    }
    void PublishVersion() {
        if (versionBody.empty())
            return;
        std::string text = "[VERSION]\n" + versionBody + "[RELEASE]\n";
        for (const auto& [name, line] : releaseLines)
            text += line + "\n";
        server->PutFile("MLX", text);
        ASSERT_TRUE(key->Sign(server->Root() / "MLX"));
    }

    // A file below /update/ on the server, signed unless told otherwise, and in the release list.
    void PutUpdateFile(const std::string& name, const std::string& bytes, bool sign = true) {
        server->PutFile("update/" + name, bytes);
        if (sign) {
            ASSERT_TRUE(key->Sign(server->Root() / "update" / name));
        }
        releaseLines[name] = ftp::ReleaseLine(name, server->Root() / "update" / name);
        PublishVersion();
    }

    std::unique_ptr<CFennrickDlg> MakeDialog(const char* language = "eng") {
        auto dlg = std::make_unique<CFennrickDlg>(std::vector<std::string>{"fennrick", "MLX", "3814709", language,
                                                                           kCurrent, (install / "mirelux").string(),
                                                                           server ? server->Host() : "127.0.0.1"},
                                                  ftp);
        dlg->SetPauseForTesting([this](std::chrono::milliseconds ms) { pauses.push_back(ms); });
        dlg->SetSettingsFileForTesting(base / "update.ini");
        // Time stands still: only the OK button finishes a run here.
        dlg->SetClockForTesting([start = FennrickClocks{std::chrono::steady_clock::now(),
                                                        std::chrono::system_clock::now()}] { return start; });
        dlg->SetPortForTesting(server ? server->Port() : 1);
        dlg->SetStarterForTesting([this](const std::string& file, const std::vector<std::string>& args) {
            started.push_back({file, args});
            if (!spawnForReal)
                return pid_t{4242};
            int error = 0;
            const pid_t pid = ftp::Spawn(file, args, &error);
            errno = error; // as a starter that failed leaves it
            return pid;
        });
        return dlg;
    }

    // Runs the procedure until it shows a state with a close delay.
    UpdateStateSnapshot RunUntilClosePending(CFennrickDlg& dlg) {
        EXPECT_TRUE(dlg.OnInitDialog());
        dlg.show();
        EXPECT_TRUE(qvtest::PumpUntil([&] { return dlg.GetUpdateState().closePending; }, 60s));
        return dlg.GetUpdateState();
    }

    // The user presses OK: the run finishes at once and the window closes.
    void PressOk(CFennrickDlg& dlg) {
        ClickOk(dlg);
        EXPECT_TRUE(qvtest::PumpUntil([&] { return !dlg.isVisible(); }, 5s));
    }
    // The window as the user sees it, kept as an artifact to look at.
    static void SaveScreen(CFennrickDlg& dlg, const std::string& name) {
        const auto dir = qvtest::ExeDir().parent_path() / "artifacts" / "fennrick";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(dlg.RenderFrame().save(QString::fromStdString((dir / (name + ".png")).string())));
    }
    void ClickOk(CFennrickDlg& dlg) {
        ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.IsOkButtonVisible(); }, 5s));
        QTest::mouseClick(&dlg, Qt::LeftButton, {}, dlg.OkButtonRect().center().toPoint());
    }
    // A finish that could not install: the window stays on a message screen saying so, and why when
    // `reason` is given, and its own OK starts the main program unchanged.
    void ExpectNotInstalledScreenThenOk(CFennrickDlg& dlg, const std::string& reason = {}) {
        const UpdateStateSnapshot s = dlg.GetUpdateState();
        EXPECT_EQ(s.state, UpdateState::NoUpdate);
        EXPECT_TRUE(s.closePending);
        EXPECT_EQ(s.closeDelay, 5000ms);
        EXPECT_EQ(dlg.CountdownSeconds(s), 5);
        EXPECT_EQ(dlg.MessageText(s), "The update was not installed.");
        if (!reason.empty()) {
            EXPECT_EQ(s.reason, reason);
            EXPECT_EQ(PaintedReason(dlg).toStdString(), reason);
        }
        SaveScreen(dlg, "not-installed-at-finish");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(started.empty());
        PressOk(dlg);
    }

    std::string LogText() {
        CLoggerEx::GetInstance().LoggerThread();
        return ReadFile(CLoggerEx::GetInstance().GetFileName());
    }

    qvtest::TempDir tmp{"fennrick-update-"};
    std::filesystem::path base = tmp.Path(), install;
    qvtest::UpdateTestFolders folders{base};
    std::filesystem::path downloads = folders.Downloads();
    std::optional<TestSigningKey> key;
    std::unique_ptr<FtpTestServer> server;
    std::string versionBody;
    std::map<std::string, std::string> releaseLines;
    CFTPMan ftp;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<Started> started;
    bool spawnForReal = false;
};

const Started MainPass(const std::filesystem::path& install) {
    return {(install / "mirelux").string(), {"updater_pass"}};
}

TEST_F(FennrickUpdateTest, InstallerRunsWithItsTwoArgumentsAndFindsSettingsAndGroups) {
    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n");
    // The installer notes its arguments and the settings and groups it finds beside it.
    PutUpdateFile("setup.run", std::string(kArgsScript) + "d=$(dirname \"$0\")\ncp \"$d/Config.ini\" \"$0.config\"\n" +
                                   "cp \"$d/groupdb.db\" \"$0.groups\"\n");
    WriteFile(downloads / "groupdb.db", "stale groups", 0600);
    spawnForReal = true;

    auto dlg = MakeDialog("chn_tc");
    const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
    EXPECT_EQ(s.state, UpdateState::Downloaded);
    EXPECT_EQ(s.closeDelay, 5000ms);
    // The window closes once the installer has ended.
    PressOk(*dlg);

    ASSERT_EQ(started.size(), 1u); // the installer takes over: the main program is not started
    EXPECT_EQ(started[0], (Started{(downloads / "setup.run").string(), {"-install_type=RESTORE", "-language=chn_tc"}}));
    EXPECT_EQ(ReadFile(downloads / "setup.run.args"), "-install_type=RESTORE\n-language=chn_tc\n");
    EXPECT_EQ(ReadFile(downloads / "setup.run.config"), ReadFile(install / "Config.ini"));
    EXPECT_EQ(ReadFile(downloads / "setup.run.groups"), "the user's groups");
    EXPECT_EQ(ReadFile(install / "mirelux"), "old main program");
    // Once it has run, neither the copies it was given nor the downloads are kept; the user's own files are.
    for (const char* gone : {"Config.ini", "groupdb.db", "setup.run", "setup.run.sig", "MLX", "MLX.sig"})
        EXPECT_FALSE(std::filesystem::exists(downloads / gone)) << gone;
    EXPECT_EQ(ReadFile(install / "groupdb.db"), "the user's groups");
    EXPECT_EQ(ReadFile(install / "Config.ini"), "[GENERAL]\nLANGUAGE=eng\n");
    EXPECT_NE(LogText().find("setup.run ended with exit status 0."), std::string::npos);
}

// An installer that cannot start, fails, hangs or meets another one running is told on the window with
// its reason; the kept copies and downloads go, and the window's finish starts the main program unchanged.
TEST_F(FennrickUpdateTest, InstallerThatDoesNotInstallIsToldAndTheMainProgramComesBack) {
    struct Case {
        const char* what;
        std::string script;
        std::string reason;
        bool holdLock = false;
    };
    const Case cases[] = {
        {"cannot start", "#!/nonexistent/interpreter\n",
         "The installer could not be started (No such file or directory)."},
        {"exits 3", "#!/bin/sh\nexit 3\n", "The installer ended with exit status 3."},
        {"hangs", "#!/bin/sh\nexec sleep 600\n", "The installer had not finished after 1500 ms and was stopped."},
        {"another installer runs", kArgsScript, "Another update is being installed right now.", true},
    };
    spawnForReal = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer();
        PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n");
        PutUpdateFile("setup.run", c.script);
        started.clear();
        std::optional<ftp::UserLock> other;
        if (c.holdLock)
            other.emplace(ftp::kInstallLockName);
        auto dlg = MakeDialog();
        // Room for "exit 3" to end before the bound on a loaded machine; only "hangs" waits it out.
        dlg->SetInstallerBoundForTesting(1500ms);
        EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
        ClickOk(*dlg);
        ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg->GetUpdateState().state == UpdateState::NoUpdate; }, 30s));
        const UpdateStateSnapshot s = dlg->GetUpdateState();
        EXPECT_EQ(dlg->MessageText(s), "The update was not installed.");
        EXPECT_EQ(s.reason, c.reason);
        SaveScreen(*dlg, "installer-" +
                             QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')).toStdString());
        EXPECT_FALSE(std::filesystem::exists(downloads / "Config.ini"));
        EXPECT_FALSE(std::filesystem::exists(downloads / "groupdb.db"));
        EXPECT_EQ(started.size(), c.holdLock ? 0u : 1u) << "never a second installer beside a running one";
        started.clear();
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
        EXPECT_EQ(ReadFile(install / "groupdb.db"), "the user's groups");
        server.reset();
    }
}

TEST_F(FennrickUpdateTest, ReplacementKeepsBackupsAndInstallsTheLanguageResources) {
    StartServer();
    PutVersion("VER=1.2.4.0\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux,libqv_link.so,Readme.txt\n"
               "LANGUAGE_FILE_NAME=ResourceDLL_eng_x64.dll,ResourceDLL_kor_x64.dll\n");
    PutUpdateFile("mirelux", "new main program");
    PutUpdateFile("libqv_link.so", PatternBytes(200000));
    PutUpdateFile("Readme.txt", "new file");
    PutUpdateFile("ResourceDLL_eng_x64.dll", "english resources");
    PutUpdateFile("ResourceDLL_kor_x64.dll", "korean resources");

    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    PressOk(*dlg);

    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    EXPECT_EQ(ReadFile(install / "mirelux"), "new main program");
    EXPECT_EQ(ModeOf(install / "mirelux"), 0755u);
    EXPECT_EQ(ReadFile(install / "libqv_link.so"), PatternBytes(200000));
    EXPECT_EQ(ModeOf(install / "libqv_link.so"), 0640u);
    EXPECT_EQ(ReadFile(install / "Readme.txt"), "new file");
    EXPECT_EQ(ModeOf(install / "Readme.txt"), 0644u);
    EXPECT_EQ(ReadFile(install / "ResourceDLL_x64.dll"), "english resources");
    EXPECT_FALSE(std::filesystem::exists(install / "ResourceDLL_kor_x64.dll"));
    EXPECT_FALSE(std::filesystem::exists(downloads / "ResourceDLL_kor_x64.dll"));
    EXPECT_EQ(ReadFile(install / "backup" / "mirelux"), "old main program");
    EXPECT_EQ(ReadFile(install / "backup" / "libqv_link.so"), "old library");
    EXPECT_EQ(ReadFile(install / "backup" / "ResourceDLL_x64.dll"), "old resources");
    EXPECT_FALSE(std::filesystem::exists(install / "backup" / "Readme.txt"));
    EXPECT_EQ(ReadFile(install / ftp::kUpdaterFileName), "old updater");

    const std::string log = LogText();
    for (const char* line : {
             "] ***** [ FTPThread ] FTPThread Start.",
             "] [ FTPThread ] FTP Connect OK.",
             "] [ FTPThread ] CompareVersion, Curr[1.2.3.4], Update[1.2.4.0]",
             "] [ FTPThread ] Download filename : mirelux",
             "] [ FTPThread ] Download filename : ResourceDLL_eng_x64.dll",
             "] [ FTPThread ] Download finish. Totalsize[",
             "] ***** [ FTPThread ] FTPThread Close.",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("ResourceDLL_kor"), std::string::npos);
    EXPECT_EQ(log.find(server->Password()), std::string::npos);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms}));
}

TEST_F(FennrickUpdateTest, OwnFileIsHandedToTheMainProgramWhichInstallsIt) {
    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux," + std::string(ftp::kUpdaterFileName) +
               "\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile("mirelux", "new main program");
    PutUpdateFile(ftp::kUpdaterFileName, "#!/bin/sh\necho new updater\n");

    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    PressOk(*dlg);
    EXPECT_EQ(started, (std::vector<Started>{{(install / "mirelux").string(), {"updatertool_update"}}}));
    EXPECT_EQ(ReadFile(install / ftp::kUpdaterFileName), "old updater");
    EXPECT_EQ(ReadFile(install / "mirelux"), "new main program");

    // The main program, started so, copies the verified updater into its folder.
    CUpdaterHelper helper(ftp);
    helper.SetSettingsFileForTesting(base / "update.ini");
    helper.SetPauseForTesting([](std::chrono::milliseconds) {});
    EXPECT_EQ(helper.UpdateStart("eng", "1.2.3.5", install / "mirelux", {"updatertool_update"}),
              CUpdaterHelper::UPDATE_GO_ON);
    EXPECT_EQ(ReadFile(install / ftp::kUpdaterFileName), "#!/bin/sh\necho new updater\n");
    EXPECT_EQ(ModeOf(install / ftp::kUpdaterFileName), 0755u);
}

TEST_F(FennrickUpdateTest, NothingToInstallRestartsTheMainProgram) {
    struct Case {
        const char* name;
        std::string version; // empty: no version file on the server
        UpdateState state;
        const char* logLine;
    };
    const Case cases[] = {
        {"equal version", "VER=1.2.3.4\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n", UpdateState::NoUpdate,
         "] [ FTPThread ] It's already the latest version."},
        {"missing PATH", "VER=1.2.3.5\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n", UpdateState::NoInformation,
         "] >>> [ E ][ FTPThread ] Can`t read PATHinformation in '"},
        {"three numbers", "VER=1.2.3\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n", UpdateState::NoInformation,
         "] >>> [ E ][ FTPThread ] Version splitcount is incorrect.Curr[1.2.3.4], New[1.2.3]"},
        {"type 2 without language files", "VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\n",
         UpdateState::NoInformation, "] >>> [ E ][ FTPThread ] Can`t read LANGUAGE_FILE_NAMEinformation in '"},
        {"no version file", "", UpdateState::CheckFailed, "] >>> [ E ][ FTPThread ] '/MLX' file is not exist."},
    };
    StartServer();
    PutUpdateFile("setup.run", kArgsScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(server->Root() / "MLX");
        if (!c.version.empty())
            PutVersion(c.version);
        started.clear();
        pauses.clear();
        CLoggerEx::GetInstance().LoggerThread();
        std::filesystem::remove(CLoggerEx::GetInstance().GetFileName());
        const auto before = Snapshot(install);

        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.closeDelay, 5000ms);
        EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));
        EXPECT_NE(LogText().find(c.logLine), std::string::npos);
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_EQ(Snapshot(install), before);
    }
}

TEST_F(FennrickUpdateTest, ServerRepliesAtConnect) {
    const std::pair<const char*, UpdateState> cases[] = {
        {"421 There are too many connected users, please try later.", UpdateState::ServerBusy},
        {"421 Too many users, try later.", UpdateState::CheckFailed},
        {"530 Not today.", UpdateState::CheckFailed},
    };
    for (const auto& [reply, state] : cases) {
        SCOPED_TRACE(reply);
        started.clear();
        StartServer({.reject = reply});
        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, state);
        EXPECT_EQ(s.closeDelay, state == UpdateState::ServerBusy ? 10000ms : 5000ms);
        EXPECT_EQ(dlg->CountdownSeconds(s), state == UpdateState::ServerBusy ? 10 : 5);
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        server.reset();
    }
    EXPECT_NE(LogText().find("] >>> [ E ][ FTPThread ] FTPServer too many connected users."), std::string::npos);
}

// What the server says and what its version file holds reach the console echo as the log file has them:
// a multi-line reply or a CR in VER forges no line of its own there, such as a "connect OK".
TEST_F(FennrickUpdateTest, ConsoleEchoGetsTheLogFilesLinesOnly) {
    const std::string forged = "[09:00:00] [ FTPThread ] FTP Connect OK.";
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::string version; // the signed version file's VER, when the server lets the login in
        const char* logged;  // the log file's line that carries the outside text
    };
    const Case cases[] = {
        {"multi-line reply at connect",
         {.reject = "421-Busy\r\n" + forged + "\r\n421 Bye."},
         {},
         ">>> [ E ][ FTPThread ] FTPServer ErrMsg : 421-Busy  "},
        {"CR in the version", {}, "1.2.3.5\r" + forged, "[ FTPThread ] CompareVersion, Curr[1.2.3.4], Update[1.2.3.5 "},
    };
    CLoggerEx& logger = CLoggerEx::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started.clear();
        StartServer(c.options);
        if (!c.version.empty()) {
            PutUpdateFile("mirelux", "new main program");
            PutVersion("VER=" + c.version +
                       "\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
        }
        qvtest::TraceLog console;
        logger.SetEcho(true);
        auto dlg = MakeDialog();
        RunUntilClosePending(*dlg);
        PressOk(*dlg);
        logger.SetEcho(false);
        const std::string log = LogText();
        const auto at = log.find(c.logged);
        ASSERT_NE(at, std::string::npos) << log;
        const auto begin = log.rfind('\n', at) + 1;
        const std::string line = log.substr(begin, log.find("\r\n", at) - begin);
        EXPECT_NE(line.find(forged), std::string::npos) << line;
        // Each piece of the echo is one console line: the log file's line is one of them, and no piece
        // holds a line break or a CR before the trace's own line end.
        const std::vector<std::string> echoed = console.Lines();
        EXPECT_NE(std::find(echoed.begin(), echoed.end(), line), echoed.end()) << console.Text();
        for (std::string piece : echoed) {
            if (piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0)
                piece.resize(piece.size() - 2);
            EXPECT_EQ(piece.find_first_of("\r\n"), std::string::npos) << piece;
        }
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        server.reset();
    }
}

TEST_F(FennrickUpdateTest, UntrustedOrBrokenDownloadsAreShownAsNotInstalledAndChangeNothing) {
    struct Case {
        const char* name;
        FtpServerOptions options;
        std::function<void()> publish;
        const char* language;
    };
    const std::string big = PatternBytes(300000, 7);
    const Case cases[] = {
        {"altered after signing",
         {},
         [&] {
             PutUpdateFile("mirelux", big);
             server->PutFile("update/mirelux", big + "x");
         },
         "eng"},
        {"no signature", {}, [&] { PutUpdateFile("mirelux", big, false); }, "jpn"},
        {"signature of another file",
         {},
         [&] {
             PutUpdateFile("mirelux", big, false);
             PutUpdateFile("Readme.txt", "other");
             std::filesystem::copy_file(server->Root() / "update" / "Readme.txt.sig",
                                        server->Root() / "update" / "mirelux.sig");
         },
         "rus"},
        {"break mid-download", {.breakAfter = 100000}, [&] { PutUpdateFile("mirelux", big); }, "kor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        pauses.clear();
        StartServer(c.options);
        PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
        c.publish();
        const auto before = Snapshot(install);

        auto dlg = MakeDialog(c.language);
        // Never the finished download at 100 %: a message screen with its countdown, as any failure.
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, UpdateState::NoUpdate);
        EXPECT_EQ(dlg->MessageText(s), dlg->LoadLangString(fennrick::kTextNotInstalled));
        if (std::string(c.language) == "eng") {
            EXPECT_EQ(dlg->MessageText(s), "The update was not installed.");
        }
        SaveScreen(*dlg, std::string("not-installed-") + c.language);
        EXPECT_EQ(dlg->CountdownSeconds(s), 5);
        EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_EQ(Snapshot(install), before);
        server.reset();
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("mirelux refused: "), std::string::npos);
    EXPECT_NE(log.find("] >>> [ E ][ FTPThread ] Download fail."), std::string::npos);
    EXPECT_NE(log.find("] >>> [ E ][ FTPThread ] The update was not installed."), std::string::npos);
}

// A hostile server or a man in the middle on the plain FTP path: a forged or unsigned version file, a
// genuinely signed file served under another name, an older signed release or an old signed file in a
// new release. Nothing is installed or run, and the log says why.
TEST_F(FennrickUpdateTest, ForgedOrSwappedReleasesInstallNothing) {
    const std::string release = "PATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n";
    const auto root = [this] { return server->Root(); };
    // The server's file `from` (and its signature) served as `to`.
    const auto serveAs = [&](const std::string& from, const std::string& to) {
        std::filesystem::copy_file(root() / from, root() / to, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(root() / (from + ".sig"), root() / (to + ".sig"),
                                   std::filesystem::copy_options::overwrite_existing);
    };
    struct Case {
        const char* name;
        std::function<void()> publish;
        const char* logLine;
    };
    const Case cases[] = {
        {"forged version file",
         [&] {
             server->PutFile("MLX", "[VERSION]\nVER=9.9.9.9\n" + release + "[RELEASE]\n" + releaseLines["mirelux"]);
         },
         "] >>> [ E ][ FTPThread ] '/MLX' refused: signature does not verify. Nothing is installed."},
        {"unsigned version file", [&] { std::filesystem::remove(root() / "MLX.sig"); },
         "] >>> [ E ][ FTPThread ] '/MLX.sig' file download fail."},
        {"signed helper script served as the main program",
         [&] {
             PutUpdateFile("helper.sh", "#!/bin/sh\necho an old signed helper\n");
             serveAs("update/helper.sh", "update/mirelux");
         },
         // Larger than the signed list gives it: never even fetched.
         "] >>> [ E ][ FTPThread ] '/update/mirelux' is 36 bytes, more than the 16 bytes allowed; it was not "
         "downloaded."},
        {"old signed program in the new release",
         [&] {
             server->PutFile("old/mirelux", "OLD main program");
             ASSERT_TRUE(key->Sign(root() / "old" / "mirelux"));
             serveAs("old/mirelux", "update/mirelux");
         },
         "/mirelux refused: SHA-256 differs from the signed release list. Nothing is installed."},
        {"older signed release", [&] { PutVersion("VER=1.2.3.3\n" + release); },
         "] [ FTPThread ] It's already the latest version."},
        {"file outside the signed release list",
         [&] {
             releaseLines.erase("mirelux");
             releaseLines["other"] = "other=1 " + std::string(64, '0');
             PublishVersion();
         },
         "] >>> [ E ][ FTPThread ] 'mirelux' is not in the signed release list. Nothing is installed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        StartServer();
        PutUpdateFile("mirelux", "new main program");
        PutVersion("VER=1.2.3.5\n" + release);
        c.publish();
        CLoggerEx::GetInstance().LoggerThread();
        std::filesystem::remove(CLoggerEx::GetInstance().GetFileName());
        const auto before = Snapshot(install);

        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, UpdateState::NoUpdate);
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_EQ(Snapshot(install), before);
        EXPECT_NE(LogText().find(c.logLine), std::string::npos) << LogText();
        server.reset();
    }
}

// A server (or a man in the middle) that answers AUTH TLS with an error gets no login: the update stops
// with a clear log line. Plain FTP is used only for the very server ALLOW_PLAIN_FTP names, and said so.
TEST_F(FennrickUpdateTest, StrippedTlsSendsNoLoginUnlessPlainFtpIsAllowedForThatServer) {
    const std::filesystem::path commands = base / "commands.txt";
    StartServer({.commandLog = commands});
    PutUpdateFile("mirelux", "new main program");
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    const std::string login = "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() +
                              "\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\n";
    const auto before = Snapshot(install);
    for (const char* allowed : {"", "ALLOW_PLAIN_FTP=127.0.0.2\n", "REQUIRE_TLS=1\nALLOW_PLAIN_FTP=127.0.0.1\n"}) {
        SCOPED_TRACE(allowed);
        WriteFile(base / "update.ini", login + allowed, 0600);
        std::filesystem::remove(commands);
        started.clear();
        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, UpdateState::CheckFailed);
        EXPECT_EQ(dlg->MessageText(s), "The update check failed.");
        EXPECT_EQ(s.reason, "The server did not take up TLS; the login was not sent.");
        SaveScreen(*dlg, "check-failed-tls");
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        const std::string sent = ReadFile(commands);
        EXPECT_NE(sent.find("AUTH TLS"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("USER"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("PASS"), std::string::npos) << sent;
    }
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_NE(LogText().find("] >>> [ E ][ FTPThread ] 127.0.0.1 did not take up TLS: the login was not sent."),
              std::string::npos);

    WriteFile(base / "update.ini", login + "ALLOW_PLAIN_FTP=127.0.0.1\n", 0600);
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    EXPECT_NE(LogText().find("] [ FTPThread ] Plain FTP to 127.0.0.1 as update.ini allows (ALLOW_PLAIN_FTP)"),
              std::string::npos);
}

// Every failed check says it failed, with its reason, never "No updates required.". A server that takes
// the connection and never says a word is not answering (within the client's bounds, short here); one
// that nothing listens for cannot be reached.
TEST_F(FennrickUpdateTest, FailedChecksSayWhy) {
    struct Case {
        const char* name;
        FtpServerOptions options;
        bool serverRuns;
        const char* reason;
        const char* screen;
    };
    const Case cases[] = {
        {"nothing listening", {}, false, "The update server could not be reached.", "unreachable"},
        {"login refused", {.password = "other"}, true, "The update server refused the login (reply 530).", "refused"},
        {"accepts and never answers", {.silent = true}, true, "The update server is not answering.", "silent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client's bounds short for the silence only: the server makes a refused login wait.
        if (c.options.silent)
            ftp.SetTimeouts(2s, 1s, 1s);
        started.clear();
        StartServer(c.options);
        if (!c.serverRuns)
            server->Stop();
        else
            WriteFile(base / "update.ini",
                      "[UPDATE]\nUSER=tester\nPASSWORD=s3cret-Pw\nPUBLIC_KEY=" + key->PublicKeyBase64() +
                          "\nALLOW_PLAIN_FTP=127.0.0.1\n",
                      0600);
        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, UpdateState::CheckFailed);
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_EQ(dlg->CountdownSeconds(s), 5);
        SaveScreen(*dlg, std::string("check-failed-") + c.screen);
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        server.reset();
    }
}

// A close request during a slow download ends the run: the partial download goes, nothing is installed,
// and the main program comes back.
TEST_F(FennrickUpdateTest, CloseRequestDuringTheDownloadCleansUpAndRestartsTheMainProgram) {
    StartServer({.throttle = 20000});
    PutUpdateFile("mirelux", PatternBytes(2000000));
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    // Copies an earlier installer run was given go as well.
    WriteFile(downloads / "Config.ini", "kept for an earlier installer", 0600);
    WriteFile(downloads / "groupdb.db", "kept for an earlier installer", 0600);
    const auto before = Snapshot(install);
    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->show();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg->GetUpdateState().state == UpdateState::Downloading; }, 30s));
    ASSERT_TRUE(qvtest::PumpUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(downloads, ec))
                if (e.path().filename().string().find("mirelux") != std::string::npos &&
                    e.path().extension() != ".sig" && std::filesystem::file_size(e.path(), ec) > 0)
                    return true;
            return false;
        },
        30s));
    SaveScreen(*dlg, "downloading");
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    EXPECT_EQ(Snapshot(install), before);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(downloads))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_NE(LogText().find("] [ Fennrick ] Closed before the update finished; nothing is installed."),
              std::string::npos);
}

// Closed and gone in the middle of a download while progress of the download thread is still queued for
// it: the run ends as a close ends it, and the queued progress is dropped, not drawn into a window that
// is not there.
TEST_F(FennrickUpdateTest, ProgressQueuedForAWindowGoneIsDropped) {
    StartServer({.throttle = 20000});
    PutUpdateFile("mirelux", PatternBytes(2000000));
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    const auto before = Snapshot(install);
    const auto received = [&] {
        std::error_code ec;
        std::uintmax_t bytes = 0;
        for (const auto& e : std::filesystem::directory_iterator(downloads, ec))
            if (e.path().filename().string().find("mirelux") != std::string::npos && e.path().extension() != ".sig")
                bytes += std::filesystem::file_size(e.path(), ec);
        return bytes;
    };
    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->show();
    ASSERT_TRUE(qvtest::PumpUntil(
        [&] { return dlg->GetUpdateState().state == UpdateState::Downloading && received() > 0; }, 30s));
    // From here the GUI thread runs nothing: each block the download writes from now on posts its progress.
    const std::uintmax_t seen = received();
    ASSERT_TRUE(qvtest::WaitFor([&] { return received() > seen; }, 30s));
    EXPECT_TRUE(dlg->close());
    dlg.reset();
    platform::ui::DrainPosted();
    QCoreApplication::processEvents();
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_TRUE(qvtest::TempDir::FileNamesBelow(downloads).empty());
}

// Closed while the installer runs: the installer has taken over and goes on with what it was given;
// the main program is not started beside it.
TEST_F(FennrickUpdateTest, CloseWhileTheInstallerRunsLeavesItRunning) {
    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n");
    PutUpdateFile("setup.run", "#!/bin/sh\ntouch \"$0.running\"\nwhile [ ! -e \"$0.go\" ]; do sleep 0.05; done\n");
    spawnForReal = true;
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    ClickOk(*dlg);
    ASSERT_TRUE(qvtest::PumpUntil([&] { return std::filesystem::exists(downloads / "setup.run.running"); }, 30s));
    EXPECT_FALSE(dlg->IsOkButtonVisible()) << "nothing to confirm while the installer runs";
    SaveScreen(*dlg, "installer-running");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    const pid_t installer = dlg->LastStartedProcessForTesting();
    dlg.reset();
    EXPECT_EQ(started.size(), 1u) << "the main program is not started beside the installer";
    EXPECT_EQ(::kill(installer, 0), 0) << "the installer still runs";
    EXPECT_EQ(ReadFile(downloads / "groupdb.db"), "the user's groups");
    WriteFile(downloads / "setup.run.go", "");
    int status = 0;
    ASSERT_EQ(::waitpid(installer, &status, 0), installer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(LogText().find("Closed while the installer runs; it goes on."), std::string::npos);
}

TEST_F(FennrickUpdateTest, CopyFailureRestoresTheInstallationAndSaysSo) {
    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux,plugins\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile("mirelux", "new main program");
    PutUpdateFile("plugins", "a file where the installation has a folder");
    std::filesystem::create_directories(install / "plugins");
    WriteFile(install / "plugins" / "keep.so", "plugin", 0644);
    const auto before = Snapshot(install);

    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    ClickOk(*dlg);
    ExpectNotInstalledScreenThenOk(*dlg, "plugins could not be copied to " + (install / "plugins").string() +
                                             ". It cannot take the place of what is there: Is a directory.");
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    auto after = Snapshot(install);
    after.erase("backup/mirelux");
    EXPECT_EQ(after, before);
    const std::string log = LogText();
    EXPECT_NE(log.find("] [ Fennrick ] Restore "), std::string::npos);
    EXPECT_NE(log.find("] >>> [ E ][ Fennrick ] The update was not installed."), std::string::npos);
}

// An installation folder nothing can be written to (its parent is a regular file, which stops root as
// well): the update is shown as not installed, and the log goes to the user's state folder.
TEST_F(FennrickUpdateTest, UnwritableInstallFolderIsShownAsNotInstalledAndLoggedElsewhere) {
    const std::optional<std::string> savedState =
        std::getenv("XDG_STATE_HOME") ? std::optional<std::string>(std::getenv("XDG_STATE_HOME")) : std::nullopt;
    ::setenv("XDG_STATE_HOME", (base / "state").c_str(), 1);
    WriteFile(base / "not-a-folder", "a regular file");
    install = base / "not-a-folder" / "suite";
    platform::SetExecutableDirForTesting(install);
    const std::filesystem::path logFolder = CFennrickApp::LogFolder();
    EXPECT_EQ(logFolder, base / "state" / "fennrick" / "Log" / "");
    CLoggerEx::GetInstance().SetFolder(logFolder);

    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile("mirelux", "new main program");
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    ClickOk(*dlg);
    ExpectNotInstalledScreenThenOk(*dlg, "mirelux could not be copied to " + (install / "mirelux").string() +
                                             ". No file can be made beside it: Not a directory.");
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));

    const std::string log = LogText();
    EXPECT_EQ(CLoggerEx::GetInstance().GetFileName().parent_path(), logFolder.parent_path());
    EXPECT_NE(log.find("] >>> [ E ][ Fennrick ] Copy of "), std::string::npos);
    EXPECT_NE(log.find("] >>> [ E ][ Fennrick ] The update was not installed."), std::string::npos);
    savedState ? ::setenv("XDG_STATE_HOME", savedState->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
}

// The text a message screen paints under its message, as the user reads it, and whether every text of
// the frame stays inside its place.
QString PaintedReason(CFennrickDlg& dlg) {
    dlg.RenderFrame();
    qvtest::TextFitChecker fit;
    QString reason;
    const QString wanted = QString::fromStdString(dlg.GetUpdateState().reason);
    for (const auto& t : dlg.PaintedTexts()) {
        fit.CheckPaintedText(QStringLiteral("message"), QStringLiteral("painted"), t.rect.toRect(), t.text, t.font,
                             t.flags & Qt::TextWordWrap);
        if (!wanted.isEmpty() && t.text == wanted)
            reason = t.text;
    }
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    return reason;
}

// A hostile server's huge version file, signature or update file never reaches the disk whole: what is
// listed larger than its bound is not fetched, what sends more than it is listed with is stopped
// there, the part is removed, and the screen says which file and why.
TEST_F(FennrickUpdateTest, OversizedFilesStopAtTheirBoundAndTheScreenSaysSo) {
    const std::filesystem::path commands = base / "commands.txt";
    const std::string release = "VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n";
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::function<std::string()> publish; // the reason the screen is to give
        UpdateState state;
        const char* fetched; // the command that fetched the oversized file, when it was fetched at all
        const char* never;   // a command the server never got
    };
    // A release of one update file, whose version file or update file the server then sends too much of.
    const auto publishRelease = [&] {
        PutUpdateFile("mirelux", "new main program");
        PutVersion(release);
    };
    const auto versionCutOff = [&] {
        publishRelease();
        return "'/MLX' sent more than the " + std::to_string(std::filesystem::file_size(server->Root() / "MLX")) +
               " bytes it is listed with; the download was stopped and removed.";
    };
    const auto updateCutOff = [&] {
        publishRelease();
        return std::string("'/update/mirelux' sent more than the 16 bytes it is listed with; the download was "
                           "stopped and removed.");
    };
    const Case cases[] = {
        {"unsigned 3 GB version file",
         {.commandLog = commands},
         [&] {
             server->PutFile("MLX", "");
             std::filesystem::resize_file(server->Root() / "MLX", 3ull << 30); // sparse
             return "'/MLX' is 3221225472 bytes, more than the 65536 bytes allowed; it was not downloaded.";
         },
         UpdateState::CheckFailed,
         nullptr,
         "RETR MLX\n"},
        {"version file that never ends",
         {.commandLog = commands, .endless = "MLX"},
         versionCutOff,
         UpdateState::CheckFailed,
         "RETR MLX\n",
         "RETR MLX.sig\n"},
        {"version file that goes on past its SIZE",
         {.commandLog = commands, .overlong = "MLX"},
         versionCutOff,
         UpdateState::CheckFailed,
         "RETR MLX\n",
         "RETR MLX.sig\n"},
        {"signature of 1 MiB",
         {.commandLog = commands},
         [&] {
             publishRelease();
             server->PutFile("MLX.sig", PatternBytes(1 << 20));
             return "'/MLX.sig' is 1048576 bytes, more than the 4096 bytes allowed; it was not downloaded.";
         },
         UpdateState::NoUpdate,
         nullptr,
         "RETR MLX.sig\n"},
        {"update file larger than the signed list gives it",
         {.commandLog = commands},
         [&] {
             publishRelease();
             server->PutFile("update/mirelux", PatternBytes(5 << 20));
             return "'/update/mirelux' is 5242880 bytes, more than the 16 bytes allowed; it was not downloaded.";
         },
         UpdateState::NoUpdate,
         nullptr,
         "RETR mirelux\n"},
        {"update file that never ends",
         {.commandLog = commands, .endless = "update/mirelux"},
         updateCutOff,
         UpdateState::NoUpdate,
         "RETR mirelux\n",
         "RETR mirelux.sig\n"},
        {"update file that goes on past its SIZE",
         {.commandLog = commands, .overlong = "update/mirelux"},
         updateCutOff,
         UpdateState::NoUpdate,
         "RETR mirelux\n",
         "RETR mirelux.sig\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started.clear();
        std::filesystem::remove(commands);
        StartServer(c.options);
        const std::string reason = c.publish();
        const auto before = Snapshot(install);

        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(dlg->MessageText(s),
                  c.state == UpdateState::CheckFailed ? "The update check failed." : "The update was not installed.");
        EXPECT_EQ(s.reason, reason);
        EXPECT_EQ(PaintedReason(*dlg).toStdString(), reason);
        SaveScreen(*dlg, std::string("oversized-") +
                             QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')).toStdString());
        EXPECT_NE(LogText().find("] >>> [ E ][ FTPThread ] " + reason), std::string::npos) << LogText();
        // No part of the oversized file was kept; the version file and its signature stay until the finish.
        for (const auto& e : std::filesystem::directory_iterator(downloads)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "MLX" || name == "MLX.sig") << name;
            EXPECT_LE(e.file_size(), ftp::kMaxVersionFileBytes) << name;
        }
        const std::string asked = ReadFile(commands);
        if (c.fetched) {
            EXPECT_NE(asked.find(c.fetched), std::string::npos) << asked;
        }
        EXPECT_EQ(asked.find(c.never), std::string::npos) << asked;
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_EQ(Snapshot(install), before);
        const std::vector<std::string> left = qvtest::TempDir::FileNamesBelow(downloads);
        EXPECT_TRUE(left.empty()) << left.front();
        server.reset();
    }
}

// Every refusal says its own cause on the screen, in the words of the log: never the server's yes to
// AUTH TLS for a certificate of another name, never a missing version file for a data connection that
// could not be made, never a bare "not installed" for a forged or unsigned version file.
TEST_F(FennrickUpdateTest, RefusalsSayTheirCauseOnTheScreen) {
    ASSERT_TRUE(
        testsupport::MakeSelfSignedCertificate(base / "other.pem", base / "other-key.pem", "DNS:other.example"));
    const std::string release = "VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n";
    const std::uint16_t deadPort = qvtest::ClosedPort();
    ASSERT_NE(deadPort, 0);
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::function<void()> publish;
        UpdateState state;
        std::string reason;
        const char* logLine; // the log's own line, when it is not the reason itself
    };
    const Case cases[] = {
        {"certificate for another name",
         {.tlsCert = base / "other.pem", .tlsKey = base / "other-key.pem"},
         [&] {
             WriteFile(base / "update.ini",
                       "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() + "\nPUBLIC_KEY=" +
                           key->PublicKeyBase64() + "\nCA_FILE=" + (base / "other.pem").string() + "\n",
                       0600);
         },
         UpdateState::CheckFailed,
         "The server's certificate was refused: SSL: no alternative certificate subject name matches target host "
         "name '127.0.0.1'.",
         nullptr},
        {"forged version file",
         {},
         [&] {
             server->PutFile("MLX", "[VERSION]\nVER=9.9.9.9\n" + release.substr(release.find('\n') + 1) +
                                        "[RELEASE]\n" + releaseLines["mirelux"] + "\n");
         },
         UpdateState::NoUpdate,
         "'/MLX' refused: signature does not verify.",
         "] >>> [ E ][ FTPThread ] '/MLX' refused: signature does not verify. Nothing is installed."},
        {"unsigned version file",
         {},
         [&] { std::filesystem::remove(server->Root() / "MLX.sig"); },
         UpdateState::NoUpdate,
         "'/MLX' refused: signature file missing.",
         "] >>> [ E ][ FTPThread ] '/MLX' refused: signature file missing. Nothing is installed."},
        {"passive reply not understood",
         {.badPassive = true},
         [] {},
         UpdateState::CheckFailed,
         "No data connection to the server could be made for the listing of '/': Couldn't interpret the "
         "227-response.",
         nullptr},
        {"data port that nothing listens on",
         {.dataPort = deadPort},
         [] {},
         UpdateState::CheckFailed,
         "No data connection to the server could be made for the listing of '/': port " + std::to_string(deadPort) +
             ", which the server gave for it, could not be reached at 127.0.0.1.",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started.clear();
        StartServer(c.options);
        PutUpdateFile("mirelux", "new main program");
        PutVersion(release);
        c.publish();
        const auto before = Snapshot(install);

        qvtest::TraceLog console;
        CLoggerEx::GetInstance().SetEcho(true);
        auto dlg = MakeDialog();
        const UpdateStateSnapshot s = RunUntilClosePending(*dlg);
        CLoggerEx::GetInstance().SetEcho(false);
        // The console tells the cause in the log's words, never curl's word for the control port.
        EXPECT_TRUE(console.Contains(c.reason)) << console.Text();
        EXPECT_FALSE(console.Contains("Failed to connect")) << console.Text();
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(dlg->MessageText(s),
                  c.state == UpdateState::CheckFailed ? "The update check failed." : "The update was not installed.");
        EXPECT_EQ(s.reason, c.reason);
        EXPECT_EQ(PaintedReason(*dlg).toStdString(), c.reason);
        SaveScreen(*dlg, std::string("refused-") +
                             QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')).toStdString());
        const std::string log = LogText();
        EXPECT_NE(log.find(c.logLine ? std::string(c.logLine) : "] >>> [ E ][ FTPThread ] " + c.reason),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("FTPServer ErrMsg : 234"), std::string::npos);
        EXPECT_EQ(log.find("'/MLX' file is not exist."), std::string::npos);
        PressOk(*dlg);
        EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
        EXPECT_EQ(Snapshot(install), before);
        server.reset();
        CLoggerEx::GetInstance().LoggerThread();
        std::filesystem::remove(CLoggerEx::GetInstance().GetFileName());
    }
}

// The window system destroys the window in the middle of the download (no close request): the run
// ends as a close request ends it. Nothing is installed or run, what was downloaded goes, the main
// program comes back, and the dialog's run returns.
TEST_F(FennrickUpdateTest, WindowDestroyedByTheWindowSystemEndsTheRunAsACloseDoes) {
    StartServer({.throttle = 50000});
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n");
    // An installer that notes it ran; its comment makes the download take a while.
    PutUpdateFile("setup.run", "#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n#" + std::string(1500000, 'x') + "\n");
    spawnForReal = true;
    const auto before = Snapshot(install);

    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    bool destroyed = false;
    bool heldOn = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (destroyed || dlg->GetUpdateState().state != UpdateState::Downloading ||
            qvtest::TempDir::FileNamesBelow(downloads).empty())
            return;
        destroyed = true;
        ASSERT_NE(dlg->windowHandle(), nullptr);
        dlg->windowHandle()->destroy();
    });
    watch.start(10);
    // Only a run that does not end is ended here, and that fails the test.
    QTimer::singleShot(60s, dlg.get(), [&] {
        heldOn = true;
        dlg->done(QDialog::Rejected);
    });
    dlg->exec();
    watch.stop();

    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(heldOn) << "the run went on without its window";
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    dlg.reset();
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run.ran")) << "no installer runs";
    const std::vector<std::string> left = qvtest::TempDir::FileNamesBelow(downloads);
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(Snapshot(install), before);
    const std::string log = LogText();
    EXPECT_NE(log.find("] [ Fennrick ] The window was destroyed; the run ends as on a close request."),
              std::string::npos);
    EXPECT_NE(log.find("] [ Fennrick ] Closed before the update finished; nothing is installed."), std::string::npos);
}

// Without a cache or runtime folder of the user's own, a run downloads into a private folder of its own
// in the temporary folder; nothing of it is left once the run has ended.
TEST_F(FennrickUpdateTest, PrivateFallbackFolderGoesWithTheRun) {
    const qvtest::NoUserDownloadFolders noFolders(base / "not-a-folder");
    const auto fallbacks = [&] { return qvtest::NoUserDownloadFolders::FallbackFolders(base / "tmp"); };

    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile("mirelux", "new main program");
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    const auto during = fallbacks();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(during.front() / "mirelux"));
    PressOk(*dlg);
    EXPECT_EQ(started, (std::vector<Started>{MainPass(install)}));
    EXPECT_EQ(ReadFile(install / "mirelux"), "new main program");
    dlg.reset();
    EXPECT_TRUE(fallbacks().empty());
    EXPECT_FALSE(std::filesystem::exists(during.front()));
}

// A download over within a fraction of a second shows, and logs, the rate of the bytes it moved: never
// "0 Bytes/s" for a file that arrived.
TEST_F(FennrickUpdateTest, ShortDownloadShowsTheRateOfWhatItMoved) {
    StartServer();
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=mirelux\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile("mirelux", PatternBytes(3000));
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    QCoreApplication::processEvents();
    dlg->RenderFrame();
    SaveScreen(*dlg, "short-download");
    std::map<QString, QString> figures; // label -> the value painted after it
    const auto& painted = dlg->PaintedTexts();
    for (std::size_t i = 0; i + 1 < painted.size(); ++i)
        if (painted[i].text.startsWith(QStringLiteral("- ")) && painted[i].text.endsWith(QLatin1Char(':')))
            figures[painted[i].text] = painted[i + 1].text;
    EXPECT_EQ(figures[QStringLiteral("- Transmission volume:")], QStringLiteral("2.9 KB"));
    const QString rate = figures[QStringLiteral("- Transmission Rate:")];
    EXPECT_TRUE(rate.endsWith(QStringLiteral("/s"))) << rate.toStdString();
    EXPECT_NE(rate, QStringLiteral("0 Bytes/s"));
    // At most the whole file in a millisecond, and no less than it moved in the run's own time.
    const std::string log = LogText();
    EXPECT_NE(log.find("Totalsize[2.9 KB], ElapsedTime[0:00:0"), std::string::npos) << log;
    EXPECT_NE(log.find("Speed[" + rate.toStdString() + "]"), std::string::npos) << log;
    PressOk(*dlg);
}

// A file name too long for the download screen's row gives up its middle: its beginning and end show,
// and every text of the screen stays inside its place.
TEST_F(FennrickUpdateTest, LongFileNameKeepsToItsRow) {
    StartServer();
    const std::string name = "mirelux_" + std::string(90, 'x') + "_end";
    PutVersion("VER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=2\nFILE_NAME=" + name + "\nLANGUAGE_FILE_NAME=\n");
    PutUpdateFile(name, "new main program");
    auto dlg = MakeDialog();
    EXPECT_EQ(RunUntilClosePending(*dlg).state, UpdateState::Downloaded);
    SaveScreen(*dlg, "long-file-name");
    qvtest::TextFitChecker fit;
    QString row;
    for (const auto& t : dlg->PaintedTexts()) {
        fit.CheckPaintedText(QStringLiteral("download"), QStringLiteral("painted"), t.rect.toRect(), t.text, t.font,
                             t.flags & Qt::TextWordWrap);
        if (t.text.startsWith(QStringLiteral("- FileName: ")))
            row = t.text;
    }
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    EXPECT_TRUE(row.startsWith(QStringLiteral("- FileName: mirelux_xx"))) << row.toStdString();
    EXPECT_TRUE(row.endsWith(QStringLiteral("_end"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QChar(0x2026))) << row.toStdString();
}

} // namespace
