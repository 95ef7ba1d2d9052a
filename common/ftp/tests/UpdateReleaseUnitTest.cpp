// The release list of the signed version file: its lines and the check of a downloaded file against it.
#include "common/ftp/UpdateRelease.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

namespace {

// This is the SHA-256 of the three bytes "abc", in lower-case hex. The second test computes it
// from a real file, so a wrong digit here would show up there.
const std::string kHashOfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The version section is put in front of each body, so a refused case fails over its release lines
// and not over a missing version. The list is returned even when ok is false, so callers must look
// at ok first.
ftp::ReleaseList Parse(const std::string& body, std::string& problem, bool& ok) {
    ftp::ReleaseList list;
    ok = ftp::ParseReleaseList(ini::IniFile::Parse("[VERSION]\nVER=1.2.3.5\n" + body), list, problem);
    return list;
}

TEST(UpdateRelease, ListLinesAreReadOrRefusedWhole) {
    std::string problem;
    bool ok = false;
    // The two lines differ in form on purpose: blanks around the equals sign against none, and a
    // hash in lower case against one in upper case. A size of 0 is accepted.
    const auto list =
        Parse("[RELEASE]\nsetup.run = 3 " + kHashOfAbc + "\nReadme.txt=0 " + std::string(64, 'E') + "\n", problem, ok);
    ASSERT_TRUE(ok) << problem;
    EXPECT_EQ(list.version, "1.2.3.5");
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files.at("setup.run").size, 3u);
    EXPECT_EQ(list.files.at("setup.run").sha256, kHashOfAbc);
    // The hash was written with 'E' and comes back with 'e'. FileSha256 gives lower case too, so
    // the two forms agree when a file is checked.
    EXPECT_EQ(list.files.at("Readme.txt").sha256, std::string(64, 'e'));

    // Each body after the first two breaks one rule of an otherwise good line. For example,
    // substr(1) leaves 63 of the 64 digits, and 'g' is the first letter past the hex digits.
    const std::pair<const char*, std::string> bad[] = {
        {"no section", ""},
        {"empty section", "[RELEASE]\n"},
        {"no hash", "[RELEASE]\nsetup.run=3\n"},
        {"short hash", "[RELEASE]\nsetup.run=3 " + kHashOfAbc.substr(1) + "\n"},
        {"not hex", "[RELEASE]\nsetup.run=3 " + std::string(64, 'g') + "\n"},
        {"size not a number", "[RELEASE]\nsetup.run=3k " + kHashOfAbc + "\n"},
        {"negative size", "[RELEASE]\nsetup.run=-3 " + kHashOfAbc + "\n"},
        {"folder in the name", "[RELEASE]\nbin/setup.run=3 " + kHashOfAbc + "\n"},
        {"listed twice", "[RELEASE]\nsetup.run=3 " + kHashOfAbc + "\nsetup.run=3 " + kHashOfAbc + "\n"},
    };
    for (const auto& [name, body] : bad) {
        SCOPED_TRACE(name);
        // Without this, the message of the previous case could satisfy the check that a reason is
        // given.
        problem.clear();
        Parse(body, problem, ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(problem.empty());
    }
}

TEST(UpdateRelease, AFileIsTrustedOnlyUnderItsListedNameSizeAndHash) {
    qvtest::TempDir dir;
    const auto abc = dir.Path() / "abc";
    qvtest::TempDir::Write(abc, "abc");
    EXPECT_EQ(ftp::FileSha256(abc), kHashOfAbc);
    EXPECT_EQ(ftp::ReleaseLine("setup.run", abc), "setup.run=3 " + kHashOfAbc);

    ftp::ReleaseList list;
    list.version = "1.2.3.5";
    // The same 3-byte file is held against three entries: a matching one, one with the right size
    // and a wrong hash, and one with the right hash and size 4. Each message is thus tied to a
    // single cause.
    list.files["setup.run"] = {3, kHashOfAbc};
    list.files["mirelux"] = {3, std::string(64, '0')};
    list.files["fennrick"] = {4, kHashOfAbc};
    // An empty string means the file is accepted; otherwise the text is the reason for refusing
    // it.
    EXPECT_EQ(ftp::CheckReleaseFile(list, "setup.run", abc), "");
    EXPECT_EQ(ftp::CheckReleaseFile(list, "mirelux", abc), "SHA-256 differs from the signed release list");
    EXPECT_EQ(ftp::CheckReleaseFile(list, "fennrick", abc), "size differs from the signed release list");
    EXPECT_EQ(ftp::CheckReleaseFile(list, "other.run", abc), "not in the signed release list of version 1.2.3.5");
    EXPECT_EQ(ftp::CheckReleaseFile(list, "setup.run", dir.Path() / "missing"), "file cannot be read");
}

} // namespace
