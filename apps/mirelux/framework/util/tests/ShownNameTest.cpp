#include "framework/util/ShownName.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// A name's direction marks stay inside it: a closing isolate or embedding mark it did not open is
// dropped, what it leaves open is closed before the wrapper's end; names that cannot reorder
// anything stay as they are.
TEST(ShownName, IsolatedNamesAreBalancedSoNothingReachesTheTextAround) {
    struct Case {
        const char* what;
        QString name;
        QString isolated;
    };
    const Case cases[] = {
        {"plain", U("Kiln 3"), U("Kiln 3")},
        {"override left open", U("Kiln\u202E"), U("\u2068Kiln\u202E\u202C\u2069")},
        {"isolate closed early, then an override", U("cam\u2069\u202Ex"), U("\u2068cam\u202Ex\u202C\u2069")},
        {"stray closings", U("a\u202C\u2069\u2069b\u202E"), U("\u2068ab\u202E\u202C\u2069")},
        {"its own isolate, closed", U("a\u2067b\u2069c"), U("\u2068a\u2067b\u2069c\u2069")},
        {"isolates left open", U("\u2066a\u2067b\u202Bc"), U("\u2068\u2066a\u2067b\u202Bc\u202C\u2069\u2069\u2069")},
        {"an isolate's close ends the override inside it", U("\u2067a\u202Eb\u2069\u202C"),
         U("\u2068\u2067a\u202Eb\u2069\u2069")},
        {"embedding closed, then more", U("\u202Ba\u202C\u202C\u2069z"), U("\u2068\u202Ba\u202Cz\u2069")},
        {"right-to-left letters", U("\u05D0\u05D1"), U("\u2068\u05D0\u05D1\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownname::Isolated(c.name), c.isolated);
        EXPECT_EQ(QString::fromStdString(shownname::Isolated(c.name.toStdString())), c.isolated);
    }
}

// Each name of a path is isolated on its own, so an override in a folder's name ends at its '/'
// and the file's name after it keeps its order; a path of plain names stays byte for byte.
TEST(ShownName, IsolatedPathsKeepEachNameToItself) {
    const QChar fsi(0x2068), pdi(0x2069), rlo(0x202E), pdf(0x202C), lri(0x2066);
    EXPECT_EQ(shownname::IsolatedPath(U("/tmp/out/192.168.0.20(Kiln)_Export.bmp")),
              U("/tmp/out/192.168.0.20(Kiln)_Export.bmp"));
    EXPECT_EQ(shownname::IsolatedPath(U("/tmp/rlo") + rlo + U("/a.bmp")),
              U("/tmp/") + fsi + U("rlo") + rlo + pdf + pdi + U("/a.bmp"));
    // A name's open isolate is closed inside it, a stray closing mark of the next name dropped.
    EXPECT_EQ(shownname::IsolatedPath(U("/x/open") + lri + U("LRI/") + pdi + U("end")),
              U("/x/") + fsi + U("open") + lri + U("LRI") + pdi + pdi + U("/") + fsi + U("end") + pdi);
    EXPECT_EQ(shownname::IsolatedPath(QString()), QString());
}

// A name is stored as it is shown: balanced, and within its limit with its closing marks.
TEST(ShownName, StoredNamesAreBalancedWithinTheirLimit) {
    struct Case {
        const char* what;
        QString name;
        int limit;
        QString stored;
    };
    const Case cases[] = {
        {"plain", U("Kiln 3"), 60, U("Kiln 3")},
        {"override", U("\u202E RLO group"), 60, U("\u202E RLO group\u202C")},
        {"isolate", U("open \u2066 LRI"), 60, U("open \u2066 LRI\u2069")},
        {"two isolates", U("\u2067 \u2067 Double"), 60, U("\u2067 \u2067 Double\u2069\u2069")},
        {"from a .roi file", U("r\u2069\u202E"), 60, U("r\u202E\u202C")},
        {"already balanced", U("a\u2067b\u2069"), 60, U("a\u2067b\u2069")},
        // The closing mark takes the room of the last letter.
        {"cut to make room for the closer", U("\u202Eabcd"), 5, U("\u202Eabc\u202C")},
        // A name an earlier version stored longer keeps its length, its own letters too when plain.
        {"longer than the limit", U("\u202Eabcde"), 5, U("\u202Eabcd\u202C")},
        {"plain and longer than the limit", U("abcdefg"), 5, U("abcdefg")},
        {"no limit", U("\u202E") + QString(80, QLatin1Char('x')), -1,
         U("\u202E") + QString(80, QLatin1Char('x')) + U("\u202C")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownname::Stored(c.name, c.limit), c.stored);
        EXPECT_EQ(shownname::Stored(shownname::Stored(c.name, c.limit), c.limit), c.stored) << "stored twice";
        EXPECT_EQ(shownname::Isolated(shownname::Stored(c.name, c.limit)).endsWith(QChar(0x2069)),
                  shownname::ReordersAround(c.name));
    }
}

TEST(ShownName, ANameOfSpacesAndMarksShowsNothing) {
    for (const QString& blank :
         {U(""), U("   "), U("\u202E\u2066"), U(" \u200B\u200F\u3000"), U("\u3164\u2800"), U("\t\u00A0")})
        EXPECT_TRUE(shownname::ShowsNothing(blank)) << blank.toStdString();
    for (const QString& shown : {U(" a "), U("\u202E x"), U("\u05D0"), U("\U0001F600"), U("\u0301"), U(".")})
        EXPECT_FALSE(shownname::ShowsNothing(shown)) << shown.toStdString();
}
