/*
 * Checks the blank package from several sides: its parts and their declarations, well-formedness
 * under xmllint, what the document reader makes of it, the order of the style sheet, one heading
 * style, and a PDF conversion by soffice that pdfinfo inspects. Tests that need external programs
 * skip themselves when have() cannot find them, and keep their files in a TempDir that is removed
 * afterwards. run() and field() turn those programs' text output into values the assertions can
 * compare.
 */
#include "engine/newdoc/newdoc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/document/document.h"

namespace engine::newdoc {
namespace {

namespace fs = std::filesystem;
using vaxo_core::Bytes;

// A copy of the declaration the parts must begin with, kept apart from the one newdoc.cpp writes,
// so that a change there makes the parts test fail.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// A private scratch folder, removed again at the end of the test.
class TempDir {
public:
    // mkdtemp replaces XXXXXX in the buffer and creates the folder; if it fails, path_ stays empty
    // and the tests that use it stop at their ASSERT_FALSE.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "newdoc-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    // Removal errors are reported into ec and ignored; an empty path is skipped, so nothing is
    // removed when creation failed.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Writes the bytes unchanged in binary mode, replacing any file already there.
void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Asks the shell for the program with command -v and discards its output; a zero exit status means
// it was found.
bool have(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Collects everything the command writes to standard output, up to 512 bytes per read, and returns
// an empty string if popen fails; standard error is captured only when the command redirects it
// itself.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

// The value of one "Name:   value" line of pdfinfo's report.
std::string field(const std::string& info, const std::string& name) {
    // Finds the first "name:"; e.g. with "Pages:          1\n", start skips the spaces after the
    // colon and the result is "1". A missing name gives an empty string.
    std::size_t at = info.find(name + ":");
    if (at == std::string::npos) return "";
    std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    std::size_t end = info.find('\n', start);
    return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Checks the part order, that each part begins with the declaration and parses, that the main part
// is word/document.xml, and the application name.
TEST(Blank, HasTheExpectedPartsEachWithTheDeclaration) {
    auto p = blank();
    EXPECT_EQ(p.order(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                   "word/_rels/document.xml.rels", "word/styles.xml",
                                                   "word/settings.xml", "word/numbering.xml", "docProps/app.xml"}));
    for (const std::string& name : p.order()) {
        const Bytes* b = p.get(name);
        ASSERT_TRUE(b);
        std::string text(b->begin(), b->end());
        EXPECT_TRUE(text.starts_with(kDeclaration)) << name;
        EXPECT_TRUE(p.xml(name)) << name << " does not parse";
    }
    EXPECT_EQ(p.main_document_part(), "word/document.xml");
    auto app = p.xml("docProps/app.xml");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->root.child("Application")->text(), "Pendra Office");
}

TEST(Blank, EveryPartIsWellFormedForXmllint) {
    if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    auto p = blank();
    int i = 0;
    for (const std::string& name : p.order()) {
        // Parts are written under numbered file names because names such as _rels/.rels or
        // [Content_Types].xml contain folders or brackets.
        fs::path file = dir.path() / ("part" + std::to_string(i++) + ".xml");
        write_file(file, *p.get(name));
        // Silent and successful, or the complaint and the exit status.
        EXPECT_EQ(run("xmllint --noout '" + file.string() + "' 2>&1; echo status $?"), "status 0\n") << name;
    }
}

TEST(Blank, ReadsAsOneLetterPageWithOneInchMargins) {
    // Reads the package through the document model, whose measures are in points: 12240 twentieths
    // arrive as 612 and 720 as 36.
    auto read = document::Document::from_package(blank());
    ASSERT_TRUE(read.ok()) << read.message();
    const document::Document& doc = *read;
    ASSERT_EQ(doc.body.size(), 1u);
    ASSERT_TRUE(doc.body[0].paragraph());
    EXPECT_TRUE(doc.body[0].paragraph()->inlines.empty());
    auto sections = doc.sections();
    ASSERT_EQ(sections.size(), 1u);
    const document::Section& s = sections[0].second;
    EXPECT_EQ(s.page_width, 612);
    EXPECT_EQ(s.page_height, 792);
    EXPECT_EQ(s.margin_top, 72);
    EXPECT_EQ(s.margin_bottom, 72);
    EXPECT_EQ(s.margin_left, 72);
    EXPECT_EQ(s.margin_right, 72);
    EXPECT_EQ(s.header_distance, 36);
    EXPECT_EQ(s.column_space, 36);
    EXPECT_EQ(doc.default_tab_stop, 36);
    EXPECT_EQ(doc.compatibility_mode, 15);
    EXPECT_EQ(doc.styles.styles_part, "word/styles.xml");
    EXPECT_EQ(doc.styles.numbering_part, "word/numbering.xml");
    EXPECT_EQ(doc.styles.default_language, "en-US");
    EXPECT_TRUE(doc.compat_notes.empty());
}

TEST(Blank, StyleSheetHoldsTheStylesInOrder) {
    auto parsed = vaxo_core::xml::parse(styles_xml());
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> ids;
    // Collects the w:styleId of each direct w:style child of the root, which skips w:docDefaults.
    for (const auto& n : parsed->root.children)
        if (const auto* e = n.element(); e && e->name == "w:style") ids.push_back(*e->attr("w:styleId"));
    EXPECT_EQ(ids, (std::vector<std::string>{"Normal", "Heading1", "Heading2", "Heading3", "Heading4", "Title",
                                             "Subtitle", "Quote", "NoSpacing", "ListParagraph", "Header", "Footer",
                                             "DefaultParagraphFont", "Hyperlink", "Strong", "Emphasis",
                                             "TableNormal", "TableGrid", "FootnoteText", "FootnoteReference"}));
}

TEST(Blank, Heading) {
    // Heading 4 is the italic case with a zero-based outline level of 3; heading 1 is then checked
    // to have no w:i.
    auto h = vaxo_core::xml::parse(heading(4, 22, "2F5496", 40, true));
    ASSERT_TRUE(h.ok());
    const auto& e = h->root;
    EXPECT_EQ(*e.attr("w:styleId"), "Heading4");
    EXPECT_EQ(*e.child_val("w:name"), "heading 4");
    EXPECT_EQ(*e.child("w:pPr")->child_val("w:outlineLvl"), "3");
    EXPECT_EQ(*e.child("w:pPr")->child("w:spacing")->attr("w:before"), "40");
    EXPECT_TRUE(e.child("w:rPr")->child("w:i"));
    EXPECT_EQ(*e.child("w:rPr")->child_val("w:color"), "2F5496");
    EXPECT_EQ(*e.child("w:rPr")->child_val("w:sz"), "22");
    auto plain = vaxo_core::xml::parse(heading(1, 32, "2F5496", 240, false));
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->root.child("w:rPr")->child("w:i"));
}

// An independent reader must take the blank document: one Letter page.
TEST(Blank, LibreOfficeConvertsItToOneLetterPage) {
    if (!have("soffice") || !have("pdfinfo")) GTEST_SKIP() << "soffice or pdfinfo is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Goes through Document::save, so the file converted is the model's saved form, not the raw
    // blank package.
    auto doc = document::Document::from_package(blank());
    ASSERT_TRUE(doc.ok());
    auto bytes = doc->save();
    ASSERT_TRUE(bytes.ok());
    fs::path file = dir.path() / "blank.docx";
    write_file(file, *bytes);
    // A private user profile in the scratch folder keeps the conversion apart from the user's own
    // profile.
    std::string profile = "file://" + (dir.path() / "profile").string();
    std::string cmd = "soffice -env:UserInstallation=" + profile + " --headless --convert-to pdf --outdir '" +
                      dir.path().string() + "' '" + file.string() + "' >/dev/null 2>&1";
    // The PDF takes the input's base name, blank.pdf, and lands in the output folder.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string info = run("pdfinfo '" + (dir.path() / "blank.pdf").string() + "' 2>&1");
    EXPECT_EQ(field(info, "Pages"), "1") << info;
    // pdfinfo prints the size in points followed by more text, so only the start is compared.
    EXPECT_TRUE(field(info, "Page size").starts_with("612 x 792 pts")) << info;
}

}  // namespace
}  // namespace engine::newdoc
