// The FTP client against a real FTP server on loopback.
#include "common/ftp/FTPMan.h"
#include "tests/support/ftpserver/FtpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using testsupport::FtpServerOptions;
using testsupport::FtpTestServer;
using testsupport::PatternBytes;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files in a folder other than the ones a test expects (left-over partial downloads).
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Configure(CFTPMan& ftp, const FtpTestServer& server) {
    ftp.SetHost(server.Host());
    ftp.SetPort(server.Port());
    ftp.SetUser(server.User());
    ftp.SetPassword(server.Password());
    ftp.SetUTF8Names(1);
    ftp.SetPassive(1);
    ftp.CreateTransferEvents();
}

class FtpServerTest : public ::testing::Test {
protected:
    void StartServer(FtpServerOptions options = {}) {
        server = std::make_unique<FtpTestServer>(std::move(options));
        server->PutFile("a.txt", "hello\n");
        server->PutFile("empty.bin", "");
        server->PutFile("sub/one.bin", PatternBytes(1000, 1));
        server->PutFile("sub/two.bin", PatternBytes(2000, 2));
        server->PutFile("sub/deeper/x.bin", "x");
        server->PutFile("big.bin", PatternBytes(600000, 3));
        ASSERT_TRUE(server->Start()) << server->Error();
        Configure(ftp, *server);
        local = server->Scratch();
    }

    std::unique_ptr<FtpTestServer> server;
    CFTPMan ftp;
    std::filesystem::path local;
};

TEST_F(FtpServerTest, ConnectResults) {
    StartServer();
    EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_OK);
    EXPECT_TRUE(ftp.IsConnected());
    EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_OK); // already connected
    ftp.FTPLogout();
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_OK); // reconnects with the same settings

    CFTPMan wrong;
    Configure(wrong, *server);
    wrong.SetPassword("not-the-password");
    EXPECT_EQ(wrong.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_FALSE(wrong.IsConnected());
    EXPECT_EQ(wrong.GetServerCode(), 530);

    const std::uint16_t port = server->Port();
    server->Stop();
    CFTPMan nobody;
    Configure(nobody, *server);
    nobody.SetPort(port);
    EXPECT_EQ(nobody.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_EQ(nobody.GetServerCode(), -1); // no reply was ever received
}

TEST_F(FtpServerTest, BusyServerReplyIsKept) {
    const std::string reply = "421 There are too many connected users, please try later.";
    StartServer({.reject = reply});
    EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_EQ(ftp.GetLastResponseCode(), 421);
    EXPECT_EQ(ftp.GetServerCode(), 421);
    EXPECT_EQ(ftp.GetServerMessage(), reply + "\r\n");
    EXPECT_EQ(ftp.GetLastMessage(), reply + "\r\n");
    EXPECT_FALSE(ftp.IsConnected());
}

TEST_F(FtpServerTest, ListingKeysAndLookups) {
    StartServer();
    FtpFileMap root;
    ASSERT_EQ(ftp.ListDirectory("/", root), 1); // connects on its own
    ASSERT_TRUE(root.count("/a.txt"));
    EXPECT_EQ(root["/a.txt"].size, 6u);
    EXPECT_EQ(root["/a.txt"].folder, 0);
    EXPECT_EQ(root["/a.txt"].name, "a.txt");
    ASSERT_TRUE(root.count("/sub"));
    EXPECT_EQ(root["/sub"].folder, 1);
    EXPECT_GE(root["/a.txt"].written.wYear, 2024);

    // Backslashes and a trailing separator name the same folder.
    FtpFileMap plain, odd;
    ASSERT_EQ(ftp.ListDirectory("/sub", plain), 1);
    ASSERT_EQ(ftp.ListDirectory("\\sub\\", odd), 1);
    std::vector<std::string> keys;
    for (const auto& [k, v] : odd)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"/sub/deeper", "/sub/one.bin", "/sub/two.bin"}));
    EXPECT_EQ(plain.size(), odd.size());

    // A folder that cannot be entered is a failure, never the listing of another folder.
    FtpFileMap missing;
    EXPECT_EQ(ftp.ListDirectory("/no-such-folder", missing), 0);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(ftp.ListDirectory("", missing), 0);

    struct Case {
        const char* path;
        bool exists;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"/a.txt", true, 6},
        {"/sub/two.bin", true, 2000},
        {"sub/one.bin", true, 1000},
        {"\\sub\\one.bin", true, 1000},
        {"/sub", false, 0},
        {"/", false, 0},
        {"/nothing.bin", false, 0},
        {"/no-such-folder/a.txt", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftp.FileExists(c.path), c.exists) << c.path;
        std::uint64_t size = 99;
        EXPECT_EQ(ftp.GetRemoteFileSize(c.path, size), c.exists) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
        size = 99;
        EXPECT_EQ(ftp.GetFileSize(c.path, size), c.exists ? 1 : 0) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_TRUE(ftp.IsConnected()); // a missing file does not end the session
}

TEST_F(FtpServerTest, PlainListingWhenMachineListingIsRefused) {
    StartServer({.noMachineListing = true});
    FtpFileMap map;
    ASSERT_EQ(ftp.ListDirectory("/sub", map), 1);
    ASSERT_TRUE(map.count("/sub/two.bin"));
    EXPECT_EQ(map["/sub/two.bin"].size, 2000u);
    EXPECT_EQ(map["/sub/deeper"].folder, 1);
    std::uint64_t size = 0;
    EXPECT_TRUE(ftp.GetRemoteFileSize("/big.bin", size));
    EXPECT_EQ(size, 600000u);
}

TEST_F(FtpServerTest, Utf8Names) {
    StartServer();
    const std::string name = "Ünïcødé 名前.bin";
    server->PutFile("ü/" + name, "payload");
    EXPECT_TRUE(ftp.FileExists("/ü/" + name));
    ASSERT_EQ(ftp.DownloadFile("/ü/" + name, local / name), 1);
    EXPECT_EQ(ReadFile(local / name), "payload");
}

TEST_F(FtpServerTest, SingleDownload) {
    StartServer();
    std::vector<_ftp_progress_info_> seen;
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) { seen.push_back(p); });

    ASSERT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin"), 1);
    EXPECT_EQ(ReadFile(local / "big.bin"), PatternBytes(600000, 3));
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.size(), 600000u / CFTPMan::kReadBlock);
    for (const auto& p : seen) {
        EXPECT_EQ(p.total, 600000u);
        EXPECT_EQ(p.fileNumber, 0u);
        EXPECT_LE(p.received, p.total);
    }
    EXPECT_EQ(seen.back().received, 600000u);
    EXPECT_EQ(seen.back().percent, 100);
    EXPECT_EQ(seen.back().localPath, (local / "big.bin").string());

    // An empty remote file gives an empty local file.
    ASSERT_EQ(ftp.DownloadFile("/empty.bin", local / "empty.bin"), 1);
    EXPECT_TRUE(std::filesystem::exists(local / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(local / "empty.bin"), 0u);

    // A second download replaces the first.
    server->PutFile("a.txt", "changed\n");
    WriteFile(local / "a.txt", "old");
    ASSERT_EQ(ftp.DownloadFile("/a.txt", local / "a.txt"), 1);
    EXPECT_EQ(ReadFile(local / "a.txt"), "changed\n");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"a.txt", "big.bin", "empty.bin"}));
}

TEST_F(FtpServerTest, ActiveModeTransfersToo) {
    StartServer();
    ftp.SetPassive(0);
    FtpFileMap map;
    ASSERT_EQ(ftp.ListDirectory("/sub", map), 1);
    EXPECT_EQ(map.size(), 3u);
    ASSERT_EQ(ftp.DownloadFile("/sub/two.bin", local / "two.bin"), 1);
    EXPECT_EQ(ReadFile(local / "two.bin"), PatternBytes(2000, 2));
}

TEST_F(FtpServerTest, FailedDownloadsLeaveTheLocalFileAlone) {
    StartServer();
    WriteFile(local / "keep.bin", "previous good file");

    EXPECT_EQ(ftp.DownloadFile("/missing.bin", local / "keep.bin"), 0);
    EXPECT_EQ(ftp.DownloadFile("/sub", local / "keep.bin"), 0); // a folder
    EXPECT_EQ(ftp.DownloadFile("/a.txt", local / "no-such-dir" / "a.txt"), 0);
    EXPECT_EQ(ReadFile(local / "keep.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"keep.bin"}));
    EXPECT_TRUE(ftp.IsConnected());
}

TEST_F(FtpServerTest, BrokenTransferIsAFailure) {
    StartServer({.breakAfter = 100000});
    WriteFile(local / "big.bin", "previous good file");
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin"), 0);
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));

    EXPECT_EQ(ftp.DownloadFiles({"/sub/one.bin", "/big.bin"}, local), 0);
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));
}

TEST_F(FtpServerTest, SilentAndStalledServersTimeOut) {
    StartServer({.stallAfter = 100000});
    ftp.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(2), std::chrono::seconds(1));
    WriteFile(local / "big.bin", "previous good file");
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin"), 0);
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));

    FtpTestServer silent({.silent = true});
    ASSERT_TRUE(silent.Start()) << silent.Error();
    CFTPMan quiet;
    Configure(quiet, silent);
    quiet.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(1), std::chrono::seconds(1));
    EXPECT_EQ(quiet.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
}

TEST_F(FtpServerTest, ListDownloadCountsOverAllFiles) {
    StartServer();
    std::vector<_ftp_progress_info_> seen;
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) { seen.push_back(p); });

    ASSERT_EQ(ftp.DownloadFiles({"/sub/two.bin", "/sub/one.bin"}, local), 1);
    EXPECT_EQ(ReadFile(local / "one.bin"), PatternBytes(1000, 1));
    EXPECT_EQ(ReadFile(local / "two.bin"), PatternBytes(2000, 2));
    ASSERT_FALSE(seen.empty());
    for (const auto& p : seen)
        EXPECT_EQ(p.total, 3000u);
    // Files go in key order: one.bin first.
    EXPECT_EQ(seen.front().fileNumber, 1u);
    EXPECT_EQ(seen.front().fileName, "one.bin");
    EXPECT_EQ(seen.back().fileNumber, 2u);
    EXPECT_EQ(seen.back().fileName, "two.bin");
    EXPECT_EQ(seen.back().received, 3000u);
    EXPECT_EQ(seen.back().localPath, (local / "two.bin").string());

    FtpFileMap map;
    ASSERT_EQ(ftp.ListFiles({"/sub/one.bin", "/nope.bin", "/sub"}, map), 1);
    EXPECT_EQ(map.size(), 2u);
    ASSERT_TRUE(map.count(""));
    EXPECT_EQ(map[""].size, 0u);
    EXPECT_EQ(ftp.ListFiles({}, map), 0);

    // One path that is no file fails the whole list before anything is written.
    std::filesystem::remove(local / "one.bin");
    std::filesystem::remove(local / "two.bin");
    EXPECT_EQ(ftp.DownloadFiles({"/sub/one.bin", "/nope.bin"}, local), 0);
    EXPECT_TRUE(FolderNames(local).empty());
    EXPECT_EQ(ftp.DownloadFiles({}, local), 0);
}

TEST_F(FtpServerTest, StopEndsTheTransferAsAFailure) {
    StartServer();
    WriteFile(local / "big.bin", "previous good file");
    int blocks = 0;
    ftp.SetProgressWindow([&](const _ftp_progress_info_&) {
        if (++blocks == 1)
            ftp.SetStopEvent();
    });
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin"), 0);
    EXPECT_EQ(blocks, 1); // ended right after the block that saw the stop
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    EXPECT_TRUE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));

    // A list download stopped in its second file writes none of the files.
    ftp.CreateTransferEvents();
    std::filesystem::remove(local / "big.bin");
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) {
        if (p.fileNumber == 2)
            ftp.SetStopEvent();
    });
    EXPECT_EQ(ftp.DownloadFiles({"/a.txt", "/big.bin"}, local), 0);
    EXPECT_TRUE(FolderNames(local).empty());
}

TEST_F(FtpServerTest, AnotherThreadStopsAndLogsOut) {
    StartServer({.throttle = 64 * 1024});
    std::atomic<bool> started{false};
    ftp.SetProgressWindow([&](const _ftp_progress_info_&) { started = true; });
    ASSERT_EQ(ftp.Connect(), CFTPMan::CONNECT_OK);

    int result = -1;
    std::thread worker([&] { result = ftp.DownloadFile("/big.bin", local / "big.bin"); });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));
    ftp.FTPLogout(); // signals stop and waits for the transfer to end
    EXPECT_TRUE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_FALSE(ftp.HasTransferEvents());
    EXPECT_FALSE(std::filesystem::exists(local / "big.bin"));
    EXPECT_TRUE(FolderNames(local).empty());
}

class FtpTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("qv-ftp-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(FtpTlsTest, TlsIsUsedWhenOfferedAndCanBeRequired) {
    FtpTestServer tls({.tlsCert = dir / "cert.pem", .tlsKey = dir / "key.pem", .tlsRequired = true});
    tls.PutFile("f.bin", PatternBytes(70000, 7));
    ASSERT_TRUE(tls.Start()) << tls.Error();

    // The server insists on TLS: the client's default (TLS when offered) gets through.
    CFTPMan trusted;
    Configure(trusted, tls);
    trusted.SetCAFile(dir / "cert.pem");
    ASSERT_EQ(trusted.Connect(), CFTPMan::CONNECT_OK);
    ASSERT_EQ(trusted.DownloadFile("/f.bin", tls.Scratch() / "f.bin"), 1);
    EXPECT_EQ(ReadFile(tls.Scratch() / "f.bin"), PatternBytes(70000, 7));

    // An untrusted certificate is refused, never answered by falling back to plain text.
    CFTPMan untrusted;
    Configure(untrusted, tls);
    EXPECT_EQ(untrusted.Connect(), CFTPMan::CONNECT_SERVER_FAIL);

    // Required TLS refuses a server without it.
    FtpTestServer plain;
    ASSERT_TRUE(plain.Start()) << plain.Error();
    CFTPMan strict;
    Configure(strict, plain);
    strict.SetRequireTLS(true);
    EXPECT_EQ(strict.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    CFTPMan lenient;
    Configure(lenient, plain);
    EXPECT_EQ(lenient.Connect(), CFTPMan::CONNECT_OK);
}

} // namespace
