// The updater's command-line rules, text tables, utilities and version comparison.
#include "D2DButtonList.h"
#include "FennrickApp.h"
#include "FennrickDlg.h"
#include "LangTable.h"
#include "UtilMan.h"
#include "common/ftp/UpdateInstall.h"
#include "platform/sys/ExeDir.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// The program path goes in first, as in a real argument list, so ReadArguments sees one element
// more than a case lists: Args({}) has one element and the "six" case has seven.
std::vector<std::string> Args(std::initializer_list<const char*> rest) {
    std::vector<std::string> v{"/opt/suite/fennrick"};
    for (const char* a : rest)
        v.emplace_back(a);
    return v;
}

// Among these cases a lone "test" or "TEST" and lists of six or more values are accepted, while
// none, two and five are refused. Only a lone lower-case "test" sets preview; as the first of six
// values it is read as an ordinary product key.
TEST(FennrickArguments, ByElementCount) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        bool preview;
    };
    const Case cases[] = {
        {"none", Args({}), false, false},
        {"test", Args({"test"}), true, true},
        {"TEST runs with empty values", Args({"TEST"}), true, false},
        {"two", Args({"MLX", "3814709"}), false, false},
        {"five", Args({"MLX", "3814709", "eng", "1.0.0.0", "/opt/suite/mirelux"}), false, false},
        {"six", Args({"MLX", "3814709", "eng", "1.0.0.0", "/opt/suite/mirelux", "127.0.0.1"}), true, false},
        {"seven", Args({"MLX", "3814709", "eng", "1.0.0.0", "/opt/suite/mirelux", "127.0.0.1", "extra"}), true, false},
        {"test among others", Args({"test", "3814709", "eng", "1.0.0.0", "/opt/suite/mirelux", "host"}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new struct for each case, so that preview is checked from its default after a refused
        // call too.
        FennrickArguments a;
        EXPECT_EQ(CFennrickDlg::ReadArguments(c.args, a), c.ok);
        EXPECT_EQ(a.preview, c.preview);
    }

    // Gives each position its own value to show which field it lands in. The seventh value is
    // accepted and reaches none of the fields checked here.
    FennrickArguments a;
    ASSERT_TRUE(CFennrickDlg::ReadArguments(
        Args({"MLX", "3814709", "jpn", "1.2.3.4", "/opt/suite/mirelux", "update.example", "ignored"}), a));
    EXPECT_EQ(a.productKey, "MLX");
    // The decimal text becomes one number: 3814709 is 0x3A3535, the same value the button test
    // below passes to AddButton.
    EXPECT_EQ(a.background, 3814709u);
    EXPECT_EQ(a.language, "jpn");
    // Derived from the language, not passed in: "jpn" gives 2000, which picks the 12000 range of
    // text keys.
    EXPECT_EQ(a.stringOffset, 2000);
    EXPECT_EQ(a.currentVersion, "1.2.3.4");
    EXPECT_EQ(a.mainProgramPath, "/opt/suite/mirelux");
    EXPECT_EQ(a.ftpHost, "update.example");

    FennrickArguments preview;
    ASSERT_TRUE(CFennrickDlg::ReadArguments(Args({"test"}), preview));
    EXPECT_EQ(preview.background, 0x252525u);

    FennrickArguments empty;
    // Success does not mean that the fields are filled: a caller must cope with an empty key, host
    // and program path here.
    ASSERT_TRUE(CFennrickDlg::ReadArguments(Args({"TEST"}), empty));
    EXPECT_TRUE(empty.productKey.empty() && empty.ftpHost.empty() && empty.mainProgramPath.empty());

    FennrickArguments black;
    // A background that is no number does not fail the start; it is read as 0.
    ASSERT_TRUE(CFennrickDlg::ReadArguments(Args({"MLX", "abc", "eng", "1.0.0.0", "/m", "h"}), black));
    EXPECT_EQ(black.background, 0u);
}

// A well-formed but unknown code such as "deu" is accepted and shares offset 0 with "kor".
// Matching is case-sensitive, so "ENG" lands there as well instead of at 3000.
TEST(FennrickArguments, LanguageCodes) {
    const std::pair<const char*, int> offsets[] = {{"kor", 0},       {"chn_sc", 1000}, {"chn", 1000},
                                                   {"jpn", 2000},    {"eng", 3000},    {"rus", 4000},
                                                   {"chn_tc", 5000}, {"deu", 0},       {"ENG", 0}};
    for (const auto& [code, offset] : offsets) {
        SCOPED_TRACE(code);
        FennrickArguments a;
        ASSERT_TRUE(CFennrickDlg::ReadArguments(Args({"MLX", "1", code, "1.0.0.0", "/m", "h"}), a));
        EXPECT_EQ(a.stringOffset, offset);
        EXPECT_EQ(a.language, code); // still the one used in filters and the installer's argument
    }
    // The code reaches a file filter and a program's argument: anything else fails the start.
    for (const char* bad : {"", "e n", "eng\"", "../x", "a-b", "abcdefghijklmnopq", "eng;rm"}) {
        SCOPED_TRACE(bad);
        FennrickArguments a;
        EXPECT_FALSE(CFennrickDlg::ReadArguments(Args({"MLX", "1", bad, "1.0.0.0", "/m", "h"}), a));
    }
    FennrickArguments a;
    // Sixteen letters is the longest code accepted; the list above holds the same letters with one
    // more, which is refused.
    EXPECT_TRUE(CFennrickDlg::ReadArguments(Args({"MLX", "1", "abcdefghijklmnop", "1.0.0.0", "/m", "h"}), a));
}

// A text's key is 10000 plus the language offset plus the text's index: 13013 is 10000 + 3000 +
// 13.
TEST(FennrickTexts, TablesByOffset) {
    using fennrick::LangText;
    EXPECT_EQ(LangText(13000), "Checking program version.");
    EXPECT_EQ(LangText(13013), "Confirmed");
    EXPECT_EQ(LangText(10014), QString::fromUtf8("초기화 정보가 옳바르지 않습니다."));
    EXPECT_EQ(LangText(11002), QString::fromUtf8("不需要更新。"));
    EXPECT_EQ(LangText(12013), QString::fromUtf8("確認"));
    EXPECT_EQ(LangText(14013), QString::fromUtf8("Ок"));
    // The traditional-character table, not Korean.
    EXPECT_EQ(LangText(15002), QString::fromUtf8("目前正在使用\n最新版本。"));
    EXPECT_EQ(LangText(15000), QString::fromUtf8("正在檢查程序版本"));
    EXPECT_EQ(LangText(15012), QString::fromUtf8("窗口即將關閉。(%d)"));
    // Every table holds every key the screen uses.
    for (int offset : {0, 1000, 2000, 3000, 4000, 5000})
        for (int k : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15})
            EXPECT_FALSE(LangText(10000 + offset + k).startsWith('#')) << offset + k;
    // An index without a text comes back as "#" and the key. The loop above relies on this to
    // notice a missing entry, and it leaves out indexes 5 and 6.
    EXPECT_EQ(LangText(13005), "#13005");
}

// An empty piece between two separators is kept, a separator at the end adds nothing, and an empty
// text still gives one empty piece.
TEST(FennrickUtilities, SplitString) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a.exe,b.dll", {"a.exe", "b.dll"}},
        {"a.exe,b.dll,", {"a.exe", "b.dll"}},
        {"a.exe,,b.dll", {"a.exe", "", "b.dll"}},
        {"", {""}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts with an entry because SplitString appends and does not clear. Its result
        // counts only the new pieces: "a.exe,,b.dll" returns 3 and leaves four entries.
        std::vector<std::string> list{"kept"};
        EXPECT_EQ(CUtilMan::SplitString(c.text, ',', list), static_cast<int>(c.pieces.size()));
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(list, expected);
    }
    std::vector<std::string> list;
    // Only pieces containing the filter text are added and counted, so one of the two names
    // remains.
    EXPECT_EQ(CUtilMan::SplitStringFiltered("ResourceDLL_eng_x64.dll,ResourceDLL_kor_x64.dll", ',', "_eng_", list), 1);
    EXPECT_EQ(list, std::vector<std::string>{"ResourceDLL_eng_x64.dll"});
}

TEST(FennrickUtilities, SizeText) {
    // A unit is left only above 1024 of it, not at it: 1048576 bytes still reads "1024.0 KB" and
    // one byte more reads "1.0 MB". Sizes far beyond the terabyte cases get a fixed text instead
    // of a number.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1.0 KB"},
        {1572864, "1.5 MB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1ull << 40, "1024.0 GB"},
        {(1ull << 40) + 1, "1.0 TB"},
        {1ull << 62, "Big Size."},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(CUtilMan::GetSizeText(n), text) << n;
}

TEST(FennrickUtilities, Paths) {
    EXPECT_EQ(CUtilMan::CombinePath("/opt/suite/", "Log"), "/opt/suite/Log");
    EXPECT_EQ(CUtilMan::CombinePath("/opt/suite", "Log"), "/opt/suite/Log");
    EXPECT_EQ(CUtilMan::CombinePath("/opt/suite", "/Log"), "/opt/suite/Log");
    // An empty folder gives an empty path, not the bare name, which would point into the current
    // directory.
    EXPECT_EQ(CUtilMan::CombinePath("", "Log"), "");
    // The folder keeps its closing slash, so a file name can be appended directly. A path without
    // a slash has an empty folder.
    EXPECT_EQ(CUtilMan::GetFolderOfPath("/opt/suite/mirelux"), "/opt/suite/");
    EXPECT_EQ(CUtilMan::GetFolderOfPath("mirelux"), "");
    EXPECT_EQ(CUtilMan::GetFileNameOfPath("/opt/suite/mirelux"), "mirelux");
    EXPECT_EQ(CUtilMan::GetTodayText().size(), 8u);

    const qvtest::TempDir tmp{"fennrick-util-"};
    const std::filesystem::path& base = tmp.Path();
    const std::string deep = (base / "one" / "two").string();
    // Neither "one" nor "two" exists yet, so the missing parent has to be made too.
    CUtilMan::CreateFolder(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the folder is listed.
    std::ofstream(base / "one" / "a.tmp") << "x";
    std::ofstream(base / "one" / "b.txt") << "x";
    std::vector<std::string> files;
    CUtilMan::GetFileList((base / "one").string(), files);
    // The subfolder "two" lies beside the two files and is not counted.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(CUtilMan::DeleteFiles((base / "one").string(), "*.tmp"), 1);
    EXPECT_TRUE(std::filesystem::exists(base / "one" / "b.txt"));
    std::vector<std::string> none;
    // A missing folder leaves the list empty and raises no error.
    CUtilMan::GetFileList((base / "missing").string(), none);
    EXPECT_TRUE(none.empty());
}

// The log goes where a file can be made: the program's folder first, then the user's state folder, then
// the cache folder. "Cannot be made" is a folder below a regular file, which stops root too.
TEST(FennrickLog, FolderIsTheFirstWritableOne) {
    const qvtest::TempDir tmp{"fennrick-log-"};
    const std::filesystem::path& base = tmp.Path();
    std::ofstream(base / "file") << "x";
    const auto blocked = base / "file" / "below";
    struct Case {
        const char* name;
        std::filesystem::path program;
        std::optional<std::filesystem::path> state, cache;
        std::filesystem::path want;
    };
    // The closing / "" gives the expected path an empty last element. Path equality compares
    // elements, so LogFolder must return its folder with the trailing separator. When nothing is
    // writable, the answer is still the program folder's Log.
    const Case cases[] = {
        {"program folder", base / "suite", base / "state", base / "cache", base / "suite" / "Log" / ""},
        {"state folder", blocked, base / "state", base / "cache", base / "state" / "fennrick" / "Log" / ""},
        {"state folder blocked too", blocked, blocked, base / "cache", base / "cache" / "fennrick" / "Log" / ""},
        {"no state folder", blocked, std::nullopt, base / "cache", base / "cache" / "fennrick" / "Log" / ""},
        {"nothing writable", blocked, blocked, blocked, blocked / "Log" / ""},
    };
    // Copies the value into a string, because the pointer from getenv may not outlive a later
    // setenv.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto savedState = keep("XDG_STATE_HOME"), savedCache = keep("XDG_CACHE_HOME");
    // No value removes the variable, which is a different case from setting it to an empty text.
    auto set = [](const char* name, const std::optional<std::filesystem::path>& v) {
        v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetExecutableDirForTesting(c.program);
        set("XDG_STATE_HOME", c.state);
        set("XDG_CACHE_HOME", c.cache);
        EXPECT_EQ(CFennrickApp::LogFolder(), c.want);
    }
    // A failed EXPECT_EQ does not leave the function, so this restoring is reached after a failed
    // case too, and later tests in the process find their environment as it was.
    platform::SetExecutableDirForTesting({});
    set("XDG_STATE_HOME", savedState ? std::optional<std::filesystem::path>(*savedState) : std::nullopt);
    set("XDG_CACHE_HOME", savedCache ? std::optional<std::filesystem::path>(*savedCache) : std::nullopt);
}

TEST(FennrickUtilities, CompareVersion) {
    struct Case {
        const char* current;
        const char* update;
        ftp::VersionOrder order;
    };
    using O = ftp::VersionOrder;
    const Case cases[] = {
        {"1.2.3.4", "1.2.3.10", O::Newer},   {"1.2.3.4", "1.2.4.0", O::Newer},
        {"1.2.3.4", "1.2.3.4", O::NotNewer}, {"1.2.3.4", "1.2.3.3", O::NotNewer},
        {"2.0.0.0", "1.9.9.9", O::NotNewer}, {"1.2.3", "1.2.3.4", O::BadFormat},
        {"1.2.3.4", "1.2.3.5.", O::Newer},   {"1.2.3.4", "1..3.5", O::NotNewer},
        {"1.0.3.4", "1..3.5", O::Newer},     {"1.2.3.4", "1.2.3.4.5", O::BadFormat},
        {"", "1.2.3.4", O::BadFormat},       {"1.2.3.4", "1.2.3.x5", O::NotNewer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ftp::CompareVersion(c.current, c.update), c.order) << c.current << " -> " << c.update;
    // The empty middle part is kept, so this text still has four parts; a single dot at the end
    // adds none.
    EXPECT_EQ(ftp::SplitVersion("1..3.4"), (std::vector<std::string>{"1", "", "3", "4"}));
    EXPECT_EQ(ftp::SplitVersion("1.2.3.4."), (std::vector<std::string>{"1", "2", "3", "4"}));
}

} // namespace

namespace {

TEST(FennrickButtons, PressMoveRelease) {
    CD2DButtonList list;
    ASSERT_EQ(list.AddButton(QRectF(30, 295, 500, 60), "OK", "Microsoft Sans Serif", 25, 0x3A3535, {}), 0);
    // Points at the list's own entry: the checks below see each state change through it, and
    // clearing visible through it affects the hit test.
    _d2d_button_info_* b = list.GetButton(0);
    ASSERT_NE(b, nullptr);
    // The image is inset by 3 on each side: 30 + 3 and 295 + 3 for the corner, 500 - 6 and 60 - 6
    // for the size.
    EXPECT_EQ(b->imageRect, QRectF(33, 298, 494, 54));
    const QPointF inside(100, 320), outside(100, 100);

    // A click: press and release inside.
    EXPECT_TRUE(list.UpdateHover(inside));
    EXPECT_EQ(b->hover, 1);
    EXPECT_TRUE(list.ButtonDown(inside));
    EXPECT_EQ(b->pressed, 1);
    // Pressing replaces the hover look, so the two flags are not set together here; the release
    // inside brings hover back.
    EXPECT_EQ(b->hover, 0);
    EXPECT_TRUE(list.ButtonUp(inside));
    EXPECT_EQ(b->pressed, 0);
    EXPECT_EQ(b->hover, 1);
    EXPECT_EQ(list.GetHoverIndex(), 0);

    // Pressed, dragged out and released outside: no click, back to the normal look.
    EXPECT_TRUE(list.ButtonDown(inside));
    list.UpdateHover(outside);
    EXPECT_EQ(b->hover, 1); // the pressed button keeps its hover while the pointer is away
    // The result of ButtonUp is what tells a click: true only when the release is on the pressed
    // button, as the two releases here show.
    EXPECT_FALSE(list.ButtonUp(outside));
    EXPECT_EQ(b->pressed, 0);
    // The hover kept during the drag must be cleared by this release, or the button would stay lit
    // with the pointer elsewhere.
    EXPECT_EQ(b->hover, 0);
    EXPECT_EQ(list.GetPressedIndex(), -1);

    // A press away from every button is not taken; a hidden button is never hit.
    list.UpdateHover(outside);
    EXPECT_EQ(list.GetHoverIndex(), -1);
    EXPECT_FALSE(list.ButtonDown(outside));
    b->visible = 0;
    // The same point hit the button before; only the visible flag has changed.
    list.UpdateHover(inside);
    EXPECT_FALSE(list.ButtonDown(inside));
}

} // namespace
