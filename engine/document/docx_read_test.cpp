/*
 * Tests the reading of packages into Documents. Each test assembles a package with DocxBuilder,
 * reads it through from_package, either via read or directly where failure is expected, and checks
 * the model fields that result. The tests cover the refusals, the settings part, style parts found
 * by type suffix, the body and its sections, the story keys of headers, notes and text boxes,
 * comments joined with their extended data, and the compatibility notes. Expected values such as a
 * 36-point tab stop and compatibility mode 15 are the ones a document holds when nothing sets
 * them.
 */
#include <gtest/gtest.h>

#include "engine/document/document.h"
#include "engine/document/testing/docx_builder.h"

namespace engine::document {
namespace {

using testing::bytes;
using testing::DocxBuilder;
using testing::kRel;
using testing::rel;
using testing::kStrictRel;


// A failed read is recorded as a test failure and replaced by the blank document. The rest of that
// test then still runs against defaults instead of touching a failed result.
Document read(const DocxBuilder& b) {
    auto doc = Document::from_package(b.build());
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.message());
    return doc.ok() ? std::move(doc).value() : Document::blank();
}

// ---- Refusals ---------------------------------------------------------------

TEST(DocxRead, RefusesWhatIsNotADocument) {
    // Bytes that are not a package fail in Package::read, before from_package is reached, and must
    // still carry a message.
    auto not_zip = Document::open(bytes("plain text, not a package"));
    ASSERT_FALSE(not_zip.ok());
    EXPECT_FALSE(not_zip.message().empty());

    struct Case {
        const char* name;
        Package package;
        const char* message;
    };
    // Each package fails at a different check in from_package: no main part name, a name with no
    // part, XML that does not parse, and no w:body.
    Package empty;
    Package missing_target = DocxBuilder().build();
    missing_target.remove("word/document.xml");
    Package broken = DocxBuilder().build();
    // The w:body is never closed, so the main part does not parse.
    broken.set("word/document.xml", bytes("<w:document><w:body></w:document>"));
    Package no_body = DocxBuilder().build();
    // This parses, so the failure comes only from the missing w:body.
    no_body.set("word/document.xml", bytes("<w:document><w:background/></w:document>"));

    const Case cases[] = {
        {"empty package", empty, kNoMainPart},
        {"relationship to a missing part", missing_target, kNoMainPart},
        {"broken main part", broken, kMainUnreadable},
        {"main part without body", no_body, kNoBody},
    };
    for (const Case& c : cases) {
        auto doc = Document::from_package(c.package);
        ASSERT_FALSE(doc.ok()) << c.name;
        EXPECT_EQ(doc.message(), c.message) << c.name;
    }
}

// With the package relationships removed, the main part is still found under its usual name, and
// the one paragraph becomes the only body block.
TEST(DocxRead, FallsBackToWordDocumentWithoutRelationship) {
    Package p = DocxBuilder().body("<w:p><w:r><w:t>x</w:t></w:r></w:p>").build();
    p.remove("_rels/.rels");
    auto doc = Document::from_package(p);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->main_part, "word/document.xml");
    EXPECT_EQ(doc->body.size(), 1u);
}

// ---- Settings ---------------------------------------------------------------

struct SettingsCase {
    const char* name;
    const char* inner;  // children of w:settings; nullptr: no settings part
    float tab;
    bool even_odd;
    int compat;
};

// Each SettingsCase builds one settings part, or none when inner is null, and the read must give
// its three expected values.
class DocxSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(DocxSettings, Reads) {
    const SettingsCase& c = GetParam();
    DocxBuilder b;
    if (c.inner) b.part("rId1", rel("settings"), "settings.xml", DocxBuilder::root("w:settings", c.inner));
    Document doc = read(b);
    EXPECT_FLOAT_EQ(doc.default_tab_stop, c.tab);
    EXPECT_EQ(doc.even_and_odd_headers, c.even_odd);
    EXPECT_EQ(doc.compatibility_mode, c.compat);
}

// tab_720 gives 36, the same as the default, so tab_1440 at 72 points is what shows the
// conversion. tab_tiny is 10 twips, exactly 0.5 points, which is rejected. compat_14 passes over a
// setting with another name and ignores the extra w:uri. compat_plus shows a leading plus
// accepted. compat_unreadable keeps 15 because "1x" is not a whole number.
const SettingsCase kSettings[] = {
    {"no_part", nullptr, 36, false, 15},
    {"empty", "", 36, false, 15},
    {"tab_720", R"(<w:defaultTabStop w:val="720"/>)", 36, false, 15},
    {"tab_1440", R"(<w:defaultTabStop w:val="1440"/>)", 72, false, 15},
    {"tab_zero", R"(<w:defaultTabStop w:val="0"/>)", 36, false, 15},
    {"tab_tiny", R"(<w:defaultTabStop w:val="10"/>)", 36, false, 15},
    {"tab_unreadable", R"(<w:defaultTabStop w:val="wide"/>)", 36, false, 15},
    {"even_odd", "<w:evenAndOddHeaders/>", 36, true, 15},
    {"even_odd_off", R"(<w:evenAndOddHeaders w:val="off"/>)", 36, false, 15},
    {"compat_14",
     R"(<w:compat><w:compatSetting w:name="other" w:val="3"/><w:compatSetting w:name="compatibilityMode" w:uri="u" w:val="14"/></w:compat>)",
     36, false, 14},
    {"compat_plus", R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:val="+12"/></w:compat>)", 36,
     false, 12},
    {"compat_unreadable", R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:val="1x"/></w:compat>)",
     36, false, 15},
};

// The name generator turns each case's name into its test name, so a failure names the case, such
// as tab_tiny.
INSTANTIATE_TEST_SUITE_P(Cases, DocxSettings, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The root element is never closed, so the part does not parse and the defaults stay.
TEST(DocxRead, BrokenSettingsPartReadsAsAbsent) {
    Document doc = read(DocxBuilder().part("rId1", rel("settings"), "settings.xml", "<w:settings>"));
    EXPECT_EQ(doc.default_tab_stop, 36);
    EXPECT_EQ(doc.compatibility_mode, 15);
}

// ---- Style parts ------------------------------------------------------------

TEST(DocxRead, StylePartsByTypeSuffix) {
    // w:lang sits two levels below w:docDefaults, so it is found by a search under that element
    // rather than as a direct child.
    std::string styles = DocxBuilder::root(
        "w:styles", R"(<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val="de-DE"/></w:rPr></w:rPrDefault></w:docDefaults>)");
    // The styles relationship uses the strict namespace and is still found, because styles are
    // looked up by the last segment of the type. The stylesWithEffects type does not end in
    // "/styles" and is left alone. The expected names show the builder placing parts under word/.
    Document strict = read(DocxBuilder()
                               .part("rId1", std::string(kStrictRel) + "styles", "styles.xml", styles)
                               .part("rId2", rel("numbering"), "numbering.xml", DocxBuilder::root("w:numbering", ""))
                               .part("rId3", rel("theme"), "theme/theme1.xml", "<a:theme/>")
                               .part("rId4", "http://schemas.microsoft.com/office/2007/relationships/stylesWithEffects",
                                     "stylesWithEffects.xml", "<w:styles/>"));
    EXPECT_EQ(strict.styles.styles_part, "word/styles.xml");
    ASSERT_TRUE(strict.styles.styles);
    EXPECT_EQ(strict.styles.styles->root.name, "w:styles");
    EXPECT_EQ(strict.styles.default_language, "de-DE");
    EXPECT_EQ(strict.styles.numbering_part, "word/numbering.xml");
    EXPECT_EQ(strict.styles.theme_part, "word/theme/theme1.xml");

    // A styles part that does not parse leaves no name, no tree and the en-US default language.
    Document none = read(DocxBuilder().part("rId1", rel("styles"), "styles.xml", "<w:styles><broken"));
    EXPECT_FALSE(none.styles.styles_part);
    EXPECT_FALSE(none.styles.styles);
    EXPECT_EQ(none.styles.default_language, "en-US");
}

// ---- Body and sections ------------------------------------------------------

TEST(DocxRead, BodyKeepsTheLastSectionPropertiesApart) {
    // The body has two top-level w:sectPr, and only the last is taken out as final_sect_pr. The
    // earlier one stays as an Other block between the two paragraphs, which gives three blocks.
    Document doc = read(DocxBuilder().body(
        R"(<w:p/><w:sectPr><w:pgSz w:w="1000"/></w:sectPr><w:p/><w:sectPr><w:pgSz w:w="20000"/></w:sectPr>)"));
    ASSERT_EQ(doc.body.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<model::Other>(doc.body[1].value));
    ASSERT_TRUE(doc.final_sect_pr);
    EXPECT_EQ(*doc.final_sect_pr->child("w:pgSz")->attr("w:w"), "20000");
    // The root keeps an empty w:body and its declarations.
    ASSERT_TRUE(doc.root.child("w:body"));
    EXPECT_TRUE(doc.root.child("w:body")->children.empty());
    EXPECT_TRUE(doc.root.attr("xmlns:w"));
}

// The w:sectPr nested in the table cell does not end a section, so three sections remain. The
// expected indices 0, 3 and 4 are the blocks where each section ends, the last being the final
// block. 11906 twips is 595.3 points.
TEST(DocxRead, SectionsOfTheBody) {
    Document doc = read(DocxBuilder().body(
        R"(<w:p><w:pPr><w:sectPr><w:cols w:num="2"/></w:sectPr></w:pPr></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:pPr><w:sectPr/></w:pPr></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p/><w:p><w:pPr><w:sectPr><w:type w:val="continuous"/></w:sectPr></w:pPr></w:p><w:p/>)"
        R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)"));
    auto sections = doc.sections();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].first, 0u);
    EXPECT_EQ(sections[0].second.column_count, 2);
    EXPECT_EQ(sections[1].first, 3u);
    EXPECT_EQ(sections[1].second.type, "continuous");
    EXPECT_EQ(sections[2].first, 4u);
    EXPECT_FLOAT_EQ(sections[2].second.page_width, 595.3f);

    // With an empty body and no w:sectPr at all, one section is still expected, with a 612 by 792
    // point page and 72-point margins.
    Document plain = read(DocxBuilder().body(""));
    auto one = plain.sections();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].first, 0u);
    EXPECT_EQ(one[0].second.page_width, 612);
    EXPECT_EQ(one[0].second.page_height, 792);
    EXPECT_EQ(one[0].second.margin_left, 72);
}

// Writing the blocks back, followed by the final w:sectPr, must give a tree equal to parsing the
// body text directly, so the read neither loses nor reorders anything here.
TEST(DocxRead, BodyElementRebuildsTheBody) {
    std::string body = R"(<w:p><w:r><w:t>a</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr/>)";
    Document doc = read(DocxBuilder().body(body));
    auto expected = vaxo_core::xml::parse("<w:body>" + body + "</w:body>");
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(doc.body_element(), expected->root);
}

// ---- Stories ----------------------------------------------------------------

const char* kNotes = R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
                     R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p/></w:footnote>)"
                     R"(<w:footnote w:id="1"><w:p><w:r><w:t>one</w:t></w:r></w:p></w:footnote>)"
                     R"(<w:footnote><w:p/></w:footnote>)";

// The empty key is the body. "hdr:" plus the relationship id covers headers and footers alike,
// since rId6 is a footer. "fn:" and "en:" take the note id, and "tbx:" takes a text box id.
TEST(DocxRead, StoriesByKey) {
    Document doc = read(
        DocxBuilder()
            .body(R"(<w:p><w:r><w:t>body</w:t></w:r></w:p>)")
            .part("rId5", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p/><w:p/>"))
            .part("rId6", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", "<w:p/>"))
            .part("rId7", std::string(kStrictRel) + "header", "header2.xml", DocxBuilder::root("w:hdr", "<w:p/>"))
            .part("rId8", rel("header"), "header3.xml", "<w:hdr><broken")
            .rel("rId9", rel("header"), "missing.xml")
            .part("rId10", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", kNotes))
            .part("rId11", rel("endnotes"), "endnotes.xml",
                  DocxBuilder::root("w:endnotes", R"(<w:endnote w:id="4"><w:p/></w:endnote>)")));
    ASSERT_TRUE(doc.story(""));
    EXPECT_EQ(doc.story("")->size(), 1u);
    ASSERT_TRUE(doc.story("hdr:rId5"));
    EXPECT_EQ(doc.story("hdr:rId5")->size(), 2u);
    EXPECT_TRUE(doc.story("hdr:rId6"));
    EXPECT_FALSE(doc.story("hdr:rId7")) << "a strict header relationship is not read";
    EXPECT_FALSE(doc.story("hdr:rId8")) << "a broken header part is left out";
    // rId9 points at a part that is not in the package, so it is not usable.
    EXPECT_FALSE(doc.story("hdr:rId9"));
    EXPECT_TRUE(doc.story("fn:-1"));
    EXPECT_TRUE(doc.story("fn:0"));
    EXPECT_TRUE(doc.story("fn:1"));
    // The footnote without w:id is skipped, which leaves ids -1, 0 and 1.
    EXPECT_EQ(doc.footnotes.size(), 3u);
    EXPECT_TRUE(doc.story("en:4"));
    EXPECT_FALSE(doc.story("en:1"));
    EXPECT_FALSE(doc.story("tbx:1"));
    EXPECT_FALSE(doc.story("xyz:1"));
    // A prefix with no colon and no key names no story.
    EXPECT_FALSE(doc.story("hdr"));

    // Only story_mut records a key in touched, and the body's empty key is not recorded.
    EXPECT_TRUE(doc.touched.empty());
    EXPECT_TRUE(doc.story_mut("fn:1"));
    EXPECT_TRUE(doc.story_mut(""));
    EXPECT_EQ(doc.touched, (std::set<std::string>{"fn:1"}));
}

// Comment 0 has two paragraphs, and the extended entry for the second one marks it done, which
// shows that the last paragraph's id is the one looked up. Comment 1's entry names that id as its
// parent and has done="0", which reads as not done.
TEST(DocxRead, Comments) {
    std::string comments = DocxBuilder::root(
        "w:comments",
        R"(<w:comment w:id="0" w:author="Ann" w:initials="A" w:date="2021-01-02T03:04:05Z">)"
        R"(<w:p w14:paraId="0000000A"><w:r><w:t>first</w:t></w:r></w:p><w:p w14:paraId="0000000B"><w:r><w:t>line</w:t></w:r></w:p></w:comment>)"
        R"(<w:comment w:id="1"><w:p w14:paraId="0000000C"><w:r><w:t>reply</w:t><w:tab/></w:r></w:p></w:comment>)");
    std::string extended =
        R"(<w15:commentsEx xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml">)"
        R"(<w15:commentEx w15:paraId="0000000B" w15:done="1"/>)"
        R"(<w15:commentEx w15:paraId="0000000C" w15:paraIdParent="0000000B" w15:done="0"/></w15:commentsEx>)";
    Document doc = read(DocxBuilder()
                            .part("rId1", rel("comments"), "comments.xml", comments)
                            .part("rId2", "http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
                                  "commentsExtended.xml", extended));
    ASSERT_EQ(doc.comments.size(), 2u);
    const Comment& a = doc.comments[0];
    EXPECT_EQ(a.id, "0");
    EXPECT_EQ(a.author, "Ann");
    EXPECT_EQ(a.initials, "A");
    EXPECT_EQ(a.date, "2021-01-02T03:04:05Z");
    EXPECT_EQ(a.text, "first\nline");
    EXPECT_EQ(a.para_id, "0000000B");
    EXPECT_FALSE(a.parent_id);
    EXPECT_TRUE(a.done);
    const Comment& b = doc.comments[1];
    // A missing author reads as empty, and the w:tab in the run becomes a tab character in the
    // text.
    EXPECT_EQ(b.author, "");
    EXPECT_EQ(b.text, "reply\t");
    EXPECT_EQ(b.parent_id, "0000000B");
    EXPECT_FALSE(b.done);
}

// Builds a run holding the same text twice, as a text box in mc:Choice and as a VML shape in
// mc:Fallback, both with the given docPr id.
std::string text_box(std::string_view id, std::string_view text) {
    return R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:docPr id=")" +
           std::string(id) +
           R"(" name="Box"/><a:graphic><wps:txbx><w:txbxContent><w:p><w:r><w:t>)" + std::string(text) +
           R"(</w:t></w:r></w:p></w:txbxContent></wps:txbx></a:graphic></wp:anchor></w:drawing></mc:Choice>)"
           R"(<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>)" +
           std::string(text) + R"(</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)";
}

// Two boxes share id 3. The first keeps "tbx:3" and the second is expected under "tbx:3#2", so
// neither replaces the other.
TEST(DocxRead, TextBoxesSharingAnIdAreKeptApart) {
    Document doc = read(DocxBuilder().body(
        "<w:p>" + text_box("3", "first") + "</w:p><w:tbl><w:tr><w:tc><w:p>" + text_box("3", "second") +
        text_box("4", "other") + "</w:p></w:tc></w:tr></w:tbl>"));
    ASSERT_EQ(doc.text_boxes.size(), 3u);
    const auto box_text = [&](std::string_view key) {
        const Blocks* box = doc.story(key);
        return box && box->size() == 1 ? (*box)[0].paragraph()->plain_text() : std::string("<none>");
    };
    EXPECT_EQ(box_text("tbx:3"), "first");
    EXPECT_EQ(box_text("tbx:3#2"), "second");
    EXPECT_EQ(box_text("tbx:4"), "other");
    // Legacy shapes inside fallbacks are not counted as unshown content.
    EXPECT_TRUE(doc.compat_notes.empty());
}

// The body holds two diagram references, one w:object with a v:shape inside it and one w:pict with
// a v:shape. The shape inside the object counts both as an object and as a shape, which gives one
// object and two shapes. The header's diagram is not counted, as the second read confirms with an
// empty list.
TEST(DocxRead, CompatibilityNotesCountTheBodyOnly) {
    std::string smartart = R"(<w:r><w:drawing><a:graphic><dgm:relIds r:dm="rId1"/></a:graphic></w:drawing></w:r>)";
    Document doc = read(
        DocxBuilder()
            .body("<w:p>" + smartart + smartart + R"(<w:r><w:object><v:shape/></w:object></w:r><w:r><w:pict><v:shape/></w:pict></w:r></w:p>)")
            .part("rId5", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p>" + smartart + "</w:p>")));
    EXPECT_EQ(doc.compat_notes,
              (std::vector<std::string>{"2 SmartArt diagrams", "1 embedded objects", "2 legacy shapes"}));

    Document header_only = read(DocxBuilder().part("rId5", rel("header"), "header1.xml",
                                                   DocxBuilder::root("w:hdr", "<w:p>" + smartart + "</w:p>")));
    EXPECT_TRUE(header_only.compat_notes.empty());
}

}  // namespace
}  // namespace engine::document
