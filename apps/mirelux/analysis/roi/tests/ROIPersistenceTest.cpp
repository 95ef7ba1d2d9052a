// ROI_INFO rows in a real SQLite file and .roi files on disk.
#include "mireluxkit/ROIFixture.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using qvtest::TempDir;
using roitest::RoiRig;

// Written by hand from the file layout: sections numbered without gaps, keys in table order.
const char* const kGolden = "[INFO]\n"
                            "Depth=6\n"
                            "\n"
                            "[ROI 1]\n"
                            "Name=Spot A\n"
                            "Color=255\n"
                            "Type=0\n"
                            "POINT1_X=10\n"
                            "POINT1_Y=20\n"
                            "\n"
                            "[ROI 2]\n"
                            "Name=Line A\n"
                            "Color=65280\n"
                            "Type=1\n"
                            "POINT_CNT=2\n"
                            "POINT1_X=300\n"
                            "POINT1_Y=40\n"
                            "POINT2_X=20\n"
                            "POINT2_Y=200\n"
                            "\n"
                            "[ROI 3]\n"
                            "Name=Rect A\n"
                            "Color=16711680\n"
                            "Type=2\n"
                            "POINT1_X=30\n"
                            "POINT1_Y=40\n"
                            "POINT2_X=130\n"
                            "POINT2_Y=140\n"
                            "\n"
                            "[ROI 4]\n"
                            "Name=Ellipse A\n"
                            "Color=-2147483647\n"
                            "Type=3\n"
                            "POINT1_X=200\n"
                            "POINT1_Y=100\n"
                            "POINT2_X=260\n"
                            "POINT2_Y=180\n"
                            "\n"
                            "[ROI 5]\n"
                            "Name=Polygon A\n"
                            "Color=8421504\n"
                            "Type=4\n"
                            "POINT_CNT=4\n"
                            "POINT1_X=100\n"
                            "POINT1_Y=300\n"
                            "POINT2_X=150\n"
                            "POINT2_Y=350\n"
                            "POINT3_X=120\n"
                            "POINT3_Y=400\n"
                            "POINT4_X=90\n"
                            "POINT4_Y=380\n"
                            "\n"
                            "[ROI 6]\n"
                            "Name=W\xC3\xA4rme 3x3\n"
                            "Color=0\n"
                            "Type=5\n"
                            "POINT1_X=5\n"
                            "POINT1_Y=5\n";

// The same four vertices as [ROI 5] of the golden text; the two must be changed together.
const std::vector<_int_point_> kPolygon{{100, 300}, {150, 350}, {120, 400}, {90, 380}};

// Fills slots 1, 4, 7, 9, 12 and 15, leaving gaps on purpose, so that the saved file shows its
// sections numbered 1 to 6 regardless of slot. The asserts in this helper end only the helper, not
// the calling test.
void FillScreen(RoiRig& rig) {
    rig.PlaceFrameROI();
    ASSERT_EQ(rig.roi.AddRect({0, 0}, {320, 240}, true, "Zoom Image", 0, 2), 2);
    // Marks slot 2 as the zoom ROI. Neither it nor the whole-frame ROI appears in the golden file,
    // so a save must leave both out.
    rig.roi.SetZoomROIIdx(2);
    ASSERT_EQ(rig.roi.AddSpot({10, 20}, true, "Spot A", 255, 1), 1);
    // Drawn from right to left, so a save or load that sorted the two ends would be noticed.
    ASSERT_EQ(rig.roi.AddLine({300, 40}, {20, 200}, true, "Line A", 0x00FF00, 4), 4);
    ASSERT_EQ(rig.roi.AddRect({30, 40}, {130, 140}, true, "Rect A", 0xFF0000, 7), 7);
    // The colour has its top bit set. The file holds colours as signed 32-bit numbers, so
    // 0x80000001 is written as -2147483647 and must be read back to the same bits.
    ASSERT_EQ(rig.roi.AddEllipse({200, 100}, {260, 180}, true, "Ellipse A", 0x80000001, 9), 9);
    // AddPolygon starts a polygon from a single point, so a finished one with four vertices goes
    // in by way of a stored record.
    _stored_roi_info_ poly;
    poly.m_nSlot = 12;
    poly.m_nType = 4;
    poly.m_strName = "Polygon A";
    poly.m_nColor = 0x808080;
    poly.m_points = kPolygon;
    ASSERT_EQ(rig.roi.AddStoredROI(poly), 12);
    ASSERT_EQ(rig.roi.Add3x3Spot({5, 5}, true, "W\xC3\xA4rme 3x3", 0, 15), 15);
}

TEST(RoiFile, SavedFileEqualsTheGoldenFileAndLoadsBack) {
    TempDir dir;
    RoiRig rig;
    FillScreen(rig);
    const auto path = dir / "screen.roi";
    ASSERT_TRUE(rig.roi.SaveROIFile(path));
    // The comparison is byte for byte, so key order, blank lines and the UTF-8 bytes of the last
    // name are part of the file format.
    EXPECT_EQ(TempDir::Read(path), kGolden);

    RoiRig fresh;
    fresh.PlaceFrameROI();
    ASSERT_EQ(fresh.roi.LoadROIFile(path), 0);
    // What a loaded record must hold. Second points left at zero for the spots, and both points
    // for the polygon, are placeholders that the loop below does not compare.
    struct Want {
        int type;
        const char* name;
        std::uint32_t color;
        _int_point_ p1, p2;
    };
    const Want want[] = {
        {0, "Spot A", 255, {10, 20}, {0, 0}},          {1, "Line A", 0x00FF00, {300, 40}, {20, 200}},
        {2, "Rect A", 0xFF0000, {30, 40}, {130, 140}}, {3, "Ellipse A", 0x80000001, {200, 100}, {260, 180}},
        {4, "Polygon A", 0x808080, {0, 0}, {0, 0}},    {5, "W\xC3\xA4rme 3x3", 0, {5, 5}, {0, 0}}};
    for (int i = 0; i < 6; ++i) {
        // Loaded ROIs take the free slots in file order. Slot 0 belongs to the whole-frame ROI, so
        // section n lands in slot n here, whatever slot it was saved from.
        const _roi_stats_info_& r = fresh.Rec(i + 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(r.m_bUsed, 1);
        EXPECT_EQ(r.ROI_TYPE, want[i].type);
        EXPECT_EQ(r.ROI_NAME, want[i].name);
        EXPECT_EQ(r.ROI_COLOR, want[i].color);
        // A polygon has no meaningful corner pair in the table; its vertices and bounds are
        // checked after the loop.
        if (want[i].type != 4) {
            EXPECT_EQ(r.LEFT, want[i].p1.x);
            EXPECT_EQ(r.TOP, want[i].p1.y);
        }
        // Only line, rectangle and ellipse, types 1 to 3, store a second point.
        if (want[i].type >= 1 && want[i].type <= 3) {
            EXPECT_EQ(r.RIGHT, want[i].p2.x);
            EXPECT_EQ(r.BOTTOM, want[i].p2.y);
        }
    }
    const _roi_stats_info_& poly = fresh.Rec(5);
    ASSERT_EQ(poly.POINT_CNT, 4);
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(poly.m_pImagePoints[std::size_t(v)].x, kPolygon[std::size_t(v)].x);
        EXPECT_EQ(poly.m_pImagePoints[std::size_t(v)].y, kPolygon[std::size_t(v)].y);
    }
    // The bounds come from the vertices: 90 is the smallest x, of the last vertex, and 400 the
    // largest y, of the third.
    EXPECT_EQ(poly.m_rcBound.left, 90);
    EXPECT_EQ(poly.m_rcBound.bottom, 400);
    EXPECT_EQ(fresh.Rec(2).m_pImagePoints[0].x, 300); // the line keeps its direction

    // Appending twice more: the copies are told apart by "(n)".
    ASSERT_EQ(fresh.roi.LoadROIFile(path), 0);
    // Three loads of six fill slots 1 to 18. The second copy starts at slot 7 and the third at 13,
    // which is why those slots are checked for "(1)" and "(2)".
    ASSERT_EQ(fresh.roi.LoadROIFile(path), 0);
    EXPECT_EQ(fresh.Rec(7).ROI_NAME, "Spot A (1)");
    EXPECT_EQ(fresh.Rec(13).ROI_NAME, "Spot A (2)");
    EXPECT_EQ(fresh.Rec(18).ROI_NAME, "W\xC3\xA4rme 3x3 (2)");
    EXPECT_EQ(fresh.roi.GetROICount(), 18);
    // A fourth copy would take the screen past its 18 ROIs: refused, nothing added.
    EXPECT_EQ(fresh.roi.LoadROIFile(path), 1);
    EXPECT_EQ(fresh.Rec(19).m_bUsed, 0);
}

TEST(RoiFile, TooManyForTheFreeSlotsIsRefused) {
    TempDir dir;
    RoiRig rig;
    rig.PlaceFrameROI();
    // Sixteen spots leave room for two more, fewer than the five in the file.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(rig.roi.AddSpot({i, i}, false, {}, 0), 0);
    std::string text = "[INFO]\nDepth=5\n";
    for (int n = 1; n <= 5; ++n)
        text += FormatString("[ROI %d]\nName=S\nColor=0\nType=0\nPOINT1_X=1\nPOINT1_Y=1\n", n);
    TempDir::Write(dir / "five.roi", text);
    EXPECT_EQ(rig.roi.LoadROIFile(dir / "five.roi"), 1);
    // The two free places stay empty: a file that does not fit is not loaded in part.
    EXPECT_EQ(rig.roi.GetROICount(), 16);
    // A player screen takes one more.
    RoiRig player(1000);
    player.PlaceFrameROI();
    for (int i = 0; i < 17; ++i)
        ASSERT_GE(player.roi.AddSpot({i, i}, false, {}, 0), 0);
    // These sections hold nothing but a Type. Missing names and coordinates do not stop a section
    // from loading.
    TempDir::Write(dir / "two.roi", "[INFO]\nDepth=2\n[ROI 1]\nType=0\n[ROI 2]\nType=0\n");
    EXPECT_EQ(player.roi.LoadROIFile(dir / "two.roi"), 0);
    EXPECT_EQ(player.roi.GetROICount(), 19);
}

TEST(RoiFile, HostileFilesLoadWithoutFault) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        int result;
        int added;
    };
    // Results are 0 for loaded, 1 for too many ROIs and 2 for no ROI to load. Depth 30 gives 1
    // although the file has one section, so the announced count is what is held against the limit.
    // The "x 5000" case loads both of its ROIs, and their positions are brought into the image.
    const Case cases[] = {
        {"vertex count 25", "[INFO]\nDepth=1\n[ROI 1]\nType=4\nPOINT_CNT=25\nPOINT25_X=3\n", 2, 0},
        {"vertex count -3", "[INFO]\nDepth=1\n[ROI 1]\nType=4\nPOINT_CNT=-3\n", 2, 0},
        {"type 9", "[INFO]\nDepth=1\n[ROI 1]\nType=9\n", 2, 0},
        {"depth 30", "[INFO]\nDepth=30\n[ROI 1]\nType=0\n", 1, 0},
        {"depth -4", "[INFO]\nDepth=-4\n", 2, 0},
        {"no INFO", "[ROI 1]\nType=0\n", 2, 0},
        {"missing sections", "[INFO]\nDepth=2\n", 2, 0},
        {"x 5000",
         "[INFO]\nDepth=2\n[ROI 1]\nType=2\nPOINT1_X=5000\nPOINT1_Y=-7\nPOINT2_X=9\nPOINT2_Y=9\n"
         "[ROI 2]\nType=4\nPOINT_CNT=3\nPOINT1_X=5000\nPOINT1_Y=5000\nPOINT2_X=1\nPOINT3_Y=2\n",
         0, 2},
        {"not a file", "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that added counts only what this file brought.
        RoiRig rig;
        rig.PlaceFrameROI();
        const auto path = dir / "hostile.roi";
        TempDir::Write(path, c.text);
        EXPECT_EQ(rig.roi.LoadROIFile(path), c.result);
        EXPECT_EQ(rig.roi.GetROICount(), c.added);
        // Starts at 1 to pass over the whole-frame ROI in slot 0.
        for (int i = 1; i < kRoiCount; ++i) {
            const _roi_stats_info_& r = rig.Rec(i);
            if (!r.m_bUsed)
                continue;
            EXPECT_LE(r.POINT_CNT, kRoiMaxPoints);
            // The bounds are inclusive, so in a 640 x 480 image the last column is 639 and the
            // last row 479.
            EXPECT_TRUE(r.m_rcBound.left >= 0 && r.m_rcBound.right <= 639 && r.m_rcBound.top >= 0 &&
                        r.m_rcBound.bottom <= 479);
        }
    }
    RoiRig rig;
    EXPECT_EQ(rig.roi.LoadROIFile(dir / "missing.roi"), 2);
}

// A file with no ROI in it is refused with its reason, whatever it holds, and the screen keeps its own.
TEST(RoiFile, FilesWithNoROIAreRefusedWithTheirReason) {
    TempDir dir;
    // The literal is split before "Depth" because a hex escape takes in every hex digit that
    // follows; unsplit, the D and e would become part of the \x00.
    const char bytes[] = "\x00\x89PNG\r\n\x1A\n\xFF\xFE\x00\x01[INFO\x00"
                         "Depth=\x02";
    // The length is given because the first byte is a NUL: built from the pointer alone, the
    // string would be empty and this case would repeat the one before it. The 1 taken off is the
    // literal's own terminator.
    const std::string binary(bytes, sizeof bytes - 1);
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    };
    // When no section can be loaded, the reason names the first one and quotes its value: of the
    // types 99, -1 and abc, the message is about 99. A very long value is cut and ends in "...",
    // so a file cannot blow up the message.
    const Case cases[] = {
        {"empty", "", "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"binary", binary, "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"garbage", "lorem ipsum\n=;[[\nDepth 4\n", "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"depth abc", "[INFO]\nDepth=abc\n[ROI 1]\nType=0\n", "The file holds no ROI: its Depth is \"abc\"."},
        {"depth 0", "[INFO]\nDepth=0\n", "The file holds no ROI: its Depth is \"0\"."},
        {"unknown types", "[INFO]\nDepth=3\n[ROI 1]\nType=99\nPOINT1_X=5\n[ROI 2]\nType=-1\n[ROI 3]\nType=abc\n",
         "The file holds no ROI that can be loaded: [ROI 1] has the unknown Type \"99\"."},
        {"sections missing", "[INFO]\nDepth=2\n[ROI 2]\nName=x\n",
         "The file holds no ROI that can be loaded: [ROI 1] has no Type."},
        {"polygon of 0", "[INFO]\nDepth=1\n[ROI 1]\nType=4\nPOINT_CNT=0\n",
         "The file holds no ROI that can be loaded: [ROI 1] is a polygon of \"0\" vertices."},
        {"long type", "[INFO]\nDepth=1\n[ROI 1]\nType=" + std::string(3000, '9') + "x\n",
         "The file holds no ROI that can be loaded: [ROI 1] has the unknown Type \"999999999999999999999999...\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoiRig rig;
        rig.PlaceFrameROI();
        // A ROI that is on the screen beforehand, to show that a refused file neither removes nor
        // changes it.
        ASSERT_EQ(rig.roi.AddSpot({30, 40}, true, "Kept", 255), 1);
        const auto path = dir / "bad.roi";
        TempDir::Write(path, c.text);
        std::string why;
        // Reading alone and loading must give the same result and the same reason, so both are
        // tried on the same file.
        EXPECT_EQ(rig.roi.ReadROIFile(path, true, nullptr, &why), CVantorROI::kROIFileNoROI);
        EXPECT_EQ(why, c.why);
        // Emptied so that the second comparison cannot pass on the text left by the first call.
        why.clear();
        EXPECT_EQ(rig.roi.LoadROIFile(path, &why), CVantorROI::kROIFileNoROI);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(rig.roi.GetROICount(), 1);
        EXPECT_EQ(rig.Rec(1).ROI_NAME, "Kept");
        EXPECT_EQ(rig.Rec(1).LEFT, 30);
    }
}

// Sections that are no ROI are skipped and the others load; a name from a file is cut as a typed one
// is, at its 60th character as the user sees them, and holds only valid UTF-8 and no control character.
TEST(RoiFile, TheROIsOfAMixedFileLoadWithNamesCutAsTyped) {
    TempDir dir;
    RoiRig rig;
    rig.PlaceFrameROI();
    const std::string fire = "\xF0\x9F\x94\xA5";
    // The name is 59 letters and one emoji of four bytes, 60 characters in 63 bytes, followed by
    // 1440 more. Counting bytes would cut through the emoji.
    const std::string longName = std::string(59, 'n') + fire + std::string(1440, 'x');
    // Two code points of four bytes each that are shown as one flag. After 59 letters it is the
    // 60th character, although it ends at the 61st code point.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    // Seven sections, of which 1, 3 and 4 have types that cannot be loaded. The last section
    // contains a NUL, so its length of 53 bytes is passed explicitly; change that number along
    // with the text, or the section is cut short or read past its end.
    const std::string text = "[INFO]\nDepth=7\n"
                             "[ROI 1]\nType=99\nPOINT1_X=0\nPOINT1_Y=0\n"
                             "[ROI 2]\nName=" +
                             longName +
                             "\nColor=255\nType=2\nPOINT1_X=10\nPOINT1_Y=20\nPOINT2_X=40\nPOINT2_Y=50\n"
                             "[ROI 3]\nType=-1\n"
                             "[ROI 4]\nType= abc\n"
                             "[ROI 5]\nName=bad\xFF\xC3"
                             "byte\nType=0\nPOINT1_X=7\nPOINT1_Y=8\n"
                             "[ROI 6]\nName=" +
                             std::string(59, 'f') + flag + "tail\nType=0\nPOINT1_X=9\nPOINT1_Y=9\n" +
                             std::string("[ROI 7]\nName=nul\0na\x01me\x7F\nType=0\nPOINT1_X=3\nPOINT1_Y=3\n", 53);
    const auto path = dir / "mixed.roi";
    TempDir::Write(path, text);
    ASSERT_EQ(rig.roi.LoadROIFile(path), CVantorROI::kROIFileLoaded);
    // Sections 2, 5, 6 and 7 remain and take slots 1 to 4 in that order; the skipped ones leave no
    // gaps.
    ASSERT_EQ(rig.roi.GetROICount(), 4);
    const _roi_stats_info_& rect = rig.Rec(1);
    EXPECT_EQ(rect.ROI_TYPE, 2);
    EXPECT_EQ(rect.ROI_NAME, std::string(59, 'n') + fire);
    EXPECT_EQ(rect.RIGHT, 40);
    const _roi_stats_info_& spot = rig.Rec(2);
    EXPECT_EQ(spot.ROI_TYPE, 0);
    EXPECT_EQ(spot.LEFT, 7);
    // The two invalid bytes \xFF and \xC3 become one U+FFFD each, and the letters around them
    // stay.
    EXPECT_EQ(spot.ROI_NAME, "bad\xEF\xBF\xBD\xEF\xBF\xBD"
                             "byte");
    // A flag at the limit is one character, kept whole; control characters (a NUL) are no part of a name.
    EXPECT_EQ(rig.Rec(3).ROI_NAME, std::string(59, 'f') + flag);
    // The NUL, \x01 and \x7F are dropped without a replacement, unlike invalid UTF-8.
    EXPECT_EQ(rig.Rec(4).ROI_NAME, "nulname");
    EXPECT_EQ(rig.Rec(5).m_bUsed, 0);
}

TEST(RoiFile, FailedSaveLeavesTheOldFile) {
    TempDir dir;
    RoiRig rig;
    rig.roi.AddSpot({1, 1}, false, {}, 0);
    // A name that leaves no room for the temporary name beside it.
    const auto path = dir / (std::string(250, 'r') + ".roi");
    const std::string old = "[INFO]\nDepth=0\n; the user's own file\n";
    TempDir::Write(path, old);
    std::string why;
    EXPECT_FALSE(rig.roi.SaveROIFile(path, &why));
    // The new content goes to a temporary file first, so a save that fails there has not touched
    // the old one.
    EXPECT_EQ(TempDir::Read(path), old);
    EXPECT_EQ(why, "The ROI file could not be saved: File name too long.\n" + path.string());
    // A missing folder is not created. The reason is replaced, not appended to the one from the
    // call before.
    EXPECT_FALSE(rig.roi.SaveROIFile(dir / "no-such-folder" / "x.roi", &why));
    EXPECT_EQ(why, "The ROI file could not be saved: No such file or directory.\n" +
                       (dir / "no-such-folder" / "x.roi").string());
}

// Gives each test its own database file with the program's tables, and reads back the rows of
// group G1, camera C1. The tables are made in SetUp because the ASSERT macros cannot be used in a
// constructor.
class RoiRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_db.SetDBInfo(m_dir / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            ASSERT_GE(m_db.ExecuteQuery(BuildCreateTableSql(layout, layout.name), true), 0);
    }
    // Returns the rows keyed by slot, with the columns as text, so the tests compare what is
    // stored, down to the number of decimals. The flush comes first because writes wait in a
    // queue. A failed query gives an empty map.
    std::map<int, std::map<std::string, std::string>> Rows() {
        m_db.Flush();
        std::map<int, std::map<std::string, std::string>> rows;
        auto q = m_db.SelectQuery({"SELECT * FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", {"G1", "C1"}});
        for (bool row = q && q->HasRow(); row; row = q->Next()) {
            auto& r = rows[q->GetFieldInt("ROI_INDEX")];
            for (const char* c :
                 {"ROI_NAME", "ROI_SHOW_NAME", "ROI_SHOW_MINMAX", "ROI_SHOW_MINMAX_TEMP", "ROI_COLOR", "ROI_TYPE",
                  "LEFT", "TOP", "RIGHT", "BOTTOM", "POINT_CNT", "POLYGON_POINT", "ROI_LOCAL_PARAM", "ROI_EMISSIVITY",
                  "ROI_ATM_TEMP", "ROI_ATM_TRANS", "ROI_ZERO_OFFSET"})
                r[c] = q->GetField(c);
        }
        return rows;
    }
    // Declared before m_db, so it is destroyed after it and the folder outlives the open database.
    TempDir m_dir;
    CDBManager m_db;
};

TEST_F(RoiRows, FileLoadWritesOneRowPerAddedROIAndPlayersWriteNone) {
    RoiRig rig;
    rig.roi.SetDatabase(&m_db);
    rig.PlaceFrameROI();
    const auto path = m_dir / "golden.roi";
    TempDir::Write(path, kGolden);
    ASSERT_EQ(rig.roi.LoadROIFile(path), 0);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    const std::map<std::string, std::string> line = rows.at(2);
    EXPECT_EQ(line.at("ROI_NAME"), "Line A");
    // A line keeps its two ends here in drawing order, since LEFT to BOTTOM alone do not make it a
    // list of points. Spots leave the column empty, and polygons use the same form with more
    // pairs.
    EXPECT_EQ(line.at("POLYGON_POINT"), "300,40:20,200");
    EXPECT_EQ(line.at("POINT_CNT"), "2");
    EXPECT_EQ(line.at("ROI_SHOW_NAME"), "1");
    EXPECT_EQ(line.at("ROI_SHOW_MINMAX"), "1");
    EXPECT_EQ(line.at("ROI_SHOW_MINMAX_TEMP"), "1");
    EXPECT_EQ(line.at("ROI_LOCAL_PARAM"), "0");
    // The file has no measuring values, so these are the defaults, stored as text with fixed
    // decimals.
    EXPECT_EQ(line.at("ROI_EMISSIVITY"), "0.95");
    EXPECT_EQ(line.at("ROI_ATM_TEMP"), "20.00");
    EXPECT_EQ(line.at("ROI_ATM_TRANS"), "1.00");
    EXPECT_EQ(line.at("ROI_ZERO_OFFSET"), "0");
    EXPECT_EQ(rows.at(4).at("ROI_COLOR"), "-2147483647");
    EXPECT_EQ(rows.at(5).at("POLYGON_POINT"), "100,300:150,350:120,400:90,380");
    EXPECT_EQ(rows.at(1).at("POLYGON_POINT"), "");
    EXPECT_EQ(rows.at(3).at("RIGHT"), "130");

    // The player shares the database of the first rig, so a row it wrote or deleted would show up
    // in the same table.
    RoiRig player(1000);
    player.roi.SetDatabase(&m_db);
    ASSERT_EQ(player.roi.LoadROIFile(path), 0);
    EXPECT_EQ(player.roi.GetROICount(), 6);
    // An empty queue is checked as well as the table: it shows that no write was even requested.
    EXPECT_EQ(m_db.GetQueuedCount(), 0u);
    player.roi.DeleteROI(1, true);
    EXPECT_EQ(m_db.GetQueuedCount(), 0u);
    // The six rows are the ones the first rig stored; deleting slot 1 on the player has left them
    // alone.
    EXPECT_EQ(Rows().size(), 6u);
}

// Names read from a .roi file are stored with their direction controls closed, as the screen shows
// them: a stray closing isolate goes, the open override is closed.
TEST_F(RoiRows, NamesFromAFileAreStoredBalanced) {
    RoiRig rig;
    rig.roi.SetDatabase(&m_db);
    rig.PlaceFrameROI();
    const auto path = m_dir / "marks.roi";
    TempDir::Write(path, "[INFO]\nDepth=2\n"
                         "[ROI 1]\nName=r\xE2\x81\xA9\xE2\x80\xAE\nType=0\nPOINT1_X=7\nPOINT1_Y=8\n"
                         "[ROI 2]\nName=open \xE2\x81\xA6 LRI\nType=0\nPOINT1_X=9\nPOINT1_Y=9\n");
    ASSERT_EQ(rig.roi.LoadROIFile(path), CVantorROI::kROIFileLoaded);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The closing isolate U+2069 has nothing to close and is dropped. The override U+202E stays
    // and gets its closing mark U+202C at the end.
    EXPECT_EQ(rows.at(1).at("ROI_NAME"), "r\xE2\x80\xAE\xE2\x80\xAC");
    // The isolate U+2066 is open to the end of the name, so U+2069 is added after the last letter.
    EXPECT_EQ(rows.at(2).at("ROI_NAME"), "open \xE2\x81\xA6 LRI\xE2\x81\xA9");
    // The record and the row must hold the same name, or the screen would show another one after a
    // restart.
    EXPECT_EQ(rig.Rec(1).ROI_NAME, rows.at(1).at("ROI_NAME"));
}

// A reconnection that empties the records while a rectangle is being drawn: the shape went with its
// record, so its row goes too, and the rows read back for the rebuild bring no stub of it.
TEST_F(RoiRows, AShapeWhoseRecordAReconnectionEmptiedLeavesNoRow) {
    RoiRig rig;
    rig.roi.SetDatabase(&m_db);
    rig.PlaceFrameROI();
    ASSERT_TRUE(rig.roi.BeginAddMode(2));
    // The press already stores a row, and the move then makes the rectangle bigger with the button
    // still held.
    rig.roi.OnLButtonDown(QPoint(100, 100), false);
    rig.roi.OnMouseMove(QPoint(127, 125), false, false, false);
    const int slot = rig.roi.GetNewROIIdx();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(Rows().count(slot), 1u) << "the press stores the row";
    // The rows as the reconnection read them, before the screen heard of anything.
    std::vector<_stored_roi_info_> read;
    // Copies the rows as they are in the middle of the drawing, so the list handed back later
    // contains the unfinished rectangle. Without it the test could not show that the rebuild
    // leaves it out.
    for (const auto& [index, row] : Rows()) {
        _stored_roi_info_ r;
        r.m_nSlot = index;
        r.m_nType = std::stoi(row.at("ROI_TYPE"));
        r.m_strName = row.at("ROI_NAME");
        r.m_pt1 = {std::stoi(row.at("LEFT")), std::stoi(row.at("TOP"))};
        r.m_pt2 = {std::stoi(row.at("RIGHT")), std::stoi(row.at("BOTTOM"))};
        read.push_back(r);
    }
    _stored_roi_info_ other; // another stored ROI, which comes back
    other.m_nSlot = 5;
    other.m_nType = 2;
    other.m_strName = "Kept";
    other.m_pt1 = {300, 300};
    other.m_pt2 = {340, 330};
    read.push_back(other);
    rig.cam.InitObject(); // the connect empties the records and resets the set
    // The image size is set again on the stream and freeze records, because the whole-frame ROI is
    // placed in the emptied records next.
    rig.cam.EditableRecords().Stream().m_nWidth = rig.cam.EditableRecords().Freeze().m_nWidth = 640;
    rig.cam.EditableRecords().Stream().m_nHeight = rig.cam.EditableRecords().Freeze().m_nHeight = 480;
    rig.PlaceFrameROI();
    EXPECT_FALSE(rig.roi.IsDrawingMode());
    // The list has both ROIs. The one whose drawing was broken off must stay out, while slot 5
    // comes back as usual.
    rig.roi.AddStoredROIs(read);
    EXPECT_EQ(rig.Rec(slot).m_bUsed, 0);
    EXPECT_EQ(rig.roi.GetROIName(5), "Kept");
    // Checked in the table too, because a row left behind would bring the ROI back at the next
    // load.
    EXPECT_EQ(Rows().count(slot), 0u);
}

TEST_F(RoiRows, StoredRowsComeBackAtTheirSlots) {
    // POINT_CNT is not among the columns, so the number of vertices has to come from the
    // POLYGON_POINT text.
    const char* sql = "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, ROI_TYPE, LEFT, TOP, RIGHT, "
                      "BOTTOM, POLYGON_POINT, ROI_LOCAL_PARAM, ROI_EMISSIVITY, ROI_ATM_TEMP, ROI_ATM_TRANS, "
                      "ROI_ZERO_OFFSET, ROI_COLOR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    const auto add = [&](std::vector<SqlValue> v) { ASSERT_GE(m_db.ExecuteQuery({sql, std::move(v)}, true), 0); };
    add({"G1", "C1", 2, "Box", 2, 10, 20, 50, 60, "", 1, "0.90", "25.00", "1.00", "0", 7});
    // The end point (640, 480) lies one past the last column and row, and the colour -1 must come
    // back as 0xFFFFFFFF.
    add({"G1", "C1", 3, "Wire", 1, 0, 0, 0, 0, "0,0:640,480", 0, "0.95", "20.00", "1.00", "0", -1});
    add({"G1", "C1", 0, "Clash", 2, 1, 1, 5, 5, "", 0, "0.95", "20.00", "1.00", "0", 0}); // whole-frame slot
    add({"G1", "C1", 40, "Beyond", 0, 1, 1, 0, 0, "", 0, "0.95", "20.00", "1.00", "0", 0});
    // More points than a polygon holds.
    const char* tooManyPoints = "1,1:2,2:3,3:4,4:5,5:6,6:7,7:8,8:9,9:10,10:11,11:12,12:13,13:14,14:"
                                "15,15:16,16:17,17:18,18:19,19:20,20:21,21:22,22";
    // The text holds 22 points, two more than fit. The ROI is loaded with the first 20 vertices
    // instead of being left out.
    add({"G1", "C1", 5, "Hostile", 4, 0, 0, 0, 0, tooManyPoints, 0, "0.95", "20.00", "1.00", "0", 0});
    // Differs in the group alone, so slot 4 stays empty only if the load filters by group as well
    // as by camera.
    add({"G2", "C1", 4, "Other camera", 0, 1, 1, 0, 0, "", 0, "0.95", "20.00", "1.00", "0", 0});
    RoiRig rig;
    // The database goes to the camera here, since the camera reads the rows and hands them to the
    // ROI set.
    rig.cam.SetDatabase(&m_db);
    rig.PlaceFrameROI();
    rig.cam.DBLoadROIInfo();
    // Slot 0 keeps the whole-frame ROI: the stored row "Clash" does not replace it.
    EXPECT_EQ(rig.roi.GetROIName(0), "Image");
    EXPECT_EQ(rig.roi.GetROIName(2), "Box");
    EXPECT_EQ(rig.roi.GetROIName(3), "Wire");
    EXPECT_EQ(rig.roi.GetROIName(4), "");
    EXPECT_EQ(rig.Rec(2).ROI_LOCAL_PARAM, 1);
    EXPECT_FLOAT_EQ(rig.Rec(2).ROI_EMISSIVITY, 0.90f);
    // The correction values must reach the freeze record as well as the stream record.
    EXPECT_FLOAT_EQ((*rig.cam.Records().FreezeROI(2)).ROI_ATM_TEMP, 25.0f);
    EXPECT_EQ(rig.Rec(2).ROI_COLOR, 7u);
    EXPECT_EQ(rig.Rec(3).ROI_COLOR, 0xFFFFFFFFu);
    EXPECT_EQ(rig.Rec(3).RIGHT, 639); // clamped into the image
    EXPECT_EQ(rig.Rec(5).POINT_CNT, 20);
    // Slots 2, 3 and 5 count. The whole-frame ROI does not, and the rows for slots 0 and 40 and
    // for the other group were not taken.
    EXPECT_EQ(rig.roi.GetROICount(), 3);
    EXPECT_EQ(rig.roi.PoolEntry(2, 0).m_bUsed, 0); // stored names take no pool entry
}

} // namespace
