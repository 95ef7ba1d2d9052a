// The TXT record reading both camera finders share: items, their cleaning, bounds and "=" splits.
#include "common/dnssd/TxtRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the wire form of a record: "flag" becomes the byte 4 followed by its four letters. An
// item must not be longer than 255 bytes, or its length byte would no longer match.
std::vector<unsigned char> Record(const std::vector<std::string>& items) {
    std::vector<unsigned char> out;
    for (const std::string& item : items) {
        out.push_back(static_cast<unsigned char>(item.size()));
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

// "key=value" texts as read back (a key alone without its "=").
std::vector<std::string> Texts(const dnssd::TxtRecord& r) {
    std::vector<std::string> out;
    for (const dnssd::TxtItem& i : r.items)
        out.push_back(i.hasValue ? i.key + "=" + i.value : i.key);
    return out;
}

TEST(TxtRecord, ItemsAreReadCleanedAndBounded) {
    // One row per reading rule: the raw record, the bound for an item's text, the texts expected
    // back and whether the record is marked.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::size_t maxItem;
        std::vector<std::string> texts;
        bool forbidden;
    };
    // The two items take 12 and 7 bytes. After the cut 18 are left, while the second item,
    // starting at 12, needs the record to reach 19.
    std::vector<unsigned char> pastEnd = Record({"ip=10.0.0.1", "mac=aa"});
    pastEnd.pop_back(); // the last item's length now runs past the record
    // "name=" takes 5 of the 63 bytes, which leaves room for 58 letters. With 57 letters the bound
    // admits just the first byte of the two-byte character, and that lone byte is then dropped.
    const Case cases[] = {
        {"in order", Record({"model=RV640", "ip=10.0.0.1", "flag"}), 63, {"model=RV640", "ip=10.0.0.1", "flag"}, false},
        {"an item past the end is not read", pastEnd, 63, {"ip=10.0.0.1"}, false},
        {"backslashes and quotes dropped", Record({"name=\"a\\b\""}), 63, {"name=ab"}, false},
        {"a NUL ends the item", Record({std::string("name=ab\0cd", 10), "ip=1"}), 63, {"name=ab", "ip=1"}, false},
        {"cut at the bound", Record({"name=" + std::string(70, 'x')}), 63, {"name=" + std::string(58, 'x')}, false},
        {"a character the bound splits goes whole",
         Record({"name=" + std::string(57, 'x') + "\xC3\x84"}),
         63,
         {"name=" + std::string(57, 'x')},
         false},
        {"broken bytes dropped",
         Record({"name=a\xFF"
                 "b\xC3"}),
         63,
         {"name=ab"},
         false},
        {"an overlong form marks the record", Record({"name=\xC0\xAF"}), 63, {"name=\xC0\xAF"}, true},
        {"a long item whole under the larger bound",
         Record({"name=" + std::string(200, 'n')}),
         255,
         {"name=" + std::string(200, 'n')},
         false},
        {"nothing", {}, 63, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dnssd::TxtRecord r = dnssd::ReadTxtRecord(c.bytes.data(), c.bytes.size(), c.maxItem);
        EXPECT_EQ(Texts(r), c.texts);
        EXPECT_EQ(r.forbidden, c.forbidden);
    }
    // A null record gives no items even with a length of 12, since the pointer is tested before
    // anything is read.
    EXPECT_TRUE(dnssd::ReadTxtRecord(nullptr, 12, 63).items.empty());
}

TEST(TxtRecord, TheFirstEqualsSignSplitsKeyAndValue) {
    // "ip=" has a value that is empty, while "alone" has none; hasValue is what tells the two
    // apart.
    const auto bytes = Record({"name=a=b", "ip=", "alone"});
    const dnssd::TxtRecord r = dnssd::ReadTxtRecord(bytes.data(), bytes.size(), 63);
    // An assertion that ends the test, because the lines below index three items.
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r.items[0].key, "name");
    EXPECT_EQ(r.items[0].value, "a=b");
    EXPECT_TRUE(r.items[0].valueHoldsEquals);
    EXPECT_TRUE(r.items[1].hasValue);
    EXPECT_EQ(r.items[1].value, "");
    EXPECT_FALSE(r.items[1].valueHoldsEquals);
    EXPECT_FALSE(r.items[2].hasValue);
    EXPECT_EQ(r.items[2].key, "alone");
}

} // namespace
