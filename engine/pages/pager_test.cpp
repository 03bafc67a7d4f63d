// Pagination on real fonts, through the Engine as the interface drives it.
// Lines use exact 12 pt spacing and pages have room for ten lines, so the
// expected breaks can be counted by hand.
#include "engine/pages/pager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/document/engine.h"
#include "engine/document/session.h"
#include "engine/document/testing/docx_builder.h"

namespace engine::pages {
namespace {

using document::Engine;
using document::testing::DocxBuilder;
using document::testing::rel;

const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

vaxo_core::Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Page 240 pt high with 60 pt margins: a 120 pt body, ten 12 pt lines.
std::string small_page(const std::string& extra = "") {
    return R"(<w:pgSz w:w="7200" w:h="4800"/><w:pgMar w:top="1200" w:bottom="1200" w:left="1440" w:right="1440" w:header="720" w:footer="720"/>)" +
           extra;
}
std::string sect(const std::string& inner) { return "<w:sectPr>" + inner + "</w:sectPr>"; }

// A paragraph of `lines` lines (line breaks between them), 12 pt each.
std::string para(int lines, const std::string& ppr = "", const std::string& word = "line") {
    std::string runs;
    for (int i = 0; i < lines; ++i) {
        if (i) runs += "<w:br/>";
        runs += "<w:t>" + word + std::to_string(i + 1) + "</w:t>";
    }
    return R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/>)" + ppr +
           "</w:pPr><w:r>" + runs + "</w:r></w:p>";
}

struct Opened {
    Engine engine;
    const display::Layout& layout() const { return engine.session().layout; }
    std::size_t pages() const { return layout().pages.size(); }
    // Body lines of a page.
    std::vector<const display::LineRecord*> body(std::size_t page, const std::string& story = "") const {
        std::vector<const display::LineRecord*> out;
        for (const auto& line : layout().pages.at(page).lines)
            if (line.story == story) out.push_back(&line);
        return out;
    }
    bool has_story_prefix(std::size_t page, const std::string& prefix) const {
        for (const auto& line : layout().pages.at(page).lines)
            if (line.story.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

void open(Opened& doc, const DocxBuilder& builder) {
    ASSERT_EQ(doc.engine.add_font(read_file(kSerif)), 1);
    auto bytes = builder.build().write();
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(doc.engine.open(*bytes, "t.docx").ok());
}

TEST(Pager, BreaksAndWidows) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::size_t> lines_per_page;
    };
    const std::string widow = "<w:widowControl/>";
    const std::string no_widow = R"(<w:widowControl w:val="0"/>)";
    // One 12 pt line at 1.5 lines: 20.7 pt, of which 6.9 below the text.
    const std::string one_and_half =
        R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="360" w:lineRule="auto"/><w:rPr><w:sz w:val="24"/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val="24"/></w:rPr><w:t>x</w:t></w:r></w:p>)";
    std::string nine_singles;
    for (int i = 0; i < 9; ++i) nine_singles += para(1, no_widow);
    const Case cases[] = {
        {"fills pages of ten lines", para(25, no_widow), {10, 10, 5}},
        {"room for 9 of 10: 8 stay, 2 move", para(1, no_widow) + para(10, widow), {9, 2}},
        {"without widow control 9 stay", para(1, no_widow) + para(10, no_widow), {10, 1}},
        {"room for 1 of a paragraph: it moves whole", nine_singles + para(5, widow), {9, 5}},
        {"page break before", para(1) + para(1, "<w:pageBreakBefore/>"), {1, 1}},
        {"keep lines together", para(8, no_widow) + para(4, "<w:keepLines/>"), {8, 4}},
        {"keep with next", para(8, no_widow) + para(1, "<w:keepNext/>") + para(2, no_widow), {8, 3}},
        {"explicit page break ends the page",
         R"(<w:p><w:pPr><w:spacing w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>a</w:t><w:br w:type="page"/><w:t>b</w:t></w:r></w:p>)",
         {1, 1}},
        {"paragraph taller than a page with keep lines runs on", para(12, "<w:keepLines/>"), {10, 2}},
        {"widow control is on where nothing sets it", nine_singles + para(5), {9, 5}},
        {"the room a spacing multiple adds below the last line may hang into the margin",
         para(5, no_widow) + one_and_half + one_and_half + one_and_half, {8}},
        {"an empty paragraph ending a section makes no page of its own",
         para(10, no_widow) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(1), {11, 1}},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        ASSERT_EQ(doc.pages(), c.lines_per_page.size()) << c.what;
        for (std::size_t p = 0; p < c.lines_per_page.size(); ++p)
            EXPECT_EQ(doc.body(p).size(), c.lines_per_page[p]) << c.what << ", page " << p;
    }
}

TEST(Pager, ParagraphSpacing) {
    struct Case {
        const char* what;
        std::string first, second;
        float gap;  // between the first line's bottom and the second's top
    };
    const std::string base = R"(<w:spacing w:before="%B" w:after="%A" w:line="240" w:lineRule="exact"/>)";
    auto p = [](const char* before, const char* after, const std::string& more) {
        return std::string(R"(<w:p><w:pPr>)") + more + R"(<w:spacing w:before=")" + before + R"(" w:after=")" + after +
               R"(" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)";
    };
    // A list item at `level` spaced automatically before and after.
    auto item = [](int level) {
        return R"(<w:p><w:pPr><w:numPr><w:ilvl w:val=")" + std::to_string(level) +
               R"("/><w:numId w:val="1"/></w:numPr><w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" w:afterAutospacing="1" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)";
    };
    const Case cases[] = {
        {"the larger of after and before", p("0", "240", ""), p("360", "0", ""), 18},
        {"after larger", p("0", "480", ""), p("120", "0", ""), 24},
        {"contextual spacing, same style", p("0", "240", "<w:contextualSpacing/>"),
         p("360", "0", "<w:contextualSpacing/>"), 0},
        {"autospacing is 14 pt", p("0", "0", ""), std::string(R"(<w:p><w:pPr><w:spacing w:beforeAutospacing="1" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>)"), 14},
        {"no autospacing between items of one list", item(0), item(0), 0},
        {"autospacing between list levels", item(0), item(1), 14},
        {"autospacing before a list", p("0", "0", ""), item(0), 14},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.first + c.second + sect(small_page())));
        const auto lines = doc.body(0);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_NEAR(lines[1]->top - (lines[0]->top + lines[0]->height), c.gap, 0.01) << c.what;
    }
    // Space before is kept at the top of the first page.
    Opened doc;
    open(doc, DocxBuilder().body(p("240", "0", "") + sect(small_page())));
    EXPECT_NEAR(doc.body(0).at(0)->top, 72, 0.01);
}

TEST(Pager, Sections) {
    const std::string a4 = R"(<w:pgSz w:w="4800" w:h="7200"/><w:pgMar w:top="1200" w:bottom="1200" w:left="1440" w:right="1440"/>)";
    struct Case {
        const char* what;
        std::string body;
        std::size_t pages;
    };
    const Case cases[] = {
        {"continuous, same size, two columns: same page",
         para(2) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(2) +
             sect(R"(<w:type w:val="continuous"/>)" + small_page(R"(<w:cols w:num="2"/>)")),
         1},
        {"continuous with another size: new page",
         para(2) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(2) +
             sect(R"(<w:type w:val="continuous"/>)" + a4),
         2},
        {"next page", para(2) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(2) + sect(small_page()), 2},
        {"odd page after page 3 starts on page 5",
         para(25) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(1) +
             sect(R"(<w:type w:val="oddPage"/>)" + small_page()),
         5},
        {"even page after page 1 starts on page 2", para(9) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(1) +
             sect(R"(<w:type w:val="evenPage"/>)" + small_page()),
         2},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body));
        EXPECT_EQ(doc.pages(), c.pages) << c.what;
    }
    // The blank page before an odd section has no body lines.
    Opened doc;
    open(doc, DocxBuilder().body(para(25) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(1) +
                                 sect(R"(<w:type w:val="oddPage"/>)" + small_page())));
    ASSERT_EQ(doc.pages(), 5u);
    EXPECT_TRUE(doc.body(3).empty());
    EXPECT_EQ(doc.layout().pages[4].number, 5);
    // Two columns: the second column starts at the body top.
    Opened cols;
    open(cols, DocxBuilder().body(para(15, R"(<w:widowControl w:val="0"/>)") +
                                  sect(small_page(R"(<w:cols w:num="2" w:space="0"/>)"))));
    ASSERT_EQ(cols.pages(), 1u);
    const auto lines = cols.body(0);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_NEAR(lines[10]->top, 60, 0.01);
    EXPECT_GT(lines[10]->x0, lines[0]->x0 + 100);
}

DocxBuilder with_headers(const std::string& body, bool even_odd) {
    const std::string hdr = [](const char* text) { return std::string(); }("");
    auto part = [](const char* text) {
        return DocxBuilder::root("w:hdr", std::string("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>");
    };
    DocxBuilder b;
    b.body(body)
        .part("rIdD", rel("header"), "header1.xml", part("default"))
        .part("rIdE", rel("header"), "header2.xml", part("even"))
        .part("rIdF", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", "<w:p><w:r><w:t>foot</w:t></w:r></w:p>"));
    if (even_odd) b.part("rIdS", rel("settings"), "settings.xml", DocxBuilder::root("w:settings", "<w:evenAndOddHeaders/>"));
    return b;
}

TEST(Pager, HeadersAndFooters) {
    const std::string refs_title = R"(<w:headerReference w:type="default" r:id="rIdD"/><w:footerReference w:type="default" r:id="rIdF"/><w:titlePg/>)";
    {
        // A title page without a first header shows none, even with a default.
        Opened doc;
        open(doc, with_headers(para(15) + sect(refs_title + small_page()), false));
        ASSERT_EQ(doc.pages(), 2u);
        EXPECT_FALSE(doc.has_story_prefix(0, "hdr:"));
        ASSERT_FALSE(doc.body(1, "hdr:rIdD").empty());
        EXPECT_FALSE(doc.body(1, "hdr:rIdF").empty()) << "footer on page 2";
        EXPECT_NEAR(doc.body(1, "hdr:rIdD")[0]->top, 36, 0.01) << "header at the header distance";
    }
    {
        // Even pages take the even header, found in an earlier section.
        const std::string first = R"(<w:headerReference w:type="even" r:id="rIdE"/><w:headerReference w:type="default" r:id="rIdD"/>)";
        const std::string second = R"(<w:headerReference w:type="default" r:id="rIdD"/>)";
        Opened doc;
        open(doc, with_headers(para(1) + R"(<w:p><w:pPr>)" + sect(first + small_page()) + "</w:pPr></w:p>" +
                                   para(15) + sect(second + small_page()),
                               true));
        ASSERT_EQ(doc.pages(), 3u);
        EXPECT_FALSE(doc.body(0, "hdr:rIdD").empty());
        EXPECT_FALSE(doc.body(1, "hdr:rIdE").empty()) << "page 2 falls back to the first section's even header";
        EXPECT_FALSE(doc.body(2, "hdr:rIdD").empty());
    }
    {
        // A header taller than the top margin pushes the body down.
        std::string tall;
        for (int i = 0; i < 5; ++i) tall += R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>)";
        Opened doc;
        open(doc, DocxBuilder()
                      .body(para(1) + sect(R"(<w:headerReference w:type="default" r:id="rIdH"/>)" + small_page()))
                      .part("rIdH", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", tall)));
        EXPECT_NEAR(doc.body(0).at(0)->top, 36 + 60, 0.01);
        EXPECT_NEAR(doc.layout().pages[0].body_top, 96, 0.01);
    }
    {
        // Footer paragraphs framed beside the text after them (a page
        // number, typically) take no room of their own: the footer is as
        // tall as its two paragraphs in the flow, or the frames 1 twip below
        // their top.
        const std::string line = R"(<w:spacing w:after="0" w:line="240" w:lineRule="exact"/>)";
        auto footer_para = [&](const std::string& more) {
            return "<w:p><w:pPr>" + line + more + "</w:pPr><w:r><w:t>7</w:t></w:r></w:p>";
        };
        const std::string frame = R"(<w:framePr w:wrap="around" w:vAnchor="text" w:hAnchor="margin" w:xAlign="center" w:y="1"/>)";
        struct Case {
            const char* what;
            std::string footer;
            float body_bottom;
        };
        const Case cases[] = {
            {"framed", footer_para(frame) + footer_para(frame) + footer_para("") + footer_para(""), 240 - 36 - 24.05f},
            {"in the flow", footer_para("") + footer_para("") + footer_para("") + footer_para(""), 240 - 36 - 48},
        };
        for (const Case& c : cases) {
            Opened doc;
            open(doc, DocxBuilder()
                          .body(para(1) + sect(R"(<w:footerReference w:type="default" r:id="rIdF"/>)" + small_page()))
                          .part("rIdF", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", c.footer)));
            EXPECT_NEAR(doc.layout().pages[0].body_bottom, c.body_bottom, 0.01) << c.what;
            EXPECT_EQ(doc.body(0, "hdr:rIdF").size(), 4u) << c.what;
        }
    }
}

TEST(Pager, FootnotesReserveRoomAtThePageBottom) {
    auto note = [](int id, int lines) {
        std::string paras;
        for (int i = 0; i < lines; ++i)
            paras += R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>n</w:t></w:r></w:p>)";
        return R"(<w:footnote w:id=")" + std::to_string(id) + R"(">)" + paras + "</w:footnote>";
    };
    const std::string ref =
        R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/><w:widowControl w:val="0"/></w:pPr><w:r><w:t>ref</w:t><w:footnoteReference w:id="1"/></w:r></w:p>)";
    struct Case {
        const char* what;
        int before_lines;
        int note_lines;
        std::size_t ref_page;
    };
    const Case cases[] = {
        // 5 lines + ref line + 12 pt gap + 2 note lines = 8 lines: fits.
        {"the note joins the page of its reference", 5, 2, 0},
        // 8 + 1 + 1 (gap) + 2 = 12 lines: the referencing line moves on.
        {"the line moves when its note does not fit", 8, 2, 1},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder()
                      .body(para(c.before_lines, R"(<w:widowControl w:val="0"/>)") + ref + sect(small_page()))
                      .part("rIdN", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", note(1, c.note_lines))));
        const auto notes = doc.body(c.ref_page, "fn:1");
        ASSERT_EQ(notes.size(), static_cast<std::size_t>(c.note_lines)) << c.what;
        const auto body = doc.body(c.ref_page);
        ASSERT_FALSE(body.empty());
        EXPECT_LE(body.back()->top + body.back()->height, notes.front()->top - 12 + 0.01) << c.what;
        EXPECT_NEAR(notes.back()->top + notes.back()->height, 180, 0.01) << c.what << ": notes end at the body bottom";
    }
}

std::string row(const std::string& cells, const std::string& trpr = "") {
    return "<w:tr><w:trPr>" + trpr + "</w:trPr>" + cells + "</w:tr>";
}
std::string cell(int lines) {
    std::string ps;
    for (int i = 0; i < lines; ++i)
        ps += R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p>)";
    return "<w:tc>" + ps + "</w:tc>";
}

TEST(Pager, TablesMoveWholeRowsAndRepeatHeaders) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    std::string rows = row(cell(1) + cell(1), "<w:tblHeader/>");
    for (int i = 0; i < 6; ++i) rows += row(cell(3) + cell(1));
    Opened doc;
    open(doc, DocxBuilder().body("<w:tbl>" + grid + rows + "</w:tbl>" + sect(small_page())));
    // Header (1 line) + three rows of 3 lines fit; the rest go on with the header again.
    ASSERT_EQ(doc.pages(), 2u);
    const auto& p1 = doc.layout().pages[1];
    ASSERT_EQ(p1.tables.size(), 1u);
    EXPECT_NEAR(p1.tables[0].y0, 60, 0.01);
    EXPECT_NEAR(p1.tables[0].y1, 60 + 12 + 3 * 36, 0.01);
    EXPECT_EQ(p1.tables[0].path, display::Path{0});
    ASSERT_EQ(p1.tables[0].xs.size(), 3u);
    EXPECT_NEAR(p1.tables[0].xs[1] - p1.tables[0].xs[0], 100, 0.01);
    // The repeated header row's line is the first line on page 2.
    const auto lines = doc.body(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]->path, (display::Path{0, 0, 0, 0}));
}

TEST(Pager, RowTallerThanAPageAfterItsHeadersRunsPastTheBottom) {
    // The second row is 20 lines high; pages hold 10. It must be placed
    // (after the repeated header) rather than moving on page after page.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    const std::string rows = row(cell(1), "<w:tblHeader/>") + row(cell(8)) + row(cell(20)) + row(cell(1));
    Opened doc;
    open(doc, DocxBuilder().body("<w:tbl>" + grid + rows + "</w:tbl>" + para(1) + sect(small_page())));
    ASSERT_EQ(doc.pages(), 3u);
    const auto& tall = doc.layout().pages[1].tables.at(0);
    EXPECT_NEAR(tall.y1 - tall.y0, 12 + 240, 0.01);
    EXPECT_GT(tall.y1, doc.layout().pages[1].body_bottom);
}

TEST(Pager, KeepWithNextBeforeATable) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    const std::string table = "<w:tbl>" + grid + row(cell(3)) + row(cell(3)) + "</w:tbl>";
    struct Case {
        const char* what;
        int filler;
        std::size_t heading_page;
    };
    const Case cases[] = {
        {"heading and first row fit together", 6, 0},
        {"heading moves with the first row", 7, 1},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(para(c.filler, R"(<w:widowControl w:val="0"/>)") + para(1, "<w:keepNext/>", "heading") +
                                     table + sect(small_page())));
        const auto lines = doc.body(c.heading_page);
        bool found = false;
        for (const auto* line : lines) found = found || line->path == display::Path{1};
        EXPECT_TRUE(found) << c.what;
    }
}

// Keep-with-next chains: judged once, at their first paragraph in a column;
// they end with their section; a chain whose paragraphs alone overfill a
// page still starts on a fresh one and breaks where that runs out.
TEST(Pager, KeepChains) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::size_t> lines_per_page;
    };
    const std::string no_widow = R"(<w:widowControl w:val="0"/>)";
    const std::string chained = "<w:keepNext/>" + no_widow;
    const std::string ends_section = "<w:keepNext/><w:sectPr>" + small_page() + "</w:sectPr>";
    const Case cases[] = {
        {"a chain that fits an empty page moves whole", para(8, no_widow) + para(2, chained) + para(3, no_widow),
         {8, 5}},
        {"a keep at a section's end does not reach into the next", para(8, no_widow) + para(1, ends_section) + para(3),
         {9, 3}},
        {"a chain longer than a page starts on a fresh one",
         para(2, no_widow) + para(4, chained + "<w:keepLines/>") + para(4, chained + "<w:keepLines/>") +
             para(4, chained + "<w:keepLines/>") + para(1, no_widow),
         {2, 8, 5}},
        {"later paragraphs of a chain begun at the top do not move on their own",
         para(3, chained) + para(3, chained) + para(3, chained) + para(3, chained) + para(1, no_widow), {10, 3}},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        ASSERT_EQ(doc.pages(), c.lines_per_page.size()) << c.what;
        for (std::size_t p = 0; p < c.lines_per_page.size(); ++p)
            EXPECT_EQ(doc.body(p).size(), c.lines_per_page[p]) << c.what << ", page " << p;
    }
}

// Space before at the top of a page: dropped where the page began for want
// of room, kept where the document asked for the break (and on the first
// page). A page break that ends its paragraph leaves no empty line and no
// space after on the next page.
TEST(Pager, SpaceBeforeAtThePageTop) {
    auto spaced = [](const std::string& more) {
        return R"(<w:p><w:pPr><w:spacing w:before="240" w:after="0" w:line="240" w:lineRule="exact"/>)" + more +
               R"(</w:pPr><w:r><w:t>spaced</w:t></w:r></w:p>)";
    };
    const std::string break_at_end =
        R"(<w:p><w:pPr><w:spacing w:before="0" w:after="480" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>a</w:t><w:br w:type="page"/></w:r></w:p>)";
    struct Case {
        const char* what;
        std::string body;
        std::size_t page;
        float top;  // of the page's first body line, below the body top
    };
    const Case cases[] = {
        {"first page keeps it", spaced(""), 0, 12},
        {"page begun for want of room drops it", para(10) + spaced(""), 1, 0},
        {"page break before keeps it", para(1) + spaced("<w:pageBreakBefore/>"), 1, 12},
        {"page break in the text keeps it", break_at_end + spaced(""), 1, 12},
        {"new section keeps it", para(1) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + spaced(""), 1, 12},
        {"page break ending a paragraph: nothing carried over", break_at_end + para(1), 1, 0},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        ASSERT_GT(doc.pages(), c.page) << c.what;
        const auto lines = doc.body(c.page);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NEAR(lines.front()->top - doc.layout().pages[c.page].body_top, c.top, 0.01) << c.what;
        if (c.page > 0) EXPECT_EQ(doc.body(c.page).size(), 1u) << c.what;
    }
}

TEST(Pager, HostileInputEnds) {
    struct Case {
        const char* what;
        std::string body;
    };
    std::string wide_row;
    for (int i = 0; i < 10000; ++i) wide_row += "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
    std::string thousand_pages = R"(<w:p><w:pPr><w:spacing w:line="240" w:lineRule="exact"/></w:pPr><w:r>)";
    for (int i = 0; i < 10000; ++i) thousand_pages += "<w:t>w</w:t><w:br/>";
    thousand_pages += "</w:r></w:p>";
    const Case cases[] = {
        {"zero-width columns",
         para(30) + sect(small_page(R"(<w:cols w:num="3" w:equalWidth="0"><w:col w:w="0" w:space="0"/><w:col w:w="0" w:space="0"/><w:col w:w="0"/></w:cols>)"))},
        {"ten thousand columns", "<w:tbl><w:tr>" + wide_row + "</w:tr></w:tbl>" + sect(small_page())},
        {"negative indents", para(3, R"(<w:ind w:left="-200000" w:right="-200000" w:hanging="90000"/>)") + sect(small_page())},
        {"a page smaller than its margins", para(3) + sect(R"(<w:pgSz w:w="100" w:h="100"/><w:pgMar w:top="5000" w:bottom="5000" w:left="5000" w:right="5000" w:header="9000" w:footer="9000"/>)")},
        {"a thousand pages of one paragraph", thousand_pages + sect(small_page())},
        {"widow control on pages with room for one line",
         para(4, "<w:widowControl/>") + sect(R"(<w:pgSz w:w="7200" w:h="2640"/><w:pgMar w:top="1200" w:bottom="1200" w:left="1440" w:right="1440" w:header="0" w:footer="0"/>)")},
        {"huge row height", "<w:tbl>" + row(cell(1), R"(<w:trHeight w:val="99999999" w:hRule="exact"/>)") + row(cell(1)) + "</w:tbl>" + sect(small_page())},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body));
        EXPECT_GE(doc.pages(), 1u) << c.what;
        EXPECT_LE(doc.pages(), 1100u) << c.what;
        EXPECT_NE(doc.engine.page(0), "null") << c.what;
    }
}

TEST(Pager, NoteNumbersAndRefs) {
    const std::string body =
        R"(<w:p><w:r><w:footnoteReference w:id="7"/><w:endnoteReference w:id="3"/><w:footnoteReference w:id="2"/><w:endnoteReference w:id="1"/></w:r></w:p>)";
    Opened doc;
    open(doc, DocxBuilder().body(body));
    const auto refs = collect_refs(doc.engine.session().document.body);
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[0], std::make_pair('f', std::string("7")));
    const auto& numbers = doc.layout().note_numbers;
    EXPECT_EQ(numbers.at("7"), "1");
    EXPECT_EQ(numbers.at("2"), "2");
    EXPECT_EQ(numbers.at("e3"), "i");
    EXPECT_EQ(numbers.at("e1"), "ii");
}

}  // namespace
}  // namespace engine::pages
