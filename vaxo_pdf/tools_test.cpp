// Notes, page turns and text fixes as incremental updates, judged by qpdf
// and poppler.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_pdf/file.h"
#include "vaxo_pdf/pdf.h"
#include "vaxo_pdf/testing/pdf_testing.h"

namespace vaxo_pdf {
namespace {

using namespace vaxo_pdf::testing;

// Uses EXPECT rather than ASSERT because it returns a value; on an open failure it gives no pages,
// so the caller's own checks fail.
std::vector<Ref> pages_of(const Bytes& bytes) {
    Result<File> f = File::open(bytes);
    EXPECT_TRUE(f.ok());
    return f ? f->pages().value() : std::vector<Ref>{};
}

nlohmann::json info_of(const Bytes& bytes) {
    Result<std::string> info = pdf_info(bytes, "");
    EXPECT_TRUE(info.ok());
    // On failure an empty object is parsed, so the test goes on to its own checks.
    return nlohmann::json::parse(info ? *info : "{}");
}

// Text without white space: rotated pages break lines where they like.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

bool is_prefix(const Bytes& a, const Bytes& b) {
    // The check is strict: equal bytes don't count, since an update must add something.
    return a.size() < b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A file and what the edits are checked against.
struct Subject {
    std::string name;
    Bytes bytes;
    bool xref_stream;
};

std::vector<Subject> subjects(const TempDir& dir) {
    std::vector<Subject> out;
    // The two generated samples are always present. The corpus files join only when they exist,
    // since read_bytes gives empty bytes for a missing file.
    out.push_back({"classic table", read_bytes(make_sample(dir, "classic.pdf", false)), false});
    out.push_back({"cross-reference stream", read_bytes(make_sample(dir, "packed.pdf", true)), true});
    std::string corpus = std::string(PENDRA_CORPUS_DIR) + "/pdf/";
    Bytes stream_file = read_bytes(corpus + "pdfjs-160F-2019.pdf");
    if (!stream_file.empty()) out.push_back({"corpus, cross-reference stream", stream_file, true});
    Bytes table_file = read_bytes(corpus + "opf-lorem-ipsum.pdf");
    if (!table_file.empty()) out.push_back({"corpus, classic table", table_file, false});
    return out;
}

// One step of a chain of edits: the previous bytes are a prefix, the new
// section is of the same kind, and qpdf finds nothing wrong.
void expect_clean_update(const TempDir& dir, const Bytes& before, const Result<Bytes>& after, bool xref_stream) {
    ASSERT_TRUE(after.ok()) << after.message();
    EXPECT_TRUE(is_prefix(before, *after));
    // The newly appended section, capped at its last 4096 bytes, is searched: a classic-table
    // update has a trailer keyword and a cross-reference-stream update does not.
    std::string tail(after->end() - std::min<std::size_t>(after->size() - before.size(), 4096), after->end());
    EXPECT_EQ(tail.find("trailer") == std::string::npos, xref_stream) << tail;
    std::string path = dir.path("step.pdf");
    // Each step overwrites step.pdf. The pdfinfo, pdftotext and pdffonts calls below read that
    // file, so each must come after the expect_clean_update of the bytes it checks.
    write_bytes(path, *after);
    Ran check = run("qpdf --check " + quote(path));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    // qpdf may exit with 0 yet still warn, so warnings are checked separately.
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
}

TEST(Tools, NotesTurnsAndTextFixesChainCleanly) {
    TempDir dir;
    for (const Subject& s : subjects(dir)) {
        SCOPED_TRACE(s.name);
        std::vector<Ref> pages = pages_of(s.bytes);
        ASSERT_FALSE(pages.empty());
        Ref first = pages[0];

        // The note text has accented letters and an omega, so it must be stored as UTF-16BE and
        // come back through pdf_info unchanged.
        Result<Bytes> noted = pdf_add_note(s.bytes, first.num, first.gen, 100, 700, "Première remarque Ω", "Ana",
                                           "20250314092653");
        expect_clean_update(dir, s.bytes, noted, s.xref_stream);
        nlohmann::json info = info_of(*noted);
        ASSERT_FALSE(info["pages"][0]["notes"].empty());
        nlohmann::json note = info["pages"][0]["notes"].back();
        EXPECT_EQ(note["text"], "Première remarque Ω");
        EXPECT_EQ(note["author"], "Ana");

        // A second edit of the updated file, then a third.
        Result<Bytes> edited = pdf_edit_note(*noted, note["object"], note["generation"], "Changed words", "20250314100000");
        expect_clean_update(dir, *noted, edited, s.xref_stream);
        EXPECT_EQ(info_of(*edited)["pages"][0]["notes"].back()["text"], "Changed words");

        Result<Bytes> turned = pdf_rotate(*edited, first.num, first.gen, -90);
        expect_clean_update(dir, *edited, turned, s.xref_stream);
        Ran pdfinfo = run("pdfinfo -f 1 -l 1 " + quote(dir.path("step.pdf")));
        // squeeze removes all spacing, so the match doesn't depend on how pdfinfo lays out its
        // columns; a turn of -90 must read as 270.
        EXPECT_NE(squeeze(pdfinfo.out).find("Page1rot:270"), std::string::npos) << pdfinfo.out;

        TextFix fix;
        // In the bottom margin, where no page of the table has words.
        fix.cover = {70, 15, 300, 15, 300, 35, 70, 35};
        fix.cover_colour = {1, 1, 1};
        fix.text_colour = {0.2, 0, 0.5};
        // The text is 12 units high at (72, 20), inside the cover strip that runs from y 15 to 35.
        fix.matrix = {12, 0, 0, 12, 72, 20};
        fix.font = "Times-Bold";
        // ü and ß have WinAnsi codes, so this text passes to_win_ansi.
        fix.text = "Grüße aus Zürich";
        Result<Bytes> fixed = pdf_replace_text(*turned, first.num, first.gen, fix);
        expect_clean_update(dir, *turned, fixed, s.xref_stream);
        std::string text = pdf_text(dir.path("step.pdf"));
        EXPECT_NE(squeeze(text).find("GrüßeausZürich"), std::string::npos) << text;
        Ran fonts = run("pdffonts " + quote(dir.path("step.pdf")));
        EXPECT_NE(fonts.out.find("Times-Bold"), std::string::npos) << fonts.out;

        // A second text fix takes the next font name.
        fix.text = "Noch mehr";
        fix.font = "Courier";
        fix.cover = {70, 42, 300, 42, 300, 60, 70, 60};
        fix.matrix = {12, 0, 0, 12, 72, 46};
        Result<Bytes> again = pdf_replace_text(*fixed, first.num, first.gen, fix);
        expect_clean_update(dir, *fixed, again, s.xref_stream);
        EXPECT_NE(squeeze(pdf_text(dir.path("step.pdf"))).find("Nochmehr"), std::string::npos);
        std::string all(again->begin(), again->end());
        // The first fix took VaxoF1, so the second must have added VaxoF2.
        EXPECT_NE(all.find("/VaxoF2"), std::string::npos);

        // Removing the note writes the whole file: its text is gone for good.
        Result<Bytes> removed = pdf_remove_note(*again, first.num, first.gen, note["object"]);
        ASSERT_TRUE(removed.ok()) << removed.message();
        std::string path = dir.path("removed.pdf");
        write_bytes(path, *removed);
        Ran check = run("qpdf --check " + quote(path));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        std::string bytes(removed->begin(), removed->end());
        // Neither the edited wording nor the original one may be found anywhere in the rewritten
        // bytes.
        EXPECT_EQ(bytes.find("Changed words"), std::string::npos);
        EXPECT_EQ(bytes.find("Premi"), std::string::npos);
        // Either no notes remain, or the last one is not the removed note.
        EXPECT_TRUE(info_of(*removed)["pages"][0]["notes"].empty() ||
                    info_of(*removed)["pages"][0]["notes"].back()["text"] != "Changed words");
        // The drawn text fix must survive the full rewrite.
        EXPECT_NE(squeeze(pdf_text(path)).find("Nochmehr"), std::string::npos);
    }
}

TEST(Tools, UpdateMendsTheFilesEnding) {
    TempDir dir;
    Bytes sample = read_bytes(make_sample(dir, "s.pdf", false));
    std::vector<Ref> pages = pages_of(sample);
    // "%%EOF" without a line end.
    Bytes bare = sample;
    while (bare.back() == '\n' || bare.back() == '\r') bare.pop_back();
    // The file now ends right after %%EOF with no line end; the appended update must still come
    // out clean.
    Result<Bytes> turned = pdf_rotate(bare, pages[0].num, pages[0].gen, 90);
    expect_clean_update(dir, bare, turned, false);

    // A Size below the numbers in use: new objects go above the highest.
    std::string text(sample.begin(), sample.end());
    std::size_t at = text.rfind("/Size ");
    ASSERT_NE(at, std::string::npos);
    // The first digit of the Size value is overwritten with 2, and a second digit is blanked if
    // there is one, so a Size of 9 or of 15 becomes 2.
    text[at + 6] = '2';
    if (text[at + 7] >= '0' && text[at + 7] <= '9') text[at + 7] = ' ';
    Bytes low(text.begin(), text.end());
    Result<File> f = File::open(low);
    ASSERT_TRUE(f.ok());
    // xref is ordered by number, so its last key is the highest object number in use.
    std::uint32_t highest = f->xref.rbegin()->first;
    Result<Bytes> noted = pdf_add_note(low, pages[0].num, pages[0].gen, 10, 10, "n", "a", "20250101000000");
    expect_clean_update(dir, low, noted, false);
    EXPECT_GT(info_of(*noted)["pages"][0]["notes"][0]["object"].get<std::uint32_t>(), highest);
}

TEST(Tools, Refusals) {
    TempDir dir;
    Bytes sample = read_bytes(make_sample(dir, "s.pdf", false));
    std::vector<Ref> pages = pages_of(sample);
    Ref p = pages[0];
    // The page box is [0 0 612 792]: its top-left corner is on the page.
    EXPECT_TRUE(pdf_add_note(sample, p.num, p.gen, 0, 792, "t", "a", "20250101000000").ok());
    EXPECT_EQ(pdf_add_note(sample, p.num, p.gen, 0, 793, "t", "a", "").message(), "That place is off the page.");
    EXPECT_EQ(pdf_add_note(sample, 1, 0, 10, 10, "t", "a", "").message(), "That is not a page.");
    // A wrong generation is refused the same way as a non-page.
    EXPECT_EQ(pdf_add_note(sample, p.num, p.gen + 1, 10, 10, "t", "a", "").message(), "That is not a page.");
    EXPECT_EQ(pdf_add_note(sample, 9999, 0, 10, 10, "t", "a", "").message(), "That is not a page.");
    // Object p is a page, not a Text note.
    EXPECT_EQ(pdf_edit_note(sample, p.num, p.gen, "t", "").message(), "That is not a note.");
    EXPECT_EQ(pdf_remove_note(sample, p.num, p.gen, 1).message(), "That note is not on this page.");
    EXPECT_EQ(pdf_rotate(sample, p.num, p.gen, 45).message(), "A page can only be turned in quarter turns.");
    // Object 1 is not a page in the sample, so pdf_rotate's own message is returned.
    EXPECT_EQ(pdf_rotate(sample, 1, 0, 90).message(), "That page can't be read.");
    TextFix fix;
    fix.font = "Helvetica";
    fix.text = "Ω";
    // Ω has no WinAnsi code.
    EXPECT_EQ(pdf_replace_text(sample, p.num, p.gen, fix).message(), "That text can't be changed.");
    fix.text = "fine";
    fix.font = "Arial";
    // Arial is not one of the standard font names.
    EXPECT_EQ(pdf_replace_text(sample, p.num, p.gen, fix).message(), "That text can't be changed.");

    // The output of pdf_protect is encrypted, so each edit below is refused by open_plain before
    // the page or the text is looked at.
    Result<Bytes> locked = pdf_protect(sample, "pw", system_random());
    ASSERT_TRUE(locked.ok());
    const std::string text_msg = "This PDF is protected with a password; that can't be changed in it yet.";
    EXPECT_EQ(pdf_add_note(*locked, p.num, p.gen, 10, 10, "t", "a", "").message(), text_msg);
    EXPECT_EQ(pdf_replace_text(*locked, p.num, p.gen, fix).message(), text_msg);
    EXPECT_EQ(pdf_rotate(*locked, p.num, p.gen, 90).message(),
              "This PDF is protected with a password; its pages can't be turned yet.");
    Bytes junk{'n', 'o', 'p', 'e'};
    // This message comes from File::open, passed through by open_plain.
    EXPECT_EQ(pdf_rotate(junk, 1, 0, 90).message(), "This is not a PDF file.");
    EXPECT_FALSE(pdf_locked(junk));
}

TEST(Tools, RotationIsNormalised) {
    TempDir dir;
    Bytes sample = read_bytes(make_sample(dir, "s.pdf", true));
    // The second page of the object-stream sample.
    Ref p = pages_of(sample)[1];
    // Negative angles, angles over a full turn and multiples of 360 all normalise into 0–359.
    for (auto [degrees, want] : {std::pair{-90, 270}, {450, 90}, {0, 0}, {180, 180}, {-720, 0}}) {
        Result<Bytes> out = pdf_rotate(sample, p.num, p.gen, degrees);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(info_of(*out)["pages"][1]["rotate"], want) << degrees;
    }
}

}  // namespace
}  // namespace vaxo_pdf
