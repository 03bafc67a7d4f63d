// Offsets and texts of paragraphs: the plain text must hold exactly one
// character per offset, since every position in the editor relies on it.
#include <gtest/gtest.h>

#include "engine/model/model.h"

namespace engine::model {
namespace {

namespace xml = vaxo_core::xml;

// On a parse failure the paragraph read is an empty w:p, so the case fails on its expected values.
Paragraph para(std::string_view text) {
    auto doc = xml::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return parse_paragraph(doc.ok() ? doc->root : Element("w:p"));
}

struct OffsetCase {
    const char* name;
    const char* xml;
    // The offset count the case expects; plain must hold exactly this many scalar values.
    std::size_t length;
    const char* plain;
    const char* live;
};

class ParagraphText : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ParagraphText, LengthPlainAndLiveText) {
    const OffsetCase& c = GetParam();
    Paragraph p = para(c.xml);
    EXPECT_EQ(inlines_len(p.inlines), c.length);
    EXPECT_EQ(p.plain_text(), c.plain);
    EXPECT_EQ(p.live_text(), c.live);
    // The invariant every position relies on, checked for each case apart from its expected
    // values.
    EXPECT_EQ(utf8_length(p.plain_text()), inlines_len(p.inlines));
}

// Widths at work: a bookmark counts 0, a drawing 1, deleted text counts but is not live, field
// codes and markers count 0, each maths element counts 1 however long, and wrappers nest without
// adding width.
const OffsetCase kCases[] = {
    {"empty", "<w:p/>", 0, "", ""},
    {"bookmark_between_text_and_tab",
     R"(<w:p><w:r><w:t>a</w:t></w:r><w:bookmarkStart w:id="0" w:name="x"/><w:r><w:tab/><w:t>b</w:t></w:r></w:p>)",
     3, "a\tb", "a\tb"},
    {"picture_then_text",
     R"(<w:p><w:r><w:drawing><wp:inline/></w:drawing></w:r><w:r><w:t>x</w:t></w:r></w:p>)", 2,
     "\xEF\xBF\xBCx", "x"},
    {"scalar_values_not_bytes", "<w:p><w:r><w:t>\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80</w:t></w:r></w:p>", 3,
     "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80"},
    {"deletions_count_but_are_not_live",
     R"(<w:p><w:del><w:r><w:delText>old</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>)",
     6, "oldnew", "new"},
    {"fields_count_their_result_only",
     R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:instrText> PAGE </w:instrText><w:fldChar w:fldCharType="separate"/><w:t>7</w:t><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
     1, "7", "7"},
    {"breaks_hyphens_markers",
     R"(<w:p><w:r><w:br/><w:cr/><w:noBreakHyphen/><w:softHyphen/><w:lastRenderedPageBreak/><w:footnoteReference w:id="1"/></w:r></w:p>)",
     5, "\n\n\xE2\x80\x91\xC2\xAD\xEF\xBF\xBC", "\n\n"},
    {"maths_count_one_each",
     R"(<w:p><w:r><w:t>a</w:t></w:r><m:oMath><m:r><m:t>xyz</m:t></m:r></m:oMath><m:oMathPara><m:oMath/></m:oMathPara></w:p>)",
     3, "a\xEF\xBF\xBC\xEF\xBF\xBC", "a"},
    {"nested_wrappers",
     R"(<w:p><w:hyperlink><w:ins><w:r><w:t>ab</w:t></w:r></w:ins></w:hyperlink><w:sdt><w:sdtContent><w:r><w:ptab/></w:r></w:sdtContent></w:sdt></w:p>)",
     3, "ab\t", "ab\t"},
};

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ParagraphText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VisitItems, DescendsIntoWrappersInOrder) {
    Paragraph p = para(
        R"(<w:p><w:r><w:t>1</w:t></w:r><w:hyperlink><w:r><w:t>2</w:t></w:r><w:smartTag><w:r><w:t>3</w:t></w:r></w:smartTag></w:hyperlink><w:r><w:t>4</w:t></w:r></w:p>)");
    std::string seen;
    // Items arrive in document order, including those inside the w:smartTag nested in the
    // w:hyperlink.
    visit_items(p.inlines, [&](const RunItem& item) { seen += std::get<Text>(item).text; });
    EXPECT_EQ(seen, "1234");

    // The mutable overload changes Text items in place inside wrappers too, as plain_text then
    // shows.
    visit_items(p.inlines, [](RunItem& item) { std::get<Text>(item).text += "!"; });
    EXPECT_EQ(p.plain_text(), "1!2!3!4!");
}

}  // namespace
}  // namespace engine::model
