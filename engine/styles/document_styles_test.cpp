// The style sheet and list definitions as an opened document carries them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/document/document.h"
#include "engine/document/testing/docx_builder.h"
#include "engine/layout/model_walk.h"
#include "engine/styles/resolve.h"

namespace engine::styles {
namespace {

using document::Document;

// A blank document carries a default paragraph style and a non-empty quick style gallery.
// para_base with both arguments empty must resolve to that default style's id and name a Latin
// font.
TEST(DocumentStyles, BlankDocumentHasASheetAndAGallery) {
    Document doc = Document::blank();
    const StyleSheet& sheet = doc.styles.sheet;
    EXPECT_TRUE(sheet.default_paragraph);
    EXPECT_FALSE(sheet.quick_styles().empty());
    ParaBase base = sheet.para_base(std::nullopt, std::nullopt);
    EXPECT_EQ(base.para.style_id, *sheet.default_paragraph);
    EXPECT_FALSE(base.chars.latin_font.empty());
}

// A hostile file: a basedOn cycle, a list linked to itself through its
// numbering style and a start value near the counter's limit.
TEST(DocumentStyles, HostileDefinitionsResolveAndStayBounded) {
    using document::testing::DocxBuilder;
    using document::testing::kRel;
    // Styles A and B name each other in basedOn, so resolving A must end despite the cycle. L is a
    // numbering style whose w:pPr points at numId 2.
    const std::string styles = DocxBuilder::root("w:styles", R"(
      <w:style w:type="paragraph" w:styleId="A"><w:basedOn w:val="B"/><w:rPr><w:b/></w:rPr></w:style>
      <w:style w:type="paragraph" w:styleId="B"><w:basedOn w:val="A"/></w:style>
      <w:style w:type="numbering" w:styleId="L"><w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style>)");
    // Abstract 0 starts level 0 at 2000000000 in upperRoman. Abstract 1 only links to L, which
    // names numId 2, whose abstract is 1 again.
    const std::string numbering = DocxBuilder::root("w:numbering", R"(
      <w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="2000000000"/>
        <w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>
      <w:abstractNum w:abstractNumId="1"><w:numStyleLink w:val="L"/></w:abstractNum>
      <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
      <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)");
    // One paragraph in style A, at level 0 of the given numbering instance, holding a single run
    // "x".
    auto p = [](std::string_view num) {
        return R"(<w:p><w:pPr><w:pStyle w:val="A"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val=")" +
               std::string(num) + R"("/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)";
    };
    // The two parts are attached under rId1 and rId2. Two paragraphs use list 1 and the third uses
    // list 2.
    auto opened = Document::from_package(DocxBuilder()
                                             .body(p("1") + p("1") + p("2"))
                                             .part("rId1", std::string(kRel) + "styles", "styles.xml", styles)
                                             .part("rId2", std::string(kRel) + "numbering", "numbering.xml", numbering)
                                             .build());
    ASSERT_TRUE(opened.ok());
    const Document& doc = *opened;
    Definitions defs{doc.styles.sheet, doc.styles.lists};
    // One counter set for the whole body, so the second paragraph in list 1 continues from the
    // first.
    ListCounters counters;
    std::vector<std::string> labels;
    for (const auto& block : doc.body) {
        auto label = label_for(counters, defs, *block.paragraph(), std::nullopt);
        labels.push_back(label ? label->text : "");
        // Every label must carry style A's bold, which shows the basedOn cycle did not stop
        // resolution before A's own run properties.
        if (label) EXPECT_TRUE(label->chars.bold);
    }
    // 2000000000 holds 2000000 thousands, past the 64-character cap, so upperRoman falls back to
    // digits. List 2 gives no label: its link through L leads back to numId 2 itself, so abstract
    // 1 counts, and it has no levels.
    EXPECT_EQ(labels, (std::vector<std::string>{"2000000000.", "2000000001.", ""}));
}

// Every corpus file resolves every body paragraph and run and labels its
// lists without failing; labels stay within their bound.
TEST(DocumentStyles, CorpusParagraphsResolve) {
    // The corpus directory comes from a build-time macro, and the test is skipped when that
    // directory does not exist.
    const std::filesystem::path dir = std::filesystem::path(PENDRA_CORPUS_DIR) / "docx";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".docx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Reads the whole file into memory as bytes.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        auto opened = Document::open(bytes);
        // Files the reader refuses are neither checked nor counted.
        if (!opened) continue;  // refusing a file is the reader's business
        ++files;
        const Document& doc = *opened;
        Definitions defs{doc.styles.sheet, doc.styles.lists};
        ListCounters counters;
        // Visits every body paragraph with one counter set per file, as the document itself would
        // number them.
        layout::for_each_paragraph(doc.body, [&](const model::Paragraph& p) {
            ParaProps props = resolve_para_props(defs, p, std::nullopt);
            // Tab stops must come out sorted by position, which ParaProps promises layout.
            EXPECT_TRUE(std::is_sorted(props.tabs.begin(), props.tabs.end(),
                                       [](const TabStop& a, const TabStop& b) { return a.position < b.position; }))
                << entry.path();
            // Each run's direct properties are laid over the paragraph style's base character
            // properties, or nothing is laid over when the run has no rPr.
            CharProps base = defs.sheet.para_base(paragraph_style(p), std::nullopt).chars;
            layout::for_each_run(p.inlines, [&](const model::Run& run) {
                CharProps c = run_props(defs.sheet, base, run.rpr ? &*run.rpr : nullptr);
                // Every run must resolve to a positive size, whatever the file states.
                EXPECT_GT(c.size, 0) << entry.path();
            });
            if (auto label = label_for(counters, defs, p, std::nullopt)) {
                // No label may exceed kMaxLabelBytes, however large its counter.
                EXPECT_LE(label->text.size(), kMaxLabelBytes) << entry.path();
                // Setting STYLES_DUMP to a corpus file name prints that file's labels, each with
                // its paragraph text and separated by a tab.
                if (getenv("STYLES_DUMP") && entry.path().filename() == getenv("STYLES_DUMP"))
                    printf("%s\t%s\n", label->text.c_str(), p.plain_text().c_str());
            }
        });
    }
    // The test fails when not a single corpus file could be opened.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace engine::styles
