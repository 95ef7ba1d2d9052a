// The update check against a real FTP server on loopback port 16000, with signed and unsigned installers,
// and the splash that shows it.
#include "framework/update/UpdaterHelper.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateRelease.h"

#include "common/LoggerEx.h"
#include "platform/sys/ExeDir.h"
#include "ftpserver/FtpTestServer.h"
#include "ftpserver/TestSigningKey.h"
#include "testkit/NoUserDownloadFolders.h"
#include "testkit/TempDir.h"
#include "testkit/UpdateTestFolders.h"
#include "testkit/WaitFor.h"
#include "framework/msgbox/ButtonMBEx.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/splash/LoadingDlg.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using qvtest::WriteFile;
using testsupport::FtpServerOptions;
using testsupport::FtpTestServer;
using testsupport::TestSigningKey;
using Kind = ftp::InstallerOutcome::Kind;

namespace {

constexpr const char* kCurrent = "1.2.3.4";
constexpr const char* kArgsScript = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Waits for a started program to end; the tests start only short scripts.
void WaitForProcess(int pid) {
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        programDir = base / "program";
        std::filesystem::create_directories(programDir);
        platform::SetExecutableDirForTesting(programDir);
        // The log is one for the whole program; each test's goes to the folder of its own.
        CLoggerEx::GetInstance().SetFolder(programDir);
        key.emplace(base);
        ASSERT_TRUE(key->Ok());
    }

    void TearDown() override {
        server.reset();
        CLoggerEx::GetInstance().Clear();
        platform::SetExecutableDirForTesting({});
    }

    // The update server listens on port 16000 of a loopback address of its own.
    void StartServer(FtpServerOptions options = {}) {
        std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
        for (int attempt = 0; attempt < 20; ++attempt) {
            options.host = "127." + std::to_string(1 + rng() % 250) + "." + std::to_string(rng() % 250) + "." +
                           std::to_string(2 + rng() % 250);
            options.port = CUpdaterHelper::kUpdatePort;
            server = std::make_unique<FtpTestServer>(options);
            if (server->Start())
                break;
            server.reset();
        }
        ASSERT_TRUE(server) << "no loopback address with a free port 16000";
        WriteConfig(1);
        WriteSettings(server->User(), server->Password(), key->PublicKeyBase64(), 0600);
    }

    void WriteConfig(int background) {
        WriteFile(programDir / "Config.ini",
                  "[GENERAL]\nLANGUAGE=eng\nUPDATETOOL_BACKGROUND=" + std::to_string(background) +
                      "\n[ENVIRONMENT]\nTEST_UPDATE_SERVER=1\nTEST_SERVER_IP=" +
                      (server ? server->Host() : "127.0.0.1") + "\n");
    }

    void WriteSettings(const std::string& user, const std::string& password, const std::string& publicKey,
                       mode_t mode) {
        WriteFile(base / "update.ini",
                  "[UPDATE]\nUSER=" + user + "\nPASSWORD=" + password + "\nPUBLIC_KEY=" + publicKey +
                      "\nALLOW_PLAIN_FTP=" + (server ? server->Host() : "127.0.0.1") + "\n",
                  mode);
    }

    // Puts the version file and a signed installer script on the server.
    void Publish(const std::string& version, const std::string& fileName = "setup.run",
                 const std::string& remoteFile = "update/setup.run", bool sign = true,
                 const std::string& installer = kArgsScript) {
        server->PutFile(remoteFile, installer);
        if (sign) {
            ASSERT_TRUE(key->Sign(server->Root() / remoteFile));
        }
        PublishVersion(version, fileName, remoteFile);
    }
    // The signed version file naming the installer as it is on the server now.
    void PublishVersion(const std::string& version, const std::string& fileName = "setup.run",
                        const std::string& remoteFile = "update/setup.run") {
        server->PutFile("MLX", "[VERSION]\nVER=" + version + "\nPATH=/update/\nFILE_NAME=" + fileName +
                                   "\nINSTALL_TYPE=1\n[RELEASE]\n" +
                                   ftp::ReleaseLine(CFTPMan::SafeLocalName(fileName), server->Root() / remoteFile) +
                                   "\n");
        ASSERT_TRUE(key->Sign(server->Root() / "MLX"));
    }

    std::unique_ptr<CUpdaterHelper> MakeHelper() {
        auto h = std::make_unique<CUpdaterHelper>(ftp);
        h->SetSettingsFileForTesting(base / "update.ini");
        h->SetPauseForTesting([](std::chrono::milliseconds) {});
        h->SetConnectivityForTesting([this] { return online; });
        h->SetMainWindow([this] { ++mainWindowCalls; });
        return h;
    }

    // Runs the background check as the splash sees it; the results it was sent.
    std::vector<std::uintptr_t> RunCheck(CUpdaterHelper& h, bool splashRegisters = true) {
        std::vector<std::uintptr_t> results;
        std::mutex lock;
        EXPECT_EQ(h.UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
        EXPECT_TRUE(h.IsCheckRunning());
        if (splashRegisters) {
            h.SetNotifyWindow([&](std::uintptr_t w) {
                std::lock_guard g(lock);
                results.push_back(w);
            });
            h.SetReadyEvent();
        }
        h.WaitForCheck();
        return results;
    }

    // A helper whose check offered the installer `script` of release 1.2.3.5, downloaded by a check before.
    std::unique_ptr<CUpdaterHelper> OfferedInstaller(const std::string& script) {
        Publish("1.2.3.5", "setup.run", "update/setup.run", true, script);
        if (!std::filesystem::exists(downloads / "setup.run")) {
            EXPECT_EQ(RunCheck(*MakeHelper()), (std::vector<std::uintptr_t>{0}));
        }
        auto h = MakeHelper();
        EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{1}));
        return h;
    }

    // Bytes of the installer the check is receiving now (written to a hidden file beside the staged name).
    std::uintmax_t StagedBytes() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(downloads, ec))
            if (e.path().filename().string().rfind(".setup.run.new.", 0) == 0)
                return std::filesystem::file_size(e.path(), ec);
        return 0;
    }
    bool WaitForStagedBytes() const {
        return qvtest::WaitFor([this] { return StagedBytes() != 0; });
    }

    std::string LogText() const {
        CLoggerEx::GetInstance().LoggerThread();
        return ReadFile(CLoggerEx::GetInstance().GetFileName());
    }

    qvtest::TempDir tmp{"qv-update-"};
    std::filesystem::path base = tmp.Path();
    qvtest::UpdateTestFolders folders{base};
    std::filesystem::path programDir;
    std::filesystem::path downloads = folders.Downloads();
    std::optional<TestSigningKey> key;
    std::unique_ptr<FtpTestServer> server;
    CFTPMan ftp;
    bool online = true;
    int mainWindowCalls = 0;
};

TEST_F(UpdateCheckTest, NewerSignedInstallerIsFetchedThenOffered) {
    StartServer();
    Publish("1.2.3.5");

    // First start: the installer arrives during the splash, which just closes; the main window learns it.
    auto first = MakeHelper();
    EXPECT_EQ(RunCheck(*first), (std::vector<std::uintptr_t>{0}));
    EXPECT_TRUE(first->IsDownloadFinished());
    EXPECT_EQ(mainWindowCalls, 1);
    const auto installer = downloads / "setup.run";
    EXPECT_EQ(ReadFile(installer), kArgsScript);
    EXPECT_TRUE(std::filesystem::exists(downloads / "setup.run.sig"));
    EXPECT_EQ(std::filesystem::status(installer).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_EQ(first->GetServer(), server->Host());
    EXPECT_EQ(first->RunInstaller().kind, Kind::NotStarted); // not offered by this check
    first.reset();

    // Next start: the verified installer of the same size is offered without a new download.
    auto second = MakeHelper();
    EXPECT_EQ(RunCheck(*second), (std::vector<std::uintptr_t>{1}));
    EXPECT_FALSE(second->IsDownloadFinished());
    EXPECT_EQ(second->GetNewVersion(), "1.2.3.5");
    EXPECT_EQ(second->GetInstallerPath(), installer);

    // A changed installer is never started.
    WriteFile(installer, "#!/bin/sh\necho tampered\n", 0700);
    EXPECT_EQ(second->RunInstaller().kind, Kind::NotStarted);
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run.args"));

    // The user says yes: the installer runs with its one argument; once it has run, neither it nor
    // the files of its release are kept.
    WriteFile(installer, kArgsScript, 0700);
    EXPECT_EQ(second->RunInstaller().kind, Kind::Finished);
    EXPECT_EQ(ReadFile(downloads / "setup.run.args"), "/mode=pass\n");
    for (const char* gone : {"setup.run", "setup.run.sig", "MLX", "MLX.sig"})
        EXPECT_FALSE(std::filesystem::exists(downloads / gone)) << gone;
}

TEST_F(UpdateCheckTest, SameVersionOffersNothing) {
    StartServer();
    Publish(kCurrent);
    auto h = MakeHelper();
    EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
    EXPECT_FALSE(h->IsDownloadFinished());
    EXPECT_EQ(mainWindowCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
    EXPECT_TRUE(std::filesystem::exists(downloads / "MLX")); // the version file was read

    // An installer left from an earlier release is neither offered nor started.
    WriteFile(downloads / "setup.run", kArgsScript, 0700);
    ASSERT_TRUE(key->Sign(downloads / "setup.run"));
    auto again = MakeHelper();
    EXPECT_EQ(RunCheck(*again), (std::vector<std::uintptr_t>{0}));
    EXPECT_EQ(again->RunInstaller().kind, Kind::NotStarted);
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run.args"));
}

TEST_F(UpdateCheckTest, UnverifiedInstallerIsDeletedAndTheProgramGoesOn) {
    StartServer();
    std::filesystem::create_directories(base / "other");
    TestSigningKey stranger(base / "other");
    ASSERT_TRUE(stranger.Ok());

    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"signed by another key", [&] { ASSERT_TRUE(stranger.Sign(server->Root() / "update/setup.run")); }},
        {"no signature", [&] { std::filesystem::remove(server->Root() / "update/setup.run.sig"); }},
        {"signature of other bytes",
         [&] {
             server->PutFile("update/setup.run", "#!/bin/sh\necho other\n");
             ASSERT_TRUE(key->Sign(server->Root() / "update/setup.run"));
             server->PutFile("update/setup.run", kArgsScript);
         }},
        // Hostile signature files and keys end in a refusal on the check's thread, never in an exception.
        {"signature of padding only", [&] { server->PutFile("update/setup.run.sig", "===="); }},
        {"signature of spaced padding", [&] { server->PutFile("update/setup.run.sig", "= = = =\n"); }},
        {"signature of a letter and padding", [&] { server->PutFile("update/setup.run.sig", "A======="); }},
        {"public key of padding", [&] { WriteSettings(server->User(), server->Password(), "====", 0600); }},
    };
    for (const auto& c : cases) {
        Publish("2.0.0.0");
        WriteSettings(server->User(), server->Password(), key->PublicKeyBase64(), 0600);
        c.prepare();
        auto h = MakeHelper();
        EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0})) << c.what;
        EXPECT_FALSE(h->IsDownloadFinished()) << c.what;
        EXPECT_EQ(h->RunInstaller().kind, Kind::NotStarted) << c.what;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(downloads))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"MLX", "MLX.sig"})) << c.what;
    }
    EXPECT_EQ(mainWindowCalls, 0);
}

// A server that answers AUTH TLS with an error gets no login, unless ALLOW_PLAIN_FTP names it.
TEST_F(UpdateCheckTest, StrippedTlsSendsNoLogin) {
    const std::filesystem::path commands = base / "commands.txt";
    StartServer({.commandLog = commands});
    Publish("2.0.0.0");
    WriteFile(base / "update.ini",
              "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() +
                  "\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\n",
              0600);
    auto h = MakeHelper();
    EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
    EXPECT_FALSE(h->IsDownloadFinished());
    EXPECT_FALSE(std::filesystem::exists(downloads / "MLX"));
    const std::string sent = ReadFile(commands);
    EXPECT_NE(sent.find("AUTH TLS"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("USER"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("PASS"), std::string::npos) << sent;
    CLoggerEx::GetInstance().LoggerThread();
    EXPECT_NE(ReadFile(CLoggerEx::GetInstance().GetFileName())
                  .find("] >>> [ E ][ FTPThread ] " + server->Host() + " did not take up TLS: the login was not sent."),
              std::string::npos);
}

// Nothing configured: no check, no updater, no splash held up; the log says why.
TEST_F(UpdateCheckTest, NothingConfiguredSkipsTheCheck) {
    WriteConfig(1);
    const std::string key64 = key->PublicKeyBase64();
    const std::pair<std::string, mode_t> files[] = {
        {"", 0600},
        {"[UPDATE]\nUSER=u\nPASSWORD=p\n", 0600},
        {"[UPDATE]\nPUBLIC_KEY=" + key64 + "\n", 0600},
        {"[UPDATE]\nUSER=u\nPASSWORD=p\nPUBLIC_KEY=" + key64 + "\n", 0644}, // others could read the login
    };
    for (const auto& [settings, mode] : files) {
        SCOPED_TRACE(settings);
        std::filesystem::remove(base / "update.ini");
        if (!settings.empty())
            WriteFile(base / "update.ini", settings, mode);
        for (int background : {1, 0}) {
            WriteConfig(background);
            auto h = MakeHelper();
            EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_GO_ON);
            EXPECT_FALSE(h->IsCheckRunning());
            EXPECT_EQ(h->LastStartedProcessForTesting(), -1);
        }
    }
    CLoggerEx::GetInstance().LoggerThread();
    EXPECT_NE(ReadFile(CLoggerEx::GetInstance().GetFileName()).find("the update check is skipped."), std::string::npos);
}

// A forged version file fetches nothing; an installer kept from another release, of the same size and
// genuinely signed, is neither offered nor run: the signed release list decides, and the real one is fetched.
TEST_F(UpdateCheckTest, ForgedVersionOrKeptInstallerOfAnotherReleaseIsNotOffered) {
    StartServer();
    Publish("2.0.0.0");
    server->PutFile("MLX", "[VERSION]\nVER=9.9.9.9\nPATH=/update/\nFILE_NAME=setup.run\nINSTALL_TYPE=1\n");
    auto forged = MakeHelper();
    EXPECT_EQ(RunCheck(*forged), (std::vector<std::uintptr_t>{0}));
    EXPECT_FALSE(forged->IsDownloadFinished());
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
    CLoggerEx::GetInstance().LoggerThread();
    EXPECT_NE(ReadFile(CLoggerEx::GetInstance().GetFileName()).find("MLX refused: signature does not verify."),
              std::string::npos);

    Publish("2.0.0.0");
    std::string old = kArgsScript;
    old.back() = '#';
    WriteFile(downloads / "setup.run", old, 0700);
    ASSERT_TRUE(key->Sign(downloads / "setup.run"));
    auto h = MakeHelper();
    EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
    EXPECT_EQ(h->RunInstaller().kind, Kind::NotStarted);
    EXPECT_TRUE(h->IsDownloadFinished());
    EXPECT_EQ(ReadFile(downloads / "setup.run"), kArgsScript);
}

TEST_F(UpdateCheckTest, InstallerNameIsReducedToItsLastComponent) {
    StartServer();
    Publish("1.2.3.5", "../../evil/setup.run", "evil/setup.run");
    auto h = MakeHelper();
    EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
    EXPECT_TRUE(h->IsDownloadFinished());
    EXPECT_EQ(h->GetInstallerPath(), downloads / "setup.run");
    EXPECT_EQ(ReadFile(downloads / "setup.run"), kArgsScript);
    EXPECT_FALSE(std::filesystem::exists(base / "evil"));
    EXPECT_FALSE(std::filesystem::exists(base / "tmp" / "evil"));
}

TEST_F(UpdateCheckTest, ServerProblemsEndInNothingToOffer) {
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"server too busy", {.reject = "421 There are too many connected users, please try later."}, [] {}},
        {"no version file", {}, [] {}},
        {"version file without FILE_NAME",
         {},
         [this] { server->PutFile("MLX", "[VERSION]\nVER=9.9.9.9\nPATH=/update/\n"); }},
        {"three-part version", {}, [this] { Publish("1.2.4"); }},
        {"installer missing on the server",
         {},
         [this] {
             Publish("1.2.3.5");
             std::filesystem::remove(server->Root() / "update/setup.run");
         }},
        {"wrong login", {}, [this] { WriteSettings(server->User(), "wrong", key->PublicKeyBase64(), 0600); }},
    };
    for (const auto& c : cases) {
        StartServer(c.options);
        c.prepare();
        auto h = MakeHelper();
        EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0})) << c.what;
        EXPECT_FALSE(h->IsDownloadFinished()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run")) << c.what;
        h.reset();
        server.reset();
    }
}

TEST_F(UpdateCheckTest, SplashThatNeverRegistersGetsNothingFetched) {
    StartServer();
    Publish("1.2.3.5");
    auto h = MakeHelper();
    EXPECT_TRUE(RunCheck(*h, false).empty()); // gives up waiting for the splash after 5 s
    EXPECT_FALSE(h->IsDownloadFinished());
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
}

TEST_F(UpdateCheckTest, OtherModes) {
    const std::filesystem::path updater = programDir / CUpdaterHelper::kUpdaterFileName;
    WriteFile(updater, kArgsScript, 0755);
    WriteFile(base / "update.ini",
              "[UPDATE]\nSERVER=updates.invalid\nUSER=u\nPASSWORD=p\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\n",
              0600);
    WriteFile(programDir / "Config.ini", "[GENERAL]\nUPDATETOOL_BACKGROUND=0\n");

    // "updater_pass": nothing at all.
    auto h = MakeHelper();
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {"updater_pass"}), CUpdaterHelper::UPDATE_GO_ON);
    EXPECT_FALSE(h->IsCheckRunning());

    // No argument and no background check: the updater takes over with its six arguments.
    EXPECT_EQ(h->UpdateStart("kor", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_UPDATER_STARTED);
    WaitForProcess(h->LastStartedProcessForTesting());
    const std::string expected =
        "MLX\n3814709\nkor\n1.2.3.4\n" + (programDir / "mirelux").string() + "\nupdates.invalid\n";
    EXPECT_EQ(ReadFile(programDir / "fennrick.args"), expected);

    // Unknown arguments do the same; so do arguments that look like shell syntax, passed as they are.
    std::filesystem::remove(programDir / "fennrick.args");
    EXPECT_EQ(h->UpdateStart("$(touch x); eng", kCurrent, programDir / "mirelux", {"a", "b"}),
              CUpdaterHelper::UPDATE_UPDATER_STARTED);
    WaitForProcess(h->LastStartedProcessForTesting());
    EXPECT_NE(ReadFile(programDir / "fennrick.args").find("$(touch x); eng\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(programDir / "x"));

    // Offline: the program goes on; with the updater missing too.
    online = false;
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_GO_ON);
    WriteFile(programDir / "Config.ini", "[GENERAL]\nUPDATETOOL_BACKGROUND=1\n");
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_GO_ON);
    EXPECT_FALSE(h->IsCheckRunning());
    online = true;
    std::filesystem::remove(updater);
    WriteFile(programDir / "Config.ini", "[GENERAL]\nUPDATETOOL_BACKGROUND=0\n");
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_GO_ON);
}

TEST_F(UpdateCheckTest, UpdaterSelfUpdateCopiesOnlyASignedFile) {
    const std::filesystem::path installed = programDir / CUpdaterHelper::kUpdaterFileName;
    const std::filesystem::path downloaded = downloads / CUpdaterHelper::kUpdaterFileName;
    WriteFile(base / "update.ini", "[UPDATE]\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\n", 0600);

    // Unsigned: deleted, the installed updater stays.
    WriteFile(installed, "old updater", 0755);
    WriteFile(downloaded, "#!/bin/sh\necho new updater\n", 0700);
    auto h = MakeHelper();
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {"updatertool_update"}),
              CUpdaterHelper::UPDATE_GO_ON);
    EXPECT_EQ(ReadFile(installed), "old updater");
    EXPECT_FALSE(std::filesystem::exists(downloaded));

    // Signed, but not in a verified release list (none, or one naming other bytes): deleted as well.
    const std::string updaterScript = "#!/bin/sh\necho new updater\n";
    const auto writeRelease = [&](const std::string& line) {
        WriteFile(downloads / "MLX", "[VERSION]\nVER=1.2.3.5\n[RELEASE]\n" + line + "\n", 0600);
        ASSERT_TRUE(key->Sign(downloads / "MLX"));
    };
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed with another hash" : "no release list");
        if (listed)
            writeRelease(std::string(CUpdaterHelper::kUpdaterFileName) + "=" + std::to_string(updaterScript.size()) +
                         " " + std::string(64, 'a'));
        WriteFile(downloaded, updaterScript, 0600);
        ASSERT_TRUE(key->Sign(downloaded));
        EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {"updatertool_update"}),
                  CUpdaterHelper::UPDATE_GO_ON);
        EXPECT_EQ(ReadFile(installed), "old updater");
        EXPECT_FALSE(std::filesystem::exists(downloaded));
    }

    // Signed and in the verified release list: copied over the installed one and runnable.
    WriteFile(downloaded, updaterScript, 0600);
    ASSERT_TRUE(key->Sign(downloaded));
    writeRelease(ftp::ReleaseLine(CUpdaterHelper::kUpdaterFileName, downloaded));
    EXPECT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {"updatertool_update"}),
              CUpdaterHelper::UPDATE_GO_ON);
    EXPECT_EQ(ReadFile(installed), "#!/bin/sh\necho new updater\n");
    struct stat st {};
    ASSERT_EQ(::stat(installed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

} // namespace

namespace {

// The check at start meets a hostile server's huge file: one listed larger than its bound is never
// fetched, one that sends more than it is listed with is stopped there. The check ends with nothing to
// offer, no part of the file is kept, and the log says which file and why.
TEST_F(UpdateCheckTest, OversizedFilesEndTheCheckAndTheLogSaysWhy) {
    const std::filesystem::path commands = base / "commands.txt";
    struct Case {
        const char* what;
        std::string endless;
        std::function<std::string()> publish; // the reason the log gives
        const char* never;                    // a command the server never got
    };
    const Case cases[] = {
        {"unsigned 3 GB version file", "",
         [&] {
             server->PutFile("MLX", "");
             std::filesystem::resize_file(server->Root() / "MLX", 3ull << 30); // sparse
             return "'/MLX' is 3221225472 bytes, more than the 65536 bytes allowed; it was not downloaded.";
         },
         "RETR MLX\n"},
        {"version file that never ends", "MLX",
         [&] {
             Publish("1.2.3.5");
             return "'/MLX' sent more than the " + std::to_string(std::filesystem::file_size(server->Root() / "MLX")) +
                    " bytes it is listed with; the download was stopped and removed.";
         },
         "RETR MLX.sig\n"},
        {"signature of 1 MiB", "",
         [&] {
             Publish("1.2.3.5");
             server->PutFile("MLX.sig", std::string(1 << 20, 'A'));
             return "'/MLX.sig' is 1048576 bytes, more than the 4096 bytes allowed; it was not downloaded.";
         },
         "RETR MLX.sig\n"},
        {"installer larger than the signed list gives it", "",
         [&] {
             Publish("1.2.3.5");
             const auto size = std::filesystem::file_size(server->Root() / "update/setup.run");
             std::filesystem::resize_file(server->Root() / "update/setup.run", 3ull << 30);
             return "'/update/setup.run' is 3221225472 bytes, more than the " + std::to_string(size) +
                    " bytes allowed; it was not downloaded.";
         },
         "RETR setup.run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(commands);
        StartServer({.commandLog = commands, .endless = c.endless});
        const std::string reason = c.publish();
        auto h = MakeHelper();
        // A check that never ended would be stopped here, and fail.
        auto check = std::async(std::launch::async, [&] { return RunCheck(*h); });
        const bool ended = check.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!ended)
            ftp.SetStopEvent();
        EXPECT_TRUE(ended) << "the check held on to the file";
        EXPECT_EQ(check.get(), (std::vector<std::uintptr_t>{0}));
        EXPECT_FALSE(h->IsDownloadFinished());
        EXPECT_NE(LogText().find("] >>> [ E ][ FTPThread ] " + reason), std::string::npos) << LogText();
        for (const std::string& name : qvtest::TempDir::FileNamesBelow(downloads))
            EXPECT_TRUE(name == "MLX" || name == "MLX.sig") << name;
        if (std::filesystem::exists(downloads / "MLX")) {
            EXPECT_LE(std::filesystem::file_size(downloads / "MLX"), 65536u);
        }
        EXPECT_EQ(ReadFile(commands).find(c.never), std::string::npos) << ReadFile(commands);
        h.reset();
        server.reset();
        CLoggerEx::GetInstance().LoggerThread();
        std::filesystem::remove(CLoggerEx::GetInstance().GetFileName());
    }
}

// A failed connection or listing is logged with its own cause, not the server's last reply.
TEST_F(UpdateCheckTest, FailuresAreLoggedWithTheirCause) {
    ASSERT_TRUE(
        testsupport::MakeSelfSignedCertificate(base / "other.pem", base / "other-key.pem", "DNS:other.example"));
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::function<std::string()> reason;
        const char* wrong; // what the log said before
    };
    const Case cases[] = {
        {"certificate for another name",
         {.tlsCert = base / "other.pem", .tlsKey = base / "other-key.pem"},
         [&] {
             WriteFile(base / "update.ini",
                       "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() + "\nPUBLIC_KEY=" +
                           key->PublicKeyBase64() + "\nCA_FILE=" + (base / "other.pem").string() + "\n",
                       0600);
             return "The server's certificate was refused: SSL: no alternative certificate subject name matches "
                    "target host name '" +
                    server->Host() + "'.";
         },
         "FTPServer ErrMsg : 234"},
        {"passive reply not understood",
         {.badPassive = true},
         [] {
             return std::string("No data connection to the server could be made for the listing of '/': Couldn't "
                                "interpret the 227-response.");
         },
         "'/MLX' file is not exist."},
        {"login refused",
         {},
         [&] {
             WriteSettings(server->User(), "not-the-password", key->PublicKeyBase64(), 0600);
             return std::string("The update server refused the login (reply 530).");
         },
         "refused the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer(c.options);
        Publish("1.2.3.5");
        const std::string reason = c.reason();
        auto h = MakeHelper();
        EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
        const std::string log = LogText();
        EXPECT_NE(log.find("] >>> [ E ][ FTPThread ] " + reason), std::string::npos) << log;
        EXPECT_EQ(log.find(c.wrong), std::string::npos) << log;
        h.reset();
        server.reset();
        CLoggerEx::GetInstance().LoggerThread();
        std::filesystem::remove(CLoggerEx::GetInstance().GetFileName());
    }
}

// Without a cache or runtime folder of the user's own, the check downloads into a private folder of its
// own in the temporary folder; nothing of it is left once the program ends.
TEST_F(UpdateCheckTest, PrivateFallbackFolderGoesWhenTheProgramEnds) {
    const qvtest::NoUserDownloadFolders noFolders(base / "not-a-folder");
    const auto fallbacks = [&] { return qvtest::NoUserDownloadFolders::FallbackFolders(base / "tmp"); };
    StartServer();
    Publish("1.2.3.5");
    auto h = MakeHelper();
    EXPECT_EQ(RunCheck(*h), (std::vector<std::uintptr_t>{0}));
    EXPECT_TRUE(h->IsDownloadFinished());
    const auto during = fallbacks();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(during.front() / "setup.run"));
    h.reset();
    EXPECT_TRUE(fallbacks().empty());
}

// The program's end stops a running installer download rather than waiting for all of it.
TEST_F(UpdateCheckTest, EndingTheProgramStopsARunningDownload) {
    FtpServerOptions slow;
    slow.throttle = 16 * 1024;
    StartServer(slow);
    Publish("1.2.3.5");
    // About an hour at this rate: only a stop lets the helper go before the test's time limit.
    std::filesystem::resize_file(server->Root() / "update/setup.run", 64ll * 1024 * 1024);
    PublishVersion("1.2.3.5");

    auto h = MakeHelper();
    ASSERT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
    h->SetNotifyWindow([](std::uintptr_t) {});
    h->SetReadyEvent();
    ASSERT_TRUE(WaitForStagedBytes());

    h.reset();
    EXPECT_EQ(StagedBytes(), 0u);
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run.new"));
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
    EXPECT_EQ(mainWindowCalls, 0);
}

} // namespace

namespace {

// A script of about 256 KB: four seconds at the throttled rate below.
std::string LargeInstaller() {
    return "#!/bin/sh\nexit 0\n#" + std::string(256 * 1024, 'x') + "\n";
}

// The splash's bound passes while the server still sends the installer: the splash is told nothing
// more, the download goes on and is announced to the main window, and the next start offers it.
TEST_F(UpdateCheckTest, CheckPastTheSplashBoundGoesOnInTheBackgroundAndIsOfferedAtTheNextStart) {
    StartServer({.throttle = 64 * 1024});
    Publish("1.2.3.5", "setup.run", "update/setup.run", true, LargeInstaller());
    auto h = MakeHelper();
    std::vector<std::uintptr_t> results;
    std::mutex lock;
    ASSERT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
    h->SetNotifyWindow([&](std::uintptr_t w) {
        std::lock_guard g(lock);
        results.push_back(w);
    });
    h->SetReadyEvent();
    EXPECT_TRUE(WaitForStagedBytes());
    h->ContinueInBackground();
    EXPECT_TRUE(h->IsContinuingInBackground());
    EXPECT_FALSE(h->IsDownloadFinished()) << "the server still holds the transfer";
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run")) << "nothing half-downloaded under its name";

    h->WaitForCheck();
    EXPECT_TRUE(h->IsDownloadFinished());
    EXPECT_EQ(mainWindowCalls, 1);
    EXPECT_TRUE(results.empty()) << "the splash had gone";
    EXPECT_EQ(ReadFile(downloads / "setup.run"), LargeInstaller());
    EXPECT_NE(LogText().find("The update check goes on in the background"), std::string::npos);
    h.reset();

    auto next = MakeHelper();
    EXPECT_EQ(RunCheck(*next), (std::vector<std::uintptr_t>{1}));
    EXPECT_EQ(next->GetInstallerPath(), downloads / "setup.run");
}

// A kept installer found after the bound is not fetched again: it waits for the next start.
TEST_F(UpdateCheckTest, KeptInstallerFoundAfterTheBoundWaitsForTheNextStart) {
    StartServer();
    auto offered = OfferedInstaller(kArgsScript);
    offered.reset();
    auto h = MakeHelper();
    ASSERT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
    h->SetNotifyWindow([](std::uintptr_t) { ADD_FAILURE() << "the splash had gone"; });
    h->ContinueInBackground();
    h->SetReadyEvent();
    h->WaitForCheck();
    EXPECT_FALSE(h->IsDownloadFinished());
    EXPECT_EQ(h->RunInstaller().kind, Kind::NotStarted) << "not offered, so not run";
    EXPECT_TRUE(std::filesystem::exists(downloads / "setup.run"));
    EXPECT_NE(LogText().find("setup.run is ready for the next start."), std::string::npos);
}

// Each way an installer can fail to install the update is reported with its reason, logged, and
// leaves neither the installer nor its release files behind; a hung one is stopped with its group.
TEST_F(UpdateCheckTest, InstallerThatCannotStartFailsOrHangsIsReportedAndRemoved) {
    StartServer();
    struct Case {
        const char* what;
        std::string script;
        Kind kind;
        std::string reason;
        bool removeFirst = false;
    };
    const Case cases[] = {
        {"interpreter missing", "#!/nonexistent/interpreter\n", Kind::NotStarted,
         "the installer could not be started (No such file or directory)"},
        {"installer gone", kArgsScript, Kind::NotStarted, "no verified installer is ready", true},
        {"exits 3", "#!/bin/sh\nexit 3\n", Kind::Failed, "the installer ended with exit status 3"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", Kind::Failed, "the installer ended with signal 9"},
        {"hangs", "#!/bin/sh\nsleep 600 &\necho $! > \"$0.child\"\nwait\n", Kind::Hung,
         "the installer had not finished after 1500 ms and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = OfferedInstaller(c.script);
        // Long enough for the hanging script to have written its child's number on a loaded machine.
        h->SetInstallerBoundForTesting(std::chrono::milliseconds(1500));
        if (c.removeFirst)
            std::filesystem::remove(downloads / "setup.run");
        const ftp::InstallerOutcome out = h->RunInstaller();
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.reason.substr(0, c.reason.size()), c.reason);
        if (c.kind != Kind::NotStarted) {
            EXPECT_NE(LogText().find("setup.run: " + c.reason), std::string::npos);
            EXPECT_EQ(::kill(out.pid, 0), -1) << "the installer has gone";
        }
        if (c.kind == Kind::Hung) {
            const std::string written = ReadFile(downloads / "setup.run.child");
            ASSERT_FALSE(written.empty()) << "the hanging installer wrote its child's number";
            const pid_t child = std::stoi(written);
            int status = 0;
            qvtest::WaitFor([&] { return ::kill(child, 0) != 0 || ::waitpid(child, &status, WNOHANG) > 0; });
            EXPECT_EQ(::kill(child, 0), -1) << "its whole process group was stopped";
        }
        for (const char* gone : {"setup.run", "setup.run.sig", "MLX", "MLX.sig"})
            EXPECT_FALSE(std::filesystem::exists(downloads / gone) && !c.removeFirst) << gone;
    }
}

// Never two installers at once: a second start while one runs is refused and says so, and leaves the
// running one's files alone.
TEST_F(UpdateCheckTest, SecondInstallerStartDuringARunIsRefused) {
    StartServer();
    const std::string script = "#!/bin/sh\ntouch \"$0.running\"\nwhile [ ! -e \"$0.go\" ]; do sleep 0.05; done\n";
    auto first = OfferedInstaller(script);
    auto second = OfferedInstaller(script);
    std::promise<ftp::InstallerOutcome> ended;
    first->StartInstaller([&](const ftp::InstallerOutcome& out) { ended.set_value(out); });
    // The first run goes on to its end even when this fails, so its callback never meets a gone promise.
    EXPECT_TRUE(qvtest::WaitFor([&] { return std::filesystem::exists(downloads / "setup.run.running"); }));

    const ftp::InstallerOutcome refused = second->RunInstaller();
    EXPECT_EQ(refused.kind, Kind::Busy);
    EXPECT_EQ(refused.reason, "another update is being installed right now");
    EXPECT_TRUE(std::filesystem::exists(downloads / "setup.run"));

    WriteFile(downloads / "setup.run.go", "");
    EXPECT_EQ(ended.get_future().get().kind, Kind::Finished);
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run"));
}

class UpdateSplashTest : public UpdateCheckTest {
protected:
    static void SetUpTestSuite() {
        CUtilManager& util = CUtilManager::GetInstance();
        util.LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so");
        util.LoadLanguageDLL(platform::ExecutableDir() / "Language_eng_x64.so");
    }

    // Answers each message box the splash opens with the button `pick(box)` names, as a user clicks.
    void AnswerBoxes(const std::function<int(CMSGBox&)>& pick) {
        answerer.setInterval(20);
        QObject::connect(&answerer, &QTimer::timeout, [pick] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<CMSGBox*>(w);
                if (box && box->isVisible() && !box->property("answered").toBool()) {
                    box->setProperty("answered", true);
                    QTest::mouseClick(box->Button(pick(*box)), Qt::LeftButton);
                }
            }
        });
        answerer.start();
    }

    QTimer answerer; // stops with the test
};

// A silent server holds the splash only until the bound; the check is still waiting for it then and
// goes on in the background, ended with the program.
TEST_F(UpdateSplashTest, SilentServerHoldsTheSplashOnlyUntilTheBound) {
    StartServer({.silent = true});
    auto h = MakeHelper();
    h->SetStartupCheckBoundForTesting(std::chrono::milliseconds(300));
    ASSERT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
    {
        CLoadingDlg splash(CLoadingDlg::FromHelper(*h));
        EXPECT_EQ(splash.exec(), CLoadingDlg::IDOK);
    }
    EXPECT_TRUE(h->IsContinuingInBackground());
    EXPECT_EQ(LogText().find("FTP Connect OK."), std::string::npos) << "the server never greeted";
    EXPECT_EQ(LogText().find("FTP Server connect fail."), std::string::npos) << "still waiting for it";
    h.reset();
    EXPECT_NE(LogText().find("FTP Server connect fail."), std::string::npos) << "stopped with the program";
}

// Yes to the offered update, and the installer fails or another one is running: the user reads why in
// the program's box, and the splash ends so that the program starts with its current version.
TEST_F(UpdateSplashTest, InstallerThatDoesNotInstallIsToldAndTheProgramGoesOn) {
    StartServer();
    struct Case {
        const char* what;
        std::string script;
        bool otherInstallerRuns;
        const char* told;
    };
    const Case cases[] = {
        {"exits-3", "#!/bin/sh\nexit 3\n", false,
         "The update was not installed: the installer ended with exit status 3. Mirelux starts with its current "
         "version."},
        {"another-runs", kArgsScript, true,
         "The update was not installed: another update is being installed right now. Mirelux starts with its "
         "current version; try the update again once the other installation has ended."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(downloads / "setup.run");
        auto offered = OfferedInstaller(c.script);
        offered.reset();
        std::optional<ftp::UserLock> other;
        if (c.otherInstallerRuns)
            other.emplace(ftp::kInstallLockName);
        auto h = MakeHelper();
        ASSERT_EQ(h->UpdateStart("eng", kCurrent, programDir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
        CLoadingDlg splash(CLoadingDlg::FromHelper(*h));
        std::vector<QString> texts;
        AnswerBoxes([&](CMSGBox& box) {
            texts.push_back(box.ContentsAsText());
            if (texts.size() == 2) {
                std::filesystem::create_directories("/tmp/s9-update");
                box.grab().save(QStringLiteral("/tmp/s9-update/mirelux_not_installed_%1.png").arg(c.what));
            }
            return 0; // Yes, then OK
        });
        EXPECT_EQ(splash.exec(), CLoadingDlg::IDOK);
        answerer.stop();
        QObject::disconnect(&answerer, nullptr, nullptr, nullptr);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_TRUE(texts[0].contains(QStringLiteral("1.2.3.5"))) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].contains(QString::fromLatin1(c.told))) << texts[1].toStdString();
        // A refused start leaves the installer to the run that holds the lock.
        EXPECT_EQ(std::filesystem::exists(downloads / "setup.run"), c.otherInstallerRuns);
        EXPECT_FALSE(std::filesystem::exists(downloads / "setup.run.args")) << "no second installer ran";
    }
}

} // namespace
