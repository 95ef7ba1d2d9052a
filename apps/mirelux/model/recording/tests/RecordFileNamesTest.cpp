#include "recording/RecordFileNames.h"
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
