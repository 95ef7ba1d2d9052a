#include "platform/sys/UserFile.h"

#include "testkit/NotAFile.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <future>

using qvtest::TempDir;

// A device, a pipe, a socket or a folder is refused with its reason, at once (a pipe with no writer
// would hold a plain open for ever), and so is a name that is missing.
TEST(UserFile, TakesRegularFilesOnlyAndSaysWhyWithoutWaiting) {
    TempDir dir;
    auto cases = qvtest::MakeNotFiles(dir.Path(), "picked", ".dat");
    ASSERT_EQ(cases.size(), 3u);
    std::filesystem::create_directory(dir / "folder.dat");
    cases.push_back({"folder", dir / "folder.dat", "It is a folder, not a file."});
    cases.push_back({"missing", dir / "missing.dat", "The file cannot be opened: No such file or directory."});
    const qvtest::FifoWatch watch(cases);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto opened = std::async(std::launch::async, [&] { return platform::UserFile::Open(c.path); }).get();
        EXPECT_FALSE(opened.IsOpen());
        EXPECT_EQ(opened.Error(), c.why);
        std::string why;
        EXPECT_FALSE(platform::ReadUserFile(c.path, 1 << 20, &why));
        EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(watch.Freed());
}

// A regular file is read whole up to its bound and refused past it, also through a link; the
// descriptor it hands over blocks again, as a plain open's would.
TEST(UserFile, ReadsRegularFilesUpToTheirBound) {
    TempDir dir;
    TempDir::Write(dir / "ten.txt", "0123456789");
    std::filesystem::create_symlink(dir / "ten.txt", dir / "link.txt");
    TempDir::Write(dir / "empty.txt", "");
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::optional<std::string> bytes;
        std::string why;
    };
    const Case cases[] = {
        {"ten.txt", 10, "0123456789", ""},
        {"link.txt", 64, "0123456789", ""},
        {"ten.txt", 9, std::nullopt, "The file is larger than 9 bytes."},
        {"empty.txt", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        std::string why;
        EXPECT_EQ(platform::ReadUserFile(dir / c.name, c.limit, &why), c.bytes);
        EXPECT_EQ(why, c.why);
    }
    platform::UserFile file = platform::UserFile::Open(dir / "ten.txt");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_EQ(::fcntl(file.Fd(), F_GETFL) & O_NONBLOCK, 0);
    const int fd = file.Release();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(::close(fd), 0);
}

TEST(UserFile, BoundsAreNamedInWholeUnits) {
    EXPECT_EQ(platform::BytesText(1 << 20), "1 MiB");
    EXPECT_EQ(platform::BytesText(16u << 20), "16 MiB");
    EXPECT_EQ(platform::BytesText(640 << 10), "640 KiB");
    EXPECT_EQ(platform::BytesText(1500), "1500 bytes");
    EXPECT_EQ(platform::BytesText(1), "1 byte");
}
