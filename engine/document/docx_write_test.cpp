/*
 * Tests for writing a Document back into its package. A document is read from a package made by
 * DocxBuilder, its stories are edited through story_mut or its story maps, and it is saved and
 * read back, either as a Package to compare parts byte for byte or as a Document to check the
 * stories. The cases cover untouched parts keeping their bytes, touched headers, notes and text
 * boxes being rewritten, and headers added by editing. They also cover save_as moving between the
 * document, template and macro kinds, and a corpus of real files that must save back unchanged
 * apart from the main part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/document/document.h"
#include "engine/document/testing/docx_builder.h"

namespace engine::document {
namespace {

using testing::bytes;
using testing::DocxBuilder;
using testing::kRel;
using testing::rel;
using testing::text;
namespace xml = vaxo_core::xml;


Document read(const Package& p) {
    auto doc = Document::from_package(p);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.message());
    // A failed read is recorded as a test failure and a blank document is returned, so the test
    // continues and fails on its checks instead of crashing.
    return doc.ok() ? std::move(doc).value() : Document::blank();
}

// Saves and reads the result back as a package.
Package saved(Document& doc) {
    auto out = doc.save();
    EXPECT_TRUE(out.ok());
    auto p = Package::read(*out);
    EXPECT_TRUE(p.ok());
    // An empty Package on failure lets the caller's lookups fail as expectations rather than
    // dereference a missing value.
    return p.ok() ? std::move(p).value() : Package();
}

Element root_of(const Package& p, std::string_view part) {
    auto doc = p.xml(part);
    EXPECT_TRUE(doc) << part;
    // A missing or unparsable part gives an empty Element, and the failure message names the part.
    return doc ? doc->root : Element();
}

model::Paragraph paragraph_with(std::string_view text) {
    // Builds the smallest paragraph with text: one run holding one Text item.
    model::Paragraph p;
    model::Run r;
    r.items.push_back(model::Text{std::string(text)});
    p.inlines.push_back(model::Inline{std::move(r)});
    return p;
}

TEST(DocxWrite, BodyEditRewritesOnlyTheMainPart) {
    Package original = DocxBuilder()
                           .body("<w:p/>")
                           .part("rId1", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p/>"))
                           .part("rId2", rel("header"), "header2.xml", DocxBuilder::root("w:hdr", "<w:p> </w:p>"))
                           .part("rId3", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", "<w:p/>"))
                           .part("", "", "vbaProject.bin", std::string("\x00\x01\xFF", 3))
                           .build();
    Document doc = read(original);
    // The empty key names the body story, so this appends a second paragraph after the original
    // empty one.
    doc.story_mut("")->push_back(model::Block{paragraph_with("added")});
    Package out = saved(doc);
    // Every other part must come back unchanged, including the binary part and the header whose
    // paragraph holds a single space.
    for (const std::string& name : original.order()) {
        if (name == "word/document.xml") continue;
        EXPECT_EQ(text(out.get(name)), text(original.get(name))) << name;
    }
    Element body = *root_of(out, "word/document.xml").child("w:body");
    // The original empty paragraph plus the added one gives two children, and only the added one
    // has text.
    EXPECT_EQ(body.children.size(), 2u);
    EXPECT_EQ(body.text(), "added");
}

TEST(DocxWrite, TouchedHeaderIsRewritten) {
    Package original = DocxBuilder()
                           .part("rId1", rel("header"), "header1.xml", DocxBuilder::root("w:hdr", "<w:p/>"))
                           .part("rId2", rel("footer"), "footer1.xml", DocxBuilder::root("w:ftr", "<w:p/>"))
                           .build();
    Document doc = read(original);
    // story_mut marks "hdr:rId1" as touched, and only touched header keys are rewritten by save.
    Blocks* header = doc.story_mut("hdr:rId1");
    ASSERT_TRUE(header);
    header->front() = model::Block{paragraph_with("Top")};
    Package out = saved(doc);
    Element hdr = root_of(out, "word/header1.xml");
    EXPECT_EQ(hdr.name, "w:hdr");
    // Only the root's children are replaced, so its attributes, including namespace declarations,
    // stay as read.
    EXPECT_TRUE(hdr.attr("xmlns:w")) << "the root keeps its declarations";
    EXPECT_EQ(hdr.text(), "Top");
    EXPECT_EQ(text(out.get("word/footer1.xml")), text(original.get("word/footer1.xml")));
}

TEST(DocxWrite, NotesAreRewrittenRemovedAndAdded) {
    std::string notes = DocxBuilder::root(
        "w:footnotes",
        R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:id="1"><w:p><w:r><w:t>one</w:t></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:id="2"><w:p><w:r><w:t>two</w:t></w:r></w:p></w:footnote>)"
        R"(<w:footnote w:type="normal" w:id="4"><w:p><w:r><w:t>four</w:t></w:r></w:p></w:footnote>)");
    Package original = DocxBuilder().part("rId1", rel("footnotes"), "footnotes.xml", notes).build();
    Document doc = read(original);
    // A note typed "normal" is an ordinary note: its edit is saved.
    *doc.story_mut("fn:4") = {model::Block{paragraph_with("FOUR")}};
    // Marking fn:1 before erasing it makes the footnotes part be rewritten, and the note is then
    // dropped because the map no longer holds it.
    doc.story_mut("fn:1");
    doc.footnotes.erase("1");  // its reference was deleted
    *doc.story_mut("fn:2") = {model::Block{paragraph_with("TWO")}};
    doc.footnotes["10"] = {model::Block{paragraph_with("ten")}};
    doc.footnotes["3"] = {model::Block{paragraph_with("three")}};
    // Only fn:10 is marked, yet note 3 is written as well: once any "fn:" key is touched, the
    // whole part is rebuilt from the footnotes map.
    doc.story_mut("fn:10");

    Element root = root_of(saved(doc), "word/footnotes.xml");
    std::vector<std::string> seen;
    for (const auto& n : root.children) {
        const Element* e = n.element();
        ASSERT_TRUE(e);
        seen.push_back(*e->attr("w:id") + "=" + e->text());
    }
    // Trace: -1 and 0 are separators and are kept as read, with no w:t so their text is empty; 1
    // is dropped; 2 and 4 are rewritten in place; 3 and 10 were not in the part, so they are
    // appended after the existing notes in the map's iteration order.
    EXPECT_EQ(seen, (std::vector<std::string>{"-1=", "0=", "2=TWO", "4=FOUR", "3=three", "10=ten"}));
}

TEST(DocxWrite, UntouchedNotesKeepTheirBytes) {
    std::string notes = DocxBuilder::root("w:footnotes", R"(<w:footnote w:id="1"><w:p/></w:footnote>)");
    Package original = DocxBuilder().part("rId1", rel("footnotes"), "footnotes.xml", notes).build();
    Document doc = read(original);
    // Changing the map without touching a key leaves the part's bytes exactly as they were read.
    doc.footnotes.erase("1");  // not marked as touched: nothing is written
    EXPECT_EQ(text(saved(doc).get("word/footnotes.xml")), notes);
}

std::string text_box(std::string_view id, std::string_view text) {
    // One run with a drawing choice and a VML fallback, each holding its own w:txbxContent with
    // the same text and sharing one docPr id.
    return R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:docPr id=")" +
           std::string(id) +
           R"(" name="Box"/><wps:txbx><w:txbxContent><w:p><w:r><w:t>)" + std::string(text) +
           R"(</w:t></w:r></w:p></w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice>)"
           R"(<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>)" +
           std::string(text) + R"(</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)";
}

TEST(DocxWrite, TextBoxesSharingAnIdAreWrittenEachIntoItsOwnDrawing) {
    Package original = DocxBuilder()
                           .body("<w:p>" + text_box("3", "first") + text_box("5", "keep") + "</w:p><w:p>" +
                                 text_box("3", "second") + "</w:p>")
                           .build();
    Document doc = read(original);
    (*doc.story_mut("tbx:3#2"))[0] = model::Block{paragraph_with("edited second")};

    Element body = *root_of(saved(doc), "word/document.xml").child("w:body");
    std::vector<const Element*> contents;
    body.find_all("w:txbxContent", contents);
    // Three drawings with two contents each give six w:txbxContent elements, and both contents of
    // a drawing receive the same blocks.
    ASSERT_EQ(contents.size(), 6u);
    std::vector<std::string> texts;
    for (const Element* c : contents) texts.push_back(c->text());
    // The drawing and its legacy fallback alike; the first box with id 3 keeps its text.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "first", "keep", "keep", "edited second", "edited second"}));

    // Editing the first writes only the first; the saved file reads back with both.
    Document again = read(saved(doc));
    (*again.story_mut("tbx:3"))[0] = model::Block{paragraph_with("edited first")};
    Document reread = read(saved(again));
    EXPECT_EQ((*reread.story("tbx:3"))[0].paragraph()->plain_text(), "edited first");
    EXPECT_EQ((*reread.story("tbx:3#2"))[0].paragraph()->plain_text(), "edited second");
    EXPECT_EQ((*reread.story("tbx:5"))[0].paragraph()->plain_text(), "keep");
}

TEST(DocxWrite, HeaderAddedByEditingIsWritten) {
    Document doc = read(DocxBuilder().build());
    // What adding a header does to the package: a part and a relationship.
    doc.package.set("word/header9.xml", bytes(DocxBuilder::root("w:hdr", "<w:p/>")));
    // add_relationship returns the new id; save reads the main part's relationships again, so
    // write_headers can find this one.
    const std::string id = doc.package.add_relationship(doc.main_part, rel("header"), "header9.xml");
    doc.headers[id] = {model::Block{paragraph_with("new header")}};
    // Marking the new key is what makes save write the header's blocks into the new part.
    doc.story_mut("hdr:" + id);
    EXPECT_EQ(root_of(saved(doc), "word/header9.xml").text(), "new header");
}

TEST(DocxWrite, MacroDocumentStaysMacroDocument) {
    Package original = DocxBuilder().part("rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                                          "vbaProject.bin", std::string("VBA\x00\x01", 5))
                           .build();
    std::string types = R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                        R"(<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
                        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.ms-word.document.macroEnabled.main+xml"/></Types>)";
    // Replaces the builder's content types, so the comparison below checks these exact bytes.
    original.set("[Content_Types].xml", bytes(types));
    Document doc = read(original);
    // Plain save never drops the macro project or changes the main content type, so both parts
    // keep their bytes.
    Package out = saved(doc);
    EXPECT_EQ(text(out.get("[Content_Types].xml")), types);
    EXPECT_EQ(text(out.get("word/vbaProject.bin")), std::string("VBA\x00\x01", 5));
}

// ---- Saving as another member of the family ----------------------------------

constexpr std::string_view kVbaRel = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
// The main part's content type each DocxKind is expected to get through save_as.
constexpr std::string_view kDocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr std::string_view kDocmType = "application/vnd.ms-word.document.macroEnabled.main+xml";
constexpr std::string_view kDotxType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

// A macro document: the project, its data part with its own relationship,
// content types for both.
Package macro_document() {
    // vbaData.xml is reached only through the project's own relationship part, so dropping the
    // project must follow that relationship too.
    Package p = DocxBuilder()
                    .part("rId9", std::string(kVbaRel), "vbaProject.bin", std::string("VBA\x00\x01", 5))
                    .part("", "", "vbaData.xml", "<wne:vbaSuppData xmlns:wne=\"x\"/>")
                    .part("", "", "_rels/vbaProject.bin.rels",
                          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                          R"(<Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2006/relationships/wordVbaData" Target="vbaData.xml"/></Relationships>)")
                    .build();
    // Besides the main part, the Override for vbaData.xml is the one entry that must disappear
    // when the project is dropped.
    p.set("[Content_Types].xml",
          bytes(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                R"(<Default Extension="xml" ContentType="application/xml"/>)"
                R"(<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
                R"(<Override PartName="/word/document.xml" ContentType=")" + std::string(kDocmType) + R"("/>)"
                R"(<Override PartName="/word/vbaData.xml" ContentType="application/vnd.ms-word.vbaData+xml"/></Types>)"));
    return p;
}

// Returns the ContentType of the Override naming "/word/document.xml", compared exactly as
// written; the two placeholder strings make a failed check show which lookup failed.
std::string main_type(const Package& p) {
    auto types = p.xml("[Content_Types].xml");
    if (!types) return "<no content types>";
    for (const auto& n : types->root.children)
        if (const Element* e = n.element(); e && e->attr("PartName") && *e->attr("PartName") == "/word/document.xml")
            return *e->attr("ContentType");
    return "<no override>";
}

TEST(DocxWrite, SaveAsSetsTheMainContentTypeAndDropsMacrosWhereTheyCannotGo) {
    struct Case {
        DocxKind kind;
        std::string_view type;
        bool keeps_macros;
    };
    for (const Case& c : {Case{DocxKind::Document, kDocxType, false}, Case{DocxKind::Template, kDotxType, false},
                          Case{DocxKind::MacroDocument, kDocmType, true}}) {
        SCOPED_TRACE(std::string(c.type));
        // Each case reads a fresh macro document, because dropping the project changes the
        // package.
        Document doc = read(macro_document());
        auto out = doc.save_as(c.kind);
        ASSERT_TRUE(out.ok());
        auto p = Package::read(*out);
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(main_type(*p), c.type);
        EXPECT_EQ(p->has("word/vbaProject.bin"), c.keeps_macros);
        EXPECT_EQ(p->has("word/vbaData.xml"), c.keeps_macros);
        EXPECT_EQ(p->has("word/_rels/vbaProject.bin.rels"), c.keeps_macros);
        bool has_rel = false;
        for (const Relationship& r : p->relationships("word/document.xml")) has_rel = has_rel || r.type == kVbaRel;
        EXPECT_EQ(has_rel, c.keeps_macros);
        const std::string types = text(p->get("[Content_Types].xml"));
        EXPECT_EQ(types.find("vbaData.xml") != std::string::npos, c.keeps_macros);
        // The main Override already has the macro type, so set_main_content_type returns without
        // rewriting the content types part.
        if (c.keeps_macros) {  // nothing to change: the content types keep their bytes
            EXPECT_EQ(types, text(macro_document().get("[Content_Types].xml")));
        }
    }
    // A plain document saved as a macro document gets the macro type only.
    Document plain = read(DocxBuilder().build());
    // The builder's plain package gets the macro type only, by updating the main part's Override
    // or adding one.
    auto out = plain.save_as(DocxKind::MacroDocument);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(main_type(*Package::read(*out)), kDocmType);
}

// ---- Files made by other programs --------------------------------------------

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives empty bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string brief(const Element& e) {
    std::string out;
    xml::serialize_element(e, out);
    // Cuts long serialisations to 300 characters plus "..." so the failure report stays readable.
    return out.size() > 300 ? out.substr(0, 300) + "..." : out;
}

// Where two trees first differ, as a path of element names, for the report.
std::string first_difference(const Element& a, const Element& b, const std::string& path = "") {
    std::string here = path + "/" + a.name;
    // Name and attributes are compared before children, so an attribute change is reported at the
    // element that carries it.
    if (a.name != b.name || a.attrs != b.attrs) return here + "\n  was " + brief(a) + "\n  now " + brief(b);
    std::size_t n = std::min(a.children.size(), b.children.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.children[i];
        const auto& y = b.children[i];
        // Only the first differing child pair counts: two elements recurse deeper, anything else
        // is reported by child index.
        if (x == y) continue;
        if (x.element() && y.element()) return first_difference(*x.element(), *y.element(), here);
        return here + " child " + std::to_string(i) + "\n  was " + brief(a) + "\n  now " + brief(b);
    }
    // Reached when all shared children match but the counts differ; for example, with 3 children
    // before and 2 after, the report reads "/w:document has 3 children, now 2".
    return here + " has " + std::to_string(a.children.size()) + " children, now " +
           std::to_string(b.children.size()) + "\n  was " + brief(a) + "\n  now " + brief(b);
}

// Whitespace and XML comments between elements are layout of the file, not
// content: the model drops them where it reads structure. Text of leaf
// elements (w:t) stays.
void drop_formatting_between_elements(Element& e) {
    // Only elements with element children lose whitespace text, so a w:t holding only a space
    // keeps it.
    bool has_elements = false;
    for (const auto& n : e.children) has_elements = has_elements || n.is_element();
    if (has_elements) {
        std::erase_if(e.children, [](const xml::Node& n) {
            // Raw nodes, such as XML comments, are dropped wherever elements sit beside them.
            if (n.is_raw()) return true;
            const xml::Text* t = n.text();
            return t && t->value.find_first_not_of(" \t\r\n") == std::string::npos;
        });
    }
    for (auto& n : e.children)
        if (Element* c = n.element()) drop_formatting_between_elements(*c);
}

// Every .docx and .docm of the corpus opens, and saving it changes nothing
// but the main part, which reads back as the same element tree.
TEST(DocxCorpus, SaveWritesBackWhatWasRead) {
    // The corpus location comes from the build; without the directory the test is skipped instead
    // of failing.
    std::filesystem::path dir = std::filesystem::path(PENDRA_CORPUS_DIR) / "docx";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        auto ext = entry.path().extension().string();
        // The extension is lower-cased so ".DOCX" and ".Docm" files are tested as well.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".docx" || ext == ".docm") files.push_back(entry.path());
    }
    // Sorting gives a stable order, so failures are reported the same way on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        Bytes input = read_file(path);
        auto doc = Document::open(input);
        ASSERT_TRUE(doc.ok()) << doc.message();
        auto original = Package::read(input);
        ASSERT_TRUE(original.ok());

        auto out = doc->save();
        ASSERT_TRUE(out.ok()) << out.message();
        auto written = Package::read(*out);
        ASSERT_TRUE(written.ok()) << written.message();

        // No part may be added or lost when saving.
        EXPECT_EQ(written->order().size(), original->order().size());
        for (const std::string& name : original->order()) {
            // The main part is always reserialised, so it is compared as a tree below instead of
            // as bytes.
            if (name == doc->main_part) continue;
            const Bytes* before = original->get(name);
            const Bytes* after = written->get(name);
            ASSERT_TRUE(after) << name << " is missing";
            EXPECT_TRUE(*before == *after) << name << " changed";
        }
        auto before = original->xml(doc->main_part);
        auto after = written->xml(doc->main_part);
        ASSERT_TRUE(before && after);
        // Both trees are normalised the same way, so formatting between elements is not reported
        // as a difference.
        drop_formatting_between_elements(before->root);
        drop_formatting_between_elements(after->root);
        if (!(before->root == after->root))
            ADD_FAILURE() << "the main part reads back differently at "
                          << first_difference(before->root, after->root);
    }
}

}  // namespace
}  // namespace engine::document
