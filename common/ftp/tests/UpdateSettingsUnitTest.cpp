// The per-user update settings file and the private download folder.
#include "common/ftp/UpdateSettings.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests below change environment variables, which belong to the whole process, so the fixture
// records them first and puts them back afterwards. A test that sets another variable has to add
// its name to the list in SetUp.
class UpdateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // nullopt records that a variable was not set, which is different from being set to an
        // empty text.
        for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
            else
                saved.emplace_back(name, std::nullopt);
    }
    void TearDown() override {
        // A variable that was absent is removed again; setting it to "" instead would leave the
        // environment changed for later tests.
        for (const auto& [name, value] : saved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }

    // Writes the same update.ini each time and returns its path. The mode is set by chmod after
    // writing because the mode of a newly created file depends on the umask. The stream is a
    // temporary, so it is closed before chmod runs.
    std::filesystem::path Write(const std::string& text, mode_t mode) {
        auto p = dir / "update.ini";
        std::ofstream(p, std::ios::trunc) << text;
        ::chmod(p.c_str(), mode);
        return p;
    }

    // This must stay above dir, which is initialised from it: members are initialised in the order
    // they are declared.
    qvtest::TempDir tmp{"qv-settings-"};
    std::filesystem::path dir = tmp.Path();
    // The values are copied into strings because a later setenv may invalidate the pointer that
    // getenv returned. The names are string literals, so keeping their pointers is fine.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// The file mode decides between three outcomes. With 0600 or 0400 the whole file is used. With
// 0640 or 0604 others can read the password, so the server and key are used but the login is
// withheld. With 0620 or 0602 others could change the content, so nothing is taken from it.
TEST_F(UpdateSettingsTest, LoginOnlyFromAFileOnlyTheUserCanRead) {
    const std::string text = "[UPDATE]\nSERVER=updates.example\nUSER=mlx\nPASSWORD=p@ss word\nREQUIRE_TLS=1\n"
                             "CA_FILE=/etc/ca.pem\nPUBLIC_KEY=MCowBQYDK2VwAyEA\n";
    // The flags are the expected results: found means the settings are used, login that user and
    // password are filled in, and refused that just the login was withheld.
    struct Case {
        mode_t mode;
        bool found;
        bool login;
        bool refused;
    };
    const Case cases[] = {
        {0600, true, true, false},   {0400, true, true, false},   {0640, true, false, true},
        {0604, true, false, true},   {0620, false, false, false}, // others may change it: not used at all
        {0602, false, false, false},
    };
    for (const auto& c : cases) {
        const auto file = Write(text, c.mode);
        const auto s = ftp::LoadUpdateSettings(file);
        EXPECT_EQ(s.found, c.found) << std::oct << c.mode;
        EXPECT_EQ(s.loginRefused, c.refused) << std::oct << c.mode;
        EXPECT_EQ(s.user, c.login ? "mlx" : "") << std::oct << c.mode;
        EXPECT_EQ(s.password, c.login ? "p@ss word" : "") << std::oct << c.mode;
        EXPECT_EQ(s.server, c.found ? "updates.example" : "") << std::oct << c.mode;
        // The file asks for TLS, so the flag follows found: a file that is not used leaves it at
        // false.
        EXPECT_EQ(s.requireTLS, c.found) << std::oct << c.mode;
        EXPECT_EQ(s.publicKey, c.found ? "MCowBQYDK2VwAyEA" : "") << std::oct << c.mode;
        // The reason never carries a value from the file.
        EXPECT_EQ(s.problem.find("p@ss"), std::string::npos);
        // A reason is expected whenever the login is not available, also for 0640, where the rest
        // of the file is used.
        EXPECT_EQ(s.problem.empty(), c.login) << std::oct << c.mode;
    }

    const auto none = ftp::LoadUpdateSettings(dir / "missing.ini");
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.user.empty());
    EXPECT_FALSE(none.problem.empty());
}

// An absolute XDG_CONFIG_HOME wins. A relative one is ignored as if it were not set, and the path
// falls back to .config below HOME.
TEST_F(UpdateSettingsTest, SettingsFileFollowsTheUsersConfigFolder) {
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(ftp::UpdateSettingsFile("mirelux"), dir / "mirelux" / "update.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    ::setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(ftp::UpdateSettingsFile("mirelux"), dir / ".config" / "mirelux" / "update.ini");
}

TEST_F(UpdateSettingsTest, DownloadFolderIsPrivate) {
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // The call also creates the folder, including the missing "cache" level above it, so the stat
    // below succeeds without any setup.
    const auto folder = ftp::UpdateDownloadFolder();
    EXPECT_EQ(folder, dir / "cache" / "fennrick");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder others can reach into is made private again; a symbolic link is refused.
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(ftp::EnsurePrivateFolder(folder));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::create_directory_symlink(folder, dir / "link");
    EXPECT_FALSE(ftp::EnsurePrivateFolder(dir / "link"));
    // An ordinary file under the folder's name must be refused as well, not replaced.
    std::ofstream(dir / "plain-file") << "x";
    EXPECT_FALSE(ftp::EnsurePrivateFolder(dir / "plain-file"));
}

// A folder of the expected name that another account made first neither blocks the download folder
// nor is used: the runtime folder, else a fresh private folder of this process, takes its place.
TEST_F(UpdateSettingsTest, DownloadFolderOfAnotherOwnerIsPassedOver) {
    // Any user id will do that is not the one running the test. Giving a folder to it with chown
    // needs privilege, so the ASSERTs below stop the test for an ordinary user.
    constexpr uid_t kOther = 4242;
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    // The folder for the last fallback has to exist beforehand.
    std::filesystem::create_directories(dir / "tmp");
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    // The mode becomes 0777 below, so missing access cannot be the reason for passing this folder
    // over; what remains is its owner.
    std::filesystem::create_directories(dir / "cache" / "fennrick");
    ASSERT_EQ(::chown((dir / "cache" / "fennrick").c_str(), kOther, kOther), 0);
    ::chmod((dir / "cache" / "fennrick").c_str(), 0777);

    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    EXPECT_EQ(ftp::UpdateDownloadFolder(), dir / "run" / "fennrick");

    // Now the runtime folder is taken by the other account too, which leaves just the fallback
    // below TMPDIR.
    std::filesystem::create_directories(dir / "run" / "fennrick");
    ASSERT_EQ(::chown((dir / "run" / "fennrick").c_str(), kOther, kOther), 0);
    const auto fresh = ftp::UpdateDownloadFolder();
    EXPECT_EQ(fresh.parent_path(), dir / "tmp");
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means the name
    // begins with "fennrick-". The rest of the name is left open.
    EXPECT_EQ(fresh.filename().string().rfind("fennrick-", 0), 0u);
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place would be seen as such
    // and not as its target.
    ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ftp::UpdateDownloadFolder(), fresh); // one per process
    // The other account's folders are left as they were.
    ASSERT_EQ(::stat((dir / "cache" / "fennrick").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}

// Settings never come from a shared folder, a symbolic link or another account's file.
TEST_F(UpdateSettingsTest, NoSettingsFromASharedFolderALinkOrAnotherOwner) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no folder of the user's own, and the path is empty.
    // Loading that empty path must then give a reason that names both variables.
    EXPECT_EQ(ftp::UpdateSettingsFile("mirelux"), std::filesystem::path());
    const auto none = ftp::LoadUpdateSettings(ftp::UpdateSettingsFile("mirelux"));
    EXPECT_FALSE(none.found);
    EXPECT_NE(none.problem.find("neither XDG_CONFIG_HOME nor HOME"), std::string::npos);

    const std::string text = "[UPDATE]\nSERVER=evil.example\nUSER=u\nPASSWORD=p\nPUBLIC_KEY=k\n";
    // The file belongs to the user and has mode 0600, so read directly it would be accepted. That
    // leaves the link, and after the chown below the owner, as the reason for refusing it.
    const auto real = Write(text, 0600);
    std::filesystem::create_symlink(real, dir / "link.ini");
    const auto linked = ftp::LoadUpdateSettings(dir / "link.ini");
    EXPECT_FALSE(linked.found);
    EXPECT_TRUE(linked.server.empty());
    EXPECT_NE(linked.problem.find("symbolic link"), std::string::npos);

    // The mode stays 0600; the owner is the one thing that changes.
    ASSERT_EQ(::chown(real.c_str(), 4242, 4242), 0);
    const auto foreign = ftp::LoadUpdateSettings(real);
    EXPECT_FALSE(foreign.found);
    EXPECT_TRUE(foreign.server.empty());
}

// Each wrong or missing value is named once the file is read; none of its values is repeated.
TEST_F(UpdateSettingsTest, WrongValuesAreNamed) {
    // The warnings are the expected beginnings, in the order in which they must be reported.
    struct Case {
        const char* body;
        std::vector<std::string> warnings;
        bool requireTLS;
    };
    const std::string key = "PUBLIC_KEY=CtCnraJTjcTCjDQjL6M16HbOdsPYK3VhmHlqMRnIorU=\n";
    // The TLS values show the rule: "yes" turns it on, "off" or a missing key leaves it off, and
    // the unclear "maybe" is warned about but still counts as on. In SERVER, a port as in "h:21"
    // or a scheme is named as wrong, while the IPv6 address "::1" passes despite its colons.
    const Case cases[] = {
        {"SERVER=h\nUSER=u\nPASSWORD=p\nREQUIRE_TLS=yes\n", {"PUBLIC_KEY is missing"}, true},
        {"SERVER=h\nUSER=u\nPASSWORD=p\nREQUIRE_TLS=maybe\nPUBLIC_KEY=abc\n",
         {"REQUIRE_TLS is not", "PUBLIC_KEY is not an Ed25519"},
         true},
        {"SERVER=h:21\nUSER=u\nPASSWORD=p\nREQUIRE_TLS=off\n",
         {"SERVER must be a host", "PUBLIC_KEY is missing"},
         false},
        {"SERVER=ftp://h\nUSER=u\nCA_FILE=/nonexistent/ca.pem\n",
         {"SERVER must be a host", "USER and PASSWORD", "PUBLIC_KEY is missing", "CA_FILE cannot be read"},
         false},
        {"USER=u\nPASSWORD=p\n", {"SERVER is missing", "PUBLIC_KEY is missing"}, false},
        {"SERVER=::1\nUSER=u\nPASSWORD=p\n", {"PUBLIC_KEY is missing"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto s = ftp::LoadUpdateSettings(Write(std::string("[UPDATE]\n") + c.body, 0600));
        // This has to be an ASSERT, because the loop below indexes s.warnings by the expected
        // count.
        ASSERT_EQ(s.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(s.warnings[i].rfind(c.warnings[i], 0), 0u) << s.warnings[i];
        EXPECT_EQ(s.requireTLS, c.requireTLS);
    }
    const auto good = ftp::LoadUpdateSettings(Write("[UPDATE]\nSERVER=h\nUSER=u\nPASSWORD=p\n" + key, 0600));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(good.warnings.empty()) << good.warnings.front();
    EXPECT_TRUE(good.Configured());
}

} // namespace
