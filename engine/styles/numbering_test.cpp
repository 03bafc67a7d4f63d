/*
 * Checks the number formats on ordinary and edge values, including zero, negatives and the int64
 * minimum. Letter and Roman output must stay within the length cap on both sides of it. A
 * numbering fixture is parsed, then resolved against numbering styles whose links lead to another
 * instance or back in a loop.
 */
#include "engine/styles/numbering.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/styles/stylesheet.h"
#include "engine/styles/testing/xml_fixtures.h"

namespace engine::styles {
namespace {

using testing::xml;

TEST(FormatNumber, EveryFormatWithEdgeValues) {
    struct Case {
        std::int64_t value;
        std::string_view format, text;
    } cases[] = {
        {7, "decimal", "7"},
        {0, "decimal", "0"},
        {-3, "decimal", "-3"},
        {12, "decimalEnclosedFullstop", "12"},
        {12, "decimalEnclosedParen", "12"},
        {12, "cardinalText", "12"},
        {12, "ordinalText", "12"},
        {12, "somethingNew", "12"},
        {7, "decimalZero", "07"},
        {0, "decimalZero", "00"},
        {12, "decimalZero", "12"},
        {123, "decimalZero", "123"},
        {-3, "decimalZero", "-3"},
        {1, "lowerLetter", "a"},
        {26, "lowerLetter", "z"},
        {27, "lowerLetter", "aa"},
        {52, "lowerLetter", "zz"},
        {53, "upperLetter", "AAA"},
        {0, "lowerLetter", ""},
        {-5, "upperLetter", ""},
        {1, "upperRoman", "I"},
        {4, "upperRoman", "IV"},
        {9, "upperRoman", "IX"},
        {14, "lowerRoman", "xiv"},
        {1994, "upperRoman", "MCMXCIV"},
        {3999, "upperRoman", "MMMCMXCIX"},
        {5000, "upperRoman", "MMMMM"},
        {0, "upperRoman", "0"},
        {-4, "lowerRoman", "-4"},
        {1, "ordinal", "1st"},
        {2, "ordinal", "2nd"},
        {3, "ordinal", "3rd"},
        {4, "ordinal", "4th"},
        {11, "ordinal", "11th"},
        {12, "ordinal", "12th"},
        {13, "ordinal", "13th"},
        {21, "ordinal", "21st"},
        {101, "ordinal", "101st"},
        {112, "ordinal", "112th"},
        {0, "ordinal", "0th"},
        {-2, "ordinal", "-2nd"},
        {5, "bullet", ""},
        {5, "none", ""},
        // Huge values: digits rather than millions of letters or Ms.
        {2000000000, "upperRoman", "2000000000"},
        {2000000000, "lowerLetter", "2000000000"},
        {2147483647, "decimalZero", "2147483647"},
        {std::numeric_limits<std::int64_t>::min(), "ordinal", "-9223372036854775808th"},
    };
    // A failure prints the value and the format of the case.
    for (const auto& c : cases)
        EXPECT_EQ(format_number(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST(FormatNumber, LettersAndRomanStayBoundedAroundTheCap) {
    // Values on both sides of the caps: 1664 is the last with 64 letters and 1665 the first past
    // it. 64000 sits exactly at the thousands limit, 64999 passes that check but not the full
    // length, and 65000 and 2^40 fail the thousands check.
    for (std::int64_t v : {std::int64_t{26} * 64, std::int64_t{26} * 64 + 1, std::int64_t{64000},
                           std::int64_t{64999}, std::int64_t{65000}, std::int64_t{1} << 40}) {
        EXPECT_LE(letters(v, false).size(), kMaxNumberChars) << v;
        EXPECT_LE(roman(v).size(), kMaxNumberChars) << v;
    }
    EXPECT_EQ(letters(26 * 64, true), std::string(64, 'Z'));
    EXPECT_EQ(letters(26 * 64 + 1, true), "1665");
}

// Abstract 1 has a full level 0, a level 1 with an unparsable start, and a level 12 outside the
// range. Abstracts 2 and 3 only link to styles. Instance 2 overrides levels 0 and 1, and instance
// 6 lacks w:abstractNumId.
constexpr std::string_view kNumbering = R"X(<w:numbering xmlns:w="w">
  <w:abstractNum w:abstractNumId="1">
    <w:lvl w:ilvl="0"><w:start w:val="3"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1)"/>
      <w:lvlJc w:val="right"/><w:suff w:val="space"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr>
      <w:rPr><w:b/></w:rPr></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="x"/><w:lvlRestart w:val="0"/><w:isLgl/></w:lvl>
    <w:lvl w:ilvl="12"><w:start w:val="1"/></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="2"><w:numStyleLink w:val="ListStyle"/></w:abstractNum>
  <w:abstractNum w:abstractNumId="3"><w:numStyleLink w:val="Loop"/></w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="1"/>
    <w:lvlOverride w:ilvl="0"><w:startOverride w:val="10"/></w:lvlOverride>
    <w:lvlOverride w:ilvl="1"><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="-"/></w:lvl></w:lvlOverride>
  </w:num>
  <w:num w:numId="3"><w:abstractNumId w:val="2"/></w:num>
  <w:num w:numId="4"><w:abstractNumId w:val="3"/></w:num>
  <w:num w:numId="5"><w:abstractNumId w:val="3"/></w:num>
  <w:num w:numId="6"/>
</w:numbering>)X";

// ListStyle points numbering 3 at numbering 1; Loop points 4 and 5 at each
// other's definition, which links back again.
constexpr std::string_view kLinkStyles = R"(<w:styles xmlns:w="w">
  <w:style w:type="numbering" w:styleId="ListStyle"><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>
  <w:style w:type="numbering" w:styleId="Loop"><w:pPr><w:numPr><w:numId w:val="5"/></w:numPr></w:pPr></w:style>
</w:styles>)";

TEST(NumberingParse, LevelsInstancesAndOverrides) {
    auto el = xml(kNumbering);
    auto n = Numbering::parse(&el);
    ASSERT_EQ(n.abstracts.count("1"), 1u);
    const auto& levels = n.abstracts.at("1").levels;
    EXPECT_EQ(levels.size(), 2u);  // level 12 does not exist
    const Level& top = levels.at(0);
    EXPECT_EQ(top.start, 3);
    EXPECT_EQ(top.num_fmt, "upperRoman");
    EXPECT_EQ(top.lvl_text, "%1)");
    EXPECT_EQ(top.jc, "right");
    EXPECT_EQ(top.suffix, "space");
    EXPECT_TRUE(top.ppr && top.rpr);
    const Level& second = levels.at(1);
    EXPECT_EQ(second.start, 0);  // unparsable
    EXPECT_EQ(second.restart, 0u);
    EXPECT_TRUE(second.legal);
    EXPECT_EQ(second.num_fmt, "decimal");
    EXPECT_EQ(second.suffix, "tab");
    EXPECT_EQ(n.abstracts.at("2").num_style_link, "ListStyle");

    // Instance 2 keeps its start override and its replacement level separately, under levels 0 and
    // 1.
    const NumInstance* two = n.instance("2");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->start_overrides.at(0), 10);
    EXPECT_EQ(two->level_overrides.at(1).num_fmt, "bullet");
    EXPECT_FALSE(n.instance("6"));  // no abstractNumId
    EXPECT_TRUE(Numbering::parse(nullptr).instances.empty());
}

TEST(NumberingParse, AbstractForFollowsOneLinkAndLevelPrefersOverrides) {
    auto el = xml(kNumbering);
    auto n = Numbering::parse(&el);
    auto styles = xml(kLinkStyles);
    auto sheet = StyleSheet::parse(&styles, nullptr);

    EXPECT_EQ(n.abstract_for("1", sheet), "1");
    EXPECT_EQ(n.abstract_for("3", sheet), "1");  // through ListStyle
    EXPECT_FALSE(n.abstract_for("99", sheet));
    // 4 -> Loop -> 5 gives 5's definition (3, itself linked): one step, no loop.
    EXPECT_EQ(n.abstract_for("4", sheet), "3");
    // 5 -> Loop -> 5 is the same instance: its own definition.
    EXPECT_EQ(n.abstract_for("5", sheet), "3");
    // Instance 4 resolves to abstract 3, which only links and defines no levels, so there is no
    // level.
    EXPECT_FALSE(n.level("4", 0, sheet));

    EXPECT_EQ(n.level("2", 1, sheet)->num_fmt, "bullet");
    // Level 0 of instance 2 has only a start override, which does not replace the level, so
    // abstract 1's upperRoman level is returned.
    EXPECT_EQ(n.level("2", 0, sheet)->num_fmt, "upperRoman");
    EXPECT_EQ(n.level("3", 0, sheet)->num_fmt, "upperRoman");
    // Abstract 1 defines no level 5, so there is no level.
    EXPECT_FALSE(n.level("1", 5, sheet));
    // Without styles the link leads nowhere and the definition's own (empty) levels count.
    EXPECT_FALSE(n.level("3", 0, StyleSheet{}));
}

}  // namespace
}  // namespace engine::styles
