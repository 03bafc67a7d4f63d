/*
 * Tests Section::parse, Section::columns and twips_to_points on short w:sectPr snippets. Two
 * parameterised suites run tables of cases: one checks page size, column count and the title-page
 * flag after clamping and fall-backs, the other the column boxes columns() derives. A helper
 * parses each snippet so a malformed literal fails the test instead of crashing it.
 */
#include "engine/document/section.h"

#include <gtest/gtest.h>

namespace engine::document {
namespace {

namespace xml = vaxo_core::xml;

// A snippet that fails to parse is reported and then read as no element, which yields the
// defaults.
Section parse(std::string_view text) {
    auto doc = xml::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return Section::parse(doc.ok() ? &doc->root : nullptr);
}

TEST(Section, DefaultsWithoutProperties) {
    // No element and an empty element must give the same defaults.
    for (Section s : {Section::parse(nullptr), parse("<w:sectPr/>")}) {
        EXPECT_EQ(s.page_width, 612);
        EXPECT_EQ(s.page_height, 792);
        EXPECT_EQ(s.margin_top, 72);
        EXPECT_EQ(s.margin_left, 72);
        EXPECT_EQ(s.header_distance, 36);
        EXPECT_EQ(s.gutter, 0);
        EXPECT_EQ(s.type, "nextPage");
        EXPECT_EQ(s.page_number_format, "decimal");
        EXPECT_EQ(s.vertical_align, "top");
        EXPECT_FALSE(s.page_number_start);
        EXPECT_EQ(s.column_count, 1);
        EXPECT_EQ(s.column_space, 36);
        EXPECT_FALSE(s.title_page);
        // One column as wide as the text area: 612 − 72 − 72 = 468.
        EXPECT_EQ(s.columns(), (std::vector<ColumnBox>{{0, 468}}));
    }
}

TEST(Section, ReadsEveryField) {
    Section s = parse(
        R"(<w:sectPr><w:headerReference w:type="first" r:id="rId7"/><w:headerReference r:id="rId8"/><w:footerReference w:type="even" r:id="rId9"/><w:type w:val="continuous"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="720" w:right="1080" w:bottom="1440" w:left="1800" w:header="360" w:footer="480" w:gutter="200"/><w:pgNumType w:fmt="lowerRoman" w:start="3"/><w:cols w:num="2" w:space="400"/><w:vAlign w:val="center"/><w:titlePg/></w:sectPr>)");
    // The second header reference has no w:type, so it reads as "default".
    EXPECT_EQ(s.header_refs, (std::vector<HeaderRef>{{"first", "rId7"}, {"default", "rId8"}}));
    EXPECT_EQ(s.footer_refs, (std::vector<HeaderRef>{{"even", "rId9"}}));
    EXPECT_EQ(s.type, "continuous");
    // Dimensions are taken as written and w:orient is not applied: 16838 / 20 = 841.9, 11906 / 20
    // = 595.3.
    EXPECT_FLOAT_EQ(s.page_width, 841.9f);
    EXPECT_FLOAT_EQ(s.page_height, 595.3f);
    // Margins in twips: 720 / 20 = 36, 1080 / 20 = 54, 1800 / 20 = 90; the gutter is 200 / 20 =
    // 10.
    EXPECT_EQ(s.margin_top, 36);
    EXPECT_EQ(s.margin_right, 54);
    EXPECT_EQ(s.margin_bottom, 72);
    EXPECT_EQ(s.margin_left, 90);
    EXPECT_EQ(s.header_distance, 18);
    EXPECT_EQ(s.footer_distance, 24);
    EXPECT_EQ(s.gutter, 10);
    EXPECT_EQ(s.page_number_format, "lowerRoman");
    EXPECT_EQ(s.page_number_start, 3);
    EXPECT_EQ(s.column_count, 2);
    // w:space of 400 twips is 20 points.
    EXPECT_EQ(s.column_space, 20);
    EXPECT_EQ(s.vertical_align, "center");
    EXPECT_TRUE(s.title_page);
}

// One row of the size and column table: a snippet and the values expected after parsing.
struct FieldCase {
    const char* name;
    const char* xml;
    float width;
    float height;
    int columns;
    bool title_page;
};

class SectionFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SectionFields, ClampsAndFallsBack) {
    const FieldCase& c = GetParam();
    Section s = parse(c.xml);
    EXPECT_FLOAT_EQ(s.page_width, c.width);
    EXPECT_FLOAT_EQ(s.page_height, c.height);
    EXPECT_EQ(s.column_count, c.columns);
    EXPECT_EQ(s.title_page, c.title_page);
}

// 100 twips is 5 points and rises to 36; 99999999 twips falls to 1584. "wide" and "" leave Letter
// size. "8.5in" is 612 and "27.94cm" is 792. Counts 0 and -3 become 1, 60 becomes 45, "two" leaves
// 1. Two w:col children override w:num="5".
const FieldCase kFieldCases[] = {
    {"tiny_page_clamped", R"(<w:sectPr><w:pgSz w:w="100" w:h="99999999"/></w:sectPr>)", 36, 1584, 1, false},
    {"unreadable_size_defaults", R"(<w:sectPr><w:pgSz w:w="wide" w:h=""/></w:sectPr>)", 612, 792, 1, false},
    {"size_with_unit", R"(<w:sectPr><w:pgSz w:w="8.5in" w:h="27.94cm"/></w:sectPr>)", 612, 792, 1, false},
    {"zero_columns", R"(<w:sectPr><w:cols w:num="0"/></w:sectPr>)", 612, 792, 1, false},
    {"too_many_columns", R"(<w:sectPr><w:cols w:num="60"/></w:sectPr>)", 612, 792, 45, false},
    {"negative_columns", R"(<w:sectPr><w:cols w:num="-3"/></w:sectPr>)", 612, 792, 1, false},
    {"unreadable_columns", R"(<w:sectPr><w:cols w:num="two"/></w:sectPr>)", 612, 792, 1, false},
    {"title_page_off", R"(<w:sectPr><w:titlePg w:val="0"/></w:sectPr>)", 612, 792, 1, false},
    {"title_page_false", R"(<w:sectPr><w:titlePg w:val="false"/></w:sectPr>)", 612, 792, 1, false},
    {"title_page_true", R"(<w:sectPr><w:titlePg w:val="true"/></w:sectPr>)", 612, 792, 1, true},
    {"custom_columns_set_count",
     R"(<w:sectPr><w:cols w:num="5" w:equalWidth="0"><w:col w:w="2000" w:space="400"/><w:col w:w="4000"/></w:cols></w:sectPr>)",
     612, 792, 2, false},
};

// Each case's name becomes its test name, so names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, SectionFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A snippet and the column boxes expected from columns().
struct ColumnCase {
    const char* name;
    const char* xml;
    std::vector<ColumnBox> columns;
};

class SectionColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SectionColumns, Layout) {
    const ColumnCase& c = GetParam();
    std::vector<ColumnBox> got = parse(c.xml).columns();
    ASSERT_EQ(got.size(), c.columns.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, c.columns[i].x) << "column " << i;
        EXPECT_FLOAT_EQ(got[i].width, c.columns[i].width) << "column " << i;
    }
}

// 360 twips is 18 points: (468 − 36) / 3 = 144, at 0, 162, 324. A 720-twip gutter takes 36: (432 −
// 36) / 2 = 198, second at 234. Ten columns with 72-point spaces give (468 − 648) / 10, below 18,
// so each is 18, stepping by 90. A 100-point page less 144 of margins drops below 36. Custom
// widths 100, 150, 50 sit at 0, 120, 280, ignoring w:space="999". Without w:col children two equal
// columns remain.
const ColumnCase kColumnCases[] = {
    // 468 points of text, 36 between: (468 - 36) / 2 = 216.
    {"two_equal", R"(<w:sectPr><w:cols w:num="2"/></w:sectPr>)", {{0, 216}, {252, 216}}},
    {"three_with_space", R"(<w:sectPr><w:cols w:num="3" w:space="360"/></w:sectPr>)",
     {{0, 144}, {162, 144}, {324, 144}}},
    {"gutter_narrows", R"(<w:sectPr><w:pgMar w:gutter="720"/><w:cols w:num="2"/></w:sectPr>)",
     {{0, 198}, {234, 198}}},
    // The spaces alone are wider than the text area: columns stay 18 wide.
    {"narrower_than_spaces", R"(<w:sectPr><w:cols w:num="10" w:space="1440"/></w:sectPr>)",
     {{0, 18}, {90, 18}, {180, 18}, {270, 18}, {360, 18}, {450, 18}, {540, 18}, {630, 18}, {720, 18}, {810, 18}}},
    // Margins wider than the page: the text area is at least 36.
    {"margins_wider_than_page",
     R"(<w:sectPr><w:pgSz w:w="2000"/><w:pgMar w:left="1440" w:right="1440"/></w:sectPr>)", {{0, 36}}},
    {"custom",
     R"(<w:sectPr><w:cols w:equalWidth="0" w:space="999"><w:col w:w="2000" w:space="400"/><w:col w:w="3000" w:space="200"/><w:col w:w="1000" w:space="5000"/></w:cols></w:sectPr>)",
     {{0, 100}, {120, 150}, {280, 50}}},
    {"equal_width_without_col_children", R"(<w:sectPr><w:cols w:num="2" w:equalWidth="0"/></w:sectPr>)",
     {{0, 216}, {252, 216}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SectionColumns, ::testing::ValuesIn(kColumnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Section, TwipsParsing) {
    // twips_to_points takes a pointer, so each literal is held in a string for the call.
    auto pts = [](const char* v) {
        std::string s = v;
        return twips_to_points(&s);
    };
    EXPECT_EQ(pts("1440"), 72.0f);
    // A plus sign is accepted; 20 twips make 1 point.
    EXPECT_EQ(pts("+20"), 1.0f);
    EXPECT_EQ(pts("-20"), -1.0f);
    EXPECT_EQ(pts("12pt"), 12.0f);
    EXPECT_EQ(pts("1pc"), 12.0f);
    // Millimetres go through a division, so the result is compared with float tolerance.
    EXPECT_FLOAT_EQ(*pts("25.4mm"), 72.0f);
    // "" has no digits; "12px" has an unknown unit; "1e9999" reads as 1 followed by the unknown
    // unit "e9999".
    EXPECT_FALSE(pts(""));
    EXPECT_FALSE(pts("abc"));
    EXPECT_FALSE(pts("12px"));
    EXPECT_FALSE(pts("1e9999"));
    EXPECT_FALSE(twips_to_points(nullptr));
}

}  // namespace
}  // namespace engine::document
