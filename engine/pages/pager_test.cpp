// Pagination on real fonts, through the Engine as the interface drives it.
// Lines use exact 12 pt spacing and pages have room for ten lines, so the
// expected breaks can be counted by hand.
#include "engine/pages/pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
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

// Lays out `body` on small pages and checks how many body lines each page holds.
void expect_body_lines(const std::string& body, const std::vector<std::size_t>& lines_per_page, const char* what) {
    Opened doc;
    open(doc, DocxBuilder().body(body + sect(small_page())));
    ASSERT_EQ(doc.pages(), lines_per_page.size()) << what;
    for (std::size_t p = 0; p < lines_per_page.size(); ++p)
        EXPECT_EQ(doc.body(p).size(), lines_per_page[p]) << what << ", page " << p;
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
        // A page break before all of a paragraph's text leaves no empty
        // line behind: the paragraph starts the next page.
        {"a page break opening a paragraph moves it whole",
         para(1) + R"(<w:p><w:pPr><w:spacing w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:br w:type="page"/><w:t>b</w:t></w:r></w:p>)",
         {1, 1}},
        {"the room a spacing multiple adds below the last line may hang into the margin",
         para(5, no_widow) + one_and_half + one_and_half + one_and_half, {8}},
        {"an empty paragraph ending a section makes no page of its own",
         para(10, no_widow) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(1), {11, 1}},
    };
    for (const Case& c : cases) expect_body_lines(c.body, c.lines_per_page, c.what);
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
    // A paragraph that holds only a continuous break takes no room: the
    // next section starts where the text above ended.
    Opened mark;
    open(mark, DocxBuilder().body(para(2) + R"(<w:p><w:pPr>)" + sect(small_page()) + "</w:pPr></w:p>" + para(2) +
                                  sect(R"(<w:type w:val="continuous"/>)" + small_page())));
    const auto marked = mark.body(0);
    ASSERT_EQ(marked.size(), 5u);
    EXPECT_NEAR(marked[3]->top, marked[1]->top + marked[1]->height, 0.01);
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

// A page break followed by nothing but the paragraph that ends its
// section asks for one new page, not two.
TEST(Pager, APageBreakBeforeASectionBreakGivesOnePage) {
    const std::string brk = R"(<w:r><w:br w:type="page"/></w:r>)";
    const std::string next = sect(small_page());
    const std::string mark = "<w:p><w:pPr>" + next + "</w:pPr></w:p>";
    const std::string empty = R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0"/></w:pPr></w:p>)";
    struct Case {
        const char* what;
        std::string body;
        std::size_t pages;
    };
    const Case cases[] = {
        {"a paragraph holding only the break", para(2) + "<w:p>" + brk + "</w:p>" + mark + para(2) + next, 2},
        {"the break ending a paragraph of text",
         "<w:p><w:r><w:t>text</w:t></w:r>" + brk + "</w:p>" + mark + para(2) + next, 2},
        {"the break in the section's own paragraph",
         para(2) + "<w:p><w:pPr>" + next + "</w:pPr>" + brk + "</w:p>" + para(2) + next, 2},
        {"the section's paragraph with a break before it",
         para(2) + "<w:p><w:pPr><w:pageBreakBefore/>" + next + "</w:pPr></w:p>" + para(2) + next, 2},
        {"a new page size", para(2) + "<w:p>" + brk + "</w:p>" + mark + para(2) +
                                sect(R"(<w:pgSz w:w="4800" w:h="7200"/><w:pgMar w:top="1200" w:bottom="1200" w:left="1440" w:right="1440"/>)"),
         2},
        // What the break's page holds keeps it.
        {"an empty paragraph after the break", para(2) + "<w:p>" + brk + "</w:p>" + empty + mark + para(2) + next, 3},
        {"text after the break", para(2) + "<w:p>" + brk + "<w:r><w:t>text</w:t></w:r></w:p>" + mark + para(2) + next, 3},
        {"a table after the break",
         para(2) + "<w:p>" + brk + "</w:p>" + R"(<w:tbl><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid><w:tr><w:tc>)" +
             para(1) + "</w:tc></w:tr></w:tbl>" + mark + para(2) + next,
         3},
        // A continuous section goes on on the page the break began.
        {"continuous", para(2) + "<w:p>" + brk + "</w:p>" + mark + para(2) + sect(R"(<w:type w:val="continuous"/>)" + small_page()), 2},
        // The section's side is judged from the page before the break's:
        // page 2 is even, so an odd section leaves it blank.
        {"odd page", para(2) + "<w:p>" + brk + "</w:p>" + mark + para(2) + sect(R"(<w:type w:val="oddPage"/>)" + small_page()), 3},
        {"even page", para(2) + "<w:p>" + brk + "</w:p>" + mark + para(2) + sect(R"(<w:type w:val="evenPage"/>)" + small_page()), 2},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body));
        EXPECT_EQ(doc.pages(), c.pages) << c.what;
        // Pages are numbered in order and the last holds the last text.
        for (std::size_t p = 0; p < doc.pages(); ++p) EXPECT_EQ(doc.layout().pages[p].number, static_cast<int>(p) + 1) << c.what;
        EXPECT_FALSE(doc.body(doc.pages() - 1).empty()) << c.what;
    }
    // The new section's page shows its own header, and the section mark's
    // empty line goes along with it.
    const std::string first = sect(R"(<w:headerReference w:type="default" r:id="rIdH1"/>)" + small_page());
    const std::string second = sect(R"(<w:headerReference w:type="default" r:id="rIdH2"/>)" + small_page());
    Opened doc;
    open(doc, DocxBuilder()
                  .body(para(2) + "<w:p>" + brk + "</w:p><w:p><w:pPr>" + first + "</w:pPr></w:p>" + para(2, "", "after") + second)
                  .part("rIdH1", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", para(1, "", "one")))
                  .part("rIdH2", rel("header"), "header2.xml", DocxBuilder::root("w:hdr", para(1, "", "two"))));
    ASSERT_EQ(doc.pages(), 2u);
    EXPECT_EQ(doc.layout().pages[1].section, 1u);
    const auto headers = doc.body(1, "hdr:rIdH2");
    EXPECT_FALSE(headers.empty());
    const auto lines = doc.body(1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->path, display::Path{2});
    EXPECT_EQ(lines[1]->path, display::Path{3});
}

TEST(Pager, ColumnsBalanceBeforeAContinuousBreak) {
    // Two columns on the small page (ten 12 pt lines from y = 60). A section
    // that ends in a continuous break gets columns of even height, on its
    // last page, and what follows starts below the lowest column.
    const std::string two = small_page(R"(<w:cols w:num="2" w:space="0"/>)");
    auto lines = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += para(1);
        return out;
    };
    const std::string after = para(1, "", "after") + sect(R"(<w:type w:val="continuous"/>)" + small_page());
    const std::string column_break = R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:br w:type="column"/></w:r></w:p>)";
    struct Case {
        const char* what;
        std::string body;
        std::size_t page;          // where the following section starts
        float after_top;           // its first line's top
        std::size_t second_column;  // body lines in the second column of that page, before it
    };
    const Case cases[] = {
        {"short section", lines(5) + para(1, sect(two)), 0, 60 + 36, 3},
        {"one paragraph of seven lines", para(7, R"(<w:widowControl w:val="0"/>)" + sect(two)), 0, 60 + 48, 3},
        // 20 lines fill page 1; five are left: 3 + 2.
        {"only the last page", lines(24) + para(1, sect(two)), 1, 60 + 36, 2},
        // A break that ends its paragraph leaves no line behind it: the
        // second column holds the five lines after it.
        {"a column break keeps its columns", lines(2) + column_break + lines(4) + para(1, sect(two)), 0, 60 + 60, 5},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + after));
        ASSERT_EQ(doc.pages(), c.page + 1) << c.what;
        const auto body = doc.body(c.page);
        ASSERT_FALSE(body.empty()) << c.what;
        EXPECT_NEAR(body.back()->top, c.after_top, 0.01) << c.what;
        std::size_t right = 0;
        for (const auto* line : body)
            if (line->x0 > 72 + 100) ++right;
        EXPECT_EQ(right, c.second_column) << c.what;
    }
    // The last section is not balanced: it fills its first column.
    Opened last;
    open(last, DocxBuilder().body(para(1, sect(small_page())) + lines(6) +
                                  sect(R"(<w:type w:val="continuous"/>)" + two)));
    for (const auto* line : last.body(0)) EXPECT_LT(line->x0, 72 + 100);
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
        // Even headers go on left pages. Pages alternate from a right first
        // page whatever number it shows; a restarted number puts its page on
        // the side of its parity (no blank page shown); an odd or even page
        // section starts on its side, after a blank page when the number it
        // would show has the other parity.
        const std::string refs = R"(<w:headerReference w:type="even" r:id="rIdE"/><w:headerReference w:type="default" r:id="rIdD"/>)";
        const std::string end_first = R"(<w:p><w:pPr>)" + sect(refs + small_page()) + "</w:pPr></w:p>";
        struct Case {
            const char* what;
            std::string body;
            std::vector<std::pair<const char*, int>> pages;  // header, number
        };
        const Case cases[] = {
            {"numbering from 0", para(15) + sect(refs + small_page(R"(<w:pgNumType w:start="0"/>)")),
             {{"rIdD", 0}, {"rIdE", 1}}},
            {"numbering from 2", para(15) + sect(refs + small_page(R"(<w:pgNumType w:start="2"/>)")),
             {{"rIdD", 2}, {"rIdE", 3}}},
            {"restart at 1 on the second page", para(1) + end_first + para(15) + sect(refs + small_page(R"(<w:pgNumType w:start="1"/>)")),
             {{"rIdD", 1}, {"rIdD", 1}, {"rIdE", 2}}},
            {"restart at 2 on the second page", para(1) + end_first + para(1) + sect(refs + small_page(R"(<w:pgNumType w:start="2"/>)")),
             {{"rIdD", 1}, {"rIdE", 2}}},
            {"odd page section restarting at 2", para(1) + end_first + para(1) +
                 sect(refs + small_page(R"(<w:type w:val="oddPage"/><w:pgNumType w:start="2"/>)")),
             {{"rIdD", 1}, {"rIdE", 2}, {"rIdD", 2}}},
            {"even page section after a restart at 1", para(1) + end_first + para(1) +
                 sect(refs + small_page(R"(<w:type w:val="evenPage"/><w:pgNumType w:start="1"/>)")),
             {{"rIdD", 1}, {"rIdE", 2}, {"rIdE", 1}}},
        };
        for (const Case& c : cases) {
            Opened doc;
            open(doc, with_headers(c.body, true));
            ASSERT_EQ(doc.pages(), c.pages.size()) << c.what;
            for (std::size_t p = 0; p < c.pages.size(); ++p) {
                EXPECT_FALSE(doc.body(p, std::string("hdr:") + c.pages[p].first).empty()) << c.what << ", page " << p + 1;
                EXPECT_EQ(doc.layout().pages[p].number, c.pages[p].second) << c.what << ", page " << p + 1;
            }
        }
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
        // A negative top margin holds the body there: the header overlaps it.
        Opened fixed;
        open(fixed, DocxBuilder()
                        .body(para(1) + sect(R"(<w:headerReference w:type="default" r:id="rIdH"/><w:pgSz w:w="7200" w:h="4800"/>)"
                                             R"(<w:pgMar w:top="-1200" w:bottom="1200" w:left="1440" w:right="1440" w:header="720" w:footer="720"/>)"))
                        .part("rIdH", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", tall)));
        EXPECT_NEAR(fixed.body(0).at(0)->top, 60, 0.01);
        EXPECT_NEAR(fixed.layout().pages[0].margin_top, 60, 0.01);
        // Without a header or footer, header and footer distances beyond the
        // margins move nothing: the body keeps its margins.
        Opened bare;
        open(bare, DocxBuilder().body(para(1) + sect(R"(<w:pgSz w:w="7200" w:h="4800"/>)"
                                                     R"(<w:pgMar w:top="600" w:bottom="600" w:left="1440" w:right="1440" w:header="1000" w:footer="1000"/>)")));
        EXPECT_NEAR(bare.body(0).at(0)->top, 30, 0.01);
        EXPECT_NEAR(bare.layout().pages[0].body_top, 30, 0.01);
        EXPECT_NEAR(bare.layout().pages[0].body_bottom, 210, 0.01);
    }
    {
        // Footer paragraphs framed beside the text after them (a page
        // number, typically) take no room of their own: the footer is as
        // tall as its two paragraphs in the flow, even where the frames,
        // 1 twip below their top, reach lower.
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
            {"framed", footer_para(frame) + footer_para(frame) + footer_para("") + footer_para(""), 240 - 36 - 24},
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

TEST(Pager, HeaderFramesStandAtTheirPlaceAndTextRunsAroundThem) {
    // A 72 pt wide frame at x 108 on a page whose header runs from 72 to
    // 288; the paragraph after it fills both sides of it.
    const std::string spacing = R"(<w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/>)";
    std::string words;
    for (int i = 0; i < 60; ++i) words += "ab ";
    const std::string header =
        "<w:p><w:pPr>" + spacing +
        R"(<w:framePr w:w="1440" w:wrap="around" w:vAnchor="text" w:hAnchor="page" w:x="2160" w:y="0"/>)"
        "</w:pPr><w:r><w:t>framed text that wraps in the frame</w:t></w:r></w:p>"
        "<w:p><w:pPr>" + spacing + "</w:pPr><w:r><w:t>" + words + "</w:t></w:r></w:p>";
    Opened doc;
    open(doc, DocxBuilder()
                  .body(para(1) + sect(R"(<w:headerReference w:type="default" r:id="rIdH"/>)" + small_page()))
                  .part("rIdH", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", header)));
    const auto lines = doc.body(0, "hdr:rIdH");
    float frame_bottom = 0;
    std::size_t frame_lines = 0;
    for (const display::LineRecord* line : lines) {
        if (line->path.at(0) != 0) continue;
        ++frame_lines;
        EXPECT_GE(line->x0, 108 - 0.01);
        EXPECT_LE(line->x1, 180 + 0.01);
        frame_bottom = std::max(frame_bottom, line->top + line->height);
    }
    EXPECT_GT(frame_lines, 1u) << "laid out at the frame's width";
    bool both_sides = false;
    for (const display::LineRecord* line : lines) {
        if (line->path.at(0) != 1 || line->top >= frame_bottom) continue;
        bool left = false, right = false;
        for (std::size_t o = line->first; o < line->end; ++o) {
            if (o % 3 == 2) continue;  // a space
            const float x0 = line->xs[o - line->first], x1 = line->xs[o - line->first + 1];
            EXPECT_TRUE(x1 <= 108.01f || x0 >= 179.99f) << "offset " << o << " at " << x0;
            (x0 < 108 ? left : right) = true;
        }
        both_sides = both_sides || (left && right);
    }
    EXPECT_TRUE(both_sides);
}

// A red 100 x 24 pt shape in a header, at (72, 96) on the page, with the
// given wrapping; `text` makes it a text box.
std::string header_shape(const std::string& wrap, bool behind, const std::string& text = "") {
    const std::string box = text.empty() ? "" : "<wps:txbx><w:txbxContent><w:p><w:r><w:t>" + text +
                                                    "</w:t></w:r></w:p></w:txbxContent></wps:txbx>";
    return std::string(R"(<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" behindDoc=")") +
           (behind ? "1" : "0") +
           R"("><wp:positionH relativeFrom="page"><wp:posOffset>914400</wp:posOffset></wp:positionH>)"
           R"(<wp:positionV relativeFrom="page"><wp:posOffset>1219200</wp:posOffset></wp:positionV>)"
           R"(<wp:extent cx="1270000" cy="304800"/>)" +
           wrap + R"(<wp:docPr id="7" name="s"/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
           R"(<a:graphicData><wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">)"
           R"(<wps:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></wps:spPr>)" +
           box + R"(<wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)";
}

TEST(Pager, HeaderFloatsOnEveryPage) {
    // One-line paragraphs 12 pt apart from y = 60; the shape covers y 96 to
    // 120 and x 72 to 172, so the lines at 96 and 108 meet it.
    struct Case {
        const char* what;
        std::string wrap;
        bool behind;
        std::vector<float> tops;  // of the first six body lines
        std::vector<float> x0s;
    };
    const Case cases[] = {
        {"square wrapping moves the lines beside it", R"(<wp:wrapSquare wrapText="bothSides"/>)", false,
         {60, 72, 84, 96, 108, 120}, {72, 72, 72, 172, 172, 72}},
        {"top and bottom wrapping moves the lines below it", "<wp:wrapTopAndBottom/>", false,
         {60, 72, 84, 120, 132, 144}, {72, 72, 72, 72, 72, 72}},
        {"no wrapping leaves the lines alone", "<wp:wrapNone/>", false, {60, 72, 84, 96, 108, 120}, {72, 72, 72, 72, 72, 72}},
        {"behind the text", "<wp:wrapNone/>", true, {60, 72, 84, 96, 108, 120}, {72, 72, 72, 72, 72, 72}},
    };
    std::string lines;
    for (int i = 0; i < 25; ++i) lines += para(1);
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder()
                      .body(lines + sect(R"(<w:headerReference w:type="default" r:id="rIdH"/>)" + small_page()))
                      .part("rIdH", rel("header"), "header1.xml",
                            DocxBuilder::root("w:hdr", "<w:p>" + header_shape(c.wrap, c.behind, "boxed") +
                                                           "<w:r><w:t>head</w:t></w:r></w:p>")));
        ASSERT_GE(doc.pages(), 2u) << c.what;
        for (std::size_t p = 0; p < 2; ++p) {
            const auto& page = doc.layout().pages[p];
            const auto lines = doc.body(p);
            ASSERT_GE(lines.size(), c.tops.size()) << c.what;
            for (std::size_t k = 0; k < c.tops.size(); ++k) {
                EXPECT_NEAR(lines[k]->top, c.tops[k], 0.01) << c.what << ", page " << p + 1 << ", line " << k;
                EXPECT_NEAR(lines[k]->x0, c.x0s[k], 0.01) << c.what << ", page " << p + 1 << ", line " << k;
            }
            // The shape is drawn on every page, first when behind the text.
            std::size_t rect = page.items.size();
            for (std::size_t i = 0; i < page.items.size(); ++i)
                if (const auto* r = std::get_if<layout::RectItem>(&page.items[i]); r && r->w == 100) rect = i;
            ASSERT_LT(rect, page.items.size()) << c.what << ", page " << p + 1;
            EXPECT_EQ(rect == 0, c.behind) << c.what;
            // Its text is a story of its own, at the insets.
            const auto boxed = doc.body(p, "tbx:7");
            ASSERT_EQ(boxed.size(), 1u) << c.what;
            EXPECT_NEAR(boxed[0]->x0, 72 + 7.2, 0.01) << c.what;
            ASSERT_EQ(page.text_boxes.size(), 1u) << c.what;
            // Line records still point at their own items.
            for (const auto& line : page.lines) EXPECT_LE(line.item_end, page.items.size()) << c.what;
        }
    }
}

TEST(Pager, LinesOnTheNextPageLeaveThePagesFloatsBehind) {
    // A VML box floats on page 1 (body 60 to 180, lines of 12 pt); its
    // paragraph goes on on page 2, after a page break or for want of room,
    // where nothing floats: no narrowing, no gap.
    auto box = [](const std::string& place, const std::string& wrap) {
        return R"(<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" id="b" style="position:absolute;)" + place +
               R"(;mso-position-horizontal-relative:page;mso-position-vertical-relative:page">)"
               R"(<w10:wrap xmlns:w10="urn:schemas-microsoft-com:office:word" type=")" + wrap + R"("/></v:shape></w:pict></w:r>)";
    };
    auto paragraph = [](const std::string& box, const std::string& runs) {
        return R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/></w:pPr>)" + box +
               "<w:r>" + runs + "</w:r></w:p>";
    };
    struct Case {
        const char* what;
        std::string body;
        std::vector<float> tops[2], x0s[2];
    };
    const Case cases[] = {
        {"page break beside a box on the left",
         paragraph(box("margin-left:72pt;margin-top:60pt;width:100pt;height:170pt", "square"),
                   R"(<w:t>one</w:t><w:br/><w:t>two</w:t><w:br w:type="page"/><w:t>three</w:t><w:br/><w:t>four</w:t>)"),
         {{60, 72}, {60, 72}},
         {{72 + 100 + 9, 72 + 100 + 9}, {72, 72}}},
        {"no room below a band",
         paragraph(box("margin-left:72pt;margin-top:100pt;width:100pt;height:70pt", "topAndBottom"),
                   R"(<w:t>1</w:t><w:br/><w:t>2</w:t><w:br/><w:t>3</w:t><w:br/><w:t>4</w:t><w:br/><w:t>5</w:t>)"),
         {{60, 72, 84}, {60, 72}},
         {{72, 72, 72}, {72, 72}}},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        ASSERT_EQ(doc.pages(), 2u) << c.what;
        for (std::size_t p = 0; p < 2; ++p) {
            const auto lines = doc.body(p);
            ASSERT_EQ(lines.size(), c.tops[p].size()) << c.what << ", page " << p + 1;
            for (std::size_t k = 0; k < lines.size(); ++k) {
                EXPECT_NEAR(lines[k]->top, c.tops[p][k], 0.01) << c.what << ", page " << p + 1 << ", line " << k;
                EXPECT_NEAR(lines[k]->x0, c.x0s[p][k], 0.01) << c.what << ", page " << p + 1 << ", line " << k;
            }
        }
    }
}

TEST(Pager, AParagraphGoingOnInAWiderColumnTakesItsWidth) {
    // Columns of 72 and 126 pt (18 pt apart) from x = 72; ten lines each.
    std::string words;
    for (int i = 0; i < 120; ++i) words += "word ";
    const std::string columns =
        R"(<w:cols w:num="2" w:equalWidth="0"><w:col w:w="1440" w:space="360"/><w:col w:w="2520"/></w:cols>)";
    Opened doc;
    open(doc, DocxBuilder().body(R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/>)"
                                 R"(</w:pPr><w:r><w:t xml:space="preserve">)" + words + "</w:t></w:r></w:p>" +
                                 sect(small_page(columns))));
    const auto lines = doc.body(0);
    ASSERT_EQ(lines.size(), 20u);
    float widest[2] = {0, 0};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t column = k < 10 ? 0 : 1;
        EXPECT_NEAR(lines[k]->x0, column == 0 ? 72 : 162, 0.01) << "line " << k;
        EXPECT_NEAR(lines[k]->top, 60 + 12 * static_cast<float>(k % 10), 0.01) << "line " << k;
        widest[column] = std::max(widest[column], lines[k]->x1 - lines[k]->x0);
    }
    EXPECT_LE(widest[0], 72.01f);
    EXPECT_GT(widest[1], 100);
    EXPECT_LE(widest[1], 126.01f);
}

TEST(Pager, TextFramesStandOutOfTheFlow) {
    // One-line paragraphs 12 pt apart from y = 60 between x 72 and 288; the
    // frame paragraph "framed" sits where its properties put it, takes no
    // room in the flow, and the body keeps clear of it as it asks.
    auto framed = [](const std::string& attrs, const std::string& word = "framed") {
        return para(1, "<w:framePr " + attrs + "/>", word);
    };
    const std::string at_120 = R"(w:w="1440" w:hAnchor="page" w:vAnchor="page" w:x="1440" w:y="2400")";
    struct Case {
        const char* what;
        std::string body;
        float frame_x, frame_y;
        std::vector<float> x0s;  // of the body lines
        float last_top;          // of the last one; the others 12 pt apart from 60
    };
    std::string six;
    for (int i = 0; i < 6; ++i) six += para(1);
    const Case cases[] = {
        {"beside the text", framed(at_120) + six, 72, 120, {72, 72, 72, 72, 72, 72 + 72}, 120},
        {"without wrapping", framed(at_120 + R"( w:wrap="none")") + six, 72, 120, {72, 72, 72, 72, 72, 72}, 120},
        {"nothing beside it", framed(at_120 + R"( w:wrap="notBeside")") + six, 72, 120, {72, 72, 72, 72, 72, 72}, 132},
        {"at the bottom of the margins, right of the column",
         framed(R"(w:w="1440" w:hAnchor="text" w:xAlign="right" w:yAlign="bottom")") + six, 288 - 72, 180 - 12,
         {72, 72, 72, 72, 72, 72}, 120},
        {"where the text is", para(2) + framed(R"(w:w="1440" w:hAnchor="text" w:wrap="around")") + para(4),
         72, 84, {72, 72, 144, 72, 72, 72}, 120},
        {"below where the text is", para(1) + framed(R"(w:w="1440" w:hAnchor="text" w:y="240")") + para(5),
         72, 84, {72, 72, 144, 72, 72, 72}, 120},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        ASSERT_EQ(doc.pages(), 1u) << c.what;
        std::vector<const display::LineRecord*> flow, frame;
        for (const auto* line : doc.body(0)) {
            const auto& p = doc.engine.session().document.body.at(line->path.at(0));
            (p.paragraph() && p.paragraph()->ppr && p.paragraph()->ppr->child("w:framePr") ? frame : flow).push_back(line);
        }
        ASSERT_EQ(frame.size(), 1u) << c.what;
        EXPECT_NEAR(frame[0]->x0, c.frame_x, 0.01) << c.what;
        EXPECT_NEAR(frame[0]->top, c.frame_y, 0.01) << c.what;
        ASSERT_EQ(flow.size(), c.x0s.size()) << c.what;
        for (std::size_t k = 0; k < flow.size(); ++k) {
            EXPECT_NEAR(flow[k]->top, k + 1 == flow.size() ? c.last_top : 60 + 12 * k, 0.01) << c.what << ", line " << k;
            EXPECT_NEAR(flow[k]->x0, c.x0s[k], 0.01) << c.what << ", line " << k;
        }
    }
    // Paragraphs with the same frame properties share one frame; a drop
    // cap stays in the flow.
    Opened doc;
    open(doc, DocxBuilder().body(framed(at_120, "one") + framed(at_120, "two") +
                                 para(1, R"(<w:framePr w:dropCap="drop" w:lines="2"/>)", "drop") + para(1) +
                                 sect(small_page())));
    const auto lines = doc.body(0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[0]->top, 120, 0.01);
    EXPECT_NEAR(lines[1]->top, 132, 0.01);
    EXPECT_EQ(lines[1]->path, (display::Path{1}));
    EXPECT_NEAR(lines[2]->top, 60, 0.01);
    EXPECT_NEAR(lines[3]->top, 72, 0.01);
}

// The notes sit under a 0.5 pt rule with 0.1 cm on each side of it
// (6.17 pt in all), however tall the document's separator paragraph is.
TEST(Pager, FootnoteGapIsTheRuleWithItsSpacing) {
    const std::string exact = R"(<w:spacing w:after="0" w:line="240" w:lineRule="exact"/>)";
    const std::string ref = R"(<w:p><w:pPr>)" + exact +
                            R"(<w:widowControl w:val="0"/></w:pPr><w:r><w:t>ref</w:t><w:footnoteReference w:id="1"/></w:r></w:p>)";
    auto note = [](int twips) {
        const std::string line = R"(<w:spacing w:after="0" w:line=")" + std::to_string(twips) + R"(" w:lineRule="exact"/>)";
        return R"(<w:footnote w:id="1"><w:p><w:pPr>)" + line + R"(</w:pPr><w:r><w:t>n</w:t></w:r></w:p><w:p><w:pPr>)" + line +
               R"(</w:pPr><w:r><w:t>n</w:t></w:r></w:p></w:footnote>)";
    };
    auto separator = [](int twips) {
        return R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:pPr><w:spacing w:after="0" w:line=")" +
               std::to_string(twips) + R"(" w:lineRule="exact"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>)";
    };
    struct Case {
        const char* what;
        int separator_twips;  // 0: the document has none
        int note_line_twips;
        std::size_t note_lines;  // of the note's two, on the reference's page
    };
    // 7 body lines end at 144 of the body's 180: 36 pt for the gap and the note.
    const Case cases[] = {
        {"no separator: the note fits in the last 29.8 pt", 0, 298, 2},
        {"a thin separator changes nothing", 60, 298, 2},
        {"a tall separator changes nothing", 480, 298, 2},
        {"a note 0.2 pt taller splits", 0, 300, 1},
    };
    for (const Case& c : cases) {
        const std::string notes = (c.separator_twips ? separator(c.separator_twips) : std::string()) + note(c.note_line_twips);
        Opened doc;
        open(doc, DocxBuilder()
                      .body(para(6, R"(<w:widowControl w:val="0"/>)") + ref + sect(small_page()))
                      .part("rIdN", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", notes)));
        const auto body = doc.body(0);
        ASSERT_EQ(body.size(), 7u) << c.what;
        const auto placed = doc.body(0, "fn:1");
        ASSERT_EQ(placed.size(), c.note_lines) << c.what;
        EXPECT_NEAR(placed.back()->top + placed.back()->height, 180, 0.01) << c.what;
        // The rule is drawn inside the gap, 0.1 cm under the text.
        bool rule = false;
        for (const auto& item : doc.layout().pages.front().items)
            if (const auto* line = std::get_if<layout::LineItem>(&item))
                rule = rule || std::abs(line->y1 - (placed.front()->top - 72 / 25.4f - 0.25f)) < 0.01;
        EXPECT_TRUE(rule) << c.what;
    }
}

TEST(Pager, FootnotesReserveRoomAtThePageBottom) {
    // `last_after`: the space after the note's last paragraph, in twips.
    auto note = [](int id, int lines, int last_after) {
        std::string paras;
        for (int i = 0; i < lines; ++i)
            paras += R"(<w:p><w:pPr><w:spacing w:after=")" + std::to_string(i + 1 == lines ? last_after : 0) +
                     R"(" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>n</w:t></w:r></w:p>)";
        return R"(<w:footnote w:id=")" + std::to_string(id) + R"(">)" + paras + "</w:footnote>";
    };
    const std::string ref =
        R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/><w:widowControl w:val="0"/></w:pPr><w:r><w:t>ref</w:t><w:footnoteReference w:id="1"/></w:r></w:p>)";
    struct Case {
        const char* what;
        int before_lines;
        int note_lines;
        int last_after;
        std::size_t ref_page;
    };
    const Case cases[] = {
        // 5 lines + ref line + 12 pt gap + 2 note lines = 8 lines: fits.
        {"the note joins the page of its reference", 5, 2, 0, 0},
        // 8 + 1 + 1 (gap) + 2 = 12 lines: the referencing line moves on.
        {"the line moves when its note does not fit", 8, 2, 0, 1},
        // 6 + 1 + 1 + 2 = 10 lines: the space after the last note hangs
        // below the page bottom, as the space after a page's last line.
        {"the space after the last note takes no room", 6, 2, 240, 0},
    };
    for (const Case& c : cases) {
        Opened doc;
        open(doc, DocxBuilder()
                      .body(para(c.before_lines, R"(<w:widowControl w:val="0"/>)") + ref + sect(small_page()))
                      .part("rIdN", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", note(1, c.note_lines, c.last_after))));
        const auto notes = doc.body(c.ref_page, "fn:1");
        ASSERT_EQ(notes.size(), static_cast<std::size_t>(c.note_lines)) << c.what;
        const auto body = doc.body(c.ref_page);
        ASSERT_FALSE(body.empty());
        EXPECT_LE(body.back()->top + body.back()->height, notes.front()->top - 12 + 0.01) << c.what;
        EXPECT_NEAR(notes.back()->top + notes.back()->height, 180, 0.01) << c.what << ": notes end at the body bottom";
    }
}

// A footnote of `lines` one-line paragraphs.
std::string footnotes_of(int lines) {
    std::string paras;
    for (int i = 0; i < lines; ++i)
        paras += R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>n)" +
                 std::to_string(i) + "</w:t></w:r></w:p>";
    return DocxBuilder::root("w:footnotes", R"(<w:footnote w:id="1">)" + paras + "</w:footnote>");
}

// A paragraph of `lines` lines with a footnote reference ending line `ref_line`.
std::string para_with_ref(int lines, int ref_line, const std::string& ppr) {
    std::string runs;
    for (int i = 0; i < lines; ++i) {
        runs += "<w:r>" + std::string(i ? "<w:br/>" : "") + "<w:t>line</w:t></w:r>";
        if (i == ref_line) runs += R"(<w:r><w:footnoteReference w:id="1"/></w:r>)";
    }
    return R"(<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/>)" + ppr + "</w:pPr>" +
           runs + "</w:p>";
}

TEST(Pager, LongFootnotesGoOnOverThePageBreak) {
    const std::string no_widow = R"(<w:widowControl w:val="0"/>)";
    struct Case {
        const char* what;
        std::string body;
        int note_lines;
        // Per page: body lines and note lines.
        std::vector<std::pair<std::size_t, std::size_t>> pages;
        // The last page's separator: full width above a continued note
        // (0: the last page has no notes).
        float last_separator;
        std::string page = small_page();
    };
    const std::string letter =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:bottom="1440" w:left="1440" w:right="1440" w:header="720" w:footer="720"/>)";
    const Case cases[] = {
        // 6 lines and the 12 pt gap leave room for 3 of the note's 5 lines.
        {"the reference keeps the note's start on its page", para(5, no_widow) + para_with_ref(1, 0, no_widow), 5,
         {{6, 3}, {0, 2}}, 216},
        // Notes and their 12 pt gap fill at most 4/5 of the 120 pt body:
        // 7 note lines a page, the text keeps 2 lines on every page.
        {"a note longer than a page", para_with_ref(1, 0, no_widow) + para(3, no_widow), 30,
         {{2, 7}, {2, 7}, {0, 7}, {0, 7}, {0, 2}}, 216},
        {"a note longer than a page from a table row",
         R"(<w:tbl><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc>)" + para_with_ref(1, 0, no_widow) +
             "</w:tc></w:tr></w:tbl>" + para(3, no_widow),
         30, {{2, 7}, {2, 7}, {0, 7}, {0, 7}, {0, 2}}, 216},
        // A 110-line note referenced from the third line on Letter pages
        // (648 pt of body), as other word processors lay it out.
        {"a long note on Letter pages", para_with_ref(59, 2, no_widow), 110, {{11, 42}, {11, 42}, {27, 26}, {10, 0}},
         0, letter},
        // Widow control takes the line with the reference to the next page:
        // its note goes along instead of showing on both pages.
        {"a line taken back takes its note", para(1, no_widow) + para_with_ref(8, 6, "<w:widowControl/>"), 1,
         {{7, 0}, {2, 1}}, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder()
                      .body(c.body + sect(c.page))
                      .part("rIdN", rel("footnotes"), "footnotes.xml", footnotes_of(c.note_lines)));
        ASSERT_EQ(doc.pages(), c.pages.size());
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            const auto body = doc.body(p);
            const auto notes = doc.body(p, "fn:1");
            EXPECT_EQ(body.size(), c.pages[p].first) << "page " << p;
            EXPECT_EQ(notes.size(), c.pages[p].second) << "page " << p;
            if (notes.empty()) continue;
            // The notes stay inside the body area, below the text.
            const auto& info = doc.layout().pages[p];
            EXPECT_GE(notes.front()->top, info.body_top - 0.01) << "page " << p;
            EXPECT_LE(notes.back()->top + notes.back()->height, info.body_bottom + 0.01) << "page " << p;
            if (!body.empty())
                EXPECT_LE(body.back()->top + body.back()->height, notes.front()->top - 12 + 0.01) << "page " << p;
        }
        bool separator = false;
        for (const auto& item : doc.layout().pages.back().items)
            if (const auto* line = std::get_if<layout::LineItem>(&item))
                separator = separator || std::abs(line->x2 - line->x1 - c.last_separator) < 0.01;
        EXPECT_EQ(separator, c.last_separator > 0);
    }
}

std::string row(const std::string& cells, const std::string& trpr = "") {
    return "<w:tr><w:trPr>" + trpr + "</w:trPr>" + cells + "</w:tr>";
}
// One-line paragraphs, as a cell holds them.
std::string cell_paras(int lines) {
    std::string ps;
    for (int i = 0; i < lines; ++i)
        ps += R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p>)";
    return ps;
}
std::string cell(int lines) { return "<w:tc>" + cell_paras(lines) + "</w:tc>"; }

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

// Lines of a table cell per page, found by the cell's path.
std::vector<std::size_t> cell_lines_per_page(const Opened& doc, const display::Path& cell) {
    std::vector<std::size_t> out;
    for (std::size_t p = 0; p < doc.pages(); ++p) {
        std::size_t n = 0;
        for (const auto* line : doc.body(p))
            if (line->path.size() > cell.size() && std::equal(cell.begin(), cell.end(), line->path.begin())) ++n;
        out.push_back(n);
    }
    return out;
}

TEST(Pager, RowsSplitAtTheLinesOfTheirCells) {
    // Pages hold ten 12 pt lines; cells have no top or bottom margin.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    const std::string header = row(cell(1) + cell(1), "<w:tblHeader/>");
    struct Case {
        const char* what;
        std::string before;  // body before the table
        std::string rows;
        display::Path cell;  // the cell followed
        std::vector<std::size_t> lines;
    };
    const Case cases[] = {
        {"a row continues on the next page", para(6), row(cell(8) + cell(2)), {1, 0, 0}, {4, 4}},
        {"a short cell ends in the first part", para(6), row(cell(8) + cell(2)), {1, 0, 1}, {2, 0}},
        {"header rows repeat above the continuation", para(6), header + row(cell(8) + cell(1)), {1, 1, 0},
         {3, 5}},
        {"a row taller than a page splits over three", "", row(cell(25)), {0, 0, 0}, {10, 10, 5}},
        {"a nested table moves whole to the continuation", para(6),
         row("<w:tc>" + cell_paras(2) + "<w:tbl>" + grid + row(cell(1)) + row(cell(1)) + row(cell(1)) +
             "</w:tbl></w:tc>"),
         {1, 0, 0}, {2, 3}},
        // Widow control does not hold lines in a cell: the row breaks
        // after any line, leaving one on either side.
        {"widow control leaves a single last line in a cell", para(6),
         row("<w:tc>" + para(5, "<w:widowControl/>") + "</w:tc>"), {1, 0, 0}, {4, 1}},
        {"widow control leaves a single first line in a cell", para(9),
         row("<w:tc>" + para(3, "<w:widowControl/>") + "</w:tc>"), {1, 0, 0}, {1, 2}},
        {"kept lines move whole", para(6), row("<w:tc>" + para(5, "<w:keepLines/>") + "</w:tc>"), {1, 0, 0},
         {0, 5}},
        {"header rows taller than a page are not repeated", "",
         row(cell(12), "<w:tblHeader/>") + row(cell(5)) + row(cell(5)), {0, 2, 0}, {0, 3, 2}},
        {"a row whose lines fit but not the space after them moves whole", para(6),
         row("<w:tc>" + cell_paras(3) +
             R"(<w:p><w:pPr><w:spacing w:after="240" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p></w:tc>)"),
         {1, 0, 0}, {0, 4}},
        {"a cant-split row moves whole", para(6), row(cell(8) + cell(2), "<w:cantSplit/>"), {1, 0, 0},
         {0, 8}},
        {"a cant-split row taller than a page runs past the bottom", para(1),
         header + row(cell(8)) + row(cell(20), "<w:cantSplit/>") + row(cell(1)), {1, 2, 0}, {0, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body(c.before + "<w:tbl>" + grid + c.rows + "</w:tbl>" + para(1) + sect(small_page())));
        std::vector<std::size_t> got = cell_lines_per_page(doc, c.cell);
        got.resize(std::max(got.size(), c.lines.size()));
        std::vector<std::size_t> want = c.lines;
        want.resize(got.size());
        EXPECT_EQ(got, want);
        // Every page holding a part of the row has a table box for it.
        for (std::size_t p = 0; p < c.lines.size(); ++p)
            if (c.lines[p] > 0) EXPECT_FALSE(doc.layout().pages[p].tables.empty()) << "page " << p;
    }
}

TEST(Pager, SplitRowsRepeatHeadersAndDrawBordersOnBothParts) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    const std::string borders =
        R"(<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="8"/><w:bottom w:val="single" w:sz="8"/><w:left w:val="single" w:sz="8"/><w:right w:val="single" w:sz="8"/><w:insideH w:val="single" w:sz="8"/></w:tblBorders></w:tblPr>)";
    Opened doc;
    open(doc, DocxBuilder().body(para(6) + "<w:tbl>" + borders + grid + row(cell(1), "<w:tblHeader/>") +
                                 row(cell(8)) + "</w:tbl>" + sect(small_page())));
    ASSERT_EQ(doc.pages(), 2u);
    // The 1 pt lines take room: the header row is 13 pt, the row's lines
    // start 1 pt below it, and the table's bottom line needs 1 pt more, so
    // page 1 has room for two lines of the row; page 2 begins with the
    // header row's line, and the six lines left follow below it.
    const auto lines = doc.body(1);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0]->path, (display::Path{1, 0, 0, 0}));
    EXPECT_EQ(lines[1]->path, (display::Path{1, 1, 0, 2}));
    EXPECT_NEAR(lines[1]->top, 60 + 13 + 1, 0.01);
    for (std::size_t p = 0; p < 2; ++p) {
        const auto& page = doc.layout().pages[p];
        ASSERT_EQ(page.tables.size(), 1u);
        const float y0 = page.tables[0].y0, y1 = page.tables[0].y1;
        // The part is closed at the top and bottom, the row's part has its
        // top line below the header row, and its sides run its height. A
        // line sits in the middle of the room it takes, the table's bottom
        // line too where it closes page 1 at the cut.
        const float bottom_y = y1 - 0.5f;
        bool top = false, below_header = false, bottom = false, side = false;
        for (const auto& item : page.items) {
            const auto* line = std::get_if<layout::LineItem>(&item);
            if (!line) continue;
            if (line->y1 == line->y2 && std::abs(line->y1 - (y0 + 0.5)) < 0.01) top = true;
            if (line->y1 == line->y2 && std::abs(line->y1 - (y0 + 13.5)) < 0.01) below_header = true;
            if (line->y1 == line->y2 && std::abs(line->y1 - bottom_y) < 0.01) bottom = true;
            if (line->x1 == line->x2 && std::abs(std::max(line->y1, line->y2) - y1) < 0.01) side = true;
        }
        EXPECT_TRUE(top && below_header && bottom && side) << "page " << p;
        EXPECT_NEAR(y1, p == 0 ? 60 + 72 + 13 + 1 + 24 + 1 : 60 + 13 + 1 + 72 + 1, 0.01) << "page " << p;
    }
}

TEST(Pager, CellBottomLinesCloseRowsAndPages) {
    // Cells with only a bottom border: the line between rows is theirs, and
    // a row that ends a page closes it there.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    auto bordered = [](int lines) {
        return R"(<w:tc><w:tcPr><w:tcBorders><w:bottom w:val="single" w:sz="8"/></w:tcBorders></w:tcPr>)" +
               cell_paras(lines) + "</w:tc>";
    };
    Opened doc;
    open(doc, DocxBuilder().body(para(6) + "<w:tbl>" + grid + row(bordered(2)) + row(bordered(3), "<w:cantSplit/>") +
                                 row(bordered(1)) + "</w:tbl>" + sect(small_page())));
    ASSERT_EQ(doc.pages(), 2u);
    // Each line takes 1 pt at the top of the row below it (the row moved to
    // page 2 keeps that room), the last one 1 pt below the last row.
    const std::vector<std::vector<float>> want = {{60 + 72 + 24}, {60 + 1 + 36, 60 + 1 + 36 + 1 + 12 + 0.5f}};
    for (std::size_t p = 0; p < 2; ++p) {
        std::vector<float> ys;
        for (const auto& item : doc.layout().pages[p].items)
            if (const auto* line = std::get_if<layout::LineItem>(&item); line && line->y1 == line->y2)
                ys.push_back(line->y1);
        std::sort(ys.begin(), ys.end());
        ASSERT_EQ(ys.size(), want[p].size()) << "page " << p;
        for (std::size_t k = 0; k < ys.size(); ++k) EXPECT_NEAR(ys[k], want[p][k], 0.01) << "page " << p;
    }
}

TEST(Pager, TableLinesTakeRoomInRows) {
    // Expected tops as LibreOffice lays these tables out: the line between
    // two rows takes its width at the top of the lower row (the widest line
    // along it counts for the whole row), the table's bottom line below the
    // last row; compound styles take all their strokes and gaps; cell
    // spacing takes no room.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    auto sides = [](const char* tag, const char* val, int sz, std::vector<const char*> which) {
        std::string out = std::string("<w:") + tag + ">";
        for (const char* side : which)
            out += std::string("<w:") + side + R"( w:val=")" + val + R"(" w:sz=")" + std::to_string(sz) + R"("/>)";
        return out + "</w:" + tag + ">";
    };
    auto all = [&](const char* val, int sz) {
        return sides("tblBorders", val, sz, {"top", "left", "bottom", "right", "insideH", "insideV"});
    };
    // Four rows of two one-line cells; `tcpr(r, c)` adds to a cell's properties.
    auto table = [&](const std::string& tblpr, const std::string& trpr,
                     const std::function<std::string(int, int)>& tcpr) {
        std::string rows;
        for (int r = 0; r < 4; ++r) {
            std::string cells;
            for (int c = 0; c < 2; ++c) cells += "<w:tc><w:tcPr>" + tcpr(r, c) + "</w:tcPr>" + cell_paras(1) + "</w:tc>";
            rows += row(cells, trpr);
        }
        return "<w:tbl><w:tblPr>" + tblpr + "</w:tblPr>" + grid + rows + "</w:tbl>";
    };
    auto plain = [](int, int) { return std::string(); };
    const std::string thick_cell = sides("tcBorders", "single", 24, {"top", "bottom"});
    struct Case {
        const char* what;
        std::string table;
        std::vector<float> tops;  // of the second column's lines, below the table's top
        float height;
    };
    const Case cases[] = {
        {"no lines", table("", "", plain), {0, 12, 24, 36}, 48},
        {"0.5 pt lines", table(all("single", 4), "", plain), {0.5, 13, 25.5, 38}, 50.5},
        {"3 pt lines", table(all("single", 24), "", plain), {3, 18, 33, 48}, 63},
        {"lines between rows only", table(sides("tblBorders", "single", 24, {"insideH"}), "", plain),
         {0, 15, 30, 45}, 57},
        {"a double line takes both strokes and the gap", table(all("double", 4), "", plain), {1.5, 15, 28.5, 42},
         55.5},
        {"one cell's lines move its whole row and the next",
         table("", "", [&](int r, int c) { return r == 1 && c == 0 ? thick_cell : std::string(); }),
         {0, 15, 30, 42}, 54},
        {"cell spacing takes no room",
         table(R"(<w:tblCellSpacing w:w="100" w:type="dxa"/>)" + all("single", 24), "", plain), {3, 18, 33, 48}, 63},
        {"a minimum row height includes the line above the row",
         table(all("single", 24), R"(<w:trHeight w:val="400"/>)", plain), {3, 23, 43, 63}, 83},
        {"lines inside a vertically merged cell take room too",
         table("", "",
               [&](int r, int c) {
                   if (c != 0) return std::string();
                   return std::string(r == 0 ? R"(<w:vMerge w:val="restart"/>)" : r == 1 ? "<w:vMerge/>" : "") +
                          thick_cell;
               }),
         {3, 18, 33, 48}, 63},
        {"a merged cell's bottom line takes room below its first row too",
         table("", "",
               [&](int r, int c) {
                   if (c != 0) return std::string();
                   return r == 0 ? std::string(R"(<w:vMerge w:val="restart"/>)")
                          : r == 1 ? "<w:vMerge/>" + sides("tcBorders", "single", 24, {"bottom"})
                                   : std::string();
               }),
         {0, 15, 30, 42}, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body(c.table + para(1) + sect(small_page())));
        ASSERT_EQ(doc.pages(), 1u);
        const auto& box = doc.layout().pages[0].tables.at(0);
        EXPECT_NEAR(box.y1 - box.y0, c.height, 0.01);
        std::vector<float> tops;
        for (const auto* line : doc.body(0))
            if (line->path.size() == 4 && line->path[2] == 1) tops.push_back(line->top - box.y0);
        ASSERT_EQ(tops.size(), c.tops.size());
        for (std::size_t k = 0; k < tops.size(); ++k) EXPECT_NEAR(tops[k], c.tops[k], 0.01) << "row " << k;
    }
}

TEST(Pager, CellSpacingDrawsCellsApart) {
    // Two 100 pt cells 5 pt apart from each other's and the table's edges:
    // each draws its own box inside its spacing, shading included.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    const std::string tblpr =
        R"(<w:tblPr><w:tblCellSpacing w:w="100" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/><w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>)";
    const std::string shaded = R"(<w:tc><w:tcPr><w:shd w:val="clear" w:fill="FF0000"/></w:tcPr>)" + cell_paras(2) + "</w:tc>";
    Opened doc;
    open(doc, DocxBuilder().body("<w:tbl>" + tblpr + grid + row(shaded + cell(2)) + "</w:tbl>" + para(1) +
                                 sect(small_page())));
    const auto& page = doc.layout().pages.at(0);
    const auto& box = page.tables.at(0);
    const float x0 = box.xs.at(0), y0 = box.y0, y1 = box.y1;
    std::vector<float> sides, tops;
    for (const auto& item : page.items) {
        if (const auto* line = std::get_if<layout::LineItem>(&item)) {
            if (line->x1 == line->x2) sides.push_back(line->x1 - x0);
            else tops.push_back(line->y1 - y0);
        }
        if (const auto* rect = std::get_if<layout::RectItem>(&item)) {
            EXPECT_NEAR(rect->x - x0, 5, 0.01);
            EXPECT_NEAR(rect->w, 90, 0.01);
            EXPECT_NEAR(rect->y - y0, 5, 0.01);
            EXPECT_NEAR(rect->y + rect->h, y1 - 5, 0.01);
        }
    }
    std::sort(sides.begin(), sides.end());
    const std::vector<float> want_sides = {5, 95, 105, 195};
    ASSERT_EQ(sides.size(), want_sides.size());
    for (std::size_t k = 0; k < sides.size(); ++k) EXPECT_NEAR(sides[k], want_sides[k], 0.01);
    // Top and bottom of both cells.
    std::sort(tops.begin(), tops.end());
    const std::vector<float> want_tops = {5, 5, y1 - y0 - 5, y1 - y0 - 5};
    ASSERT_EQ(tops.size(), want_tops.size());
    for (std::size_t k = 0; k < tops.size(); ++k) EXPECT_NEAR(tops[k], want_tops[k], 0.01);
}

TEST(Pager, RightToLeftTablesRunTheirColumnsFromTheRight) {
    // A 100 pt column and a 200 pt one; the table's left line only.
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="4000"/></w:tblGrid>)";
    const std::string borders = R"(<w:tblBorders><w:left w:val="single" w:sz="4"/></w:tblBorders>)";
    struct Case {
        const char* what;
        std::string tblpr;
        float first_x, second_x;  // cell left edges from the table's left
    };
    const Case cases[] = {
        {"left to right by default", borders, 0, 100},
        {"w:bidiVisual", "<w:bidiVisual/>" + borders, 200, 0},
        {"w:bidiVisual off", R"(<w:bidiVisual w:val="0"/>)" + borders, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body("<w:tbl><w:tblPr>" + c.tblpr + "</w:tblPr>" + grid + row(cell(1) + cell(1)) +
                                     "</w:tbl>" + para(1) + sect(small_page())));
        const auto& page = doc.layout().pages.at(0);
        const auto& box = page.tables.at(0);
        ASSERT_EQ(box.xs.size(), 3u);
        const float left = box.xs.front();
        EXPECT_NEAR(box.xs.back() - left, 300, 0.01);
        std::vector<float> cell_x;  // the left of each cell's line box, in cell order
        for (const auto& line : page.lines)
            if (line.path.size() == 4) cell_x.push_back(line.x0 - left);
        ASSERT_EQ(cell_x.size(), 2u);
        // Lines begin after the cell margin (5.4 pt) and, on the left
        // edge, after half the table's left line.
        EXPECT_NEAR(cell_x[0] - c.first_x, c.first_x == 0 ? 5.65 : 5.4, 0.05);
        EXPECT_NEAR(cell_x[1] - c.second_x, c.second_x == 0 ? 5.65 : 5.4, 0.05);
        // The table's left line stays on its left side.
        int left_lines = 0;
        for (const auto& item : page.items)
            if (const auto* line = std::get_if<layout::LineItem>(&item))
                left_lines += line->x1 == line->x2 && std::abs(line->x1 - left) < 0.01;
        EXPECT_EQ(left_lines, 1);
    }
}

TEST(Pager, VerticallyMergedCellsSpanTheirRows) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    auto merged = [](int lines, const std::string& tcpr) {
        return R"(<w:tc><w:tcPr><w:vMerge w:val="restart"/>)" + tcpr + "</w:tcPr>" + cell_paras(lines) + "</w:tc>";
    };
    const std::string below = R"(<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>)";
    struct Case {
        const char* what;
        std::string rows;
        float height;                    // of the table
        std::vector<float> merged_tops;  // lines of the merged cell
        std::vector<float> other_tops;   // lines of the cell beside it
    };
    const Case cases[] = {
        {"taller content grows the last row", row(merged(6, "") + cell(1)) + row(below + cell(1)) + row(below + cell(1)),
         72, {60, 72, 84, 96, 108, 120}, {60, 72, 84}},
        {"shorter content leaves the rows alone", row(merged(1, "") + cell(2)) + row(below + cell(2)) +
             row(below + cell(2)), 72, {60}, {60, 72, 84, 96, 108, 120}},
        {"centred over all its rows", row(merged(1, R"(<w:vAlign w:val="center"/>)") + cell(2)) + row(below + cell(2)) +
             row(below + cell(2)), 72, {90}, {60, 72, 84, 96, 108, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body("<w:tbl>" + grid + c.rows + "</w:tbl>" + sect(small_page())));
        ASSERT_EQ(doc.pages(), 1u);
        const auto& table = doc.layout().pages[0].tables.at(0);
        EXPECT_NEAR(table.y1 - table.y0, c.height, 0.01);
        std::vector<float> merged_tops, other_tops;
        for (const auto* line : doc.body(0)) {
            if (line->path.size() != 4) continue;
            (line->path[2] == 0 ? merged_tops : other_tops).push_back(line->top);
        }
        std::sort(merged_tops.begin(), merged_tops.end());
        std::sort(other_tops.begin(), other_tops.end());
        ASSERT_EQ(merged_tops.size(), c.merged_tops.size());
        for (std::size_t k = 0; k < merged_tops.size(); ++k) EXPECT_NEAR(merged_tops[k], c.merged_tops[k], 0.01);
        ASSERT_EQ(other_tops.size(), c.other_tops.size());
        for (std::size_t k = 0; k < other_tops.size(); ++k) EXPECT_NEAR(other_tops[k], c.other_tops[k], 0.01);
    }
    // Split by the page: the merged cell's lines go on below the page's
    // last row part, in order.
    Opened doc;
    open(doc, DocxBuilder().body(para(6) + "<w:tbl>" + grid + row(merged(6, "") + cell(1)) + row(below + cell(1)) +
                                 row(below + cell(1)) + "</w:tbl>" + sect(small_page())));
    ASSERT_EQ(doc.pages(), 2u);
    EXPECT_EQ(cell_lines_per_page(doc, {1, 0, 0}), (std::vector<std::size_t>{4, 2}));
    EXPECT_EQ(cell_lines_per_page(doc, {1, 2, 1}), (std::vector<std::size_t>{1, 0}));
}

// A line of a merged cell that would cross into the next row belongs to
// that row: when the row moves to the next page, the line goes with it and
// starts at the row's top there.
TEST(Pager, AMergedCellsLineGoesWithTheRowItEndsIn) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    const std::string merged = R"(<w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr>)" + cell_paras(2) + "</w:tc>";
    const std::string below = R"(<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>)";
    // The first row is 18 pt, so the merged cell's second line (12 to 24)
    // ends in the second row.
    const std::string rows = row(cell(1) + merged, R"(<w:trHeight w:val="360"/>)") + row(cell(1) + below);
    const std::string exact4 = R"(<w:p><w:pPr><w:spacing w:after="0" w:line="80" w:lineRule="exact"/></w:pPr></w:p>)";
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::size_t> merged_lines;  // per page
        float second_top;                       // of the merged cell's second line
    };
    const Case cases[] = {
        {"both rows on one page: the line crosses them in place", "", {2}, 72},
        {"the second row on the next page takes the line along", para(8) + exact4, {1, 1}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body(c.before + "<w:tbl>" + grid + rows + "</w:tbl>" + sect(small_page())));
        const display::Path cell_path{c.before.empty() ? 0u : 2u, 0, 1};
        EXPECT_EQ(cell_lines_per_page(doc, cell_path), c.merged_lines);
        const auto last = doc.body(doc.pages() - 1);
        std::vector<float> tops;
        for (const auto* line : last)
            if (line->path.size() > 3 && std::equal(cell_path.begin(), cell_path.end(), line->path.begin()))
                tops.push_back(line->top);
        ASSERT_FALSE(tops.empty());
        EXPECT_NEAR(*std::max_element(tops.begin(), tops.end()), c.second_top, 0.01);
    }
}

// Where a page ends under a row, the cells' bottom lines close it there and
// need their room: a row is cut or moved rather than let its line hang
// below the body. A row whose lines fit but not its minimum height moves
// whole.
TEST(Pager, RowsAtAPageEndKeepRoomForTheirBottomLines) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    auto boxed = [](int lines) {
        return R"(<w:tc><w:tcPr><w:tcBorders><w:top w:val="single" w:sz="8"/><w:bottom w:val="single" w:sz="8"/></w:tcBorders></w:tcPr>)" +
               cell_paras(lines) + "</w:tc>";
    };
    // Seven lines and one of 10.5 pt leave 25.5 pt: a 1 pt line, two text
    // lines and nothing more.
    const std::string before = para(7) + R"(<w:p><w:pPr><w:spacing w:after="0" w:line="210" w:lineRule="exact"/></w:pPr></w:p>)";
    struct Case {
        const char* what;
        std::string rows;
        std::vector<std::size_t> lines;  // of the first row's cell, per page
    };
    const Case cases[] = {
        {"a cut row keeps room for the line at the cut", row(boxed(3)) + row(boxed(1)), {1, 2}},
        {"a row ending the page keeps room for its bottom line", row(boxed(2)) + row(boxed(1)), {1, 1}},
        {"the table's last row has its bottom line inside it", row(boxed(2)), {1, 1}},
        {"a row whose height does not fit moves whole", row(cell(2), R"(<w:trHeight w:val="600"/>)") + row(cell(1)),
         {0, 2}},
        {"a row that fits with its bottom line stays", row(boxed(1)) + row(boxed(1)), {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body(before + "<w:tbl>" + grid + c.rows + "</w:tbl>" + sect(small_page())));
        std::vector<std::size_t> got = cell_lines_per_page(doc, {2, 0, 0});
        got.resize(c.lines.size());
        EXPECT_EQ(got, c.lines);
        // Nothing of the table hangs below the body.
        for (const auto& page : doc.layout().pages)
            for (const auto& item : page.items)
                if (const auto* line = std::get_if<layout::LineItem>(&item))
                    EXPECT_LE(std::max(line->y1, line->y2), 180 + 0.01);
    }
}

// A paragraph spaced at a multiple that ends a cell: its last line takes
// the multiple's extra room from the paragraph style's font (9 pt here,
// 10.35 pt a line) instead of its own 12 pt text (13.8 pt a line).
TEST(Pager, ACellsLastLineTakesTheStylesLineSpacing) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    auto p = [](const std::string& spacing) {
        return "<w:p><w:pPr>" + spacing + R"(</w:pPr><w:r><w:rPr><w:sz w:val="24"/></w:rPr><w:t>c</w:t></w:r></w:p>)";
    };
    const std::string half = R"(<w:spacing w:after="0" w:line="360" w:lineRule="auto"/>)";
    struct Case {
        const char* what;
        std::string cell;
        float height;  // of the row
    };
    const Case cases[] = {
        {"one line: 13.8 + 5.15", p(half), 18.95f},
        {"an earlier paragraph keeps its own 20.7", p(half) + p(half), 20.7f + 18.95f},
        {"exact spacing is left alone", p(R"(<w:spacing w:after="0" w:line="300" w:lineRule="exact"/>)"), 15},
    };
    const std::string styles = DocxBuilder::root(
        "w:styles", R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="18"/></w:rPr></w:rPrDefault></w:docDefaults>)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder()
                      .body("<w:tbl>" + grid + row("<w:tc>" + c.cell + "</w:tc>") + "</w:tbl>" + sect(small_page()))
                      .part("rIdS", rel("styles"), "styles.xml", styles));
        const auto& table = doc.layout().pages.at(0).tables.at(0);
        EXPECT_NEAR(table.y1 - table.y0, c.height, 0.01);
    }
}

TEST(Pager, NotesOfASplitRowFollowTheirLines) {
    const std::string ref =
        R"(<w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>ref</w:t><w:footnoteReference w:id="1"/></w:r></w:p>)";
    const std::string note =
        R"(<w:footnote w:id="1"><w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>n</w:t></w:r></w:p></w:footnote>)";
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>)";
    // Four of the cell's nine lines fit on page 1; the referring line is the last.
    Opened doc;
    open(doc, DocxBuilder()
                  .body(para(6) + "<w:tbl>" + grid + row("<w:tc>" + cell_paras(8) + ref + "</w:tc>") + "</w:tbl>" +
                        sect(small_page()))
                  .part("rIdN", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", note)));
    ASSERT_EQ(doc.pages(), 2u);
    EXPECT_TRUE(doc.body(0, "fn:1").empty());
    EXPECT_EQ(doc.body(1, "fn:1").size(), 1u);
}

TEST(Pager, AThousandLineCellSpansPagesInOrder) {
    const std::string grid = R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)";
    for (const bool with_header : {false, true}) {
        SCOPED_TRACE(with_header ? "with a header row" : "without a header row");
        const std::string header = with_header ? row(cell(1) + cell(1), "<w:tblHeader/>") : "";
        Opened doc;
        open(doc, DocxBuilder().body("<w:tbl>" + grid + header + row(cell(1000) + cell(3)) + "</w:tbl>" +
                                     sect(small_page())));
        const std::size_t per_page = with_header ? 9 : 10;
        const std::size_t row_index = with_header ? 1 : 0;
        EXPECT_EQ(doc.pages(), (1000 + per_page - 1) / per_page);
        // Every line of the long cell once, in order, none below the body.
        std::size_t next = 0;
        for (std::size_t p = 0; p < doc.pages(); ++p) {
            for (const auto* line : doc.body(p)) {
                if (line->path.size() != 4 || line->path[1] != row_index || line->path[2] != 0) continue;
                EXPECT_EQ(line->path[3], next);
                EXPECT_LE(line->top + line->height, doc.layout().pages[p].body_bottom + 0.01);
                ++next;
            }
        }
        EXPECT_EQ(next, 1000u);
    }
}

TEST(Pager, AutospacingBetweenListItems) {
    // Autospaced paragraphs (14 pt before and after) run together inside
    // one list, as the items of an HTML list do.
    auto p = [](const char* num_id, const char* text) {
        std::string numbering;
        if (num_id) numbering = std::string(R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val=")") + num_id + R"("/></w:numPr>)";
        return R"(<w:p><w:pPr>)" + numbering +
               R"(<w:spacing w:beforeAutospacing="1" w:afterAutospacing="1" w:line="240" w:lineRule="exact"/></w:pPr><w:r><w:t>)" +
               text + "</w:t></w:r></w:p>";
    };
    struct Case {
        const char* what;
        std::string body;
        std::vector<float> tops;
    };
    const Case cases[] = {
        {"the document's first paragraph opens no gap; plain paragraphs keep 14 pt",
         p(nullptr, "a") + p(nullptr, "b"), {60, 60 + 12 + 14}},
        {"items of one list run together", p(nullptr, "a") + p("1", "b") + p("1", "c") + p(nullptr, "d"),
         {60, 86, 98, 124}},
        {"items of different lists keep the gap", p("1", "a") + p("2", "b"), {60, 86}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened doc;
        open(doc, DocxBuilder().body(c.body + sect(small_page())));
        const auto lines = doc.body(0);
        ASSERT_EQ(lines.size(), c.tops.size());
        for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_NEAR(lines[k]->top, c.tops[k], 0.01) << "line " << k;
    }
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
    for (const Case& c : cases) expect_body_lines(c.body, c.lines_per_page, c.what);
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
