#include "model/recording/RecordFileNames.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace fs = std::filesystem;
using namespace recording;

namespace {

TEST(RecordFileNamesTest, NamesFollowTheTemplates) {
    const std::string d = "/rec/out";
    const std::string s = "20261217_050102003";
    struct Case {
        std::optional<RecordName> got;
        const char* path;
        const char* tmpl;
    };
    const Case cases[] = {
        {ManualTsqName(d, "10.1.2.3", "Gate", s), "/rec/out/10.1.2.3(Gate)_Record_20261217_050102003.tsq",
         "/rec/out/10.1.2.3(Gate)_Record_@@.tsq"},
        {ManualTsqName(d + "/", "10.1.2.3", "", s), "/rec/out/10.1.2.3_Record_20261217_050102003.tsq",
         "/rec/out/10.1.2.3_Record_@@.tsq"},
        {AlarmTsqName(d, "10.1.2.3", "Gate", 4, "Hot", s),
         "/rec/out/10.1.2.3(Gate)_Alarm[4]RAW(Hot)_20261217_050102003.tsq",
         "/rec/out/10.1.2.3(Gate)_Alarm[4]RAW(Hot)_@@.tsq"},
        {PlayerManualTsqName(d, s), "/rec/out/TSQPlayer_Record_20261217_050102003.tsq",
         "/rec/out/TSQPlayer_Record_@@.tsq"},
        {PlayerAlarmTsqName(d, 3, 10, "Hot", s), "/rec/out/TSQPlayer3_Alarm[10]RAW(Hot)_20261217_050102003.tsq",
         "/rec/out/TSQPlayer3_Alarm[10]RAW(Hot)_@@.tsq"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.got);
        EXPECT_EQ(c.got->path, c.path);
        EXPECT_EQ(c.got->nameTemplate, c.tmpl);
    }
    EXPECT_EQ(PlayerAviName(d, 1, s).value_or(""), "/rec/out/TSQPlayer1_Record_20261217_050102003.avi");
    const std::string stamp = LocalTimeStamp();
    ASSERT_EQ(stamp.size(), 18u);
    for (std::size_t i = 0; i < stamp.size(); ++i)
        EXPECT_TRUE(i == 8 ? stamp[i] == '_' : std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
}

// Aliases and camera names come from users and cameras: whatever they hold, the file stays in its folder.
TEST(RecordFileNamesTest, HostileNamePartsStayInTheFolder) {
    const std::string d = "/rec/out";
    for (const std::string bad : {"../../etc/passwd", "..", "a/b", "a\\..\\b", "x\ny", "...", "/abs"}) {
        SCOPED_TRACE(bad);
        const std::string clean = SanitizeNamePart(bad);
        EXPECT_EQ(clean.find('/'), std::string::npos);
        EXPECT_EQ(clean.find('\\'), std::string::npos);
        EXPECT_EQ(clean.find(".."), std::string::npos);
        EXPECT_EQ(clean.find('\n'), std::string::npos);
        for (const auto& name : {ManualTsqName(d, bad, bad, "1"), AlarmTsqName(d, bad, bad, 1, bad, "1"),
                                 PlayerAlarmTsqName(d, 1, 1, bad, "1")}) {
            ASSERT_TRUE(name);
            EXPECT_EQ(fs::path(name->path).parent_path(), fs::path(d));
            EXPECT_EQ(fs::path(name->nameTemplate).parent_path(), fs::path(d));
        }
    }
    EXPECT_EQ(SanitizeNamePart("Kiln 3 (east).v2"), "Kiln 3 (east).v2");
    EXPECT_FALSE(IsInsideFolder("/rec/out", "/rec/other/x.tsq"));
    EXPECT_FALSE(IsInsideFolder("/rec/out", "/rec/out/../x.tsq"));
    EXPECT_TRUE(IsInsideFolder("/rec/out", "/rec/out/x.tsq"));
}

// Direction controls would show a name reversed in every file list: they are left out, while
// letters of any script (a Hebrew alef, an Arabic letter, an emoji) stay.
TEST(RecordFileNamesTest, NamePartsCarryNoDirectionControls) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"live\u202Egpj.exe", "livegpj.exe"},
        {"\u202Alr\u202B\u202C\u202Dx", "lrx"},
        {"\u200Em\u200F\u061C", "m"},
        {"\u2066a\u2067b\u2068c\u2069", "abc"},
        {"\u05D0 \u0628 \U0001F525 \u2010\u2030\u2070", "\u05D0 \u0628 \U0001F525 \u2010\u2030\u2070"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeNamePart(c.in), c.out) << c.in;
}

TEST(RecordFileNamesTest, NumberedNamesSkipEveryExistingFile) {
    const qvtest::TempDir tmp{"record_names_"};
    const fs::path& dir = tmp.Path();
    std::ofstream(dir / "shot(1).tsq") << "a";
    std::ofstream(dir / "shot(3).tsq") << "b";
    const std::string base = (dir / "shot.tsq").string();
    EXPECT_EQ(ReserveNumberedName(base).value_or(""), (dir / "shot(2).tsq").string());
    EXPECT_EQ(ReserveNumberedName(base).value_or(""), (dir / "shot(4).tsq").string());
    EXPECT_EQ(fs::file_size(dir / "shot(1).tsq"), 1u);
    EXPECT_FALSE(ReserveNewFile((dir / "shot(3).tsq").string()));
    EXPECT_FALSE(ReserveNumberedName((dir / "missing" / "shot.tsq").string()));
}

} // namespace

namespace {

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The file system takes the name: the file is made and found again under it.
bool Creatable(const std::string& path) {
    if (!ReserveNewFile(path))
        return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

// Aliases of any length become names the file system takes: the alias gives way at a character
// boundary, the address, kind, time stamp and extension stay whole, and the later files of a split
// (their stamps in place of "@@") fit as well.
TEST(RecordFileNamesTest, LongAliasesAreCutToNamesTheFileSystemTakes) {
    const qvtest::TempDir tmp{"record_long_"};
    const std::string d = tmp.Path().string();
    const std::string s = "20261217_050102003";
    const std::string a250(250, 'A');
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xA4"; // 400 bytes of two-byte characters
    std::string cjk;
    for (int i = 0; i < 100; ++i)
        cjk += "\xE7\x81\xAB"; // 300 bytes of three-byte characters
    struct Case {
        const char* what;
        std::optional<RecordName> got;
        std::string head; // the name starts so
        std::string tail; // and ends so
    };
    const Case cases[] = {
        {"manual, 250 letters", ManualTsqName(d, "127.0.0.80", a250, s), "127.0.0.80(AAAA", ")_Record_" + s + ".tsq"},
        {"manual, two-byte letters", ManualTsqName(d, "127.0.0.80", umlauts, s), "127.0.0.80(\xC3\xA4",
         ")_Record_" + s + ".tsq"},
        {"alarm, both aliases long", AlarmTsqName(d, "127.0.0.80", a250, 3, cjk, s), "127.0.0.80(AAAA",
         ")_" + s + ".tsq"},
        {"player alarm", PlayerAlarmTsqName(d, 2, 1, a250 + a250, s), "TSQPlayer2_Alarm[1]RAW(AAAA", ")_" + s + ".tsq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.got);
        const std::string name = fs::path(c.got->path).filename().string();
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(ValidUtf8(name)) << name;
        EXPECT_EQ(name.rfind(c.head, 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - c.tail.size()), c.tail) << name;
        EXPECT_NE(name.find('~'), std::string::npos) << "a cut is marked: " << name;
        EXPECT_EQ(fs::path(c.got->path).parent_path(), fs::path(d));
        // The template is the same name with the stamp's place kept.
        std::string later = c.got->nameTemplate;
        later.replace(later.find(kStampMark), 2, "20261217_050103004");
        EXPECT_LE(fs::path(later).filename().string().size(), 255u);
        EXPECT_TRUE(Creatable(c.got->path));
        EXPECT_TRUE(Creatable(later));
    }
    // The alarm's two aliases share the room: each keeps a readable start.
    const std::string alarm = fs::path(cases[2].got->path).filename().string();
    EXPECT_NE(alarm.find("]RAW(\xE7\x81\xAB"), std::string::npos) << alarm;
    // Names that differ only past the cut still differ.
    const auto one = ManualTsqName(d, "127.0.0.80", a250 + "1", s);
    const auto two = ManualTsqName(d, "127.0.0.80", a250 + "2", s);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->path, two->path);
    // A short name is left as it was.
    EXPECT_EQ(fs::path(ManualTsqName(d, "127.0.0.80", "Kiln", s)->path).filename(),
              "127.0.0.80(Kiln)_Record_" + s + ".tsq");
}

// A folder whose path leaves no room, and names the system cannot resolve: refused with a reason,
// never thrown.
TEST(RecordFileNamesTest, NoRoomIsARefusalWithItsReason) {
    std::string deep = "/tmp";
    while (deep.size() < 4090)
        deep += "/" + std::string(200, 'd');
    std::string why;
    EXPECT_FALSE(ManualTsqName(deep, "127.0.0.80", "Kiln", "20261217_050102003", &why));
    EXPECT_EQ(why, kNoRoomReason);
    why.clear();
    EXPECT_FALSE(FitInside(deep, FileName().Fixed("Export_").User("x").Fixed(".png"), &why));
    EXPECT_EQ(why, kNoRoomReason);
    // A component longer than any file system takes, and a path longer than the path limit.
    EXPECT_NO_THROW(EXPECT_TRUE(IsInsideFolder("/tmp", "/tmp/" + std::string(300, 'A') + ".tsq")));
    EXPECT_NO_THROW(EXPECT_FALSE(IsInsideFolder(deep, deep + "/../" + std::string(300, 'A'))));
    // Fixed text alone too long for the limit.
    EXPECT_FALSE(FileName().Fixed(std::string(40, 'x')).User("abc").Fitted(30));
    EXPECT_EQ(FileName().Fixed("ab").User(std::string(40, 'u')).Fitted(10).value_or("").size(), 10u);
}

// Numbered and temporary names of a name already at the limit give way in the title, not fail.
TEST(RecordFileNamesTest, NumberedAndTemporaryNamesOfALongNameFit) {
    const qvtest::TempDir tmp{"record_long_numbered_"};
    const std::string full = (tmp.Path() / (std::string(251, 'T') + ".tsq")).string();
    ASSERT_TRUE(ReserveNewFile(full));
    const auto numbered = ReserveNumberedName(full);
    ASSERT_TRUE(numbered);
    EXPECT_LE(fs::path(*numbered).filename().string().size(), 255u);
    EXPECT_EQ(fs::path(*numbered).extension(), ".tsq");
    EXPECT_NE(*numbered, full);
    const std::string temp = TemporaryNameFor(full);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(fs::path(temp).parent_path(), tmp.Path());
    EXPECT_EQ(fs::file_size(full), 0u);
}
