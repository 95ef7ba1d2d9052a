// Rules of the update check that need no server: modes, version comparison, paths, the version file.
#include "framework/update/UpdaterHelper.h"

#include "common/LoggerEx.h"
#include "common/ftp/FTPMan.h"
#include "platform/sys/ExeDir.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Args = std::vector<std::string>;

// A mode depends on the whole argument list, not on finding a known word in it. One exact,
// lower-case argument gives 0 for updater_pass or 1 for updatertool_update. A second argument,
// another case or an empty string gives 2, even with the background flag set. The flag counts only
// when there are no arguments: 1 and -5 give 3, 0 gives 2.
TEST(UpdaterMode, FromArguments) {
    struct Case {
        Args args;
        int background;
        int mode;
    };
    const Case cases[] = {
        {{}, 1, 3},
        {{}, 0, 2},
        {{}, -5, 3},
        {{"updater_pass"}, 1, 0},
        {{"updater_pass"}, 0, 0},
        {{"updatertool_update"}, 1, 1},
        {{"UPDATER_PASS"}, 1, 2},
        {{""}, 1, 2},
        {{"something"}, 1, 2},
        {{"updater_pass", "x"}, 1, 2},
        {{"updatertool_update", "updater_pass"}, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUpdaterHelper::ModeFromArguments(c.args, c.background), c.mode)
            << (c.args.empty() ? "(none)" : c.args[0]) << " / " << c.args.size();
}

// Member order matters here: helper is built from ftp and dir from tmp, so each source must be
// declared before its user.
class UpdaterSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // Adds up the requested pauses instead of sleeping, so a test can check how long the
        // helper would have waited without taking that time.
        helper.SetPauseForTesting([this](std::chrono::milliseconds ms) { paused += ms; });
    }
    // The logger is a singleton that outlives the fixture, so its state would otherwise carry over
    // into the next test.
    void TearDown() override { CLoggerEx::GetInstance().Clear(); }

    CFTPMan ftp;
    CUpdaterHelper helper{ftp};
    std::chrono::milliseconds paused{0};
    qvtest::TempDir tmp{"qv-upd-unit-"};
    std::filesystem::path dir = tmp.Path();
};

TEST_F(UpdaterSteps, CompareVersionByNumbers) {
    struct Case {
        const char* current;
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.10", true}, // numbers, not text
        {"1.2.3.4", "1.2.4.0", true},
        {"1.2.3.4", "2.0.0.0", true},
        {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3.3", false},
        {"1.10.0.0", "1.9.9.9", false},
        {"1.2.3.4", "1.2.3.4.", false}, // a trailing dot adds no part
        {"1.2.3.4", "1.2.3.5.", true},
        {"1.0.3.4", "1..3.5", true}, // an empty part is 0
        {"1.2.3", "1.2.3.4", false}, // three parts
        {"1.2.3.4", "1.2.3", false},
        {"Unknown Version", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3.4.5", false},
        {"1.2.3.4", "1.2.3.4x", false}, // leading digits only
        {"1.2.3.4", "1.2.3.99999999999999999999", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper.CompareVersion(c.current, c.offered), c.newer) << c.current << " vs " << c.offered;
}

TEST_F(UpdaterSteps, NotNewerPausesBeforeGivingUp) {
    paused = {};
    EXPECT_FALSE(helper.CompareVersion("1.2.3.4", "1.2.3.4"));
    EXPECT_EQ(paused, std::chrono::milliseconds(2000));
    // The counter accumulates, so without this reset the 2000 ms of the first call would fail the
    // zero check below.
    paused = {};
    EXPECT_TRUE(helper.CompareVersion("1.2.3.4", "1.2.3.5"));
    EXPECT_EQ(paused, std::chrono::milliseconds(0));
}

// An empty folder gives an empty result rather than a bare relative name; otherwise one slash
// separates the two, whichever side brings it.
TEST(UpdaterPaths, JoinPath) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    const Case cases[] = {
        {"", "x", ""},
        {"/tmp/dl/", "x", "/tmp/dl/x"},
        {"/tmp/dl", "/x", "/tmp/dl/x"},
        {"/tmp/dl", "x", "/tmp/dl/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUpdaterHelper::JoinPath(c.folder, c.name), c.joined);
}

// VER, PATH and FILE_NAME must all be present under the VERSION section, whose name and keys match
// in any case. The literal value NOT_EXIST counts as a missing key, and an unknown key such as
// INSTALL_TYPE does no harm.
TEST_F(UpdaterSteps, VersionFileKeys) {
    struct Case {
        const char* text;
        bool ok;
        const char* ver;
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"[VERSION]\nVER=1.2.3.4\nPATH=/update/\nFILE_NAME=setup.run\n", true, "1.2.3.4", "/update/", "setup.run"},
        {"[version]\r\nver = 2.0.0.0 \r\npath=/u/\r\nfile_name=\"a b.run\"\r\nINSTALL_TYPE=1\r\n", true, "2.0.0.0",
         "/u/", "a b.run"},
        {"[VERSION]\nPATH=/update/\nFILE_NAME=setup.run\n", false, "", "", ""},
        {"[VERSION]\nVER=1.2.3.4\nFILE_NAME=setup.run\n", false, "", "", ""},
        {"[VERSION]\nVER=1.2.3.4\nPATH=/update/\n", false, "", "", ""},
        {"[OTHER]\nVER=1.2.3.4\nPATH=/update/\nFILE_NAME=setup.run\n", false, "", "", ""},
        {"[VERSION]\nVER=NOT_EXIST\nPATH=/update/\nFILE_NAME=setup.run\n", false, "", "", ""},
        {"\x01\x02garbage\xff\n", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto file = dir / "MLX";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the helper reads it; truncation removes the previous row.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        paused = {};
        EXPECT_EQ(helper.ReadVersionFile(file), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(helper.GetNewVersion(), c.ver);
        } else {
            // Each rejected file costs one pause of two seconds, as a version that is not newer
            // does.
            EXPECT_EQ(paused, std::chrono::milliseconds(2000)) << c.text;
        }
    }
    EXPECT_FALSE(helper.ReadVersionFile(dir / "no-such-file"));

    // Long values are cut to 1023 characters.
    std::ofstream(dir / "MLX", std::ios::trunc)
        << "[VERSION]\nVER=" << std::string(3000, '7') << "\nPATH=/\nFILE_NAME=x\n";
    // An overlong value is shortened, not rejected; the length below means something only if the
    // read succeeded.
    ASSERT_TRUE(helper.ReadVersionFile(dir / "MLX"));
    EXPECT_EQ(helper.GetNewVersion().size(), 1023u);
}

TEST_F(UpdaterSteps, ResultSentBeforeTheSplashRegistersIsDelivered) {
    std::ofstream(dir / "Config.ini") << "[GENERAL]\nUPDATETOOL_BACKGROUND=1\n";
    platform::SetExecutableDirForTesting(dir);
    // A server that refuses the connection: the check ends at once.
    std::ofstream(dir / "update.ini") << "[UPDATE]\nSERVER=127.0.0.1\nUSER=u\nPASSWORD=p\n"
                                         "PUBLIC_KEY=CtCnraJTjcTCjDQjL6M16HbOdsPYK3VhmHlqMRnIorU=\n";
    std::filesystem::permissions(dir / "update.ini",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    helper.SetSettingsFileForTesting(dir / "update.ini");
    helper.SetPortForTesting(1);
    // Fixes the answer to the connectivity question, so the outcome does not depend on the network
    // of the machine running the test.
    helper.SetConnectivityForTesting([] { return true; });
    EXPECT_EQ(helper.UpdateStart("eng", "1.2.3.4", dir / "mirelux", {}), CUpdaterHelper::UPDATE_CHECK_RUNNING);
    // The check must be over before a receiver is registered; otherwise the result could arrive
    // the ordinary way and the held-back case would go untested.
    helper.WaitForCheck();

    std::vector<std::uintptr_t> results;
    helper.SetNotifyWindow([&](std::uintptr_t w) { results.push_back(w); });
    // The held result is handed over during the registration call itself, so it can be compared at
    // once.
    EXPECT_EQ(results, (std::vector<std::uintptr_t>{0}));
    helper.SetNotifyWindow([&](std::uintptr_t w) { results.push_back(w); });
    EXPECT_EQ(results.size(), 1u); // delivered once
    // The override is not part of the fixture, so it has to be undone here or later tests would
    // still use this test's directory.
    platform::SetExecutableDirForTesting({});
}

} // namespace
