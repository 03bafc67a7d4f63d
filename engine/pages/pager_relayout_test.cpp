// Relayout after edits takes over unchanged pages from the last run; the
// pages must be exactly those a full layout of the edited document gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/session.h"
#include "engine/document/testing/docx_builder.h"
#include "engine/pages/pager.h"

namespace engine::pages {
namespace {

using document::testing::DocxBuilder;

// Reads the whole file as bytes; if the file cannot be opened the stream yields nothing and the
// result is empty.
vaxo_core::Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Eight words, so any index taken modulo 8 in `words` stays in range.
const char* kWords[] = {"layout", "page", "line", "column", "table", "paragraph", "margin", "text"};

// Builds `count` space-separated words, picked by the same formula for the same seed, so every
// rebuild of the document gives the same text. For example, seed 1 and count 3 take indexes 7, 2
// and 5: "text line paragraph".
std::string words(int count, int seed) {
    std::string text;
    for (int w = 0; w < count; ++w) {
        if (w) text += ' ';
        text += kWords[(seed * 7 + w * 3) % 8];
    }
    return text;
}

// Every run names Liberation Serif, the one font the test loads, and preserves its spaces.
std::string run(const std::string& text) {
    return R"(<w:r><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/></w:rPr><w:t xml:space="preserve">)" +
           text + "</w:t></w:r>";
}

std::string para(const std::string& text) { return "<w:p>" + run(text) + "</w:p>"; }

// Two 4000-twip columns. Row 0 is marked as a header, so it repeats wherever the table continues
// on a new page.
std::string table(int rows, int seed) {
    std::string out = R"(<w:tbl><w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid>)";
    for (int r = 0; r < rows; ++r) {
        // Cells hold 6 + (r % 5) * 4 words: 6 in row 0, 10 in row 1 and 22 in row 4, so row
        // heights vary and page breaks fall at varied rows.
        out += r == 0 ? R"(<w:tr><w:trPr><w:tblHeader/></w:trPr>)" : "<w:tr>";
        for (int c = 0; c < 2; ++c)
            out += R"(<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>)" + para(words(6 + r % 5 * 4, seed + r + c)) +
                   "</w:tc>";
        out += "</w:tr>";
    }
    return out + "</w:tbl>";
}

// What the test document holds besides its body text.
enum class Furnish { Plain, FootnotesAndFooter, FootnotesByPage, Endnotes, EndnotesAtSectionEnd };

bool has_endnotes(Furnish f) { return f == Furnish::Endnotes || f == Furnish::EndnotesAtSectionEnd; }
// Footnotes and a footer; FootnotesByPage numbers the notes from 1 on every page.
bool has_footnotes(Furnish f) { return f == Furnish::FootnotesAndFooter || f == Furnish::FootnotesByPage; }

// About a dozen pages: paragraphs of varied length, a table running over
// a page break with a repeated header row, a section break, and (when
// `furnish` has footnotes) footnotes, a footer showing the page
// number and count, with floating shapes that wrap the body or lie behind
// it, and two columns of unequal widths balanced before a continuous
// break; or endnotes.
std::string body(Furnish furnish) {
    // The footer, the two-column section and its continuous break all depend on this flag, so only
    // the two footnote variants get them.
    const bool furnished = has_footnotes(furnish);
    std::string out;
    // Paragraph i has 10 + (i * 13) % 70 words: 10 for i = 0, 23 for i = 1, 18 for i = 6.
    for (int i = 0; i < 120; ++i) {
        std::string p = words(10 + (i * 13) % 70, i);
        // Footnote ids are the i with i % 17 == 5 (5, 22, …, 107), and endnote ids the i with i %
        // 13 == 3 (3, 16, …, 107), matching the notes built in `document_of`. Neither set contains
        // 88 or 89, so the page-break branches below are always reached.
        if (furnished && i % 17 == 5)
            out += "<w:p>" + run(p) + R"(<w:r><w:footnoteReference w:id=")" + std::to_string(i) + R"("/></w:r></w:p>)";
        else if (has_endnotes(furnish) && i % 13 == 3)
            out += "<w:p>" + run(p) + R"(<w:r><w:endnoteReference w:id=")" + std::to_string(i) + R"("/></w:r></w:p>)";
        else if (i == 88)  // a page break that ends its paragraph
            out += "<w:p>" + run(p) + R"(<w:r><w:br w:type="page"/></w:r></w:p>)";
        else if (i == 89)  // keeps its space before at the top of the page
            out += R"(<w:p><w:pPr><w:spacing w:before="240"/></w:pPr>)" + run(p) + "</w:p>";
        else
            out += para(p);
        // Thirty rows after paragraph 40, enough for the table to run past a page break.
        if (i == 40) out += table(30, i);
        // A paragraph whose properties hold a sectPr ends a section; this one ends the part of the
        // body laid out in two columns.
        if (furnished && i == 62)  // the section so far in two unequal columns, balanced on its last page
            out += R"(<w:p><w:pPr><w:sectPr><w:footerReference w:type="default" r:id="rIdF"/><w:cols w:num="2" w:equalWidth="0">)"
                   R"(<w:col w:w="3000" w:space="400"/><w:col w:w="5960"/></w:cols></w:sectPr></w:pPr></w:p>)";
        // The one-paragraph section after the columns starts continuously, which is what asks for
        // the columns above to be balanced.
        if (furnished && i == 63)
            out += R"(<w:p><w:pPr><w:sectPr><w:footerReference w:type="default" r:id="rIdF"/><w:type w:val="continuous"/></w:sectPr></w:pPr></w:p>)";
        // Text between a page break and a nextPage section break. The two "between the breaks"
        // edits find this paragraph by its text and by the break that opens the paragraph before
        // it.
        if (i == 95)  // a page break, text, and the section's own break
            out += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)" + para("between the breaks") +
                   std::string(R"(<w:p><w:pPr><w:sectPr>)") +
                   (furnished ? R"(<w:footerReference w:type="default" r:id="rIdF"/>)" : "") +
                   R"(<w:type w:val="nextPage"/></w:sectPr></w:pPr></w:p>)";
    }
    // The body's own last sectPr; it gets the footer reference only in the footnote variants.
    std::string sect = "<w:sectPr>";
    if (furnished) sect += R"(<w:footerReference w:type="default" r:id="rIdF"/>)";
    return out + sect + "</w:sectPr>";
}

// A floating shape of a footer, at (x, y) on the page, 100 x 24 pt, with
// its text in a text box.
std::string footer_shape(int id, int x, int y, const std::string& wrap, bool behind) {
    // Positions are given in points; multiplying by 12700 turns them into EMUs for posOffset.
    return R"(<w:r><w:drawing><wp:anchor distT="0" distB="0" distL="0" distR="0" behindDoc=")" +
           std::string(behind ? "1" : "0") + R"("><wp:positionH relativeFrom="page"><wp:posOffset>)" +
           std::to_string(x * 12700) + R"(</wp:posOffset></wp:positionH><wp:positionV relativeFrom="page"><wp:posOffset>)" +
           std::to_string(y * 12700) + R"(</wp:posOffset></wp:positionV><wp:extent cx="1270000" cy="304800"/>)" + wrap +
           R"(<wp:docPr id=")" + std::to_string(id) +
           R"(" name="s"/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData>)"
           R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:spPr>)"
           R"(<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></wps:spPr><wps:txbx><w:txbxContent><w:p><w:r>)"
           R"(<w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData>)"
           R"(</a:graphic></wp:anchor></w:drawing></w:r>)";
}

// Adds the notes, settings, footer and footnotes parts that the chosen variant's body refers to,
// under the relationship ids used there.
DocxBuilder document_of(Furnish furnish) {
    DocxBuilder builder;
    builder.body(body(furnish));
    if (has_endnotes(furnish)) {
        std::string notes;
        // The same ids as the endnote references written by `body`.
        for (int i = 3; i < 120; i += 13)
            notes += R"(<w:endnote w:id=")" + std::to_string(i) + R"(">)" + para(words(40, i)) + "</w:endnote>";
        builder.part("rIdE", std::string(document::testing::kRel) + "endnotes", "endnotes.xml",
                     DocxBuilder::root("w:endnotes", notes));
        // The endnote variants return at the has_footnotes check below, so at most one variant
        // adds a settings part under rIdS.
        if (furnish == Furnish::EndnotesAtSectionEnd)
            builder.part("rIdS", std::string(document::testing::kRel) + "settings", "settings.xml",
                         DocxBuilder::root("w:settings", R"(<w:endnotePr><w:pos w:val="sectEnd"/></w:endnotePr>)"));
    }
    if (!has_footnotes(furnish)) return builder;
    if (furnish == Furnish::FootnotesByPage)
        builder.part("rIdS", std::string(document::testing::kRel) + "settings", "settings.xml",
                     DocxBuilder::root("w:settings", R"(<w:footnotePr><w:numRestart w:val="eachPage"/></w:footnotePr>)"));
    // The PAGE and NUMPAGES fields carry "1" as their stored result, so the shown numbers come
    // from layout. The two shapes, one square-wrapped and one behind the text with no wrapping,
    // repeat on every page that shows this footer.
    const std::string footer = DocxBuilder::root(
        "w:ftr", R"(<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                 R"(<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                 R"(<w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
                 R"(<w:r><w:t xml:space="preserve"> of </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                 R"(<w:r><w:instrText> NUMPAGES </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                 R"(<w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)" +
                 footer_shape(901, 72, 300, R"(<wp:wrapSquare wrapText="bothSides"/>)", false) +
                 footer_shape(902, 300, 420, "<wp:wrapNone/>", true) + "</w:p>");
    std::string notes;
    for (int i = 5; i < 120; i += 17)
        notes += R"(<w:footnote w:id=")" + std::to_string(i) + R"(">)" + para(words(30, i)) + "</w:footnote>";
    // Registered under rIdF, the id every footerReference in the body names.
    builder.part("rIdF", std::string(document::testing::kRel) + "footer", "footer1.xml", footer);
    builder.part("rIdN", std::string(document::testing::kRel) + "footnotes", "footnotes.xml",
                 DocxBuilder::root("w:footnotes", notes));
    return builder;
}

// Everything layout leaves on a page, as text.
std::string page_text(const display::PageInfo& page) {
    // Adds to the page's JSON its number, section and body bounds, then each line's story, path,
    // offsets, geometry and glyph xs. Two pages compare equal only if all of these match.
    // std::to_string prints floats with six decimals.
    std::string out = display::page_json(page) + display::table_boxes_json(page);
    out += " n" + std::to_string(page.number) + " s" + std::to_string(page.section) + " b" +
           std::to_string(page.body_top) + "," + std::to_string(page.body_bottom);
    for (const display::LineRecord& line : page.lines) {
        out += "\n" + line.story + " [";
        for (std::size_t i : line.path) out += std::to_string(i) + ",";
        out += "] " + std::to_string(line.first) + "-" + std::to_string(line.end) + " " +
               std::to_string(line.paragraph_end) + " " + std::to_string(line.top) + " " +
               std::to_string(line.baseline) + " " + std::to_string(line.x0) + " " + std::to_string(line.x1) + " " +
               std::to_string(line.item_begin) + "-" + std::to_string(line.item_end);
        for (float x : line.xs) out += " " + std::to_string(x);
    }
    // Anchors are told apart only by the first index of their path.
    for (const display::AnchorRecord& a : page.anchors) out += "\nanchor " + std::to_string(a.path.at(0));
    for (const display::TextBoxFrame& f : page.text_boxes) out += "\nbox " + f.story;
    return out;
}

// Returns a reference to the first Text item of the first run that has one, so an edit changes the
// paragraph in place. It throws so that a case whose paragraph has no text fails instead of
// editing nothing.
model::Text& first_text(model::Paragraph& paragraph) {
    for (model::Inline& in : paragraph.inlines)
        if (auto* r = std::get_if<model::Run>(&in.value))
            for (model::RunItem& item : r->items)
                if (auto* t = std::get_if<model::Text>(&item)) return *t;
    throw std::runtime_error("no text");
}

// The index of the n-th top-level paragraph holding text.
std::size_t nth_text_paragraph(const document::Blocks& body, int n) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        const model::Paragraph* p = body[i].paragraph();
        if (p && !p->plain_text().empty() && n-- == 0) return i;
    }
    throw std::runtime_error("too few paragraphs");
}

using Edit = std::function<void(document::Blocks&)>;

struct EditCase {
    const char* name;
    Edit edit;
};

// The test applies these edits one after another to the same document, so each case starts from
// what the earlier cases left.
const EditCase kEdits[] = {
    {"typing in the middle",
     [](document::Blocks& body) {
         model::Paragraph& p = *body[nth_text_paragraph(body, 30)].paragraph();
         first_text(p).text.insert(5, "xyz ");
         // Gives the changed paragraph a new id, as every case here does for a paragraph it
         // changes in place. Inserted blocks are fresh copies, and erased blocks need nothing.
         p.id = model::next_id();
     }},
    {"typing that adds a line",
     [](document::Blocks& body) {
         model::Paragraph& p = *body[nth_text_paragraph(body, 50)].paragraph();
         first_text(p).text += " and a good many more words to fill another line of text here";
         p.id = model::next_id();
     }},
    {"a paragraph split",
     [](document::Blocks& body) {
         const std::size_t at = nth_text_paragraph(body, 20);
         // The copy keeps the paragraph's properties. The second half is taken before `resize`
         // cuts the text: for 101 bytes the first paragraph keeps 50 bytes and the new one gets
         // 51.
         model::Block second = body[at].fresh_copy();
         std::string& text = first_text(*body[at].paragraph()).text;
         first_text(*second.paragraph()).text = text.substr(text.size() / 2);
         text.resize(text.size() / 2);
         body[at].paragraph()->id = model::next_id();
         body.insert(body.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(second));
     }},
    {"deleting a page of text",
     [](document::Blocks& body) {
         const std::size_t at = nth_text_paragraph(body, 60);
         // Erases twelve consecutive blocks of any kind, starting at the 60th text paragraph.
         body.erase(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at) + 12);
     }},
    {"pasting a page of text",
     [](document::Blocks& body) {
         const std::size_t at = nth_text_paragraph(body, 45);
         std::vector<model::Block> copies;
         // The copies are made into a separate vector before inserting, so the indexes being read
         // do not shift. They go in before the originals, which then follow them.
         for (std::size_t i = 0; i < 14; ++i) copies.push_back(body[at + i].fresh_copy());
         body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(copies.begin()),
                     std::make_move_iterator(copies.end()));
     }},
    {"an edit in a table",
     [](document::Blocks& body) {
         // Edits only the first table, in row 4, cell 1. `at` throws if that cell is missing.
         for (model::Block& block : body)
             if (model::Table* t = block.table()) {
                 model::Paragraph& p = *t->rows.at(4).cells.at(1).blocks.at(0).paragraph();
                 first_text(p).text += " with text enough to wrap the cell onto one more line or two lines";
                 p.id = model::next_id();
                 return;
             }
         throw std::runtime_error("no table");
     }},
    {"an edit before a section break",
     [](document::Blocks& body) {
         for (std::size_t i = 1; i < body.size(); ++i) {
             const model::Paragraph* p = body[i].paragraph();
             // Treats the first text-free paragraph that follows another paragraph as a section
             // mark, and lengthens the paragraph before it.
             if (p && p->plain_text().empty() && body[i - 1].paragraph()) {
                 model::Paragraph& before = *body[i - 1].paragraph();
                 first_text(before).text += " lengthened right before the break of section";
                 before.id = model::next_id();
                 return;
             }
         }
         throw std::runtime_error("no section break");
     }},
    {"an endnote reference moved over a section break",
     [](document::Blocks& body) {
         // The last reference before the break goes to the first paragraph
         // after it: the numbers stay, the section holding the note changes.
         auto is_ref = [](const model::Inline& in) {
             const auto* r = std::get_if<model::Run>(&in.value);
             if (!r) return false;
             for (const model::RunItem& item : r->items)
                 if (const auto* o = std::get_if<model::Object>(&item); o && o->element.name == "w:endnoteReference")
                     return true;
             return false;
         };
         // Uses the same rule as the case above to find the mark. The paragraph after it must
         // exist, since the moved reference lands there.
         std::size_t brk = 1;
         while (brk < body.size() && !(body[brk].paragraph() && body[brk].paragraph()->plain_text().empty() &&
                                       body[brk - 1].paragraph()))
             ++brk;
         if (brk + 1 >= body.size()) throw std::runtime_error("no section break");
         // `i-- > 0` walks from brk - 1 down to 0. Where no paragraph before the mark holds an
         // endnote reference (every variant without endnotes), nothing changes.
         for (std::size_t i = brk; i-- > 0;) {
             model::Paragraph* p = body[i].paragraph();
             if (!p) continue;
             const auto found = std::find_if(p->inlines.begin(), p->inlines.end(), is_ref);
             if (found == p->inlines.end()) continue;
             model::Paragraph& after = *body[brk + 1].paragraph();
             // The inline is moved before it is erased. `after` lies past the mark and `p` before
             // it, so they are different paragraphs and `found` stays valid through the push_back.
             after.inlines.push_back(std::move(*found));
             p->inlines.erase(found);
             p->id = model::next_id();
             after.id = model::next_id();
             return;
         }
     }},
    {"typing after a page break that ends a paragraph",
     [](document::Blocks& body) {
         // Of the top-level paragraphs the builder writes, only the one after the paragraph ending
         // in a page break has w:spacing, so that is the one this finds.
         for (model::Block& block : body)
             if (model::Paragraph* p = block.paragraph(); p && p->ppr && p->ppr->child("w:spacing")) {
                 first_text(*p).text.insert(0, "More ");
                 p->id = model::next_id();
                 return;
             }
         throw std::runtime_error("no paragraph after the break");
     }},
    // Without the text the page the break began holds nothing, and the
    // section takes it; with it again the section needs a page of its own.
    {"deleting the text between a page break and a section break",
     [](document::Blocks& body) {
         // `rfind(…, 0) == 0` tests for the prefix.
         for (std::size_t i = 0; i < body.size(); ++i)
             if (const model::Paragraph* p = body[i].paragraph(); p && p->plain_text().rfind("between the breaks", 0) == 0) {
                 body.erase(body.begin() + static_cast<std::ptrdiff_t>(i));
                 return;
             }
         throw std::runtime_error("no text between the breaks");
     }},
    {"typing between a page break and a section break",
     [](document::Blocks& body) {
         // Finds the first paragraph whose first run opens with a page break. Paragraph 88's break
         // follows its text, so this is the break-only paragraph written before the text between
         // the breaks.
         for (std::size_t i = 0; i + 1 < body.size(); ++i) {
             const model::Paragraph* p = body[i].paragraph();
             if (!p || p->inlines.empty()) continue;
             const auto* r = std::get_if<model::Run>(&p->inlines.front().value);
             const auto* b = r && !r->items.empty() ? std::get_if<model::Break>(&r->items.front()) : nullptr;
             if (!b || b->kind != model::Break::Kind::Page) continue;
             // A copy of an ordinary text paragraph brings text back after the break; the case
             // before this one deleted it.
             model::Block typed = body[nth_text_paragraph(body, 10)].fresh_copy();
             first_text(*typed.paragraph()).text = "typed between the breaks";
             body.insert(body.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(typed));
             return;
         }
         throw std::runtime_error("no page break");
     }},
    {"typing on the first page",
     [](document::Blocks& body) {
         model::Paragraph& p = *body[nth_text_paragraph(body, 0)].paragraph();
         first_text(p).text.insert(0, "Start ");
         p.id = model::next_id();
     }},
};

// One run of the test for each Furnish variant.
class PagerRelayout : public ::testing::TestWithParam<Furnish> {};

TEST_P(PagerRelayout, EditsGiveTheSamePagesAsAFullLayout) {
    document::Engine engine;
    engine.add_font(read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"));
    auto bytes = document_of(GetParam()).build().write();
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(engine.open(*bytes, "t.docx").ok());
    document::Session& session = engine.session();
    // At least eight pages, so the edits land on different pages and some pages after them can be
    // taken over.
    ASSERT_GE(session.layout.pages.size(), 8u);
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.name);
        c.edit(session.document.body);
        // Lays out again with the session's earlier layout to hand. `fresh` gives the full layout
        // a new cache, so nothing from earlier runs reaches it.
        session.lay_out(engine.fonts());
        layout::LayoutCache fresh;
        const display::Layout full = layout_document({session.document, engine.fonts(), fresh});
        // A fatal assert, since the later edits build on this state. It also keeps the page loop
        // below within both layouts.
        ASSERT_EQ(session.layout.pages.size(), full.pages.size());
        EXPECT_EQ(session.layout.note_numbers, full.note_numbers);
        for (std::size_t p = 0; p < full.pages.size(); ++p)
            ASSERT_EQ(page_text(session.layout.pages[p]), page_text(full.pages[p])) << "page " << p;
    }
}

// Gives each instance a readable name; "?" covers values outside the enum.
std::string furnish_name(const ::testing::TestParamInfo<Furnish>& info) {
    switch (info.param) {
        case Furnish::Plain: return "Plain";
        case Furnish::FootnotesAndFooter: return "FootnotesAndFooter";
        case Furnish::FootnotesByPage: return "FootnotesByPage";
        case Furnish::Endnotes: return "Endnotes";
        case Furnish::EndnotesAtSectionEnd: return "EndnotesAtSectionEnd";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(Documents, PagerRelayout,
                         ::testing::Values(Furnish::Plain, Furnish::FootnotesAndFooter, Furnish::FootnotesByPage,
                                           Furnish::Endnotes, Furnish::EndnotesAtSectionEnd),
                         furnish_name);

}  // namespace
}  // namespace engine::pages
