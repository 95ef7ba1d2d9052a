// Rules of the FTP client that need no server: paths, local names, listing lines and progress figures.
#include "common/ftp/FTPMan.h"
#include "common/ftp/FtpListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FtpPaths, ParentAndNameParts) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    // A trailing separator is dropped before splitting, so "/update/" has the name "update" and
    // the parent "/". A name without a separator has an empty parent, and the root itself has
    // neither part. Separators are left as they are: "a\b\c.txt" gives "a\b".
    const Case cases[] = {
        {"", "", ""},
        {"/MLX", "/", "MLX"},
        {"MLX", "", "MLX"},
        {"/update/setup.run", "/update", "setup.run"},
        {"/update/sub/", "/update", "sub"},
        {"/update/", "/", "update"},
        {"a\\b\\c.txt", "a\\b", "c.txt"},
        {"\\c.txt", "", "c.txt"}, // backslash paths have no "/" root
        {"/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFTPMan::GetParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(CFTPMan::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(CFTPMan::GetFileNamePart(c.path), c.name) << c.path;
    }
}

TEST(FtpPaths, Normalize) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Backslashes become slashes, runs of them shrink to one, and a trailing one goes unless it is
    // the whole path. A relative path stays relative: "update" gets no leading slash.
    const Case cases[] = {
        {"\\update\\files\\", "/update/files"},
        {"//update//files//", "/update/files"},
        {"/", "/"},
        {"\\", "/"},
        {"update", "update"},
        {"/a///b", "/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFTPMan::NormalizePath(c.in), c.out) << c.in;
}

TEST(FtpPaths, SafeLocalNameKeepsOnlyAUsableLastComponent) {
    struct Case {
        const char* remote;
        const char* local;
    };
    // What follows the last separator of either kind is kept, so "..\..\evil.sh" gives "evil.sh".
    // An empty result means there is no usable name, as for dots alone or a control character.
    // Unlike GetFileName, "folder/" gives nothing here, since nothing follows its separator.
    const Case cases[] = {
        {"setup.run", "setup.run"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\evil.sh", "evil.sh"},
        {"/abs/path/tool", "tool"},
        {"..", ""},
        {".", ""},
        {"folder/", ""},
        {"", ""},
        {"bad\nname", ""},
        {"Ünïcødé.bin", "Ünïcødé.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFTPMan::SafeLocalName(c.remote), c.local) << c.remote;
}

TEST(FtpListing, MachineListingLines) {
    // The facts end at the first space and the rest is the name. Their order is free: the type
    // comes late here and first in the next line. The line end is not part of the name.
    auto file =
        ftp::ParseMachineListLine("modify=20261217031020;perm=radfwMT;size=2000;type=file;unique=fe00g; b.bin\r\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "b.bin");
    EXPECT_FALSE(file->folder);
    EXPECT_EQ(file->size, 2000u);
    EXPECT_EQ(file->written.wYear, 2026);
    EXPECT_EQ(file->written.wMonth, 12);
    EXPECT_EQ(file->written.wDay, 17);
    EXPECT_EQ(file->written.wHour, 3);
    EXPECT_EQ(file->written.wMinute, 10);
    EXPECT_EQ(file->written.wSecond, 20);

    // Spaces inside the name are kept as they are, both of them, and a line without a line end is
    // read just the same.
    auto dir = ftp::ParseMachineListLine("type=dir;modify=20250101000000; name with  spaces");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->folder);
    EXPECT_EQ(dir->name, "name with  spaces");

    // The folder's entry for itself is a valid line marked to be skipped, which differs from a
    // line that cannot be read at all.
    auto self = ftp::ParseMachineListLine("type=cdir;modify=20250101000000; .");
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->skip);

    EXPECT_FALSE(ftp::ParseMachineListLine("garbage"));
    // Without a type, a file cannot be told from a folder, so the line is rejected although its
    // size is fine.
    EXPECT_FALSE(ftp::ParseMachineListLine("size=12; no-type"));
    EXPECT_FALSE(ftp::ParseMachineListLine(""));
}

TEST(FtpListing, PlainListingLines) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        bool folder;
        std::uint64_t size;
        int year, month, day, hour, minute;
    };
    // A Unix line has either a time or a year. With a time, the year is the 2026 passed in; with a
    // year, the time is 0:00. Of a link, the part before the arrow is the name. Two-digit DOS
    // years give 2026 for 26 and 1999 for 99; 12:05AM is hour 0 and 03:10PM hour 15.
    const Case cases[] = {
        {"-rw-r--r--   1 root     root         2000 Dec 17 03:10 b.bin", true, "b.bin", false, 2000, 2026, 12, 17, 3,
         10},
        {"drwxr-xr-x   2 u g 4096 Jan  2  2024 my folder", true, "my folder", true, 4096, 2024, 1, 2, 0, 0},
        {"lrwxrwxrwx   1 u g 7 Mar 3 10:00 link -> target", true, "link", false, 7, 2026, 3, 3, 10, 0},
        {"12-17-26  03:10PM                 2000 setup.run", true, "setup.run", false, 2000, 2026, 12, 17, 15, 10},
        {"01-02-99  12:05AM       <DIR>          old", true, "old", true, 0, 1999, 1, 2, 0, 5},
        {"total 12", false, "", false, 0, 0, 0, 0, 0, 0},
        {"-rw-r--r-- 1 u g notanumber Dec 17 03:10 x", false, "", false, 0, 0, 0, 0, 0, 0},
        {"", false, "", false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto e = ftp::ParsePlainListLine(c.line, 2026);
        // An ASSERT, as the checks below read the entry and need it to exist.
        ASSERT_EQ(e.has_value(), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_EQ(e->name, c.name) << c.line;
        EXPECT_EQ(e->folder, c.folder) << c.line;
        EXPECT_EQ(e->size, c.size) << c.line;
        EXPECT_EQ(e->written.wYear, c.year) << c.line;
        EXPECT_EQ(e->written.wMonth, c.month) << c.line;
        EXPECT_EQ(e->written.wDay, c.day) << c.line;
        EXPECT_EQ(e->written.wHour, c.hour) << c.line;
        EXPECT_EQ(e->written.wMinute, c.minute) << c.line;
    }
}

// Every entry of a listing is keyed directly below the listed folder: a name whose backslash the key
// would turn into a "/" is left out; a folder's trailing backslash is only a separator.
TEST(FtpListing, EntriesAreKeyedBelowTheListedFolder) {
    CFTPMan ftp;
    ftp.SetUTF8Names(1);
    FtpFileMap map;
    // DOS and Unix lines are mixed, so the style is judged line by line. With its backslash
    // turned, "..\MLX" would point outside /update and "lang\setup.run" into a subfolder; both are
    // dropped without failing the call.
    ASSERT_TRUE(ftp.AddListing("12-17-26  03:10AM                 2000 ..\\MLX\r\n"
                               "12-17-26  03:10AM                 2000 setup.run\r\n"
                               "-rw-r--r--    1 ftp      ftp            64 Dec 17 03:10 lang\\setup.run\r\n"
                               "drwxr-xr-x    2 ftp      ftp          4096 Dec 17 03:10 lang\\\r\n",
                               false, "/update", 2026, map));
    std::vector<std::string> keys;
    for (const auto& [key, info] : map)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"/update/lang", "/update/setup.run"}));
    EXPECT_EQ(map.at("/update/lang").folder, 1);
}

TEST(FtpProgress, RateUnitsAndTimeLeft) {
    // total, received, elapsed ms -> rate (bytes/s), hours, minutes, seconds, percent
    struct Case {
        std::uint64_t total, received;
        std::uint32_t ms;
        int rate, h, m, s, percent;
    };
    // Percentages are cut, not rounded: 1048577 of 3145728 is 33, and 1 of 60 is 1. The unit
    // chosen for the received bytes also rounds the time left, so crossing from 1024 to 1025 bytes
    // turns 1 second into 0.
    const Case cases[] = {
        // under 0.1 s: no rate, no time left
        {1000, 500, 99, 0, 0, 0, 0, 50},
        // 1,024 bytes are counted in bytes: 1024 B/s, 1024 B left -> 1 s
        {2048, 1024, 1000, 1024, 0, 0, 1, 50},
        // 1,025 bytes switch to KiB: rate 1.0009 KiB/s -> 1025 B/s; (2048-1025)/1024 = 0 KiB left
        {2048, 1025, 1000, 1025, 0, 0, 0, 50},
        // 1,048,577 bytes switch to MiB; 1 MiB left at 1.000001 MiB/s truncates to 0 s
        {3 * 1048576ull, 1048577, 1000, 1048577, 0, 0, 0, 33},
        // 5,000 s left: 1 hour 23 minutes
        {5001, 1, 1000, 1, 1, 23, 0, 0},
        // 125 s left: 2 minutes 5 seconds
        {126, 1, 1000, 1, 0, 2, 5, 0},
        // 59 s left
        {60, 1, 1000, 1, 0, 0, 59, 1},
        // nothing expected
        {0, 10, 1000, 10, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        _ftp_progress_counters_ counters;
        counters.total = c.total;
        counters.received = c.received;
        // The start lies 256 ticks before the wrap. After 1000 ms the current tick is 744, and the
        // unsigned difference is still 1000.
        counters.startTick = 0xFFFFFF00u; // ticks wrap: the difference still counts
        counters.currentTick = counters.startTick + c.ms;
        counters.fileNumber = 2;
        counters.fileName = "b.bin";
        _ftp_progress_info_ p;
        CFTPMan::UpdateProgress(counters, p);
        EXPECT_EQ(p.rate, c.rate) << c.total << "/" << c.received;
        EXPECT_EQ(p.hours, c.h) << c.total << "/" << c.received;
        EXPECT_EQ(p.minutes, c.m) << c.total << "/" << c.received;
        EXPECT_EQ(p.seconds, c.s) << c.total << "/" << c.received;
        EXPECT_EQ(p.percent, c.percent) << c.total << "/" << c.received;
        EXPECT_EQ(p.fileNumber, 2u);
        EXPECT_EQ(p.fileName, "b.bin");
    }
}

TEST(FtpConnect, IncompleteSettingsOpenNothing) {
    struct Case {
        const char* host;
        const char* user;
        const char* password;
        std::uint32_t port;
    };
    // Each row spoils one setting: an empty password, user or host, a port of 0 or above 65535, or
    // a host that carries a path, a user or a malformed IPv6 address.
    const Case cases[] = {
        {"127.0.0.1", "user", "", 21},        {"127.0.0.1", "", "pw", 21},        {"", "user", "pw", 21},
        {"127.0.0.1", "user", "pw", 0},       {"127.0.0.1", "user", "pw", 70000}, {"127.0.0.1/evil", "user", "pw", 21},
        {"user@127.0.0.1", "user", "pw", 21}, {"::1/evil", "user", "pw", 21},     {"fe80::1:x", "user", "pw", 21},
    };
    for (const auto& c : cases) {
        CFTPMan ftp;
        ftp.SetHost(c.host);
        ftp.SetUser(c.user);
        ftp.SetPassword(c.password);
        ftp.SetPort(c.port);
        // Incomplete settings have a result of their own, apart from a server failure. The
        // response code of -1 below fits that: no reply was received.
        EXPECT_EQ(ftp.Connect(), CFTPMan::CONNECT_INCOMPLETE) << c.host << " " << c.port;
        EXPECT_FALSE(ftp.IsConnected());
        EXPECT_EQ(ftp.GetLastResponseCode(), -1);
    }
}

} // namespace
