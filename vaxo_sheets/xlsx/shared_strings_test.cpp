/*
 * Checks that read_shared_strings flattens rich, phonetic, escaped, empty and CDATA entries, and
 * that it refuses a part cut short. It also checks that SharedStringTable keeps the old numbers
 * and reuses known texts. Splicing must add new entries with fresh counts and the root's prefix,
 * and write_whole must produce a part that reads back.
 */
#include "vaxo_sheets/xlsx/shared_strings.h"

#include <gtest/gtest.h>

namespace vaxo_sheets::xlsx {
namespace {

constexpr const char* kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The counts of 9 match no entry count, so any spliced result has to show counts of its own.
std::string sst(const std::string& body) {
    return std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kNs + "\" count=\"9\" uniqueCount=\"9\">" + body +
           "</sst>";
}

TEST(SharedStrings, ReadsPlainRichAndEscapedEntries) {
    auto table = read_shared_strings(sst(
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> tail</t></r></si>"
        "<si><t>kanji</t><rPh sb=\"0\" eb=\"1\"><t>reading</t></rPh></si>"
        "<si><t>a&amp;b_x000D_</t></si>"
        "<si><t>_x005F_x0041_</t></si>"
        "<si/>"
        "<si><t><![CDATA[<raw>]]></t></si>"));
    ASSERT_TRUE(table.ok());
    // The runs join into "bold tail", the reading under <rPh> is dropped, &amp; and _x000D_ both
    // decode, and _x005F_ leaves a literal escape.
    std::vector<std::string> expected = {"plain", "bold tail", "kanji", "a&b\r", "_x0041_", "", "<raw>"};
    EXPECT_EQ(*table, expected);
}

TEST(SharedStrings, BrokenPartIsRefused) {
    // The entry never closes, so reading ends inside an <si>, which read_shared_strings refuses.
    EXPECT_FALSE(read_shared_strings("<sst><si><t>open").ok());
}

TEST(SharedStrings, AppendingKeepsOldNumbersAndRichEntries) {
    std::string original = sst("<si><r><rPr><i/></rPr><t>rich</t></r></si><si><t>b</t></si>");
    auto texts = read_shared_strings(original);
    ASSERT_TRUE(texts.ok());
    SharedStringTable table(*texts);
    EXPECT_EQ(table.index_of("b"), 1u);
    // "b" was an original entry, so finding it does not grow the table.
    EXPECT_FALSE(table.grew());
    EXPECT_EQ(table.index_of(" new "), 2u);
    EXPECT_EQ(table.index_of("_x0041_"), 3u);
    // Asking again for a text already added returns its number without adding it twice.
    EXPECT_EQ(table.index_of(" new "), 2u);
    auto spliced = table.append_to(original, 5);
    ASSERT_TRUE(spliced.has_value());
    // The old entries are there byte for byte, the counts are fresh.
    EXPECT_NE(spliced->find("<si><r><rPr><i/></rPr><t>rich</t></r></si><si><t>b</t></si>"), std::string::npos);
    // count is the 5 passed in; uniqueCount is 2 originals plus 2 added texts.
    EXPECT_NE(spliced->find("count=\"5\" uniqueCount=\"4\""), std::string::npos);
    auto back = read_shared_strings(*spliced);
    ASSERT_TRUE(back.ok());
    std::vector<std::string> expected = {"rich", "b", " new ", "_x0041_"};
    EXPECT_EQ(*back, expected);
    // The leading and trailing spaces of " new " bring in xml:space="preserve".
    EXPECT_NE(spliced->find("<t xml:space=\"preserve\"> new </t>"), std::string::npos);
}

TEST(SharedStrings, AppendingToAPrefixedOrEmptyTable) {
    SharedStringTable table(std::vector<std::string>{});
    table.index_of("x");
    // The self-closing prefixed root gains a body, fresh counts and the x: prefix on the new
    // entry.
    auto prefixed = table.append_to("<x:sst xmlns:x=\"ns\"/>", 1);
    ASSERT_TRUE(prefixed.has_value());
    EXPECT_EQ(*prefixed, "<x:sst xmlns:x=\"ns\" count=\"1\" uniqueCount=\"1\"><x:si><x:t>x</x:t></x:si></x:sst>");
    // A root whose local name is not sst cannot be spliced.
    EXPECT_FALSE(table.append_to("<notsst/>", 1).has_value());
    auto whole = read_shared_strings(table.write_whole(1));
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
