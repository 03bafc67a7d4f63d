// Reading then writing gives back the element that was read, for the shapes
// real files contain; the few documented normal forms (merged w:t, the
// xml:space rule, a closing paragraph in cells) are checked as such.
#include <gtest/gtest.h>

#include "engine/model/model.h"

namespace engine::model {
namespace {

namespace xml = vaxo_core::xml;

// On a parse failure the test is marked failed and a placeholder element is returned, so the
// comparison that follows fails too rather than crashing.
Element el(std::string_view text) {
    auto doc = xml::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return doc.ok() ? doc->root : Element("parse-failed");
}

// Serializes an element to text only for failure messages.
std::string xml_of(const Element& e) {
    std::string out;
    xml::serialize_element(e, out);
    return out;
}

// A case whose expected is null must round-trip exactly; otherwise expected is the normal form
// that writing produces.
struct RoundTrip {
    const char* name;
    const char* input;
    const char* expected;  // nullptr: the input itself
};

// Each entry of kRoundTrips runs through this fixture as one instance.
class BlockRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(BlockRoundTrip, WritesBackWhatItRead) {
    const RoundTrip& c = GetParam();
    Element input = el(c.input);
    // A null expected falls back to the input, so the same text is parsed twice into equal trees.
    Element expected = el(c.expected ? c.expected : c.input);
    // Reads the input as one block and writes it back; the equality is on element trees, not on
    // serialized text.
    Element written = block_to_element(parse_block(input));
    EXPECT_EQ(written, expected) << "wrote    " << xml_of(written) << "\nexpected " << xml_of(expected);
}

// Cases with an expected value show the normal forms: adjacent w:t merge, xml:space is set only
// for white space at either end, w:pPr moves first, w:tblPrEx goes before w:trPr, text nodes
// between elements are dropped, and a cell not ending in a paragraph gains an empty w:p.
// Everything else, unknown elements included, must come back unchanged.
const RoundTrip kRoundTrips[] = {
    {"plain_run", R"(<w:p><w:r><w:t>Hello</w:t></w:r></w:p>)", nullptr},
    {"paragraph_attrs_and_props",
     R"(<w:p w14:paraId="1A2B3C4D" w:rsidR="00AB12CD" w:rsidRDefault="00AB12CD"><w:pPr><w:pStyle w:val="Heading1"/><w:jc w:val="center"/></w:pPr><w:r w:rsidRPr="0011"><w:rPr><w:b/><w:lang w:val="en-GB"/></w:rPr><w:t>T</w:t></w:r></w:p>)",
     nullptr},
    {"two_t_merge", R"(<w:p><w:r><w:t>a</w:t><w:t>b</w:t></w:r></w:p>)",
     R"(<w:p><w:r><w:t>ab</w:t></w:r></w:p>)"},
    {"t_not_adjacent_stays_apart", R"(<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>)", nullptr},
    {"leading_space_preserved", R"(<w:p><w:r><w:t xml:space="preserve"> a</w:t></w:r></w:p>)", nullptr},
    {"trailing_space_gets_preserve", R"(<w:p><w:r><w:t>a </w:t></w:r></w:p>)",
     R"(<w:p><w:r><w:t xml:space="preserve">a </w:t></w:r></w:p>)"},
    {"inner_space_needs_no_preserve", R"(<w:p><w:r><w:t xml:space="preserve">a b</w:t></w:r></w:p>)",
     R"(<w:p><w:r><w:t>a b</w:t></w:r></w:p>)"},
    {"empty_t", R"(<w:p><w:r><w:t/></w:r></w:p>)", nullptr},
    {"ptab_kept",
     R"(<w:p><w:r><w:ptab w:relativeTo="margin" w:alignment="right" w:leader="dot"/><w:t>9</w:t></w:r></w:p>)",
     nullptr},
    {"breaks",
     R"(<w:p><w:r><w:cr/><w:br/><w:br w:type="page"/><w:br w:type="column"/><w:br w:type="textWrapping" w:clear="all"/></w:r></w:p>)",
     nullptr},
    {"all_run_items",
     R"(<w:p><w:r><w:rPr><w:i/></w:rPr><w:lastRenderedPageBreak/><w:noBreakHyphen/><w:softHyphen/><w:fldChar w:fldCharType="begin"/><w:instrText xml:space="preserve"> PAGE </w:instrText><w:fldChar w:fldCharType="end"/><w:sym w:font="Wingdings" w:char="F0E0"/><w:footnoteReference w:id="2"/><w:commentReference w:id="0"/><w:drawing><wp:inline><wp:docPr id="1" name="P"/></wp:inline></w:drawing><w:delInstrText>X</w:delInstrText><w:unknownThing a="1"><x>y</x></w:unknownThing></w:r></w:p>)",
     nullptr},
    {"revisions",
     R"(<w:p><w:del w:id="1" w:author="A" w:date="2020-01-01T00:00:00Z"><w:r><w:delText xml:space="preserve">old </w:delText></w:r></w:del><w:ins w:id="2" w:author="A"><w:r><w:t>new</w:t></w:r></w:ins><w:moveFrom w:id="3"><w:r><w:delText>m</w:delText></w:r></w:moveFrom><w:moveTo w:id="4"><w:r><w:t>m</w:t></w:r></w:moveTo></w:p>)",
     nullptr},
    {"bookmarks_comments_maths",
     R"(<w:p><w:bookmarkStart w:id="0" w:name="_Toc1"/><w:commentRangeStart w:id="5"/><w:r><w:t>x</w:t></w:r><w:commentRangeEnd w:id="5"/><w:bookmarkEnd w:id="0"/><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath><m:oMathPara><m:oMath/></m:oMathPara><w:proofErr w:type="spellStart"/></w:p>)",
     nullptr},
    {"hyperlink_and_fields",
     R"(<w:p><w:hyperlink r:id="rId4" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink><w:fldSimple w:instr=" NUMPAGES "><w:fldData>abc</w:fldData><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p>)",
     nullptr},
    {"smart_tag_custom_xml_dir_bdo",
     R"(<w:p><w:smartTag w:uri="u" w:element="place"><w:smartTagPr><w:attr w:name="n" w:val="v"/></w:smartTagPr><w:r><w:t>Paris</w:t></w:r></w:smartTag><w:customXml w:element="e"><w:customXmlPr><w:placeholder w:val="p"/></w:customXmlPr><w:r><w:t>c</w:t></w:r></w:customXml><w:dir w:val="rtl"><w:bdo w:val="ltr"><w:r><w:t>d</w:t></w:r></w:bdo></w:dir></w:p>)",
     nullptr},
    {"inline_sdt",
     R"(<w:p><w:sdt><w:sdtPr><w:id w:val="-1"/><w:showingPlcHdr/></w:sdtPr><w:sdtEndPr/><w:sdtContent><w:r><w:t>field</w:t></w:r><w:bookmarkStart w:id="1" w:name="b"/></w:sdtContent></w:sdt></w:p>)",
     nullptr},
    {"inline_sdt_without_content", R"(<w:p><w:sdt><w:sdtPr><w:id w:val="7"/></w:sdtPr></w:sdt></w:p>)",
     nullptr},
    {"ppr_moves_first", R"(<w:p><w:r><w:t>a</w:t></w:r><w:pPr><w:jc w:val="left"/></w:pPr></w:p>)",
     R"(<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"},
    {"text_between_elements_dropped", "<w:p>\n  <w:r>\n    <w:t>a</w:t>\n  </w:r>\n</w:p>",
     R"(<w:p><w:r><w:t>a</w:t></w:r></w:p>)"},
    {"table_with_extras",
     R"(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid><w:bookmarkStart w:id="9" w:name="t"/><w:tr w:rsidR="00A1"><w:tblPrEx><w:tblBorders/></w:tblPrEx><w:trPr><w:tblHeader/></w:trPr><w:bookmarkStart w:id="3" w:name="r"/><w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>1</w:t></w:r></w:p></w:tc><w:customXml w:element="c"><w:tc><w:p/></w:tc></w:customXml><w:tc><w:p/></w:tc><w:bookmarkEnd w:id="3"/></w:tr><w:sdt><w:sdtContent><w:tr><w:tc><w:p/></w:tc></w:tr></w:sdtContent></w:sdt><w:tr><w:tc><w:p/></w:tc></w:tr><w:bookmarkEnd w:id="9"/></w:tbl>)",
     nullptr},
    {"row_properties_in_format_order",
     R"(<w:tbl><w:tr><w:trPr><w:cantSplit/></w:trPr><w:tblPrEx><w:jc w:val="left"/></w:tblPrEx><w:tc><w:p/></w:tc></w:tr></w:tbl>)",
     R"(<w:tbl><w:tr><w:tblPrEx><w:jc w:val="left"/></w:tblPrEx><w:trPr><w:cantSplit/></w:trPr><w:tc><w:p/></w:tc></w:tr></w:tbl>)"},
    {"cell_with_only_nested_table_gets_paragraph",
     R"(<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>)",
     R"(<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)"},
    {"empty_cell_gets_paragraph", R"(<w:tbl><w:tr><w:tc><w:tcPr/></w:tc></w:tr></w:tbl>)",
     R"(<w:tbl><w:tr><w:tc><w:tcPr/><w:p/></w:tc></w:tr></w:tbl>)"},
    {"block_container",
     R"(<w:sdt><w:sdtPr><w:alias w:val="Box"/><w:docPartObj><w:docPartGallery w:val="Table of Contents"/></w:docPartObj></w:sdtPr><w:sdtEndPr/><w:sdtContent><w:p><w:r><w:t>one</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt></w:sdtContent></w:sdt>)",
     nullptr},
    {"block_sdt_without_content_kept", R"(<w:sdt><w:sdtPr><w:id w:val="1"/></w:sdtPr></w:sdt>)", nullptr},
    {"unknown_block_kept",
     R"(<mc:AlternateContent><mc:Choice Requires="wps"><w:p/></mc:Choice><mc:Fallback>text</mc:Fallback></mc:AlternateContent>)",
     nullptr},
};

// The last argument names each instance after its case, so a failure reports the shape by name.
INSTANTIATE_TEST_SUITE_P(Shapes, BlockRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRead, BlockVariants) {
    // A Container needs a w:sdtContent child, even an empty one; a w:sdt with only w:sdtPr and any
    // unrecognised block element are kept as Other.
    EXPECT_TRUE(parse_block(el("<w:p/>")).paragraph());
    EXPECT_TRUE(parse_block(el("<w:tbl/>")).table());
    EXPECT_TRUE(parse_block(el("<w:sdt><w:sdtContent/></w:sdt>")).container());
    EXPECT_TRUE(std::holds_alternative<Other>(parse_block(el("<w:sdt><w:sdtPr/></w:sdt>")).value));
    EXPECT_TRUE(std::holds_alternative<Other>(parse_block(el("<w:bookmarkStart/>")).value));

    Block box = parse_block(el("<w:sdt><w:sdtPr/><w:sdtContent><w:p/><w:p/></w:sdtContent></w:sdt>"));
    ASSERT_TRUE(box.container());
    // The w:sdtContent element is not kept in sdt: only the w:sdtPr sibling stays, and the writer
    // adds the content element back.
    EXPECT_EQ(box.container()->blocks.size(), 2u);  // paths [k, 0] and [k, 1]
    EXPECT_EQ(box.container()->sdt, el("<w:sdt><w:sdtPr/></w:sdt>"));
}

TEST(ModelRead, RunItemsAndTheirKinds) {
    // Seven items from nine children: w:rPr is no item and the two w:t merge into one Text.
    model::Run run = parse_run(el(
        R"(<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t><w:t>b</w:t><w:br w:type="page"/><w:br w:type="column"/><w:cr/><w:ptab/><w:annotationRef/><w:endnoteRef/></w:r>)"));
    ASSERT_TRUE(run.rpr);
    // Asserted first, so the indexed checks below never run past the end.
    ASSERT_EQ(run.items.size(), 7u);
    EXPECT_EQ(std::get<Text>(run.items[0]).text, "ab");
    EXPECT_EQ(std::get<Break>(run.items[1]).kind, Break::Kind::Page);
    EXPECT_EQ(std::get<Break>(run.items[2]).kind, Break::Kind::Column);
    // w:cr has no type and reads as a line break.
    EXPECT_EQ(std::get<Break>(run.items[3]).kind, Break::Kind::Line);
    // A w:ptab is kept whole even with no attributes, unlike a bare w:tab.
    EXPECT_TRUE(std::get<Tab>(run.items[4]).kept);
    EXPECT_TRUE(std::holds_alternative<Marker>(run.items[5]));
    // w:endnoteRef is not in the marker list, so it falls through to Object.
    EXPECT_TRUE(std::holds_alternative<Object>(run.items[6]));
}

TEST(ModelRead, WrapperKeepsPropertiesApartFromInlines) {
    Inline in = parse_inline(el(
        R"(<w:fldSimple w:instr="X"><w:fldData>d</w:fldData><w:r><w:t>1</w:t></w:r><w:r><w:t>2</w:t></w:r></w:fldSimple>)"));
    const Wrapper* w = std::get_if<Wrapper>(&in.value);
    ASSERT_TRUE(w);
    // Only a w:sdt wrapper names a content element; others keep their inlines directly inside the
    // wrapper element.
    EXPECT_FALSE(w->content);
    EXPECT_EQ(w->inlines.size(), 2u);
    // The wrapper element keeps the w:fldData property child but none of the runs.
    EXPECT_EQ(w->element, el(R"(<w:fldSimple w:instr="X"><w:fldData>d</w:fldData></w:fldSimple>)"));

    Inline sdt = parse_inline(el("<w:sdt><w:sdtPr/><w:sdtContent><w:r/></w:sdtContent></w:sdt>"));
    const Wrapper* s = std::get_if<Wrapper>(&sdt.value);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->content, "w:sdtContent");
    // The one w:r inside w:sdtContent becomes the sdt's one inline.
    EXPECT_EQ(s->inlines.size(), 1u);
}

TEST(ModelWrite, TextElement) {
    // A leading space asks for preserve, whatever the element name.
    EXPECT_EQ(text_el("w:delText", " x"), el(R"(<w:delText xml:space="preserve"> x</w:delText>)"));
    EXPECT_EQ(text_el("w:t", "x"), el("<w:t>x</w:t>"));
    EXPECT_EQ(text_el("w:t", "a b"), el("<w:t>a b</w:t>"));
    // A tab at the end is white space a reader would drop too.
    EXPECT_EQ(text_el("w:t", "x\t"), el("<w:t xml:space=\"preserve\">x\t</w:t>"));
    // Empty text gives an element with no children at all, not an empty text node.
    EXPECT_EQ(text_el("w:t", ""), el("<w:t/>"));
}

}  // namespace
}  // namespace engine::model
