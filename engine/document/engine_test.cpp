/*
 * Exercises the Engine's public calls one area at a time: the blank engine's state and page
 * answers, saving and save-as by format, opening, images by part name, formatting and counts at
 * the caret, the outline, and the font supply loop. Documents come either from DocxBuilder
 * packages assembled in the test or from files under the corpus directory. State answers are
 * parsed with nlohmann::json for value checks, while tests that care about key order or number
 * spelling compare the raw text instead. Each test builds its own Engine, so no session, font or
 * flag carries from one test to the next.
 */
#include "engine/document/engine.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/document/document.h"
#include "engine/document/session.h"
#include "engine/document/testing/docx_builder.h"

namespace engine::document {
namespace {

using nlohmann::json;
using testing::DocxBuilder;

// A missing or empty file is recorded as a failure but still returned, so the test goes on to a
// more telling assertion.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << "missing test file " << path;
    return bytes;
}

std::string corpus(const std::string& name) { return std::string(PENDRA_CORPUS_DIR) + "/" + name; }

// Copies the characters alone; no terminating zero is added.
Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes docx(const DocxBuilder& builder) {
    auto bytes = builder.build().write();
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : Bytes();
}

// A relationship type URI is the shared kRel prefix followed by a short type name, such as
// "styles".
std::string rel(std::string_view type) { return std::string(testing::kRel) + std::string(type); }

// A file with a landscape first section and four more sections.
const char* const kSections = "docx/pydocx-sct-section-props.docx";

// ----- the blank engine ------------------------------------------------------------

TEST(EngineBlank, StateHasEveryKey) {
    Engine engine;
    const json state = json::parse(engine.state());
    std::vector<std::string> keys;
    // nlohmann iterates object keys in sorted order, so this compares the set of keys; the
    // raw-text check below covers the written order.
    for (const auto& item : state.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "after", "align",  "before",   "bold",    "caret",     "chars",    "collapsed", "color",
                        "equation", "font", "highlight", "italic", "line",      "list",     "modified",  "object",
                        "page",  "pages",  "redo",     "sel",     "selEnd",    "selStart", "size",      "story",
                        "storyKey", "storyPage", "strike", "style", "sub",     "sup",      "table",     "track",
                        "underline", "undo", "words"}));
    // Written in byte order of the keys.
    EXPECT_EQ(engine.state().find("\"after\""), 1u);
}

TEST(EngineBlank, StateValues) {
    Engine engine;
    const json s = json::parse(engine.state());
    EXPECT_EQ(s["pages"], 1);
    EXPECT_EQ(engine.page_count(), 1);
    EXPECT_EQ(s["modified"], false);
    EXPECT_EQ(s["track"], false);
    EXPECT_EQ(s["storyKey"], "");
    EXPECT_EQ(s["story"], "");
    // The blank page's one empty line, at the top-left of the body.
    ASSERT_TRUE(s["caret"].is_array());
    // Page 0, x 72, top 72: one-inch margins on a Letter page.
    EXPECT_EQ(s["caret"][0], 0);
    EXPECT_EQ(s["caret"][1], 72);
    EXPECT_EQ(s["caret"][2], 72);
    EXPECT_EQ(s["sel"], json::array());
    EXPECT_EQ(s["page"], 0);
    EXPECT_EQ(s["collapsed"], true);
    EXPECT_EQ(s["equation"], nullptr);
    EXPECT_EQ(s["object"], nullptr);
    EXPECT_EQ(s["table"], nullptr);
    EXPECT_EQ(s["selStart"], json::parse("[[0],0]"));
    EXPECT_EQ(s["selEnd"], json::parse("[[0],0]"));
    EXPECT_EQ(s["undo"], false);
    EXPECT_EQ(s["redo"], false);
    // Formatting from the blank style sheet's defaults.
    EXPECT_EQ(s["font"], "Calibri");
    EXPECT_EQ(s["size"], 11);
    EXPECT_EQ(s["after"], 8);
    EXPECT_EQ(s["before"], 0);
    // Compared as float, because the parsed value is a double holding only a float's shortest
    // digits for 259/240.
    EXPECT_EQ(static_cast<float>(s["line"].get<double>()), 259.0f / 240.0f);
    EXPECT_EQ(s["align"], "left");
    EXPECT_EQ(s["style"], "Normal");
    EXPECT_EQ(s["list"], "");
    EXPECT_EQ(s["color"], nullptr);
    EXPECT_EQ(s["highlight"], nullptr);
    EXPECT_EQ(s["bold"], false);
    EXPECT_EQ(s["chars"], 0);
    EXPECT_EQ(s["words"], 0);
    // Numbers in shortest form: 259/240 as a float, not its double digits.
    EXPECT_NE(engine.state().find("\"line\":1.0791667,"), std::string::npos) << engine.state();
}

TEST(EngineBlank, PageInformation) {
    Engine engine;
    // Letter in points, 612 x 792, with 72 pt margins and 36 pt header and footer distances; keys
    // come out in byte order, with no section start number.
    EXPECT_EQ(engine.page_setup(),
              R"({"bottom":72,"cols":1,"footer":36,"h":792,"header":36,"left":72,"right":72,)"
              R"("start":null,"titlePg":false,"top":72,"w":612})");
    EXPECT_EQ(engine.page_sizes(), "[[612,792,72,720]]");
    EXPECT_EQ(engine.outline(), "[]");
    EXPECT_EQ(engine.compat_notes(), "[]");
    // The blank style sheet's gallery.
    const json styles = json::parse(engine.styles());
    // The gallery is an array of [style id, display name] pairs.
    EXPECT_NE(std::find(styles.begin(), styles.end(), json::array({"Normal", "Normal"})), styles.end()) << styles;
    EXPECT_NE(std::find(styles.begin(), styles.end(), json::array({"Heading1", "Heading 1"})), styles.end());
    // The caret paragraph at path [0], offset 0, with empty text and not inside a table cell.
    EXPECT_EQ(engine.reading(), R"({"cell":false,"collapsed":true,"off":0,"path":[0],"text":""})");
    EXPECT_EQ(engine.session().spelling_language, "en-US");
}

// ----- saving ---------------------------------------------------------------------------

TEST(EngineSave, SaveAndSnapshot) {
    Engine engine;
    engine.set_modified(true);
    EXPECT_TRUE(engine.is_modified());
    EXPECT_TRUE(json::parse(engine.state())["modified"]);

    // A snapshot serialises the document but leaves the modified flag set; only save() clears it.
    Result<Bytes> snapshot = engine.snapshot();
    ASSERT_TRUE(snapshot.ok()) << snapshot.message();
    EXPECT_TRUE(engine.is_modified());  // a snapshot is no save

    Result<Bytes> saved = engine.save();
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_FALSE(engine.is_modified());
    ASSERT_GE(saved->size(), 2u);
    // A saved package starts with the zip signature "PK", and reopening it gives the one section
    // of the blank document.
    EXPECT_EQ((*saved)[0], 'P');
    EXPECT_EQ((*saved)[1], 'K');
    Result<Document> reread = Document::open(*saved);
    ASSERT_TRUE(reread.ok()) << reread.message();
    EXPECT_EQ(reread->sections().size(), 1u);

    engine.set_modified(true);
    engine.set_modified(false);
    EXPECT_FALSE(engine.is_modified());
}

TEST(EngineSave, SaveAsFormats) {
    struct Case {
        const char* format;
        const char* error;  // none: a DOCX package
    };
    // The format is matched without regard to case or leading dots, so ".DOCM", "..dotx" and
    // "DocX" all give a DOCX-family package. Errors name the format in its canonical form with one
    // dot: "htm" becomes ".html", "Markdown" becomes ".md", and an empty format gives ".". A
    // refused format leaves the document modified; a successful save clears the flag.
    const Case cases[] = {
        {"docx", nullptr},
        {".DOCM", nullptr},
        {"..dotx", nullptr},
        {"DocX", nullptr},
        {"pdf", "Saving as .pdf is not supported."},
        {".PDF", "Saving as .pdf is not supported."},
        {"", "Saving as . is not supported."},
        {"htm", "Saving as .html is not supported yet."},
        {"Markdown", "Saving as .md is not supported yet."},
        {"txt", "Saving as .txt is not supported yet."},
        {"rtf", "Saving as .rtf is not supported yet."},
        {"odt", "Saving as .odt is not supported yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Engine engine;
        engine.set_modified(true);
        Result<Bytes> out = engine.save_as(c.format, "Report");
        if (c.error) {
            ASSERT_FALSE(out.ok());
            EXPECT_EQ(out.message(), c.error);
            EXPECT_TRUE(engine.is_modified());
        } else {
            ASSERT_TRUE(out.ok()) << out.message();
            EXPECT_TRUE(Document::open(*out).ok());
            EXPECT_FALSE(engine.is_modified());
        }
    }
}

// ----- opening ------------------------------------------------------------------------------

TEST(EngineOpen, LandscapeSectionsFromAFile) {
    Engine engine;
    ASSERT_TRUE(engine.open(read_file(corpus(kSections)), "sections.docx").ok());
    const json sizes = json::parse(engine.page_sizes());
    // Five sections, none continuing on the page before (the first always starts one).
    ASSERT_EQ(sizes.size(), 5u);
    // The first section is landscape, width greater than height; the second is portrait Letter
    // with 72 pt margins.
    EXPECT_EQ(sizes[0], json::parse("[792,612,108,486]"));
    EXPECT_GT(sizes[0][0].get<double>(), sizes[0][1].get<double>());
    EXPECT_EQ(sizes[1], json::parse("[612,792,72,720]"));
    EXPECT_EQ(engine.page_count(), 5);
    EXPECT_EQ(json::parse(engine.state())["pages"], 5);

    // page_setup reports the landscape first section's page, including a 54 pt footer distance.
    const json setup = json::parse(engine.page_setup());
    EXPECT_EQ(setup["w"], 792);
    EXPECT_EQ(setup["h"], 612);
    EXPECT_EQ(setup["footer"], 54);
    EXPECT_FALSE(engine.is_modified());
}

TEST(EngineOpen, FailureKeepsTheDocument) {
    Engine engine;
    ASSERT_TRUE(engine.open(read_file(corpus(kSections)), "sections.docx").ok());
    engine.set_modified(true);
    engine.set_author("Ada");
    // Text answers captured after opening and editing; every failed open below must leave them
    // identical and the modified flag still set.
    const std::string state = engine.state();
    const std::string setup = engine.page_setup();
    const std::string sizes = engine.page_sizes();

    // A zip with an OpenDocument mimetype entry and a content part, written as a package, so it
    // reads as OpenDocument whatever its name.
    Package odt_package;
    odt_package.set("mimetype", to_bytes("application/vnd.oasis.opendocument.text"));
    odt_package.set("content.xml", to_bytes("<office:document-content/>"));
    const Bytes odt = *odt_package.write();

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;  // none: any message will do
    };
    // The content decides for recognised formats: RTF bytes get the RTF message under both .doc
    // and .docx, and the OpenDocument zip is recognised under a .docx name. The bytes "hello" get
    // the text-file message under .txt but may get any sentence under "noise", and under .odt the
    // bad package gives the invalid-file sentence.
    const std::vector<Case> cases = {
        {"broken.docx", to_bytes("PK\x03\x04 not really a zip"), nullptr},
        {"empty.docx", {}, nullptr},
        {"noise", to_bytes("hello"), nullptr},
        {"letter.doc", to_bytes("{\\rtf1\\ansi hello}"), "Pendra cannot open .rtf files yet."},
        {"letter.docx", to_bytes("{\\rtf1\\ansi hello}"), "Pendra cannot open .rtf files yet."},
        {"notes.txt", to_bytes("hello"), "Pendra cannot open .txt files yet."},
        {"page.HTM", to_bytes("<html></html>"), "Pendra cannot open .html files yet."},
        {"file.odt", to_bytes("hello"), "This file is not a valid OpenDocument text file."},
        {"made.docx", odt, "Pendra cannot open OpenDocument text files yet."},
        {"real.odt", read_file(corpus("odt/pandoc-endnote.odt")), "Pendra cannot open OpenDocument text files yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = engine.open(c.bytes, c.name);
        ASSERT_FALSE(status.ok());
        EXPECT_FALSE(status.message().empty());
        if (c.error) {
            EXPECT_EQ(status.message(), c.error);
        }
        EXPECT_EQ(engine.state(), state);
        EXPECT_EQ(engine.page_setup(), setup);
        EXPECT_EQ(engine.page_sizes(), sizes);
        EXPECT_TRUE(engine.is_modified());
    }
}

TEST(EngineOpen, NameDoesNotDecideForAPackage) {
    Engine source;
    const Bytes bytes = *source.save();
    // A valid package opens under any name, even .txt or none, and a successful open clears the
    // modified flag.
    for (const char* name : {"document", "Report.DOCM", "x.dotx", "odd.txt", "a.b.c"}) {
        SCOPED_TRACE(name);
        Engine engine;
        engine.set_modified(true);
        EXPECT_TRUE(engine.open(bytes, name).ok());
        EXPECT_FALSE(engine.is_modified());
    }
}

TEST(EngineOpen, SessionStartsAfreshButKeepsTheUserSettings) {
    Engine engine;
    // Surrounding spaces and tabs are trimmed; a blank or empty name is ignored and the previous
    // author kept.
    engine.set_author("  Grace Hopper \t");
    EXPECT_EQ(engine.author(), "Grace Hopper");
    engine.set_author("   ");
    EXPECT_EQ(engine.author(), "Grace Hopper");
    engine.set_author("");
    EXPECT_EQ(engine.author(), "Grace Hopper");
    engine.session().track = true;
    engine.set_modified(true);

    // Opening starts a new session, so track changes and the modified flag reset, while the author
    // lives on the Engine and survives both open() and new_document().
    ASSERT_TRUE(engine.open(read_file(corpus(kSections)), "s.docx").ok());
    EXPECT_FALSE(engine.is_modified());
    EXPECT_FALSE(engine.session().track);
    EXPECT_EQ(engine.author(), "Grace Hopper");  // the user's name, not the document's

    engine.new_document();
    EXPECT_EQ(engine.page_count(), 1);
    EXPECT_EQ(engine.author(), "Grace Hopper");
}

TEST(EngineOpen, SpellingLanguageFromTheDocumentDefaults) {
    const std::string styles = DocxBuilder::root(
        "w:styles", R"(<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault></w:docDefaults>)");
    Engine engine;
    // The document defaults' language replaces the en-US of the blank document.
    ASSERT_TRUE(engine.open(docx(DocxBuilder().part("rId1", rel("styles"), "styles.xml", styles)), "gb.docx").ok());
    EXPECT_EQ(engine.session().spelling_language, "en-GB");
}

TEST(EngineOpen, ImagesByPartName) {
    Engine engine;
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    Package package = DocxBuilder().build();
    package.set("word/media/image1.png", png);
    ASSERT_TRUE(engine.open(*package.write(), "pic.docx").ok());
    // Part names are accepted with or without a leading slash; unknown parts and the document's
    // own XML parts give no bytes.
    EXPECT_EQ(engine.image("word/media/image1.png"), png);
    EXPECT_EQ(engine.image("/word/media/image1.png"), png);
    EXPECT_TRUE(engine.image("word/media/none.png").empty());
    // The document's own XML is not a picture, even when asked for by name.
    EXPECT_TRUE(engine.image("word/document.xml").empty());
    EXPECT_TRUE(engine.image("word/styles.xml").empty());
}

// ----- document information -----------------------------------------------------------

TEST(EngineInfo, FormattingAtTheCaret) {
    // Abstract list 3 counts in decimal, but instance 7 overrides level 0 to bullet.
    const std::string numbering = DocxBuilder::root(
        "w:numbering",
        R"(<w:abstractNum w:abstractNumId="3"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
        R"(<w:num w:numId="7"><w:abstractNumId w:val="3"/>)"
        R"(<w:lvlOverride w:ilvl="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:lvlOverride></w:num>)");
    const std::string body =
        R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="7"/></w:numPr>)"
        R"(<w:spacing w:before="240" w:after="0" w:line="360" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr>)"
        R"(<w:bookmarkStart w:id="0" w:name="b"/><w:hyperlink r:id="x"><w:r><w:rPr><w:rFonts w:ascii="Arial"/><w:b/><w:i w:val="0"/>)"
        R"(<w:color w:val="ff0000"/><w:sz w:val="27"/><w:highlight w:val="yellow"/><w:u w:val="single"/>)"
        R"(<w:vertAlign w:val="superscript"/></w:rPr><w:t>Hello, world </w:t></w:r></w:hyperlink>)"
        R"(<w:r><w:t xml:space="preserve">— ok</w:t></w:r><w:r><w:tab/><w:t>déjà</w:t><w:br/><w:t>vu</w:t></w:r></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>in cell</w:t></w:r><w:del><w:r><w:delText>gone words</w:delText></w:r></w:del></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p/>)";
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder().body(body).part("rId1", rel("numbering"), "numbering.xml", numbering)),
                            "f.docx")
                    .ok());
    const json s = json::parse(engine.state());
    EXPECT_EQ(s["font"], "Arial");
    EXPECT_EQ(s["size"], 13.5);
    EXPECT_EQ(s["bold"], true);
    EXPECT_EQ(s["italic"], false);
    EXPECT_EQ(s["underline"], true);
    EXPECT_EQ(s["strike"], false);
    EXPECT_EQ(s["sup"], true);
    EXPECT_EQ(s["sub"], false);
    // Colours come back as upper-case hex, and the named highlight yellow as FFFF00.
    EXPECT_EQ(s["color"], "FF0000");
    EXPECT_EQ(s["highlight"], "FFFF00");
    EXPECT_EQ(s["before"], 12);
    EXPECT_EQ(s["after"], 0);
    EXPECT_EQ(s["line"], 1.5);
    EXPECT_EQ(s["align"], "justify");
    EXPECT_EQ(s["list"], "bullet");  // the instance's level override wins
    // Words: Hello, world, ok, déjà, vu, in, cell (the dash is none; deleted text is out).
    EXPECT_EQ(s["words"], 7);
    // Characters: 13 + 4 + déjà (4) + vu (2) + "in cell" (7); tab and break are not counted.
    EXPECT_EQ(s["chars"], 30);
    const json reading = json::parse(engine.reading());
    // Tab and break appear in the reading text as \t and \n, while the bookmark and hyperlink add
    // nothing.
    EXPECT_EQ(reading["text"], "Hello, world — ok\tdéjà\nvu");
}

TEST(EngineInfo, ColourAutoAndNoRuns) {
    // A paragraph with no runs, whose mark is bold with colour auto; auto reads as no colour.
    const std::string body =
        R"(<w:p><w:pPr><w:rPr><w:b/><w:color w:val="auto"/></w:rPr></w:pPr></w:p>)";
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder().body(body)), "f.docx").ok());
    const json s = json::parse(engine.state());
    EXPECT_EQ(s["color"], nullptr);
    EXPECT_EQ(s["bold"], true);  // an empty paragraph reports its mark's formatting
    // No styles part: the built-in defaults of a fresh style sheet.
    EXPECT_EQ(s["font"], "Times New Roman");
    EXPECT_EQ(s["size"], 10);
}

TEST(EngineInfo, CaretStartsInTheFirstParagraph) {
    const std::string body =
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)";
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder().body(body)), "t.docx").ok());
    // The caret begins in the document's first paragraph even when it sits in a table cell; the
    // four-step path leads into that cell, and "cell" marks it.
    EXPECT_EQ(engine.reading(), R"({"cell":true,"collapsed":true,"off":0,"path":[0,0,0,0],"text":"cell"})");
}

TEST(EngineInfo, Outline) {
    // LoopA and LoopB are based on each other, so resolving LoopA's outline level must end without
    // a level.
    const std::string styles = DocxBuilder::root(
        "w:styles",
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="Chapter"/><w:basedOn w:val="Heading1"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="LoopA"><w:basedOn w:val="LoopB"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="LoopB"><w:basedOn w:val="LoopA"/></w:style>)");
    const std::string body =
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t xml:space="preserve">  Intro </w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>plain</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="LoopA"/></w:pPr><w:r><w:t>loop</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Chapter"/><w:sectPr/></w:pPr><w:r><w:drawing/><w:t>Inherited</w:t></w:r></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:pPr><w:outlineLvl w:val="1"/></w:pPr><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p><w:pPr><w:outlineLvl w:val="2"/></w:pPr><w:r><w:t>Direct</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:outlineLvl w:val="9"/></w:pPr><w:r><w:t>body text</w:t></w:r></w:p>)"
        R"(<w:sectPr><w:type w:val="continuous"/></w:sectPr>)";
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder().body(body).part("rId1", rel("styles"), "styles.xml", styles)), "o.docx")
                    .ok());
    // The second section continues on the first page, so everything is on page 0.
    EXPECT_EQ(engine.outline(), R"([[0,"Intro",0,[0]],[0,"Inherited",0,[3]],[2,"Direct",0,[5]]])");
    // The style is reported by its name, "heading 1", not its id.
    EXPECT_EQ(json::parse(engine.state())["style"], "heading 1");
}

TEST(EngineInfo, OutlinePagesFollowSections) {
    // The first paragraph closes a portrait section, so "Two" falls in the landscape section on
    // page 1, whose body runs from 72 to 612 - 72 = 540.
    const std::string body =
        R"(<w:p><w:pPr><w:outlineLvl w:val="0"/><w:sectPr/></w:pPr><w:r><w:t>One</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:outlineLvl w:val="1"/></w:pPr><w:r><w:t>Two</w:t></w:r></w:p>)"
        R"(<w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/></w:sectPr>)";
    Engine engine;
    ASSERT_TRUE(engine.open(docx(DocxBuilder().body(body)), "p.docx").ok());
    EXPECT_EQ(engine.outline(), R"([[0,"One",0,[0]],[1,"Two",1,[1]]])");
    EXPECT_EQ(engine.page_sizes(), "[[612,792,72,720],[792,612,72,540]]");
}

// ----- fonts ------------------------------------------------------------------------------------

const char* const kCarlito = "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf";

TEST(EngineFonts, SupplyLoop) {
    Engine engine;
    // wanted_fonts hands over each requested family once, in lower case: the blank document asks
    // for calibri, and the next call is empty.
    const json wanted = json::parse(engine.wanted_fonts());
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), "calibri"), wanted.end()) << wanted;
    EXPECT_EQ(engine.wanted_fonts(), "[]");  // taken

    // add_font answers how many faces it took: one for the font file, none for bytes that are not
    // a font. has_font matches family names without regard to case and knows only registered
    // families, not substitutes.
    EXPECT_EQ(engine.add_font(read_file(kCarlito)), 1);
    EXPECT_EQ(engine.add_font(to_bytes("not a font")), 0);
    EXPECT_TRUE(engine.has_font("carlito"));
    EXPECT_TRUE(engine.has_font("CARLITO"));
    EXPECT_FALSE(engine.has_font("Calibri"));
    EXPECT_EQ(engine.font_families(), R"(["Carlito"])");
    // Face 0 has 2048 units per em; an index with no face answers 1000, and a bad face or glyph
    // index gives an empty path.
    EXPECT_EQ(engine.units_per_em(0), 2048);
    EXPECT_EQ(engine.units_per_em(1), 1000);
    EXPECT_EQ(engine.units_per_em(-1), 1000);
    EXPECT_EQ(engine.glyph_path(7, 1), "");
    EXPECT_EQ(engine.glyph_path(-1, 1), "");
    EXPECT_EQ(engine.glyph_path(0, -1), "");
    EXPECT_EQ(engine.glyph_path(0, 1).front(), 'M');

    // A family the interface cannot find is never asked for again, even
    // after another document names it.
    engine.relayout();
    // Relayout asks again for a family that is still missing; once reported unavailable, it is not
    // asked for after relayout, after opening another document, or after new_document.
    EXPECT_EQ(engine.wanted_fonts(), R"(["calibri"])");
    engine.font_unavailable("Calibri");
    engine.relayout();
    EXPECT_EQ(engine.wanted_fonts(), "[]");
    ASSERT_TRUE(engine.open(read_file(corpus(kSections)), "s.docx").ok());
    const json after_open = json::parse(engine.wanted_fonts());
    EXPECT_EQ(std::find(after_open.begin(), after_open.end(), "calibri"), after_open.end()) << after_open;
    engine.new_document();
    EXPECT_EQ(engine.wanted_fonts(), "[]");
    EXPECT_TRUE(engine.has_font("Carlito"));  // faces outlive the document
}

TEST(EngineFonts, RunAndThemeFontsAreRequested) {
    const std::string theme =
        R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:fontScheme>)"
        R"(<a:majorFont><a:latin typeface="Major Face"/></a:majorFont><a:minorFont><a:latin typeface="Minor Face"/></a:minorFont>)"
        R"(</a:fontScheme></a:themeElements></a:theme>)";
    const std::string styles = DocxBuilder::root(
        "w:styles", R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi"/></w:rPr></w:rPrDefault></w:docDefaults>)");
    const std::string body =
        R"(<w:p><w:r><w:t>x</w:t></w:r><w:ins><w:r><w:rPr><w:rFonts w:ascii="Georgia"/></w:rPr><w:t>y</w:t></w:r></w:ins></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:rPr><w:rFonts w:asciiTheme="majorAscii"/></w:rPr><w:t>z</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
    Engine engine;
    // Drains the blank document's requests, so the list read after open belongs to the opened
    // document.
    engine.wanted_fonts();
    ASSERT_TRUE(engine.open(docx(DocxBuilder()
                                     .body(body)
                                     .part("rId1", rel("styles"), "styles.xml", styles)
                                     .part("rId2", rel("theme"), "theme/theme1.xml", theme)),
                            "t.docx")
                    .ok());
    // Layout also asks for substitutes and fallbacks; the named families
    // must be among the wanted ones.
    const json wanted = json::parse(engine.wanted_fonts());
    // minorHAnsi and majorAscii resolve through the theme's minor and major fonts, and runs inside
    // an insertion or a table cell are asked for too.
    for (const char* family : {"georgia", "major face", "minor face"})
        EXPECT_NE(std::find(wanted.begin(), wanted.end(), family), wanted.end()) << family;
    EXPECT_EQ(json::parse(engine.state())["font"], "Minor Face");
}

TEST(EngineInfo, StateOutlineAndFontsFollowTheStyles) {
    const std::string styles = DocxBuilder::root(
        "w:styles",
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)"
        R"(<w:pPr><w:jc w:val="center"/><w:spacing w:after="200"/></w:pPr><w:rPr><w:rFonts w:ascii="Body Face"/><w:sz w:val="24"/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
        R"(<w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:ascii="Head Face"/><w:b/><w:color w:val="2f5496"/><w:sz w:val="32"/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Unused"><w:name w:val="Unused"/><w:rPr><w:rFonts w:ascii="Nobody Face"/></w:rPr></w:style>)");
    const std::string numbering = DocxBuilder::root(
        "w:numbering",
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="-"/></w:lvl></w:abstractNum>)"
        R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)");
    // Normal centres text with after 200 twips (10 pt) in a 12 pt body face; Heading1, based on
    // Normal, sets its own face, bold, a colour and size 32 half-points (16 pt). ListBullet takes
    // list 1 from its style.
    const std::string body =
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t> Title </w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="ListBullet"/></w:pPr><w:r><w:t>item</w:t></w:r></w:p>)";
    Engine engine;
    engine.wanted_fonts();
    ASSERT_TRUE(engine.open(docx(DocxBuilder()
                                     .body(body)
                                     .part("rId1", rel("styles"), "styles.xml", styles)
                                     .part("rId2", rel("numbering"), "numbering.xml", numbering)),
                            "s.docx")
                    .ok());
    json s = json::parse(engine.state());
    EXPECT_EQ(s["font"], "Head Face");
    EXPECT_EQ(s["size"], 16);
    EXPECT_EQ(s["bold"], true);
    EXPECT_EQ(s["color"], "2F5496");
    EXPECT_EQ(s["style"], "heading 1");
    EXPECT_EQ(s["align"], "center");  // from the style it is based on
    EXPECT_EQ(s["after"], 10);
    EXPECT_EQ(s["list"], "");

    // Setting the path directly moves the caret to the second paragraph without a click; state()
    // is computed afresh from it.
    engine.session().caret.path = {1};
    s = json::parse(engine.state());
    EXPECT_EQ(s["list"], "bullet");  // the list comes from the paragraph style
    EXPECT_EQ(s["style"], "List Bullet");
    EXPECT_EQ(s["font"], "Body Face");

    EXPECT_EQ(engine.outline(), R"([[0,"Title",0,[0]]])");
    const json quick = json::parse(engine.styles());
    // Only Heading1 and Normal appear, the two styles marked qFormat, with heading 1 shown as
    // "Heading 1".
    EXPECT_EQ(quick, json::parse(R"([["Heading1","Heading 1"],["Normal","Normal"]])"));
    // Fonts that only styles name are asked for; an unused style's are not.
    EXPECT_EQ(engine.wanted_fonts(), R"(["body face","head face"])");
}

}  // namespace
}  // namespace engine::document
