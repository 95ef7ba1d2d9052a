// The FTP client against a real FTP server on loopback.
#include "common/ftp/FTPMan.h"
#include "ftpserver/FtpTestServer.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

using testsupport::FtpServerOptions;
using testsupport::FtpTestServer;
using testsupport::PatternBytes;

namespace {

// The largest 64-bit value, so no listed size can be above it. Tests that are not about the size
// bound pass it.
constexpr std::uint64_t kNoBound = UINT64_MAX;

// A list download takes one bound per path, in a vector as long as the list of paths. Unbounded(0)
// goes with an empty list.
std::vector<std::uint64_t> Unbounded(std::size_t files) {
    return std::vector<std::uint64_t>(files, kNoBound);
}

// Binary mode keeps line ends as they are, so the bytes can be compared exactly. A file that
// cannot be opened reads as an empty string, so a comparison with non-empty content also proves
// that the file exists, while an empty file needs its own exists check.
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
    // A directory iterator gives names in no fixed order; sorting lets the tests compare with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a client what it needs to log in to this test server, but does not connect it. The
// transfer events are made here as well, since the stop and wait tests rely on them.
void Configure(CFTPMan& ftp, const FtpTestServer& server) {
    ftp.SetHost(server.Host());
    ftp.SetPort(server.Port());
    ftp.SetUser(server.User());
    ftp.SetPassword(server.Password());
    ftp.SetUTF8Names(1);
    ftp.SetPassive(1);
    ftp.CreateTransferEvents();
}

// Members are destroyed in reverse order: the client goes first, then the server, then the log
// folder the server may still write to. Keep this order when adding members.
class FtpServerTest : public ::testing::Test {
protected:
    // Tests call this themselves instead of a SetUp, because each one picks its own server
    // options. It returns void, as gtest's ASSERT macros require.
    void StartServer(FtpServerOptions options = {}) {
        server = std::make_unique<FtpTestServer>(std::move(options));
        // Later tests count on these exact sizes: a.txt has 6 bytes, one.bin and two.bin add up to
        // 3000, and big.bin is long enough to be broken off, stalled or stopped on the way.
        server->PutFile("a.txt", "hello\n");
        server->PutFile("empty.bin", "");
        server->PutFile("sub/one.bin", PatternBytes(1000, 1));
        server->PutFile("sub/two.bin", PatternBytes(2000, 2));
        server->PutFile("sub/deeper/x.bin", "x");
        server->PutFile("big.bin", PatternBytes(600000, 3));
        ASSERT_TRUE(server->Start()) << server->Error();
        // Comes after Start, so the client takes its host and port from a server that is already
        // running.
        Configure(ftp, *server);
        // Downloads go to the server's scratch folder. Tests compare its whole content, so a
        // left-over partial file shows up as an extra name.
        local = server->Scratch();
    }

    qvtest::TempDir logs{"qv-ftp-commands-"}; // outlives the server, which logs until it stops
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

    // A separate client keeps the refused login away from the session of the fixture's client. 530
    // is FTP's reply for "not logged in".
    CFTPMan wrong;
    Configure(wrong, *server);
    wrong.SetPassword("not-the-password");
    EXPECT_EQ(wrong.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_FALSE(wrong.IsConnected());
    EXPECT_EQ(wrong.GetServerCode(), 530);

    // The port is noted while the server runs and set again after Configure, so the last client
    // dials a port where nothing listens any more. That counts as a failure of kind Other, not as
    // a server that gives no answer.
    const std::uint16_t port = server->Port();
    server->Stop();
    CFTPMan nobody;
    Configure(nobody, *server);
    nobody.SetPort(port);
    EXPECT_EQ(nobody.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_EQ(nobody.GetServerCode(), -1); // no reply was ever received
    EXPECT_EQ(nobody.GetFailure(), CFTPMan::Failure::Other) << nobody.GetFailureText();
}

// A server may refuse with its very first reply, before any login. Both the code and the text must
// survive the failed connection, so that the user can be told the server's own reason.
TEST_F(FtpServerTest, BusyServerReplyIsKept) {
    const std::string reply = "421 There are too many connected users, please try later.";
    StartServer({.reject = reply});
    EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    EXPECT_EQ(ftp.GetLastResponseCode(), 421);
    EXPECT_EQ(ftp.GetServerCode(), 421);
    // The reply is kept as it came, with its CR LF; a caller that shows it has to expect the line
    // end.
    EXPECT_EQ(ftp.GetServerMessage(), reply + "\r\n");
    EXPECT_EQ(ftp.GetLastMessage(), reply + "\r\n");
    EXPECT_FALSE(ftp.IsConnected());
    // It answered, if with a refusal.
    EXPECT_NE(ftp.GetFailure(), CFTPMan::Failure::NoAnswer);
}

TEST_F(FtpServerTest, ListingKeysAndLookups) {
    StartServer();
    FtpFileMap root;
    ASSERT_EQ(ftp.ListDirectory("/", root), 1); // connects on its own
    // Keys are full paths from the root, while the entry's name is the last component alone.
    // "hello\n" makes the size 6.
    ASSERT_TRUE(root.count("/a.txt"));
    EXPECT_EQ(root["/a.txt"].size, 6u);
    EXPECT_EQ(root["/a.txt"].folder, 0);
    EXPECT_EQ(root["/a.txt"].name, "a.txt");
    ASSERT_TRUE(root.count("/sub"));
    EXPECT_EQ(root["/sub"].folder, 1);
    // The file was written a moment ago, so the year depends on the clock and just a lower limit
    // can be checked.
    EXPECT_GE(root["/a.txt"].written.wYear, 2024);

    // Backslashes and a trailing separator name the same folder.
    FtpFileMap plain, odd;
    ASSERT_EQ(ftp.ListDirectory("/sub", plain), 1);
    ASSERT_EQ(ftp.ListDirectory("\\sub\\", odd), 1);
    std::vector<std::string> keys;
    // The keys are collected without sorting, so the comparison below also relies on the map
    // handing them out in order.
    for (const auto& [k, v] : odd)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"/sub/deeper", "/sub/one.bin", "/sub/two.bin"}));
    EXPECT_EQ(plain.size(), odd.size());

    // A folder that cannot be entered is a failure, never the listing of another folder.
    FtpFileMap missing;
    // The result is 0 and the map stays empty. An empty path fails too, instead of being read as
    // the root.
    EXPECT_EQ(ftp.ListDirectory("/no-such-folder", missing), 0);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(ftp.ListDirectory("", missing), 0);

    struct Case {
        const char* path;
        bool exists;
        std::uint64_t size;
    };
    // A path without a leading slash and one with backslashes find the same file as the normal
    // form. A folder is not a file here: "/sub" exists on the server, yet it is reported as
    // missing with size 0.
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
        // 99 is a marker that no case expects. For a missing file it must become 0, which shows
        // that the call clears the size instead of leaving the old value. The two size calls
        // differ in their result: one gives a bool, the other 1 or 0.
        std::uint64_t size = 99;
        EXPECT_EQ(ftp.GetRemoteFileSize(c.path, size), c.exists) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
        size = 99;
        EXPECT_EQ(ftp.GetFileSize(c.path, size), c.exists ? 1 : 0) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_TRUE(ftp.IsConnected()); // a missing file does not end the session
}

// When the server refuses the machine listing, the client has to fall back to the plain one by
// itself, and names, sizes and folder marks must still come out right. The size lookup has to work
// on such a server as well.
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
    // Accented letters and wide characters appear in the folder, the remote name and the local
    // name, so the lookup, the transfer and the local file must all keep the same UTF-8 bytes.
    const std::string name = "Ünïcødé 名前.bin";
    server->PutFile("ü/" + name, "payload");
    EXPECT_TRUE(ftp.FileExists("/ü/" + name));
    ASSERT_EQ(ftp.DownloadFile("/ü/" + name, local / name, kNoBound), 1);
    EXPECT_EQ(ReadFile(local / name), "payload");
}

TEST_F(FtpServerTest, SingleDownload) {
    StartServer();
    std::vector<_ftp_progress_info_> seen;
    // Keeps a copy of each report, so the whole course of the transfer can be checked after the
    // call returns.
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) { seen.push_back(p); });

    ASSERT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin", kNoBound), 1);
    EXPECT_EQ(ReadFile(local / "big.bin"), PatternBytes(600000, 3));
    ASSERT_FALSE(seen.empty());
    // One report comes per block read, and a block holds at most kReadBlock bytes, so 600000 /
    // kReadBlock, rounded down, is the least number of reports. Smaller reads only add to it.
    EXPECT_GE(seen.size(), 600000u / CFTPMan::kReadBlock);
    for (const auto& p : seen) {
        // The total is known from the first report on, and the received count never passes it.
        // File number 0 marks a single download; files of a list are numbered from 1.
        EXPECT_EQ(p.total, 600000u);
        EXPECT_EQ(p.fileNumber, 0u);
        EXPECT_LE(p.received, p.total);
    }
    EXPECT_EQ(seen.back().received, 600000u);
    EXPECT_EQ(seen.back().percent, 100);
    EXPECT_EQ(seen.back().localPath, (local / "big.bin").string());

    // An empty remote file gives an empty local file.
    ASSERT_EQ(ftp.DownloadFile("/empty.bin", local / "empty.bin", kNoBound), 1);
    EXPECT_TRUE(std::filesystem::exists(local / "empty.bin"));
    EXPECT_EQ(std::filesystem::file_size(local / "empty.bin"), 0u);

    // A second download replaces the first.
    server->PutFile("a.txt", "changed\n");
    WriteFile(local / "a.txt", "old");
    ASSERT_EQ(ftp.DownloadFile("/a.txt", local / "a.txt", kNoBound), 1);
    EXPECT_EQ(ReadFile(local / "a.txt"), "changed\n");
    // Exactly the three downloaded names may remain: a temporary file left beside them would fail
    // this.
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"a.txt", "big.bin", "empty.bin"}));
}

// In active mode the server opens the data connection back to the client. Both a listing and a
// download are tried, as each needs a data connection of its own. The three entries are deeper,
// one.bin and two.bin.
TEST_F(FtpServerTest, ActiveModeTransfersToo) {
    StartServer();
    ftp.SetPassive(0);
    FtpFileMap map;
    ASSERT_EQ(ftp.ListDirectory("/sub", map), 1);
    EXPECT_EQ(map.size(), 3u);
    ASSERT_EQ(ftp.DownloadFile("/sub/two.bin", local / "two.bin", kNoBound), 1);
    EXPECT_EQ(ReadFile(local / "two.bin"), PatternBytes(2000, 2));
}

TEST_F(FtpServerTest, FailedDownloadsLeaveTheLocalFileAlone) {
    StartServer();
    WriteFile(local / "keep.bin", "previous good file");

    // Three reasons to fail: the remote file is missing, the remote path is a folder, and the
    // local folder does not exist. In each case the result is 0 and keep.bin keeps its old
    // content, so a download must not open its target before it is sure of the new bytes.
    EXPECT_EQ(ftp.DownloadFile("/missing.bin", local / "keep.bin", kNoBound), 0);
    EXPECT_EQ(ftp.DownloadFile("/sub", local / "keep.bin", kNoBound), 0); // a folder
    EXPECT_EQ(ftp.DownloadFile("/a.txt", local / "no-such-dir" / "a.txt", kNoBound), 0);
    EXPECT_EQ(ReadFile(local / "keep.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"keep.bin"}));
    // None of these failures costs the session, so a caller can go on with the next file without a
    // new login.
    EXPECT_TRUE(ftp.IsConnected());
}

TEST_F(FtpServerTest, BrokenTransferIsAFailure) {
    // The server breaks off after 100000 of the 600000 bytes. The partial data must neither
    // replace the older local file nor stay behind under another name.
    StartServer({.breakAfter = 100000});
    WriteFile(local / "big.bin", "previous good file");
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin", kNoBound), 0);
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));

    // A list succeeds or fails as a whole: big.bin breaks, so one.bin must not appear either, and
    // the older big.bin stays.
    EXPECT_EQ(ftp.DownloadFiles({"/sub/one.bin", "/big.bin"}, local, Unbounded(2)), 0);
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));
}

TEST_F(FtpServerTest, SilentAndStalledServersTimeOut) {
    // Unlike a broken transfer, a stalled one sends no error: the data just stops coming. Only the
    // client's own time limits end it, and they are set short here to keep the test quick.
    StartServer({.stallAfter = 100000});
    ftp.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(2), std::chrono::seconds(1));
    WriteFile(local / "big.bin", "previous good file");
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin", kNoBound), 0);
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    EXPECT_EQ(FolderNames(local), (std::vector<std::string>{"big.bin"}));

    // A second server that accepts connections but sends no greeting, so the client waits for a
    // first reply that never comes.
    FtpTestServer silent({.silent = true});
    ASSERT_TRUE(silent.Start()) << silent.Error();
    CFTPMan quiet;
    Configure(quiet, silent);
    quiet.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(1), std::chrono::seconds(1));
    EXPECT_EQ(quiet.Connect(), CFTPMan::CONNECT_SERVER_FAIL);
    // It took the connection and said nothing: not answering, which a refused connection is not.
    EXPECT_EQ(quiet.GetFailure(), CFTPMan::Failure::NoAnswer) << quiet.GetFailureText();
    EXPECT_EQ(quiet.GetServerCode(), -1);
}

TEST_F(FtpServerTest, ListDownloadCountsOverAllFiles) {
    StartServer();
    std::vector<_ftp_progress_info_> seen;
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) { seen.push_back(p); });

    ASSERT_EQ(ftp.DownloadFiles({"/sub/two.bin", "/sub/one.bin"}, local, Unbounded(2)), 1);
    EXPECT_EQ(ReadFile(local / "one.bin"), PatternBytes(1000, 1));
    EXPECT_EQ(ReadFile(local / "two.bin"), PatternBytes(2000, 2));
    ASSERT_FALSE(seen.empty());
    // Total and received run over the whole list: 1000 + 2000 = 3000 from the first report on, not
    // the size of the current file.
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
    // Paths that are no files do not fail this call. The missing file and the folder share one
    // entry with an empty key and size 0, so three paths give two entries. Callers must look for
    // that key to notice a miss.
    ASSERT_EQ(ftp.ListFiles({"/sub/one.bin", "/nope.bin", "/sub"}, map), 1);
    EXPECT_EQ(map.size(), 2u);
    ASSERT_TRUE(map.count(""));
    EXPECT_EQ(map[""].size, 0u);
    EXPECT_EQ(ftp.ListFiles({}, map), 0);

    // One path that is no file fails the whole list before anything is written.
    std::filesystem::remove(local / "one.bin");
    std::filesystem::remove(local / "two.bin");
    EXPECT_EQ(ftp.DownloadFiles({"/sub/one.bin", "/nope.bin"}, local, Unbounded(2)), 0);
    // The files of the earlier download were removed above, so an empty folder proves that nothing
    // was written this time.
    EXPECT_TRUE(FolderNames(local).empty());
    // An empty list counts as a failure, not as a success with nothing to do.
    EXPECT_EQ(ftp.DownloadFiles({}, local, Unbounded(0)), 0);
}

TEST_F(FtpServerTest, StopEndsTheTransferAsAFailure) {
    StartServer();
    WriteFile(local / "big.bin", "previous good file");
    int blocks = 0;
    // The callback runs inside the download, so the stop is set while a transfer is under way,
    // right at its first block.
    ftp.SetProgressWindow([&](const _ftp_progress_info_&) {
        if (++blocks == 1)
            ftp.SetStopEvent();
    });
    EXPECT_EQ(ftp.DownloadFile("/big.bin", local / "big.bin", kNoBound), 0);
    EXPECT_EQ(blocks, 1); // ended right after the block that saw the stop
    EXPECT_EQ(ReadFile(local / "big.bin"), "previous good file");
    // A wait of zero just asks for the current state: once DownloadFile has returned, the transfer
    // must already be marked as done, even when it was stopped.
    EXPECT_TRUE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));

    // A list download stopped in its second file writes none of the files.
    ftp.CreateTransferEvents();
    std::filesystem::remove(local / "big.bin");
    // In key order a.txt is file 1 and big.bin file 2, so by the time of the stop a.txt has been
    // received in full. It must still not be kept.
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) {
        if (p.fileNumber == 2)
            ftp.SetStopEvent();
    });
    EXPECT_EQ(ftp.DownloadFiles({"/a.txt", "/big.bin"}, local, Unbounded(2)), 0);
    EXPECT_TRUE(FolderNames(local).empty());
}

TEST_F(FtpServerTest, AnotherThreadStopsAndLogsOut) {
    // The throttle stretches the transfer, so that this thread finds it still running when it
    // waits and logs out.
    StartServer({.throttle = 64 * 1024});
    // Atomic, because the progress callback sets it on the worker thread while this thread polls
    // it.
    std::atomic<bool> started{false};
    ftp.SetProgressWindow([&](const _ftp_progress_info_&) { started = true; });
    ASSERT_EQ(ftp.Connect(), CFTPMan::CONNECT_OK);

    // The -1 differs from both results a download can give here. The worker writes it, and it is
    // read after the join, which makes the plain int sound. Nothing between the thread's start and
    // the join may leave the test, since destroying a joinable thread ends the program.
    int result = -1;
    std::thread worker([&] { result = ftp.DownloadFile("/big.bin", local / "big.bin", kNoBound); });
    // The logout below ends the worker even when this fails.
    EXPECT_TRUE(qvtest::WaitFor([&] { return started.load(); }));
    EXPECT_FALSE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));
    ftp.FTPLogout(); // signals stop and waits for the transfer to end
    EXPECT_TRUE(ftp.WaitTransferDone(std::chrono::milliseconds(0)));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ftp.IsConnected());
    // Logging out gives up the events too, while the wait above still reports the transfer as
    // done.
    EXPECT_FALSE(ftp.HasTransferEvents());
    EXPECT_FALSE(std::filesystem::exists(local / "big.bin"));
    EXPECT_TRUE(FolderNames(local).empty());
}

// Bytes of every file below a folder.
std::uintmax_t FolderBytes(const std::filesystem::path& dir) {
    std::uintmax_t total = 0;
    // With an error code, a folder that cannot be opened counts as 0 bytes instead of throwing
    // inside the progress callback.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file(ec))
            total += e.file_size(ec);
    return total;
}

// A hostile server's huge file never fills the disk: one listed larger than its bound is not fetched at
// all, and one that sends more than it is listed with is stopped there. No part of either is kept.
TEST_F(FtpServerTest, DownloadsStopAtTheirBound) {
    // The log lies outside the download folder, so it neither counts towards the bytes measured
    // there nor shows up among its names.
    const std::filesystem::path commands = logs / "commands.txt";
    StartServer({.commandLog = commands, .endless = "endless.bin"});
    server->PutFile("huge.bin", "");
    std::filesystem::resize_file(server->Root() / "huge.bin", 3ull << 30); // sparse: no disk behind it
    server->PutFile("endless.bin", PatternBytes(500, 4));
    // The bound is 65536 bytes. The endless file is listed with 500, well below it, so it passes
    // the first check and has to be stopped by its listed size during the transfer.
    constexpr std::uint64_t kBound = 64 * 1024;

    // Every block of a transfer: how full the download folder is then. A run past 8 MiB is stopped.
    std::uintmax_t most = 0;
    ftp.SetProgressWindow([&](const _ftp_progress_info_& p) {
        most = std::max(most, FolderBytes(local));
        if (p.received > (8u << 20))
            ftp.SetStopEvent();
    });
    // Each case holds its download as a function, so single and list downloads can share one set
    // of checks.
    struct Case {
        const char* what;
        std::function<int()> download;
        std::string failure;
    };
    const Case cases[] = {
        {"listed larger than the bound", [&] { return ftp.DownloadFile("/huge.bin", local / "huge.bin", kBound); },
         "'/huge.bin' is 3221225472 bytes, more than the 65536 bytes allowed; it was not downloaded."},
        {"endless behind a small listing",
         [&] { return ftp.DownloadFile("/endless.bin", local / "endless.bin", kBound); },
         "'/endless.bin' sent more than the 500 bytes it is listed with; the download was stopped and removed."},
        {"one file of a list over its bound",
         [&] {
             return ftp.DownloadFiles({"/a.txt", "/huge.bin"}, local, {kBound, kBound});
         },
         "'/huge.bin' is 3221225472 bytes, more than the 65536 bytes allowed; it was not downloaded."},
        {"endless file in a list",
         [&] {
             return ftp.DownloadFiles({"/a.txt", "/endless.bin"}, local, {kBound, kBound});
         },
         "'/endless.bin' sent more than the 500 bytes it is listed with; the download was stopped and removed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.download(), 0);
        EXPECT_EQ(ftp.GetFailure(), CFTPMan::Failure::TooLarge);
        EXPECT_EQ(ftp.GetFailureText(), c.failure);
        EXPECT_TRUE(FolderNames(local).empty());
        // The peak is not reset between cases, so it covers the runs so far. It must stay within
        // the bound while data is still coming in, not just after the clean-up.
        EXPECT_LE(most, kBound);
    }
    // The size check works from the listing, before any RETR is sent. The second search shows that
    // the log does record such commands, without which the first would prove nothing.
    EXPECT_EQ(ReadFile(commands).find("RETR huge.bin"), std::string::npos) << "the huge file was never asked for";
    EXPECT_NE(ReadFile(commands).find("RETR endless.bin"), std::string::npos) << ReadFile(commands);

    // A success leaves no failure behind.
    ASSERT_EQ(ftp.DownloadFile("/a.txt", local / "a.txt", 6), 1);
    EXPECT_EQ(ftp.GetFailure(), CFTPMan::Failure::None);
    EXPECT_EQ(ftp.GetFailureText(), "");
}

// A folder listing is read up to a sane size; a longer one is not read at all, and the client says so.
TEST_F(FtpServerTest, ListingStopsAtItsBound) {
    StartServer();
    // 6000 names of at least 200 characters make more than 1200000 bytes of listing, above the
    // limit of 1048576 whatever else a line holds.
    const std::string padding(200, 'n');
    for (int i = 0; i < 6000; ++i)
        std::ofstream(server->Root() / "sub" / (padding + std::to_string(i)));
    FtpFileMap map;
    EXPECT_EQ(ftp.ListDirectory("/sub", map), 0);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(ftp.GetFailure(), CFTPMan::Failure::TooLarge);
    EXPECT_EQ(ftp.GetFailureText(), "The server's listing of '/sub' is larger than 1048576 bytes; it was not read.");
    // The file is there, but the lookup reads the listing of its folder, which is too long. False
    // alone therefore does not mean "missing": callers have to ask GetFailure to tell the two
    // apart.
    EXPECT_FALSE(ftp.FileExists("/sub/one.bin"));
    EXPECT_EQ(ftp.GetFailure(), CFTPMan::Failure::TooLarge);
    // A missing file is no failure of the client: it is just not there.
    EXPECT_FALSE(ftp.FileExists("/nothing.bin"));
    EXPECT_EQ(ftp.GetFailure(), CFTPMan::Failure::None);
}

class FtpTlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem")); }
    // Declared before dir, which takes its path from it; members are initialised in this order.
    qvtest::TempDir tmp{"qv-ftp-tls-"};
    std::filesystem::path dir = tmp.Path();
};

TEST_F(FtpTlsTest, TlsIsUsedWhenOfferedAndCanBeRequired) {
    FtpTestServer tls({.tlsCert = dir / "cert.pem", .tlsKey = dir / "key.pem", .tlsRequired = true});
    tls.PutFile("f.bin", PatternBytes(70000, 7));
    ASSERT_TRUE(tls.Start()) << tls.Error();

    // The server insists on TLS: the client's default (TLS when offered) gets through.
    CFTPMan trusted;
    Configure(trusted, tls);
    // The certificate is self-signed, so it serves as its own authority. The next client differs
    // in lacking this line, and that alone must make its connection fail.
    trusted.SetCAFile(dir / "cert.pem");
    ASSERT_EQ(trusted.Connect(), CFTPMan::CONNECT_OK);
    ASSERT_EQ(trusted.DownloadFile("/f.bin", tls.Scratch() / "f.bin", kNoBound), 1);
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
    // The same plain server accepts a client with default settings, so the refusal above comes
    // from requiring TLS and not from the server.
    CFTPMan lenient;
    Configure(lenient, plain);
    EXPECT_EQ(lenient.Connect(), CFTPMan::CONNECT_OK);
}

// What made a connection or a transfer fail is kept in words, where the server's last reply would
// mislead: a certificate for another name, a passive reply without an address, a data channel whose
// TLS fails.
TEST_F(FtpTlsTest, FailuresSayTheirCause) {
    // This certificate is made out to other.example, while the client connects to 127.0.0.1. It is
    // also given as the CA below, so the name is the one thing left to refuse.
    ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(dir / "other.pem", dir / "other-key.pem", "DNS:other.example"));
    // An empty ca sets no CA file. An empty text means that just the start of the message is
    // checked, as for the last case, whose ending is left open.
    struct Case {
        const char* what;
        FtpServerOptions options;
        std::filesystem::path ca;
        bool connects;
        CFTPMan::Failure failure;
        std::string text;
    };
    const Case cases[] = {
        {"certificate for another name",
         {.tlsCert = dir / "other.pem", .tlsKey = dir / "other-key.pem"},
         dir / "other.pem",
         false,
         CFTPMan::Failure::Tls,
         "The server's certificate was refused: SSL: no alternative certificate subject name matches target host "
         "name '127.0.0.1'."},
        {"passive reply without an address",
         {.badPassive = true},
         {},
         true,
         CFTPMan::Failure::DataConnection,
         "No data connection to the server could be made for the listing of '/': Couldn't interpret the "
         "227-response."},
        {"TLS of the data channel fails",
         {.tlsCert = dir / "cert.pem", .tlsKey = dir / "key.pem", .badDataTls = true},
         dir / "cert.pem",
         true,
         CFTPMan::Failure::DataConnection,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTestServer server(c.options);
        server.PutFile("f.bin", "payload");
        ASSERT_TRUE(server.Start()) << server.Error();
        CFTPMan ftp;
        Configure(ftp, server);
        if (!c.ca.empty())
            ftp.SetCAFile(c.ca);
        // Connecting uses the control connection alone, so the two data channel cases still log in
        // and fail later.
        ASSERT_EQ(ftp.Connect(), c.connects ? CFTPMan::CONNECT_OK : CFTPMan::CONNECT_SERVER_FAIL);
        if (c.connects) {
            // Both calls first read the listing of "/" to look up the file, and that already needs
            // a data connection. This is why the expected texts speak of the listing even after a
            // download.
            EXPECT_FALSE(ftp.FileExists("/f.bin"));
            EXPECT_EQ(ftp.DownloadFile("/f.bin", server.Scratch() / "f.bin", 100), 0);
        }
        EXPECT_EQ(ftp.GetFailure(), c.failure);
        if (!c.text.empty()) {
            EXPECT_EQ(ftp.GetFailureText(), c.text);
        } else {
            // rfind with position 0 can match at the very start only, so a result of 0 means that
            // the text begins with this prefix.
            EXPECT_EQ(ftp.GetFailureText().rfind("No data connection to the server could be made for the listing of "
                                                 "'/': ",
                                                 0),
                      0u)
                << ftp.GetFailureText();
        }
        EXPECT_TRUE(FolderNames(server.Scratch()).empty());
    }
}

} // namespace
