/*
 * Tests the in-place editing of property elements. A table-driven suite feeds set_child an
 * element, a child and an expected result, picking the order from the element's name, and checks
 * replacement, insertion before a later sibling, passing over unknown names, and appending.
 * Further tests pin the length of each of the four orders and the life of an optional w:pPr
 * through ppr_set and ppr_remove. The rest check that every same-named child is removed and that
 * revision marks are stripped from the paragraph mark's run properties.
 */
#include "engine/props/props.h"

#include <gtest/gtest.h>

namespace engine::props {
namespace {

namespace xml = vaxo_core::xml;

// Parses a fragment and returns its root. A parse failure fails the current test and yields an
// element named "parse-failed", so the test goes on and reports a mismatch instead of stopping.
Element el(std::string_view text) {
    auto doc = xml::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return doc.ok() ? doc->root : Element("parse-failed");
}

// Both sides of every comparison below go through this writer, so expected text is compared in its
// serialized form rather than as the literal spells it.
std::string xml_of(const Element& e) {
    std::string out;
    xml::serialize_element(e, out);
    return out;
}

// One row of the table: the element before, the child given to set_child and the expected element
// after. The name becomes the test's suffix.
struct SetCase {
    const char* name;
    const char* before;
    const char* child;
    const char* after;
};

class SetChild : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetChild, KeepsTheOrder) {
    const SetCase& c = GetParam();
    Element e = el(c.before);
    // Any root that is not w:rPr, w:sectPr or w:tblPr, w:pPr included, gets the paragraph order.
    Order order = e.name == "w:rPr" ? kRunOrder : e.name == "w:sectPr" ? kSectionOrder
                : e.name == "w:tblPr" ? kTableOrder : kParagraphOrder;
    set_child(e, el(c.child), order);
    EXPECT_EQ(xml_of(e), xml_of(el(c.after)));
}

// In before_later_sibling, w:spacing is absent and w:ind is the first existing child ranked after
// it, so it lands between w:pStyle and w:ind. In unknown_children_passed_over, w14:foo is skipped
// and w:keepNext goes before w:jc. A child whose name is not in the order, like w14:x, goes last.
const SetCase kSetCases[] = {
    {"into_empty", "<w:pPr/>", R"(<w:jc w:val="center"/>)", R"(<w:pPr><w:jc w:val="center"/></w:pPr>)"},
    {"replaces_in_place", R"(<w:pPr><w:pStyle w:val="A"/><w:jc w:val="left"/><w:rPr/></w:pPr>)",
     R"(<w:jc w:val="right"/>)", R"(<w:pPr><w:pStyle w:val="A"/><w:jc w:val="right"/><w:rPr/></w:pPr>)"},
    {"before_later_sibling", R"(<w:pPr><w:pStyle w:val="A"/><w:ind w:left="1"/><w:rPr/></w:pPr>)",
     R"(<w:spacing w:after="0"/>)",
     R"(<w:pPr><w:pStyle w:val="A"/><w:spacing w:after="0"/><w:ind w:left="1"/><w:rPr/></w:pPr>)"},
    {"first_position", R"(<w:pPr><w:keepNext/></w:pPr>)", R"(<w:pStyle w:val="B"/>)",
     R"(<w:pPr><w:pStyle w:val="B"/><w:keepNext/></w:pPr>)"},
    {"unknown_children_passed_over", R"(<w:pPr><w14:foo/><w:jc w:val="left"/></w:pPr>)", "<w:keepNext/>",
     R"(<w:pPr><w14:foo/><w:keepNext/><w:jc w:val="left"/></w:pPr>)"},
    {"at_end", R"(<w:pPr><w:pStyle w:val="A"/></w:pPr>)", "<w:sectPr/>",
     R"(<w:pPr><w:pStyle w:val="A"/><w:sectPr/></w:pPr>)"},
    {"name_not_in_order_goes_last", R"(<w:pPr><w:jc w:val="left"/></w:pPr>)", "<w14:x/>",
     R"(<w:pPr><w:jc w:val="left"/><w14:x/></w:pPr>)"},
    {"run_order", R"(<w:rPr><w:rFonts w:ascii="A"/><w:sz w:val="20"/></w:rPr>)", "<w:b/>",
     R"(<w:rPr><w:rFonts w:ascii="A"/><w:b/><w:sz w:val="20"/></w:rPr>)"},
    {"run_colour_before_size", R"(<w:rPr><w:i/><w:szCs w:val="20"/><w:lang w:val="x"/></w:rPr>)",
     R"(<w:color w:val="FF0000"/>)",
     R"(<w:rPr><w:i/><w:color w:val="FF0000"/><w:szCs w:val="20"/><w:lang w:val="x"/></w:rPr>)"},
    {"section_order", R"(<w:sectPr><w:headerReference/><w:pgMar/><w:docGrid/></w:sectPr>)",
     R"(<w:pgSz w:w="1"/>)",
     R"(<w:sectPr><w:headerReference/><w:pgSz w:w="1"/><w:pgMar/><w:docGrid/></w:sectPr>)"},
    {"table_order", R"(<w:tblPr><w:tblStyle w:val="G"/><w:tblLook/></w:tblPr>)", R"(<w:tblW w:w="0"/>)",
     R"(<w:tblPr><w:tblStyle w:val="G"/><w:tblW w:w="0"/><w:tblLook/></w:tblPr>)"},
};

// Each case's name becomes its test name, so the names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, SetChild, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixes the entry count of each order table, so adding or dropping a name shows up here.
TEST(Props, OrdersHaveTheirFullLength) {
    EXPECT_EQ(kParagraphOrder.size(), 36u);
    EXPECT_EQ(kRunOrder.size(), 39u);
    EXPECT_EQ(kSectionOrder.size(), 22u);
    EXPECT_EQ(kTableOrder.size(), 18u);
}

// The first ppr_set creates the w:pPr. w:pStyle is set after w:jc but lands before it. Removing
// the last child turns ppr back to none, and removing from none leaves it none.
TEST(Props, ParagraphPropertiesComeAndGo) {
    std::optional<Element> ppr;
    ppr_set(ppr, val("w:jc", "center"));
    ppr_set(ppr, val("w:pStyle", "Title"));
    ASSERT_TRUE(ppr);
    EXPECT_EQ(xml_of(*ppr), R"(<w:pPr><w:pStyle w:val="Title"/><w:jc w:val="center"/></w:pPr>)");
    ppr_remove(ppr, "w:jc");
    ASSERT_TRUE(ppr);
    ppr_remove(ppr, "w:pStyle");
    EXPECT_FALSE(ppr);
    ppr_remove(ppr, "w:pStyle");  // nothing to do
    EXPECT_FALSE(ppr);
}

// Both w:headerReference children go, whatever their attributes and positions, and w:pgSz between
// them stays.
TEST(Props, RemoveChildRemovesEveryOne) {
    Element e = el(R"(<w:sectPr><w:headerReference w:type="default"/><w:pgSz/><w:headerReference w:type="first"/></w:sectPr>)");
    remove_child(e, "w:headerReference");
    EXPECT_EQ(xml_of(e), "<w:sectPr><w:pgSz/></w:sectPr>");
}

// w:ins, w:del, w:moveFrom, w:moveTo and w:rPrChange are dropped, and w:b and w:sz keep their
// order. No ppr, a ppr without w:rPr, and a w:rPr holding only revision marks each give none.
TEST(Props, TypingPropertiesDropRevisionMarks) {
    std::optional<Element> ppr = el(
        R"(<w:pPr><w:jc w:val="left"/><w:rPr><w:ins w:id="1"/><w:b/><w:del w:id="2"/><w:moveFrom/><w:moveTo/><w:sz w:val="28"/><w:rPrChange><w:rPr/></w:rPrChange></w:rPr></w:pPr>)");
    auto rpr = typing_rpr_from_mark(ppr);
    ASSERT_TRUE(rpr);
    EXPECT_EQ(xml_of(*rpr), R"(<w:rPr><w:b/><w:sz w:val="28"/></w:rPr>)");

    EXPECT_FALSE(typing_rpr_from_mark(std::nullopt));
    EXPECT_FALSE(typing_rpr_from_mark(el("<w:pPr><w:jc/></w:pPr>")));
    EXPECT_FALSE(typing_rpr_from_mark(el(R"(<w:pPr><w:rPr><w:ins w:id="1"/></w:rPr></w:pPr>)")));
}

}  // namespace
}  // namespace engine::props
