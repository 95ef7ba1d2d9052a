/*
 * Checks reading, writing, deleting and listing in INI files, both through functions that take a
 * path and through ini::IniFile in memory. Tables of small files fix the rules for names, quotes,
 * numbers and duplicates. The write tests compare whole files byte for byte, because an edit must
 * leave the other lines as they were. The rest covers refused input, paths that are not ordinary
 * files, and several threads writing to one file.
 */
#include "common/IniFile.h"

#include "testkit/NotAFile.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <thread>

using qvtest::TempDir;

namespace {
// This differs from an empty text: the loop below then creates no file.
const char* const kMissing = nullptr; // no file at all
}

// The expected value "<def>" has a second meaning: it marks the cases in which the key must count
// as missing.
TEST(IniRead, FollowsTheProfileRules) {
    struct Case {
        const char* name;
        const char* file;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Where names repeat, the first one counts, and that holds for sections too: K in the later
    // [g] is not found, because the search ends with the first [G]. Quotes are removed only as a
    // matching pair. A semicolon starts a comment at the beginning of a line, but inside a value
    // it is ordinary text.
    const Case cases[] = {
        {"missing file", kMissing, "GENERAL", "SDK_TYPE", "<def>"},
        {"missing section", "[OTHER]\nSDK_TYPE=1\n", "GENERAL", "SDK_TYPE", "<def>"},
        {"missing key", "[GENERAL]\nLANGUAGE=eng\n", "GENERAL", "SDK_TYPE", "<def>"},
        {"plain", "[GENERAL]\nSDK_TYPE=1\n", "GENERAL", "SDK_TYPE", "1"},
        {"case of section and key", "[General]\nsdk_type=1\n", "GENERAL", "SDK_TYPE", "1"},
        {"first of duplicate keys", "[G]\nK=first\nk=second\n", "G", "K", "first"},
        {"first of duplicate sections", "[G]\nA=1\n[g]\nK=later\n", "G", "K", "<def>"},
        {"empty value is not missing", "[G]\nK=\n", "G", "K", ""},
        {"blanks around names and value", "[ G ]\n  K  =  v a l  \n", "G", "K", "v a l"},
        {"quotes keep inner blanks", "[G]\nK=\"  padded \"\n", "G", "K", "  padded "},
        {"single quotes", "[G]\nK='x'\n", "G", "K", "x"},
        {"unmatched quote stays", "[G]\nK=\"x\n", "G", "K", "\"x"},
        {"equals inside the value", "[G]\nURL=a=b\n", "G", "URL", "a=b"},
        {"semicolon inside the value", "[G]\nK=v ; c\n", "G", "K", "v ; c"},
        {"commented key", "[G]\n;K=1\n", "G", "K", "<def>"},
        {"key before any section", "K=1\n[G]\n", "G", "K", "<def>"},
        {"key of another section", "[G]\n[H]\nK=1\n", "G", "K", "<def>"},
        {"CR LF lines", "[G]\r\nK=crlf\r\n", "G", "K", "crlf"},
        {"byte order mark", "\xEF\xBB\xBF[G]\nK=bom\n", "G", "K", "bom"},
        {"no final line end", "[G]\nK=last", "G", "K", "last"},
        {"line without equals", "[G]\nK\nK=2\n", "G", "K", "2"},
        {"UTF-8 value", "[G]\nK=caf\xC3\xA9\n", "G", "K", "caf\xC3\xA9"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto file = dir.Path() / "test.ini";
        // Removes the file of the previous case, so that a case without a file does not read old
        // content.
        std::filesystem::remove(file);
        if (c.file)
            TempDir::Write(file, c.file);
        EXPECT_EQ(ini::ReadString(file, c.section, c.key, "<def>"), c.expected) << c.name;
        // Read tells a missing key from an empty value, which ReadString could do only through its
        // default: "K=" has a value, the empty text.
        EXPECT_EQ(ini::Read(file, c.section, c.key).has_value(), c.expected != "<def>") << c.name;
    }
}

// The default is for a missing key alone. A value that is present but has no leading number, such
// as "abc" or an empty one, reads as 0 and not as -3.
TEST(IniRead, NumbersReadAsTheLeadingNumber) {
    struct Case {
        const char* value; // null: key missing
        int asInt;
        double asFloat;
    };
    // The integer stops at the first character that is not a digit, so "2.5e2" gives 2 while the
    // float gives 250. A number too large for an int is held at the nearest limit: 99999999999
    // becomes INT_MAX.
    const Case cases[] = {
        {"12", 12, 12.0},
        {"-5", -5, -5.0},
        {"+7", 7, 7.0},
        {"  42  ", 42, 42.0},
        {"12abc", 12, 12.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1.75", 1, 1.75},
        {"-0.25x", 0, -0.25},
        {"2.5e2", 2, 250.0},
        {"99999999999", INT_MAX, 99999999999.0},
        {"-99999999999", INT_MIN, -99999999999.0},
        {nullptr, -3, -3.5},
    };
    TempDir dir;
    auto file = dir.Path() / "n.ini";
    for (const auto& c : cases) {
        // A null value writes the section without its key, so the default is used.
        TempDir::Write(file, c.value ? std::string("[N]\nV=") + c.value + "\n" : "[N]\n");
        const char* label = c.value ? c.value : "(missing)";
        EXPECT_EQ(ini::ReadInt(file, "N", "V", -3), c.asInt) << label;
        EXPECT_DOUBLE_EQ(ini::ReadFloat(file, "N", "V", -3.5), c.asFloat) << label;
    }
}

TEST(IniWrite, CreatesUpdatesAndAppendsKeepingTheRest) {
    TempDir dir;
    auto file = dir.Path() / "w.ini";
    // The file does not exist yet; the write creates it together with the section.
    ASSERT_TRUE(ini::WriteString(file, "GENERAL", "SDK_TYPE", "0"));
    EXPECT_EQ(TempDir::Read(file), "[GENERAL]\nSDK_TYPE=0\n");

    // The blank line before [OTHER] matters here. RECONNECT_TRY must come directly after LANGUAGE
    // and before that blank line, and the new section gets a blank line of its own in front.
    TempDir::Write(file, "; settings\n[General]\nSdk_Type=0\nLANGUAGE=eng\n\n[OTHER]\nX=1\n");
    ASSERT_TRUE(ini::WriteString(file, "GENERAL", "SDK_TYPE", "1"));      // update, spelled as in the file
    ASSERT_TRUE(ini::WriteString(file, "general", "RECONNECT_TRY", "1")); // new key at the section's end
    ASSERT_TRUE(ini::WriteString(file, "NEW", "K", "v"));                 // new section at the end
    EXPECT_EQ(TempDir::Read(file), "; settings\n[General]\nSdk_Type=1\nLANGUAGE=eng\nRECONNECT_TRY=1\n\n"
                                   "[OTHER]\nX=1\n\n[NEW]\nK=v\n");

    // CR LF files stay CR LF.
    TempDir::Write(file, "[G]\r\nA=1\r\n");
    // The new line has to end in CR LF as well, or the file would have mixed line ends.
    ASSERT_TRUE(ini::WriteString(file, "G", "B", "2"));
    EXPECT_EQ(TempDir::Read(file), "[G]\r\nA=1\r\nB=2\r\n");

    // Nothing but the ini file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(IniWrite, ParseAndSerializeGiveBackTheSameBytes) {
    // Extra CRs belong to the line break and not to the value. Dropping them, or using one kind of
    // break for the whole file, would change lines that nobody edited.
    const char* texts[] = {
        "[G]\nA=1\r\r\nB=2\n",           // stray CRs in an LF file
        "[G]\nA=1\r\nB=2\r\r\n",         // CR LF lines in an LF file
        "[G]\r\nA=1\r\r\nB=2\r\n",       // an extra CR in a CR LF file
        "\xEF\xBB\xBF[G]\r\nA=\r\r\r\n", // with a byte order mark
    };
    for (const char* text : texts) {
        const std::string once = ini::IniFile::Parse(text).Serialize();
        EXPECT_EQ(once, text);
        EXPECT_EQ(ini::IniFile::Parse(once).Serialize(), once);
    }
    // The values themselves carry no CR.
    const auto f = ini::IniFile::Parse("[G]\nA=1\r\r\nB=2\n");
    EXPECT_EQ(f.GetString("G", "A"), "1");
    EXPECT_EQ(f.GetString("G", "B"), "2");
    // A copy is edited because f is const. Changing B must leave the odd break after A as it was.
    auto edited = f;
    ASSERT_TRUE(edited.Set("G", "B", "3"));
    EXPECT_EQ(edited.Serialize(), "[G]\nA=1\r\r\nB=3\n");

    // Each line keeps its own break through edits; new lines take the first line's.
    auto mixed = ini::IniFile::Parse("[G]\nA=1\r\n[H]\r\nC=3\n");
    ASSERT_TRUE(mixed.RemoveSection("G"));
    ASSERT_TRUE(mixed.Set("H", "D", "4"));
    const std::string written = mixed.Serialize();
    EXPECT_EQ(written, "[H]\r\nC=3\nD=4\n");
    EXPECT_EQ(ini::IniFile::Parse(written).Serialize(), written);
}

// Each of these would read back as something else. A line break in a value or section name starts
// a new line, "K=X" would become key K with the value "X=v", "[K" would look like a section and
// ";K" like a comment. An empty section or key name is refused too.
TEST(IniWrite, RefusesWhatWouldBreakTheFileAndLeavesItAlone) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"G", "K", "one\nINJECTED=1"},
        {"G", "K", "cr\rhere"},
        {"G", "K=X", "v"},
        {"G", "[K", "v"},
        {"G", ";K", "v"},
        {"G", "", "v"},
        {"", "K", "v"},
        {"G]\n[H", "K", "v"},
    };
    TempDir dir;
    auto file = dir.Path() / "r.ini";
    TempDir::Write(file, "[G]\nK=safe\n");
    // The content is compared after each case, so a refused write that had already changed
    // something is caught at the case that caused it.
    for (const auto& c : cases) {
        EXPECT_FALSE(ini::WriteString(file, c.section, c.key, c.value)) << c.key << " / " << c.value;
        EXPECT_EQ(TempDir::Read(file), "[G]\nK=safe\n");
    }
}

TEST(IniWrite, KeepsPermissionsAndFailsCleanlyWithoutAFolder) {
    TempDir dir;
    auto file = dir.Path() / "secret.ini";
    TempDir::Write(file, "[FTP]\nUSER=a\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // If the write put a newly created file in place of the old one without copying its mode, the
    // file could become readable by others.
    ASSERT_TRUE(ini::WriteString(file, "FTP", "USER", "b"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A missing folder makes the write fail; it must not be created on the way.
    EXPECT_FALSE(ini::WriteString(dir.Path() / "no" / "such.ini", "G", "K", "v"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no"));
}

// Names match regardless of case here as well. The result tells whether something was removed, so
// deleting the same key or section again gives false.
TEST(IniWrite, DeletesKeysAndSections) {
    TempDir dir;
    auto file = dir.Path() / "d.ini";
    TempDir::Write(file, "[A]\nX=1\nY=2\n[B]\nZ=3\n");
    EXPECT_TRUE(ini::DeleteKey(file, "a", "x"));
    EXPECT_FALSE(ini::DeleteKey(file, "A", "X"));
    EXPECT_TRUE(ini::DeleteSection(file, "B"));
    EXPECT_FALSE(ini::DeleteSection(file, "B"));
    EXPECT_EQ(TempDir::Read(file), "[A]\nY=2\n");
}

TEST(IniList, SectionsAndKeysInFileOrder) {
    TempDir dir;
    auto file = dir.Path() / "l.ini";
    TempDir::Write(file, "[ROI_0]\nTYPE=1\nNAME=spot\n;X=0\n[ROI_1]\nTYPE=2\n[roi_0]\nLATE=1\n");
    // The list shows each section header as written, so ROI_0 and roi_0 both appear. Looking up
    // either name leads to the first of them, which is why LATE is not among the keys below.
    EXPECT_EQ(ini::SectionNames(file), (std::vector<std::string>{"ROI_0", "ROI_1", "roi_0"}));
    EXPECT_EQ(ini::KeyNames(file, "roi_0"), (std::vector<std::string>{"TYPE", "NAME"}));
    EXPECT_TRUE(ini::KeyNames(file, "ROI_9").empty());
    EXPECT_TRUE(ini::SectionNames(dir.Path() / "missing.ini").empty());

    auto doc = ini::IniFile::Load(file);
    EXPECT_EQ(doc.Entries("ROI_0"),
              (std::vector<std::pair<std::string, std::string>>{{"TYPE", "1"}, {"NAME", "spot"}}));
}

// A device, a pipe or a socket named like a profile is refused at once with its reason (reading one
// would wait for a writer or fill memory), and so is a file past the bound; it reads as empty.
TEST(IniRead, RefusesWhatIsNoFileOrTooLargeWithoutWaiting) {
    TempDir dir;
    auto cases = qvtest::MakeNotFiles(dir.Path(), "profile", ".ini");
    ASSERT_EQ(cases.size(), 3u);
    TempDir::Write(dir / "large.ini", "[A]\nK=" + std::string(100, 'x') + "\n");
    // The watch is set up before the first load and asked after the last one, so it spans the
    // whole loop.
    const qvtest::FifoWatch watch(cases);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string why;
        // TryLoad reports the reason, while SectionNames has no way to do so and returns an empty
        // list.
        EXPECT_FALSE(ini::IniFile::TryLoad(c.path, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(ini::SectionNames(c.path).empty());
    }
    EXPECT_FALSE(watch.Freed());
    std::string why;
    // The file has 107 bytes: 4 for the section line, 2 for "K=", 100 for the value and 1 for the
    // line end. That is over a bound of 64 and within one of 256.
    EXPECT_FALSE(ini::IniFile::TryLoad(dir / "large.ini", &why, 64));
    EXPECT_EQ(why, "The file is larger than 64 bytes.");
    EXPECT_EQ(ini::IniFile::TryLoad(dir / "large.ini", &why, 256)->GetString("a", "k"), std::string(100, 'x'));
}

// A write changes one key but has to keep the rest of the file. If two writers read the same old
// content, the later one would write it back without the other's key, so whole writes must take
// turns.
TEST(IniWrite, ConcurrentWritersLoseNothing) {
    TempDir dir;
    auto file = dir.Path() / "c.ini";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                ini::WriteString(file, std::string("S").append(std::to_string(t)),
                                 std::string("K").append(std::to_string(i)), std::to_string(i));
        });
    for (auto& t : threads)
        t.join();
    // Each thread wrote 25 different keys to a section of its own, so a smaller count shows which
    // thread lost a write.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ini::KeyNames(file, std::string("S").append(std::to_string(t))).size(), 25u);
}
