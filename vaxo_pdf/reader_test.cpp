// Opening PDF files: the corpus, hand-made structures and hostile input.
#include <gtest/gtest.h>

#include <filesystem>

#include "vaxo_pdf/file.h"
#include "vaxo_pdf/pdf.h"
#include "vaxo_pdf/testing/pdf_testing.h"
#include "vaxo_pdf/writer.h"

namespace vaxo_pdf {
namespace {

using namespace vaxo_pdf::testing;

// Runs pdfinfo and reads the integer after the six characters of "Pages:", since atoi skips the
// spaces between. Gives -1 when there is no such line, which never equals a real page count.
int poppler_pages(const std::string& path) {
    Ran r = run("pdfinfo " + quote(path));
    std::size_t at = r.out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 6);
}

// Sorted so that each run visits the files in the same order. A missing folder gives an empty list
// instead of reaching directory_iterator, which would throw.
std::vector<std::string> corpus_files(const std::string& folder) {
    std::vector<std::string> out;
    std::string dir = std::string(PENDRA_CORPUS_DIR) + "/" + folder;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".pdf") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every corpus PDF opens and finds the pages poppler finds; written again
// whole, it is clean for qpdf and reads the same text.
TEST(Reader, EveryCorpusPdfOpensAndRewritesCleanly) {
    std::vector<std::string> files = corpus_files("pdf");
    // Without a corpus the test is reported as skipped, not as passed.
    if (files.empty()) GTEST_SKIP() << "no corpus";
    TempDir dir;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Bytes bytes = read_bytes(path);
        Result<File> f = File::open(bytes);
        ASSERT_TRUE(f.ok()) << f.message();
        Result<std::vector<Ref>> pages = f->pages();
        ASSERT_TRUE(pages.ok());
        EXPECT_EQ(static_cast<int>(pages->size()), poppler_pages(path));
        // The rewrite works from the parsed File, not from the bytes, so it writes out what the
        // reader understood.
        Result<Bytes> whole = rewrite(*f, {});
        ASSERT_TRUE(whole.ok());
        std::string out = dir.path("whole.pdf");
        write_bytes(out, *whole);
        // qpdf exits 0 when clean, 3 with warnings, 2 with errors: the copy
        // must be no worse than the original (some corpus files are damaged).
        auto rank = [](int code) { return code == 0 ? 0 : code == 3 ? 1 : 2; };
        Ran check = run("qpdf --check " + quote(out));
        Ran original = run("qpdf --check " + quote(path));
        EXPECT_LE(rank(check.exit_code), rank(original.exit_code)) << check.out;
        // The copy's extracted text must match the source exactly, so the rewrite may lose nothing
        // pdf_text finds.
        EXPECT_EQ(pdf_text(out), pdf_text(path));
    }
    // Encrypted corpus files are only opened, with no password. EXPECT, unlike the ASSERTs above,
    // records a failure and goes on to the next file.
    for (const std::string& path : corpus_files("pdf-encrypted")) {
        Result<File> f = File::open(read_bytes(path));
        EXPECT_TRUE(f.ok()) << path << ": " << (f ? "" : f.message());
    }
}

TEST(Reader, HeaderWithinTheFirstKilobyte) {
    TempDir dir;
    Bytes sample = read_bytes(make_sample(dir, "s.pdf", false));
    Bytes junk3 = sample;
    // Three junk bytes before the header shift every offset in the file by three, yet opening
    // still succeeds.
    junk3.insert(junk3.begin(), {'a', 'b', 'c'});
    Result<File> f = File::open(junk3);
    ASSERT_TRUE(f.ok()) << f.message();
    EXPECT_EQ(f->pages()->size(), 2u);
    // The shifted file still takes an edit that qpdf reads.
    Result<Bytes> turned = pdf_rotate(junk3, (*f->pages())[0].num, 0, 90);
    ASSERT_TRUE(turned.ok()) << turned.message();
    write_bytes(dir.path("t.pdf"), *turned);
    EXPECT_EQ(run("qpdf --check " + quote(dir.path("t.pdf"))).exit_code, 0);

    Bytes far = sample;
    // 1025 spaces put the header one byte past the first kilobyte, so the file is refused.
    far.insert(far.begin(), 1025, ' ');
    EXPECT_EQ(File::open(far).message(), "This is not a PDF file.");
    Bytes none(2000, 'x');
    EXPECT_EQ(File::open(none).message(), "This is not a PDF file.");
}

TEST(Reader, PrevChainThatLoopsStopsAtTheVisitedSection) {
    Builder b;
    b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
    b.object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    b.object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]>>");
    std::string text(b.bytes().size(), ' ');
    Bytes head = b.bytes();
    text.assign(head.begin(), head.end());
    // Each entry is a one-object subsection header "num 1" and a 20-byte line with its offset
    // padded to ten digits, so every entry has a fixed size.
    auto entry = [&](unsigned num) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", b.offset(num));
        return std::to_string(num) + " 1\n" + line;
    };
    // Section one lists objects 1 and 2 and names section two as its Prev;
    // section two lists object 3 and names section one: a loop.
    std::size_t sec1 = text.size();
    // Prev starts as ten zeros because section two's offset depends on the length of section one.
    // The placeholder is then replaced by a value of the same width, so the length, and with it
    // sec2, stays right.
    std::string one = "xref\n" + entry(1) + entry(2) + "trailer\n<</Size 4 /Root 1 0 R /Prev 0000000000>>\n";
    std::size_t sec2 = sec1 + one.size();
    char padded[16];
    std::snprintf(padded, sizeof padded, "%010zu", sec2);
    one.replace(one.find("0000000000>>"), 10, padded);
    // startxref names section two, so the reader starts there, follows Prev to section one, and
    // must stop when that section's Prev leads back.
    std::string two = "xref\n" + entry(3) + "trailer\n<</Size 4 /Root 1 0 R /Prev " + std::to_string(sec1) +
                      ">>\nstartxref\n" + std::to_string(sec2) + "\n%%EOF\n";
    text += one + two;
    Bytes bytes(text.begin(), text.end());
    Result<File> f = File::open(bytes);
    ASSERT_TRUE(f.ok()) << f.message();
    // The loop is dealt with while reading the chain, so the file does not count as repaired.
    EXPECT_FALSE(f->repaired);
    // Three entries: objects 1 and 2 from section one and object 3 from section two. Neither
    // section lists object 0.
    EXPECT_EQ(f->xref.size(), 3u);
    EXPECT_EQ(f->pages()->size(), 1u);
}

TEST(Reader, HybridFileFindsObjectsInItsStream) {
    // Objects 1 and 2 are in the table; the page (3) lives in object
    // stream 4, listed only by the cross-reference stream named in XRefStm.
    Builder b;
    b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
    b.object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    std::string member = "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]>>";
    b.stream(4, "/Type /ObjStm /N 1 /First 4", "3 0 " + member);
    std::string entries;
    // Each row is six bytes, to match W [1 4 1]: the type, a four-byte big-endian second field,
    // then one byte.
    auto entry = [&](int type, std::size_t f2, int f3) {
        entries.push_back(static_cast<char>(type));
        for (int s = 24; s >= 0; s -= 8) entries.push_back(static_cast<char>((f2 >> s) & 0xFF));
        entries.push_back(static_cast<char>(f3));
    };
    // Type 2 puts object 3 at index 0 of object stream 4. The next row, type 1, gives object 4's
    // own byte offset. Index [3 2] numbers the two rows 3 and 4.
    entry(2, 4, 0);
    entry(1, b.offset(4), 0);
    b.stream(5, "/Type /XRef /W [1 4 1] /Index [3 2] /Size 6 /Filter /FlateDecode", deflate(entries));
    std::size_t stm = b.offset(5);
    // Only the classic table's trailer points to the stream, through XRefStm, so object 3 is found
    // only if that entry is followed.
    std::size_t at = b.table("/Size 6 /Root 1 0 R /XRefStm " + std::to_string(stm));
    b.startxref(at);
    Bytes bytes = b.bytes();
    Result<File> f = File::open(bytes);
    ASSERT_TRUE(f.ok()) << f.message();
    EXPECT_FALSE(f->ends_with_stream);
    Result<Indirect> page = f->load(Ref{3, 0});
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(page->value.get("Type")->is_name("Page"));
    EXPECT_EQ(f->pages()->size(), 1u);
}

// Each hostile file gets a sentence from every tool, or a result; never a
// crash, a hang or an unbounded allocation (run under ASan in CI).
TEST(Reader, HostileFilesGiveASentence) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    std::vector<Case> cases;
    auto with = [](auto build) {
        Builder b;
        build(b);
        return b.bytes();
    };
    // Catalog, page tree and one page. page_extra is placed inside the page dictionary, before its
    // closing brackets.
    auto basic = [](Builder& b, const std::string& page_extra) {
        b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
        b.object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        b.object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]" + page_extra + ">>");
    };
    // Nothing but garbage and a startxref past the end: there are no objects to rebuild from, so
    // this is the only case expected not to open.
    cases.push_back({"startxref to nowhere, nothing to rebuild from",
                     with([](Builder& b) { b.raw("garbage\nstartxref\n999999\n%%EOF\n"); }), false});
    cases.push_back({"broken table, objects intact", with([&](Builder& b) {
                         basic(b, "");
                         b.raw("xref\n0 zz\ntrailer <</Root 1 0 R>>\n");
                         b.startxref(b.offset(3) + 60);
                     }), true});
    // The table's Prev is its own offset, XRefStm points far past the end, and a stray trailer
    // after startxref gives a negative Prev.
    cases.push_back({"Prev to itself and beyond the end", with([&](Builder& b) {
                         basic(b, "");
                         std::size_t at = b.size();
                         b.table("/Size 4 /Root 1 0 R /Prev " + std::to_string(at) + " /XRefStm 99999999");
                         b.startxref(at);
                         b.raw("trailer <</Prev -5>>");
                     }), true});
    cases.push_back({"huge Length", with([&](Builder& b) {
                         basic(b, " /Contents 4 0 R");
                         b.object(4, "<</Length 99999999999999>>\nstream\nBT ET\nendstream");
                         b.startxref(b.table("/Size 5 /Root 1 0 R"));
                     }), true});
    // Length refers to the very object whose stream it measures, so resolving it means loading
    // that object again.
    cases.push_back({"Length that refers to its own stream", with([&](Builder& b) {
                         basic(b, " /Contents 4 0 R");
                         b.object(4, "<</Length 4 0 R>>\nstream\nBT ET\nendstream");
                         b.startxref(b.table("/Size 5 /Root 1 0 R"));
                     }), true});
    cases.push_back({"deep nesting", with([&](Builder& b) {
                         basic(b, " /Deep " + std::string(100000, '[') + std::string(100000, ']'));
                         b.object(4, std::string(200000, '<') );
                         b.startxref(b.table("/Size 5 /Root 1 0 R"));
                     }), true});
    cases.push_back({"Flate bomb in an object stream", with([&](Builder& b) {
                         b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
                         // 80u << 20 is 80 MiB of spaces, which deflate to a small stream. The
                         // page tree, object 2, exists only inside it, through the single type 2
                         // row of the cross-reference stream.
                         std::string bomb = deflate(std::string(80u << 20, ' '));
                         b.stream(4, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", bomb);
                         std::string entries;
                         for (int v : {2, 0, 0, 0, 4, 0}) entries.push_back(static_cast<char>(v));
                         b.stream(5, "/Type /XRef /W [1 4 1] /Index [2 1] /Size 6 /Root 1 0 R", entries);
                         b.raw("xref\n0 0\ntrailer <</Size 6 /Root 1 0 R /XRefStm " + std::to_string(b.offset(5)) + ">>\n");
                         b.startxref(b.size() - 40 - std::to_string(b.offset(5)).size());
                     }), true});
    cases.push_back({"cross-reference stream that claims millions of entries", with([&](Builder& b) {
                         basic(b, "");
                         // Index claims four billion entries, but W [0 0 0] gives zero-byte rows
                         // and the stream is empty, so the data size gives no bound on the count.
                         b.stream(5, "/Type /XRef /W [0 0 0] /Index [0 4000000000] /Size 4000000000 /Root 1 0 R", "");
                         b.startxref(b.offset(5));
                     }), true});
    cases.push_back({"object stream with a huge N", with([&](Builder& b) {
                         b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
                         b.stream(4, "/Type /ObjStm /N 999999999 /First 0", "2 0");
                         std::string entries;
                         for (int v : {2, 0, 0, 0, 4, 0}) entries.push_back(static_cast<char>(v));
                         b.stream(5, "/Type /XRef /W [1 4 1] /Index [2 1] /Size 6 /Root 1 0 R", entries);
                         b.startxref(b.offset(5));
                     }), true});
    cases.push_back({"page tree that contains itself", with([&](Builder& b) {
                         b.object(1, "<</Type /Catalog /Pages 2 0 R>>");
                         // Kids lists the tree itself twice, and the page names itself as both its
                         // Parent and its MediaBox.
                         b.object(2, "<</Type /Pages /Kids [2 0 R 2 0 R 3 0 R] /Count 1>>");
                         b.object(3, "<</Type /Page /Parent 3 0 R /MediaBox 3 0 R>>");
                         b.startxref(b.table("/Size 4 /Root 1 0 R"));
                     }), true});
    cases.push_back({"many unclosed strings and streams without an end", with([&](Builder& b) {
                         basic(b, "");
                         // Objects 4 to 20003 alternate: odd numbers open a string that never
                         // closes, even ones a stream whose Length of 999 runs past its data, with
                         // no endstream.
                         for (unsigned n = 4; n < 20004; ++n)
                             b.object(n, n % 2 ? "<</S (never closed" : "<</Length 999>>\nstream\nxx");
                         b.startxref(b.table("/Size 20004 /Root 1 0 R"));
                     }), true});
    cases.push_back({"truncated halfway", with([&](Builder& b) {
                         basic(b, "");
                         b.startxref(b.table("/Size 4 /Root 1 0 R"));
                     }), true});
    // The reference is taken after the last push_back, so no later growth of cases can move it.
    // Halving cuts off the end of the file, startxref included.
    Bytes& half = cases.back().bytes;
    half.resize(half.size() / 2);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<File> f = File::open(c.bytes);
        EXPECT_EQ(f.ok(), c.opens) << (f ? "" : f.message());
        // A sentence here means: not empty, an ASCII capital first, a full stop last, and no line
        // break.
        auto sentence = [](const std::string& m) {
            return !m.empty() && m.back() == '.' && m.front() >= 'A' && m.front() <= 'Z' && m.find('\n') == std::string::npos;
        };
        if (!f) {
            EXPECT_TRUE(sentence(f.message())) << f.message();
            continue;
        }
        Result<std::string> info = pdf_info(c.bytes, "");
        if (!info) {
            EXPECT_TRUE(sentence(info.message())) << info.message();
        }
        // Object 3, generation 0, is the page only where basic built the file. Elsewhere the tools
        // may answer with a sentence instead of bytes.
        for (auto& r : {pdf_rotate(c.bytes, 3, 0, 90), pdf_add_note(c.bytes, 3, 0, 10, 10, "x", "y", "20250101120000"),
                        pdf_protect(c.bytes, "pw", system_random())}) {
            if (!r) {
                EXPECT_TRUE(sentence(r.message())) << r.message();
            }
        }
    }
}

}  // namespace
}  // namespace vaxo_pdf
