/*
 * Checks dump_paragraphs on a package built in memory: a body with a numbered paragraph, a table
 * and a text box, plus a footer, a header and a numbering part. Each entry is squeezed into one
 * "story path label text" string, so story order, table paths and list counting are compared in
 * one assertion before one run's properties are checked.
 */
#include "engine/document/paragraph_dump.h"

#include <gtest/gtest.h>

#include "engine/document/testing/docx_builder.h"

namespace engine::document {
namespace {

using nlohmann::json;
using testing::DocxBuilder;
using testing::kRel;
using testing::rel;


// Stories in order, paths through tables, labels counted per story, runs
// with their resolved properties.
TEST(ParagraphDump, StoriesPathsLabelsAndRuns) {
    // One list level with lower-case roman numerals and a closing parenthesis, so labels read
    // "i)", "ii)".
    const std::string numbering = DocxBuilder::root(
        "w:numbering",
        R"x(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="lowerRoman"/><w:lvlText w:val="%1)"/></w:lvl></w:abstractNum>)x"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
    // A paragraph in list 1 at level 0, used at top level, inside a table cell and in the footer.
    const std::string item = R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>i</w:t></w:r></w:p>)";
    // A text box in a run whose drawing id is 7, which becomes the story key "tbx:7".
    const std::string box =
        R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:docPr id="7"/>)"
        R"(<w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></wp:anchor></w:drawing></mc:Choice></mc:AlternateContent></w:r>)";
    // The footer (rId9) is added before the header (rId2), so the expected order follows
    // relationships; the footer's key still starts with "hdr:".
    auto doc = Document::from_package(
        DocxBuilder()
            .body(item + R"(<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc>)" + item +
                  R"(</w:tc></w:tr></w:tbl><w:p><w:r><w:rPr><w:b/><w:color w:val="ff0000"/><w:sz w:val="30"/></w:rPr><w:t>bold</w:t></w:r>)" +
                  box + "</w:p>")
            .part("rId9", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", item))
            .part("rId2", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p/>"))
            .part("rId3", rel("numbering"), "numbering.xml", numbering)
            .build());
    ASSERT_TRUE(doc.ok()) << doc.message();
    const json out = dump_paragraphs(*doc);

    std::vector<std::string> seen;
    for (const json& p : out)
        seen.push_back(p["story"].get<std::string>() + " " + p["path"].dump() + " " +
                       (p["label"].is_null() ? "-" : p["label"].get<std::string>()) + " " + p["text"].get<std::string>());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        " [0] i) i",
                        " [1,0,0,0] - ",
                        " [1,0,1,0] ii) i",  // one count through the body, tables too
                        " [2] - bold\xEF\xBF\xBC",
                        "hdr:rId9 [0] i) i",  // relationship order; counting starts again
                        "hdr:rId2 [0] - ",
                        "tbx:7 [0] - box",
                    }));

    // Entry 3 is the body's last paragraph, whose first run carries the direct formatting.
    const json& run = out[3]["runs"][0];
    EXPECT_EQ(run["text"], "bold");
    EXPECT_EQ(run["props"]["bold"], true);
    EXPECT_EQ(run["props"]["color"], "FF0000");
    // w:sz is in half-points: 30 gives 15.
    EXPECT_EQ(run["props"]["size"], 15);
    EXPECT_EQ(out[0]["para"]["list_id"], "1");
    EXPECT_EQ(out[0]["style"], nullptr);  // no styles part, no style
}

}  // namespace
}  // namespace engine::document
