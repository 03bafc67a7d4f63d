/*
 * Table-driven tests of the value parsers. Each case pairs an input with its expected result and
 * reports the input text on failure. XML inputs go through the xml() fixture, which fails the test
 * on a parse error and returns an empty element.
 */
#include "engine/styles/values.h"

#include <gtest/gtest.h>

#include "engine/styles/testing/xml_fixtures.h"

namespace engine::styles {
namespace {

using testing::xml;

// Worked cases: "1440" with divisor 20 is 72, and "+40" with divisor 8 is 5. "1in" with divisor 0
// is 72 because the unit ignores the divisor, while "5" with divisor 0 is infinite and refused.
TEST(ParseMeasure, UnitsDivisorsClampsAndRejects) {
    struct Case {
        std::string_view text;
        float divisor;
        std::optional<float> points;
    } cases[] = {
        {"1in", 20, 72},          {"1440", 20, 72},      {"99999", 20, 1638},
        {"-99999", 20, -1638},    {" 12pt ", 20, 12},    {"12 pt", 20, 12},
        {"2.54cm", 20, 72},       {"25.4mm", 20, 72},    {"1pc", 20, 12},
        {"1pi", 20, 12},          {"24", 2, 12},         {"-360", 20, -18},
        {".5in", 20, 36},         {"+40", 8, 5},         {"1e2", 1, 100},
        {"", 20, std::nullopt},   {"pt", 20, std::nullopt}, {"abc", 20, std::nullopt},
        {"12px", 20, std::nullopt}, {"1.2.3", 20, std::nullopt},
        {"1e400", 20, std::nullopt}, {"1in", 0, 72}, {"5", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_measure(c.text, c.divisor);
        // ASSERT stops the test before *c.points is read when presence differs.
        ASSERT_EQ(got.has_value(), c.points.has_value()) << c.text;
        if (got) {
            // A tolerance is needed because the cm and mm factors are rounded, so "2.54cm" is only
            // close to 72.
            EXPECT_NEAR(*got, *c.points, 0.001) << c.text;
        }
    }
    // 400 digits overflow to infinity, which is refused rather than clamped.
    EXPECT_FALSE(parse_measure(std::string(400, '9'), 20));
}

// Only the four listed words turn a toggle off; "1", "true" and "on" all stay on.
TEST(OnOff, PresenceMeansOnUnlessValSaysOff) {
    struct Case {
        std::string_view el;
        bool on;
    } cases[] = {
        {"<w:b/>", true},
        {"<w:b w:val=\"1\"/>", true},
        {"<w:b w:val=\"true\"/>", true},
        {"<w:b w:val=\"on\"/>", true},
        {"<w:b w:val=\"0\"/>", false},
        {"<w:b w:val=\"false\"/>", false},
        {"<w:b w:val=\"off\"/>", false},
        {"<w:b w:val=\"none\"/>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(on_off(xml(c.el)), c.on) << c.el;
}

TEST(Colors, RgbHighlightAndShading) {
    EXPECT_EQ(parse_rgb("FF8000"), 0xFF8000u);
    EXPECT_EQ(parse_rgb("ff8000"), 0xFF8000u);
    // Wrong length, a non-hex digit and the empty string all give none.
    for (std::string_view bad : {"auto", "FFF", "FF80001", "GG0000", ""})
        EXPECT_FALSE(parse_rgb(bad)) << bad;

    EXPECT_EQ(highlight_color("yellow"), 0xFFFF00u);
    EXPECT_EQ(highlight_color("darkYellow"), 0x808000u);
    EXPECT_EQ(highlight_color("lightGray"), 0xC0C0C0u);
    EXPECT_FALSE(highlight_color("none"));
    EXPECT_FALSE(highlight_color("Yellow"));

    // A parsable fill wins over the pattern colour.
    EXPECT_EQ(shading_fill(xml(R"(<w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/>)")), 0xD9E2F3u);
    // With fill="auto", a solid pattern falls back to w:color.
    EXPECT_EQ(shading_fill(xml(R"(<w:shd w:val="solid" w:color="FF0000" w:fill="auto"/>)")), 0xFF0000u);
    // A clear pattern never uses w:color.
    EXPECT_FALSE(shading_fill(xml(R"(<w:shd w:val="clear" w:color="FF0000" w:fill="auto"/>)")));
}

TEST(Borders, WidthRulesAndClearing) {
    // sz="8" is 1pt and space="4" stays 4pt.
    auto single = Border::from_el(xml(R"(<w:top w:val="single" w:sz="8" w:space="4" w:color="FF0000"/>)"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->style, "single");
    EXPECT_FLOAT_EQ(single->width, 1);
    EXPECT_FLOAT_EQ(single->space, 4);
    EXPECT_EQ(single->color, 0xFF0000u);

    // sz="4" is 0.5pt, tripled to 1.5.
    auto dbl = Border::from_el(xml(R"(<w:top w:val="double" w:sz="4"/>)"));
    ASSERT_TRUE(dbl);
    EXPECT_FLOAT_EQ(dbl->width, 1.5f);  // tripled
    // sz="1" is 0.125pt, raised to the 0.25 minimum.
    auto thin = Border::from_el(xml(R"(<w:top w:val="single" w:sz="1"/>)"));
    EXPECT_FLOAT_EQ(thin->width, 0.25f);  // never thinner
    auto unsized = Border::from_el(xml(R"(<w:top w:val="dotted"/>)"));
    EXPECT_FLOAT_EQ(unsized->width, 0.5f);
    EXPECT_FALSE(Border::from_el(xml(R"(<w:top/>)")));  // style defaults to nil

    // start and end land in left and right. The second apply names only top and left, so right
    // keeps its border from the first call.
    Borders b;
    b.apply(xml(R"(<w:pBdr><w:top w:val="single"/><w:start w:val="single"/>
        <w:end w:val="single"/><w:between w:val="single"/></w:pBdr>)"));
    EXPECT_TRUE(b.top && b.left && b.right && b.between);
    EXPECT_FALSE(b.bottom);
    b.apply(xml(R"(<w:pBdr><w:top w:val="none"/><w:left w:val="nil"/></w:pBdr>)"));
    EXPECT_FALSE(b.top);
    EXPECT_FALSE(b.left);
    EXPECT_TRUE(b.right);
}

// Covers ASCII, two-byte Latin, Cyrillic and Greek letters, the two-character ß case, a three-byte
// character left alone, a malformed lead byte and a leading digit.
TEST(DisplayStyleName, UpperCasesTheFirstCharacterOnly) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"heading 1", "Heading 1"},
        {"Title", "Title"},
        {"", ""},
        {"\xC3\xA9lan vital", "\xC3\x89lan vital"},    // é -> É
        {"\xC3\x9F" "x", "SSx"},                       // ß -> SS
        {"\xD0\xB7\xD0\xB0", "\xD0\x97\xD0\xB0"},      // з -> З
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\xB2"},      // α -> Α
        {"\xE6\xA8\x99", "\xE6\xA8\x99"},            // CJK unchanged
        {"\xFFoops", "\xFFoops"},                      // malformed kept
        {"1st", "1st"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_style_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace engine::styles
