// Endnotes: numbered in reference order, laid out after the text they close
// (the end of the document, or of each section when the settings ask), on
// a page of their own under a separator, split across pages like body text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/session.h"
#include "engine/document/testing/docx_builder.h"
#include "engine/pages/pager.h"

namespace engine::pages {
namespace {

using document::Engine;
using document::testing::DocxBuilder;
using document::testing::rel;

// Reads a whole file into bytes; a file that cannot be opened gives empty bytes.
vaxo_core::Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Page 240 pt high with 60 pt margins: a 120 pt body, ten 12 pt lines.
std::string sect(const std::string& extra = "") {
    // Twips are twentieths of a point: the page is 360 pt wide with 72 pt side margins, and the
    // header and footer sit at 36 pt. `extra` goes inside the sectPr, before its end.
    return R"(<w:sectPr><w:pgSz w:w="7200" w:h="4800"/><w:pgMar w:top="1200" w:bottom="1200" w:left="1440" w:right="1440" w:header="720" w:footer="720"/>)" +
           extra + "</w:sectPr>";
}
// Exact 240-twip spacing fixes each line at 12 pt with no space around the paragraph. Widow
// control is off, so a paragraph may leave a single line on either page.
const std::string kLine = R"(<w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="exact"/><w:widowControl w:val="0"/></w:pPr>)";

// A paragraph of `lines` exact 12 pt lines; `refs` go at its end.
std::string para(int lines, const std::string& refs = "") {
    std::string runs;
    // The lines are parts of one run separated by breaks, so the whole paragraph is one path in
    // its story.
    for (int i = 0; i < lines; ++i) runs += (i ? "<w:br/>" : "") + std::string("<w:t>line</w:t>");
    // The references follow the text run, so their marks sit on the paragraph's last line.
    return "<w:p>" + kLine + "<w:r>" + runs + "</w:r>" + refs + "</w:p>";
}
std::string endnote_ref(const std::string& id) {
    return R"(<w:r><w:endnoteReference w:id=")" + id + R"("/></w:r>)";
}
std::string footnote_ref(const std::string& id) {
    return R"(<w:r><w:footnoteReference w:id=")" + id + R"("/></w:r>)";
}
// A note of `lines` one-line paragraphs, the first starting with its mark.
std::string note(const char* kind, const std::string& id, int lines) {
    // The kind names both the note element and its mark element, endnote and endnoteRef or
    // footnote and footnoteRef.
    std::string out = "<w:" + std::string(kind) + R"( w:id=")" + id + R"(">)";
    for (int i = 0; i < lines; ++i)
        out += "<w:p>" + kLine + (i == 0 ? "<w:r><w:" + std::string(kind) + "Ref/></w:r>" : "") +
               "<w:r><w:t>note</w:t></w:r></w:p>";
    return out + "</w:" + kind + ">";
}
// The endnotes part as Word writes it: separators first.
std::string endnotes_part(const std::string& notes) {
    // The separator (id -1) and the continuation separator (id 0) come before the numbered notes.
    return DocxBuilder::root("w:endnotes", R"(<w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>)"
                                           R"(<w:endnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:endnote>)" +
                                               notes);
}

// Wraps an engine with one open document and reads the pages of its current layout.
struct Opened {
    Engine engine;
    const display::Layout& layout() const { return engine.session().layout; }
    std::size_t pages() const { return layout().pages.size(); }
    // The stories of a page's lines, top to bottom, each once.
    std::vector<std::string> stories(std::size_t page) const {
        std::vector<std::string> out;
        // Only neighbouring repeats fold, so a story that comes back lower on the same page is
        // listed twice.
        for (const auto& line : layout().pages.at(page).lines)
            if (out.empty() || out.back() != line.story) out.push_back(line.story);
        return out;
    }
    std::vector<const display::LineRecord*> lines(std::size_t page, const std::string& story) const {
        std::vector<const display::LineRecord*> out;
        // The pointers point into the layout's own line records.
        for (const auto& line : layout().pages.at(page).lines)
            if (line.story == story) out.push_back(&line);
        return out;
    }
};

void open(Opened& doc, const DocxBuilder& builder) {
    // Layout needs a font, so one system font file is added first; add_font must return 1. An
    // ASSERT failing here ends only this helper, not the calling test.
    ASSERT_EQ(doc.engine.add_font(read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf")), 1);
    auto bytes = builder.build().write();
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(doc.engine.open(*bytes, "t.docx").ok());
}

DocxBuilder with_endnotes(const std::string& body, const std::string& notes, const std::string& settings = "") {
    DocxBuilder builder;
    // The endnotes part is always added, the settings part only when settings are given, so cases
    // without settings have no settings part at all.
    builder.body(body).part("rIdE", rel("endnotes"), "endnotes.xml", endnotes_part(notes));
    if (!settings.empty())
        builder.part("rIdS", rel("settings"), "settings.xml", DocxBuilder::root("w:settings", settings));
    return builder;
}

TEST(Endnotes, PagesOfTheirOwnAfterTheText) {
    struct Case {
        const char* what;
        std::string body;
        std::string notes;
        // Inner XML of w:settings; empty means no settings part.
        std::string settings;
        // Per page, its stories top to bottom.
        std::vector<std::vector<std::string>> pages;
    };
    // References 7 then 2 in one paragraph: the notes are expected in reference order, not id
    // order.
    const std::string two_refs = para(3, endnote_ref("7") + endnote_ref("2"));
    const Case cases[] = {
        {"at the document end in reference order", two_refs + para(2) + sect(),
         note("endnote", "2", 1) + note("endnote", "7", 2), "",
         {{""}, {"en:7", "en:2"}}},
        {"a long note goes on over the next page", para(1, endnote_ref("1")) + sect(), note("endnote", "1", 14), "",
         // 12 pt of separator leave room for nine lines.
         {{""}, {"en:1"}, {"en:1"}}},
        {"each section's at its end when asked",
         para(1, endnote_ref("1")) + "<w:p><w:pPr>" + sect() + "</w:pPr></w:p>" + para(1, endnote_ref("2")) + sect(),
         note("endnote", "1", 1) + note("endnote", "2", 1), R"(<w:endnotePr><w:pos w:val="sectEnd"/></w:endnotePr>)",
         {{""}, {"en:1"}, {""}, {"en:2"}}},
        {"the final section's properties decide too",
         para(1, endnote_ref("1")) + "<w:p><w:pPr>" + sect() + "</w:pPr></w:p>" + para(1, endnote_ref("2")) +
             sect(R"(<w:endnotePr><w:pos w:val="sectEnd"/></w:endnotePr>)"),
         note("endnote", "1", 1) + note("endnote", "2", 1), "", {{""}, {"en:1"}, {""}, {"en:2"}}},
        {"all at the document end by default",
         para(1, endnote_ref("1")) + "<w:p><w:pPr>" + sect() + "</w:pPr></w:p>" + para(1, endnote_ref("2")) + sect(),
         note("endnote", "1", 1) + note("endnote", "2", 1), "", {{""}, {""}, {"en:1", "en:2"}}},
        {"a reference whose note is missing shows no note", para(2, endnote_ref("5")) + sect(), note("endnote", "1", 1),
         "", {{""}}},
        {"footnotes stay at the bottom of their page",
         para(2, footnote_ref("1") + endnote_ref("1")) + sect(), note("endnote", "1", 1), "",
         {{"", "fn:1"}, {"en:1"}}},
    };
    // Body lines carry the empty story key, notes en: or fn: and their id. Every case also gets a
    // footnotes part holding footnote 1, but only the last case refers to it. There footnote 1 and
    // endnote 1 are separate notes: fn:1 stays under the body on page 0 and en:1 goes to the notes
    // page. The fourteen-line note fills nine lines of its first page and puts the remaining five
    // on the page after.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocxBuilder builder = with_endnotes(c.body, c.notes, c.settings);
        builder.part("rIdF", rel("footnotes"), "footnotes.xml", DocxBuilder::root("w:footnotes", note("footnote", "1", 1)));
        Opened doc;
        open(doc, builder);
        // The page count is checked first, so that a wrong count stops the case before any page is
        // compared.
        ASSERT_EQ(doc.pages(), c.pages.size());
        for (std::size_t p = 0; p < c.pages.size(); ++p) EXPECT_EQ(doc.stories(p), c.pages[p]) << "page " << p;
    }
}

TEST(Endnotes, SeparatorAndLinePlacement) {
    Opened doc;
    // Two body lines ending in one reference, then a two-line note on the page after them.
    open(doc, with_endnotes(para(2, endnote_ref("3")) + sect(), note("endnote", "3", 2)));
    ASSERT_EQ(doc.pages(), 2u);
    const display::PageInfo& page = doc.layout().pages[1];
    const auto notes = doc.lines(1, "en:3");
    ASSERT_EQ(notes.size(), 2u);
    // The note's paragraphs keep their paths in the note's story, so hit
    // testing and editing find them.
    EXPECT_EQ(notes[0]->path, display::Path{0});
    EXPECT_EQ(notes[1]->path, display::Path{1});
    // The separator sits 6 pt below the body top, the first line 12 pt.
    EXPECT_NEAR(notes[0]->top, 60 + 12, 0.01);
    // The separator is recognised as a line item starting at y 66 whose x span is 144 pt, wherever
    // along the line it starts.
    bool separator = false;
    for (const auto& item : page.items)
        if (const auto* line = std::get_if<layout::LineItem>(&item))
            separator = separator || (std::abs(line->y1 - 66) < 0.01 && std::abs(line->x2 - line->x1 - 144) < 0.01);
    EXPECT_TRUE(separator);
    // A click on a note line finds the note, and editing can enter it.
    EXPECT_EQ(doc.engine.story_at(1, 80, notes[1]->top + 2), "en:3");
    EXPECT_TRUE(doc.engine.enter_story("en:3", 1));
}

TEST(Endnotes, Numbering) {
    struct Case {
        const char* what;
        std::string settings;
        std::string final_section;  // inside the final w:sectPr
        std::vector<std::string> marks;  // of e1, e2, e3
    };
    const Case cases[] = {
        {"lower roman by default", "", "", {"i", "ii", "iii"}},
        {"the settings' format and start", R"(<w:endnotePr><w:numFmt w:val="decimal"/><w:numStart w:val="5"/></w:endnotePr>)",
         "", {"5", "6", "7"}},
        {"letters", R"(<w:endnotePr><w:numFmt w:val="upperLetter"/></w:endnotePr>)", "", {"A", "B", "C"}},
        {"symbols", R"(<w:endnotePr><w:numFmt w:val="chicago"/></w:endnotePr>)", "", {"*", "\u2020", "\u2021"}},
        {"the final section overrides the settings", R"(<w:endnotePr><w:numFmt w:val="decimal"/></w:endnotePr>)",
         R"(<w:endnotePr><w:numFmt w:val="upperRoman"/></w:endnotePr>)", {"I", "II", "III"}},
        {"restarting in each section", "",
         R"(<w:endnotePr><w:numRestart w:val="eachSect"/></w:endnotePr>)", {"i", "ii", "i"}},
        {"an unreadable start keeps 1", R"(<w:endnotePr><w:numStart w:val="-x"/></w:endnotePr>)", "", {"i", "ii", "iii"}},
    };
    // Two references in the first section, one in the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first section's sectPr sits in a paragraph's properties and has no endnote
        // properties; only the final one gets c.final_section.
        const std::string body = para(1, endnote_ref("1") + endnote_ref("2")) + "<w:p><w:pPr>" + sect() +
                                 "</w:pPr></w:p>" + para(1, endnote_ref("3")) + sect(c.final_section);
        Opened doc;
        open(doc, with_endnotes(body, note("endnote", "1", 1) + note("endnote", "2", 1) + note("endnote", "3", 1),
                                c.settings));
        // Endnote marks are looked up under e plus the note's id; in these cases ids and reference
        // order agree.
        const auto& numbers = doc.layout().note_numbers;
        for (std::size_t i = 0; i < c.marks.size(); ++i)
            EXPECT_EQ(numbers.at("e" + std::to_string(i + 1)), c.marks[i]) << "e" << i + 1;
    }
}

TEST(Endnotes, FootnoteFormatFromTheSettings) {
    Opened doc;
    DocxBuilder builder;
    // Footnotes 4 and 9 are expected to be lettered a and b in reference order; their ids play no
    // part in the marks, only in the keys.
    builder.body(para(1, footnote_ref("4") + footnote_ref("9")) + sect())
        .part("rIdF", rel("footnotes"), "footnotes.xml",
              DocxBuilder::root("w:footnotes", note("footnote", "4", 1) + note("footnote", "9", 1)))
        .part("rIdS", rel("settings"), "settings.xml",
              DocxBuilder::root("w:settings", R"(<w:footnotePr><w:numFmt w:val="lowerLetter"/></w:footnotePr>)"));
    open(doc, builder);
    EXPECT_EQ(doc.layout().note_numbers.at("4"), "a");
    EXPECT_EQ(doc.layout().note_numbers.at("9"), "b");
}

TEST(Endnotes, FootnotesRestartOnEveryPageWhenAsked) {
    struct Case {
        const char* what;
        std::string settings;
        std::string final_section;       // inside the final w:sectPr
        std::vector<std::string> marks;  // of notes 1, 2, 3
    };
    const std::string each_page = R"(<w:footnotePr><w:numRestart w:val="eachPage"/></w:footnotePr>)";
    const Case cases[] = {
        {"running on by default", "", "", {"1", "2", "3"}},
        {"asked in the settings", each_page, "", {"1", "2", "1"}},
        {"asked by the final section", "", each_page, {"1", "2", "1"}},
    };
    // Notes 1 and 2 on the first page, note 3 on the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One line with notes 1 and 2, a twelve-line paragraph that runs past the ten-line body,
        // then the line with note 3, which lands on the second page.
        const std::string body = para(1, footnote_ref("1") + footnote_ref("2")) + para(12) +
                                 para(1, footnote_ref("3")) + sect(c.final_section);
        DocxBuilder builder;
        builder.body(body).part(
            "rIdF", rel("footnotes"), "footnotes.xml",
            DocxBuilder::root("w:footnotes", note("footnote", "1", 1) + note("footnote", "2", 1) + note("footnote", "3", 1)));
        if (!c.settings.empty())
            builder.part("rIdS", rel("settings"), "settings.xml", DocxBuilder::root("w:settings", c.settings));
        Opened doc;
        open(doc, builder);
        ASSERT_EQ(doc.pages(), 2u);
        // Note 3 must really be on the second page, or a restart per page would not show in its
        // mark.
        ASSERT_EQ(doc.lines(1, "fn:3").size(), 1u);
        const auto& numbers = doc.layout().note_numbers;
        for (std::size_t i = 0; i < c.marks.size(); ++i)
            EXPECT_EQ(numbers.at(std::to_string(i + 1)), c.marks[i]) << "note " << i + 1;
    }
}

TEST(Endnotes, TenThousandNotesAreAllPlaced) {
    // A hundred paragraphs of a hundred references each; every note is one
    // line. Layout must stay linear in the number of notes.
    std::string body, notes;
    // Ids run from 1 to 10000, a hundred to each one-line paragraph, each with a one-line note.
    int id = 1;
    for (int p = 0; p < 100; ++p) {
        std::string refs;
        for (int k = 0; k < 100; ++k, ++id) {
            refs += endnote_ref(std::to_string(id));
            notes += note("endnote", std::to_string(id), 1);
        }
        body += para(1, refs);
    }
    Opened doc;
    open(doc, with_endnotes(body + sect(), notes));
    std::size_t placed = 0;
    for (std::size_t p = 0; p < doc.pages(); ++p)
        for (const auto& line : doc.layout().pages[p].lines) placed += line.story.rfind("en:", 0) == 0;
    EXPECT_EQ(placed, 10000u);
    // Lower roman writes 10000 as ten thousands, each an m.
    EXPECT_EQ(doc.layout().note_numbers.at("e10000"), "mmmmmmmmmm");
}

}  // namespace
}  // namespace engine::pages
