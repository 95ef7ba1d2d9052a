// The per-user update settings file and the private download folder.
#include "common/ftp/UpdateSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UpdateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
            else
                saved.emplace_back(name, std::nullopt);
        dir = std::filesystem::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path Write(const std::string& text, mode_t mode) {
        auto p = dir / "update.ini";
        std::ofstream(p, std::ios::trunc) << text;
        ::chmod(p.c_str(), mode);
        return p;
    }

    std::filesystem::path dir;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(UpdateSettingsTest, LoginOnlyFromAFileOnlyTheUserCanRead) {
    const std::string text = "[UPDATE]\nSERVER=updates.example\nUSER=mlx\nPASSWORD=p@ss word\nREQUIRE_TLS=1\n"
                             "CA_FILE=/etc/ca.pem\nPUBLIC_KEY=MCowBQYDK2VwAyEA\n";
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
        EXPECT_EQ(s.requireTLS, c.found) << std::oct << c.mode;
        EXPECT_EQ(s.publicKey, c.found ? "MCowBQYDK2VwAyEA" : "") << std::oct << c.mode;
        // The reason never carries a value from the file.
        EXPECT_EQ(s.problem.find("p@ss"), std::string::npos);
        EXPECT_EQ(s.problem.empty(), c.login) << std::oct << c.mode;
    }

    const auto none = ftp::LoadUpdateSettings(dir / "missing.ini");
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.user.empty());
    EXPECT_FALSE(none.problem.empty());
}

TEST_F(UpdateSettingsTest, SettingsFileFollowsTheUsersConfigFolder) {
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(ftp::UpdateSettingsFile("mirelux"), dir / "mirelux" / "update.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    ::setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(ftp::UpdateSettingsFile("mirelux"), dir / ".config" / "mirelux" / "update.ini");
}

TEST_F(UpdateSettingsTest, DownloadFolderIsPrivate) {
    ::setenv("TMPDIR", dir.c_str(), 1);
    const auto folder = ftp::UpdateDownloadFolder();
    EXPECT_EQ(folder.parent_path(), dir);
    EXPECT_EQ(folder.filename(), "Fennrick-" + std::to_string(::geteuid()));

    ASSERT_TRUE(ftp::EnsurePrivateFolder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder others can reach into is made private again; a symbolic link is refused.
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(ftp::EnsurePrivateFolder(folder));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::create_directory_symlink(folder, dir / "link");
    EXPECT_FALSE(ftp::EnsurePrivateFolder(dir / "link"));
    std::ofstream(dir / "plain-file") << "x";
    EXPECT_FALSE(ftp::EnsurePrivateFolder(dir / "plain-file"));
}

} // namespace
