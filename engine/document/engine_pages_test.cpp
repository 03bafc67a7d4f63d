// The page and pointing calls of the Engine on real fonts: page display
// lists, page sizes, clicks, selections, caret movement and stories.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/document/engine.h"
#include "engine/document/testing/docx_builder.h"

namespace engine::document {
namespace {

using nlohmann::json;
using testing::DocxBuilder;
using testing::rel;

// Gives empty bytes without failing when the file is absent; CorpusPages::open checks for empty
// bytes itself.
vaxo_core::Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 12 pt Liberation Serif, exact 14 pt lines, one-inch margins on Letter.
std::string p(const std::string& text, const std::string& ppr = "") {
    // line="280" is in twentieths of a point, so with lineRule exact every line is 280 / 20 = 14
    // pt; sz 24 is in half-points, so 12 pt. With after="0", paragraphs stack with no gap, which
    // the tests' y arithmetic relies on. Both ppr and text are spliced in unescaped.
    return R"(<w:p><w:pPr><w:spacing w:after="0" w:line="280" w:lineRule="exact"/>)" + ppr +
           R"(</w:pPr><w:r><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/><w:sz w:val="24"/></w:rPr><w:t xml:space="preserve">)" +
           text + "</w:t></w:r></w:p>";
}

// Loads one regular face before each open, so layout measures real glyphs; each test calls open()
// exactly once.
class EnginePages : public ::testing::Test {
protected:
    void open(const DocxBuilder& builder) {
        // The face goes in before open(), so the first layout already uses it.
        engine.add_font(read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"));
        auto bytes = builder.build().write();
        ASSERT_TRUE(bytes.ok());
        ASSERT_TRUE(engine.open(*bytes, "t.docx").ok());
    }
    json state() const { return json::parse(engine.state()); }
    Engine engine;
};

// The empty sectPr in the first paragraph closes a portrait section of default Letter size; the
// body's last sectPr makes the second section 15840 x 12240 twips, which is 792 x 612 pt. Each
// page_sizes entry here starts with width and height, then 72 and 720, which match the top margin
// and 792 - 72.
TEST_F(EnginePages, PageListsAndSizes) {
    const std::string landscape = R"(<w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/></w:sectPr>)";
    open(DocxBuilder().body(p("Portrait") + R"(<w:p><w:pPr><w:sectPr/></w:pPr></w:p>)" + p("Landscape") + landscape));
    ASSERT_EQ(engine.page_count(), 2);
    EXPECT_EQ(engine.page(2), "null");
    EXPECT_EQ(engine.page(-1), "null");
    const json page = json::parse(engine.page(0));
    // nlohmann parses objects into a sorted map, so "h" comes first here; only the raw text shows
    // the written order w, h, items.
    EXPECT_EQ(page.begin().key(), "h");  // parsed objects sort keys; check the text instead
    EXPECT_EQ(engine.page(0).rfind(R"({"w":612,"h":792,"items":[)", 0), 0u);
    bool glyphs = false;
    // An item whose "t" is "g" is a glyph run.
    for (const json& item : page["items"]) glyphs = glyphs || item["t"] == "g";
    EXPECT_TRUE(glyphs);
    EXPECT_EQ(engine.page(0).find("\"sb\""), std::string::npos) << "no synthetic styles on a regular face";
    const json sizes = json::parse(engine.page_sizes());
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], json::parse("[612,792,72,720]"));
    EXPECT_GT(sizes[1][0].get<double>(), sizes[1][1].get<double>());
    EXPECT_EQ(state()["pages"], 2);
}

TEST_F(EnginePages, GlyphsAndUnits) {
    open(DocxBuilder().body(p("A")));
    // Face 0 is the one face added, with 2048 units per em; an index with no face, such as 57,
    // answers 1000 and an empty glyph path.
    EXPECT_EQ(engine.units_per_em(0), 2048);
    EXPECT_EQ(engine.units_per_em(57), 1000);
    EXPECT_EQ(engine.glyph_path(57, 3), "");
    const json page = json::parse(engine.page(0));
    const json& run = page["items"][0];
    ASSERT_EQ(run["t"], "g");
    // Feeds the run's face index "f" and its first glyph id back into glyph_path; an outline path
    // begins with a moveto.
    const std::string path = engine.glyph_path(run["f"], run["g"][0]);
    EXPECT_EQ(path.substr(0, 1), "M");
}

TEST_F(EnginePages, ClicksAndSelections) {
    // A long paragraph wraps; the caret can sit at the end of its first line.
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word ";
    open(DocxBuilder().body(p("hello world") + p(words)));
    // caret[2] is the caret's top and caret[3] its height; all clicks below are placed from these
    // two numbers.
    const json caret0 = state()["caret"];
    ASSERT_TRUE(caret0.is_array());
    const float top = caret0[2];
    const float height = caret0[3];

    struct Case {
        const char* what;
        float x, y;
        json sel_end;
    };
    // Mid-height of the first line: x 10 is left of the 72 pt margin and lands at offset 0; x 150
    // is past the end of "hello world" and lands at its length, 11. The third case checks only
    // that the click collapses.
    const Case cases[] = {
        {"left margin beside the first line", 10, top + height / 2, json::parse("[[0],0]")},
        // Right of the short first line, nearer to it than to the line below
        // (vertical distance counts four times).
        {"just right of the first line", 150, top + height / 2, json::parse("[[0],11]")},
        {"below everything goes to the nearest line", 100, 700, json()},
    };
    for (const Case& c : cases) {
        engine.click(0, c.x, c.y, false);
        const json s = state();
        if (!c.sel_end.is_null()) EXPECT_EQ(s["selEnd"], c.sel_end) << c.what;
        EXPECT_TRUE(s["collapsed"].get<bool>()) << c.what;
    }
    // The end of the wrapped first line of paragraph 1.
    engine.click(0, 530, top + height * 1.5f, false);
    json s = state();
    EXPECT_EQ(s["selEnd"][0], json::parse("[1]"));
    const int line_end = s["selEnd"][1];
    EXPECT_GT(line_end, 0);
    EXPECT_LT(line_end, 200);
    EXPECT_NEAR(s["caret"][2].get<double>(), top + height, 0.01) << "still on the first line of the paragraph";

    // Extending a click selects.
    engine.click(0, 10, top + height / 2, false);
    engine.click(0, 150, top + height / 2, true);
    s = state();
    EXPECT_FALSE(s["collapsed"].get<bool>());
    EXPECT_EQ(s["selStart"], json::parse("[[0],0]"));
    EXPECT_EQ(s["sel"].size(), 1u);

    // A double click on "world" selects it; "hello" takes its trailing space.
    const float x_world = 72 + 60;  // inside "world"
    engine.select_word(0, x_world, top + 2);
    s = state();
    EXPECT_EQ(s["selStart"], json::parse("[[0],6]"));
    EXPECT_EQ(s["selEnd"], json::parse("[[0],11]"));
    // x 75 is just inside "hello", so the word ends at 6 with its trailing space; the paragraph
    // selection then spans all 11 characters.
    engine.select_word(0, 75, top + 2);
    EXPECT_EQ(state()["selEnd"], json::parse("[[0],6]"));
    engine.select_paragraph(0, 75, top + 2);
    EXPECT_EQ(state()["selEnd"], json::parse("[[0],11]"));

    // An end of 99 past the paragraph's 11 characters is clamped to 11.
    engine.select_range("[0]", 2, 99);
    EXPECT_EQ(state()["selEnd"], json::parse("[[0],11]")) << "clamped";
    engine.select_range("not json", 0, 1);
    EXPECT_EQ(state()["selEnd"], json::parse("[[0],11]")) << "unreadable JSON is ignored";
    // go_to collapses the selection to the start of the paragraph at that path.
    engine.go_to("[1]");
    EXPECT_EQ(state()["selEnd"], json::parse("[[1],0]"));
    EXPECT_TRUE(state()["collapsed"].get<bool>());
}

TEST_F(EnginePages, CaretMovement) {
    // Traced over "abc" and "de": right at the end of paragraph 0 crosses to [1],0; down from
    // offset 3 meets a two-character line and stops at 2; up returns to 3 because the goal x of
    // the first vertical move was kept. paraDown from [0],3 ends at [1],2, paraUp then goes to the
    // start of that paragraph, and an unknown unit leaves the caret where it is.
    open(DocxBuilder().body(p("abc") + p("de")));
    struct Step {
        const char* unit;
        bool extend;
        json end;
    };
    const Step steps[] = {
        {"right", false, json::parse("[[0],1]")},  {"end", false, json::parse("[[0],3]")},
        {"right", false, json::parse("[[1],0]")},  {"left", false, json::parse("[[0],3]")},
        {"down", false, json::parse("[[1],2]")},
        {"up", false, json::parse("[[0],3]")},  // the goal x of the first vertical move is kept
        {"docEnd", false, json::parse("[[1],2]")}, {"home", false, json::parse("[[1],0]")},
        {"docStart", false, json::parse("[[0],0]")}, {"wordRight", false, json::parse("[[0],3]")},
        {"paraDown", false, json::parse("[[1],2]")}, {"paraUp", false, json::parse("[[1],0]")},
        {"bogus", false, json::parse("[[1],0]")},
    };
    for (const Step& step : steps) {
        engine.move_caret(step.unit, step.extend, 600);
        EXPECT_EQ(state()["selEnd"], step.end) << step.unit;
    }
    // A selection collapses to its end on "right" without moving further.
    engine.select_range("[0]", 0, 2);
    engine.move_caret("right", false, 600);
    EXPECT_EQ(state()["selEnd"], json::parse("[[0],2]"));
    EXPECT_TRUE(state()["collapsed"].get<bool>());
}

TEST_F(EnginePages, StoriesUnderThePoint) {
    // The header part is reached through relationship rIdH from the body's only section.
    const std::string header = DocxBuilder::root("w:hdr", p("Header text"));
    open(DocxBuilder()
             .body(p("Body") + R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/></w:sectPr>)")
             .part("rIdH", rel("header"), "header1.xml", header));
    // y 40 is inside the 72 pt top margin, so it names the header; y 760 is in the bottom margin
    // with no footer, so it offers a new one; y 300 is body text and page 5 does not exist, and
    // both answer an empty string. An unknown story key is refused.
    EXPECT_EQ(engine.story_at(0, 100, 40), "hdr:rIdH");
    EXPECT_EQ(engine.story_at(0, 100, 760), "new:footer");
    EXPECT_EQ(engine.story_at(0, 100, 300), "");
    EXPECT_EQ(engine.story_at(5, 100, 40), "");
    EXPECT_FALSE(engine.enter_story("fn:99", 0));
    ASSERT_TRUE(engine.enter_story("hdr:rIdH", 0));
    json s = state();
    EXPECT_EQ(s["story"], "header");
    EXPECT_EQ(s["storyKey"], "hdr:rIdH");
    ASSERT_TRUE(s["caret"].is_array());
    // Inside the header the caret's top lies above the 72 pt body top.
    EXPECT_LT(s["caret"][2].get<double>(), 72);
    EXPECT_EQ(engine.object_at(0, 100, 40), "null") << "objects only while editing the body";
    // Leaving the header puts the caret back at the start of the body.
    engine.leave_story();
    s = state();
    EXPECT_EQ(s["storyKey"], "");
    EXPECT_EQ(s["selEnd"], json::parse("[[0],0]"));
}

TEST_F(EnginePages, TopMarginWithoutHeaderOffersANewOne) {
    open(DocxBuilder().body(p("Body")));
    // With no header, a point in the top margin offers to create one instead of naming an existing
    // story.
    EXPECT_EQ(engine.story_at(0, 100, 30), "new:header");
    EXPECT_EQ(engine.object_at(0, 100, 80), "null");
}

TEST_F(EnginePages, TableBoxes) {
    // Grid columns of 2000 and 3000 twips are 100 and 150 pt, so from the 72 pt margin the column
    // edges fall at 72, 172 and 322. The row holds one exact 14 pt line, and the table is body
    // block [1], between paragraphs x and y.
    const std::string table =
        R"(<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="3000"/></w:tblGrid><w:tr><w:tc>)" + p("a") +
        "</w:tc><w:tc>" + p("b") + "</w:tc></w:tr></w:tbl>";
    open(DocxBuilder().body(p("x") + table + p("y")));
    const json boxes = json::parse(engine.table_boxes(0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["path"], json::parse("[1]"));
    EXPECT_EQ(boxes[0]["xs"], json::parse("[72,172,322]"));
    EXPECT_NEAR(boxes[0]["y1"].get<double>() - boxes[0]["y0"].get<double>(), 14, 0.01);
    // A page past the last one answers an empty array.
    EXPECT_EQ(engine.table_boxes(3), "[]");
}

// Vertical moves go line by line even when a line's bottom and the next
// line's top are the same number.
TEST_F(EnginePages, UpAndDownVisitEveryLine) {
    // With exact 14 pt lines and no spacing, each line's bottom equals the next line's top, so
    // each step must move by exactly one paragraph.
    open(DocxBuilder().body(p("one") + p("two") + p("three") + p("four")));
    const std::pair<const char*, json> steps[] = {
        {"down", json::parse("[[1],0]")}, {"down", json::parse("[[2],0]")}, {"down", json::parse("[[3],0]")},
        {"up", json::parse("[[2],0]")},   {"up", json::parse("[[1],0]")},   {"up", json::parse("[[0],0]")},
    };
    for (const auto& [unit, end] : steps) {
        engine.move_caret(unit, false, 600);
        EXPECT_EQ(state()["selEnd"], end) << unit;
    }
}

class CorpusPages : public ::testing::Test {
protected:
    // Adds the given faces first, reads the document from the corpus's docx folder, and lays it
    // out again after opening.
    void open(const char* file, std::initializer_list<const char*> fonts) {
        for (const char* font : fonts) engine.add_font(read_file(font));
        const auto bytes = read_file((std::string(PENDRA_CORPUS_DIR) + "/docx/" + file).c_str());
        ASSERT_FALSE(bytes.empty()) << file;
        ASSERT_TRUE(engine.open(bytes, file).ok());
        engine.relayout();
    }
    json state() const { return json::parse(engine.state()); }
    Engine engine;
};

TEST_F(CorpusPages, DownFromTheFirstListLineGoesToTheSecond) {
    open("pandoc-lists_level_override.docx", {"/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"});
    // Clicks near the top-left of the first page's body, onto the first list line.
    engine.click(0, 100, 80, false);
    const json before = state()["caret"];
    ASSERT_TRUE(before.is_array());
    engine.move_caret("down", false, 500);
    const json down = state()["caret"];
    engine.move_caret("down", false, 500);
    engine.move_caret("up", false, 500);
    const json back = state()["caret"];
    EXPECT_GT(down[2].get<double>(), before[2].get<double>());
    // The first move down lands on the next line, whose top is the first line's top plus its
    // height; down then up returns to that same line.
    EXPECT_NEAR(down[2].get<double>(), before[2].get<double>() + before[3].get<double>(), 0.01)
        << "the line right below";
    EXPECT_NEAR(back[2].get<double>(), down[2].get<double>(), 0.01);
}

// A click beside a full-width text box puts the caret on the body line the
// float pushed down; the caret is that line's height, not the float's.
// Waits for line records that leave out the space cleared below floats.
TEST_F(CorpusPages, CaretBelowAFloatIsOneLineHigh) {
    open("poi-bib-chernigovka.netdo.ru_download_docs_17459.docx",
         {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf"});
    engine.click(0, 297, 280, false);
    const json caret = state()["caret"];
    ASSERT_TRUE(caret.is_array());
    EXPECT_LT(caret[3].get<double>(), 80) << caret.dump();
}

// Pictures in headers name the header's own relationships; every picture
// item names a part the package holds as an image.
// Waits for header stories laid out against their own part's relationships.
TEST_F(CorpusPages, PicturesNameImageParts) {
    // Walks every page; an item whose "t" is "i" is a picture. Each must name a part under
    // word/media/ that image() returns bytes for, and at least one picture must exist.
    open("oxsdk-complex1_NOR.docx", {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"});
    int pictures = 0;
    for (int page = 0; page < engine.page_count(); ++page) {
        const json list = json::parse(engine.page(page));
        for (const json& item : list["items"]) {
            if (item["t"] != "i") continue;
            ++pictures;
            const std::string part = item["part"];
            EXPECT_EQ(part.rfind("word/media/", 0), 0u) << "page " << page << ": " << part;
            EXPECT_FALSE(engine.image(part).empty()) << part;
        }
    }
    EXPECT_GT(pictures, 0);
}

}  // namespace
}  // namespace engine::document
