// Unlocking and protecting, judged by qpdf and pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "vaxo_pdf/file.h"
#include "vaxo_pdf/pdf.h"
#include "vaxo_pdf/testing/pdf_testing.h"

namespace vaxo_pdf {
namespace {

using namespace vaxo_pdf::testing;

// The corpus directory comes from the PENDRA_CORPUS_DIR macro; the trailing slash lets case file
// names be appended directly.
const std::string kCorpus = std::string(PENDRA_CORPUS_DIR) + "/pdf-encrypted/";

// The unlocked file must be a clean, unencrypted PDF whose text equals what
// qpdf's own decryption gives.
void expect_unlocked_like_qpdf(const TempDir& dir, const std::string& input, const Bytes& unlocked,
                               const std::string& password) {
    // The helper always writes our output as ours.pdf inside `dir`, and the callers then read that
    // fixed path back for their own text checks.
    std::string ours = dir.path("ours.pdf"), theirs = dir.path("theirs.pdf");
    write_bytes(ours, unlocked);
    // qpdf answers --is-encrypted with exit status 2 when the file carries no encryption, so 2 is
    // the passing result here.
    EXPECT_EQ(run("qpdf --is-encrypted " + quote(ours)).exit_code, 2) << input;
    Ran check = run("qpdf --check " + quote(ours));
    EXPECT_EQ(check.exit_code, 0) << input << "\n" << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << input << "\n" << check.out;
    // The reference copy comes from qpdf decrypting the original input with `password`, not from
    // our output.
    Ran dec = run("qpdf --decrypt --password=" + quote(password) + " " + quote(input) + " " + quote(theirs));
    // qpdf exits with 3 when it finishes with warnings, so a reference made from a slightly
    // damaged corpus file is still accepted.
    ASSERT_TRUE(dec.exit_code == 0 || dec.exit_code == 3) << dec.out;
    EXPECT_EQ(pdf_text(ours), pdf_text(theirs)) << input;
}

// One qpdf encryption recipe, applied to either the plain sample or the sample packed into object
// streams.
struct Made {
    const char* name;
    const char* qpdf_args;  // the encryption options, with user and owner passwords
    bool object_streams;
};

// The recipes run from revision 2 (RC4-40) through revision 6 (AES-256), with cleartext-metadata
// and object-stream variants for AES-128 and AES-256.
const Made kMade[] = {
    {"R2 RC4-40", "--allow-weak-crypto --encrypt user owner 40 --", false},
    {"R3 RC4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", false},
    {"R4 RC4 crypt filter", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --force-V4 --", false},
    {"R4 AES-128", "--encrypt user owner 128 --use-aes=y --", false},
    {"R4 AES-128 clear metadata", "--encrypt user owner 128 --use-aes=y --cleartext-metadata --", false},
    {"R4 AES-128 object streams", "--encrypt user owner 128 --use-aes=y --", true},
    {"R5 AES-256", "--encrypt user owner 256 --force-R5 --", false},
    {"R6 AES-256", "--encrypt user owner 256 --", false},
    {"R6 AES-256 clear metadata", "--encrypt user owner 256 --cleartext-metadata --", false},
    {"R6 AES-256 object streams", "--encrypt user owner 256 --", true},
};

TEST(Unlock, FilesEncryptedByQpdfWithUserAndOwnerPasswords) {
    TempDir dir;
    // The third argument of make_sample chooses object streams, so `packed` is the same document
    // stored in a compressed object stream layout.
    std::string plain = make_sample(dir, "plain.pdf", false);
    std::string packed = make_sample(dir, "packed.pdf", true);
    for (const Made& m : kMade) {
        SCOPED_TRACE(m.name);
        std::string enc = dir.path("enc.pdf");
        Ran made = run(std::string("qpdf ") + m.qpdf_args + " " +
                       quote(m.object_streams ? packed : plain) + " " + quote(enc));
        ASSERT_EQ(made.exit_code, 0) << made.out;
        Bytes bytes = read_bytes(enc);
        EXPECT_TRUE(pdf_locked(bytes));
        // Both passwords must unlock these files, because qpdf's default grants every permission
        // and the user password alone is therefore enough.
        for (const char* password : {"user", "owner"}) {
            Result<Bytes> out = pdf_unlock(bytes, password);
            ASSERT_TRUE(out.ok()) << password << ": " << out.message();
            // The reference is always decrypted with "owner", whichever password our unlock used,
            // since both must give the same text.
            expect_unlocked_like_qpdf(dir, enc, *out, "owner");
            // This reads the ours.pdf written by expect_unlocked_like_qpdf, so it checks the bytes
            // just unlocked with `password`.
            EXPECT_NE(pdf_text(dir.path("ours.pdf")).find("Hello world"), std::string::npos);
        }
        Result<Bytes> wrong = pdf_unlock(bytes, "guess");
        ASSERT_FALSE(wrong.ok());
        // This is the kWrongPassword text from the security header.
        EXPECT_EQ(wrong.message(), "That password is not right.");
    }
}

TEST(Unlock, RestrictedFileNeedsTheOwnerPassword) {
    TempDir dir;
    std::string plain = make_sample(dir, "plain.pdf", false);
    // Each recipe withholds one permission (modifying, or printing at 128 and 256 bits, or
    // printing at 40 bits), so the author is restricting the file.
    for (const char* args : {"--encrypt user owner 128 --use-aes=y --modify=none --",
                             "--encrypt user owner 256 --print=none --",
                             "--allow-weak-crypto --encrypt user owner 40 --print=n --"}) {
        SCOPED_TRACE(args);
        std::string enc = dir.path("enc.pdf");
        ASSERT_EQ(run(std::string("qpdf ") + args + " " + quote(plain) + " " + quote(enc)).exit_code, 0);
        Bytes bytes = read_bytes(enc);
        Result<Bytes> as_user = pdf_unlock(bytes, "user");
        ASSERT_FALSE(as_user.ok());
        // The refusal must name the owner password, so the reader knows which one would work.
        EXPECT_NE(as_user.message().find("owner password"), std::string::npos);
        Result<Bytes> as_owner = pdf_unlock(bytes, "owner");
        ASSERT_TRUE(as_owner.ok()) << as_owner.message();
        expect_unlocked_like_qpdf(dir, enc, *as_owner, "owner");
    }
}

// Every encrypted file of the corpus, with the passwords its sources give.
// qpdf says whether the password is the owner's; a file whose author
// withheld permissions must then be refused unless it is.
struct CorpusCase {
    const char* file;
    const char* password;
    // A null `judge` means qpdf gets the same password as pdf_unlock.
    const char* judge = nullptr;  // the password as qpdf wants it, when it differs
};

// A file listed twice is tried with each of its passwords. In the SASLprep case qpdf gets the
// normalised form: U+00AA maps to "a" and the soft hyphen U+00AD is dropped, while pdf_unlock gets
// the raw string.
const CorpusCase kCorpusCases[] = {
    {"opf-encryption_nocopy.pdf", ""},
    {"opf-simple-password-nocopy.pdf", ""},
    {"pdfjs-bug900822.pdf", ""},
    {"pdfjs-empty_protected.pdf", ""},
    {"pdfjs-issue21579.pdf", "pässwört"},
    {"pdfjs-issue3371.pdf", "ELXRTQWS"},
    {"pdfjs-issue6010_1.pdf", "abc"},
    {"pdfjs-issue6010_2.pdf", "æøå"},
    {"pdfjs-issue9972-1.pdf", ""},
    {"pdfjs-pr6531_1.pdf", "asdfasdf"},
    {"pdfjs-print_protection.pdf", "1234"},
    {"pdfjs-saslprep-r6.pdf", "S\u00aaSL\u00adprep", "SaSLprep"},
    {"qpdf-20-pages.pdf", "owner"},
    {"qpdf-20-pages.pdf", "user"},
    {"qpdf-V4-aes.pdf", ""},
    {"qpdf-V4.pdf", ""},
    {"qpdf-c-r2.pdf", "owner1"},
    {"qpdf-c-r2.pdf", "user1"},
    {"qpdf-c-r4.pdf", "owner2"},
    {"qpdf-c-r4.pdf", "user2"},
    {"qpdf-c-r5-in.pdf", "owner3"},
    {"qpdf-c-r5-in.pdf", "user3"},
    {"qpdf-enc-R2_V1.pdf", ""},
    {"qpdf-enc-R2_V1_U_view_O_master.pdf", "master"},
    {"qpdf-enc-R2_V1_U_view_O_master.pdf", "view"},
    {"qpdf-enc-R3_V2_O_master.pdf", "master"},
    {"qpdf-enc-R3_V2_O_master.pdf", ""},
    {"qpdf-enc-R3_V2_U_view_O_master.pdf", "master"},
    {"qpdf-enc-XI-R6_V5_U_view_O_master.pdf", "master"},
    {"qpdf-enc-XI-R6_V5_U_view_O_master.pdf", "view"},
    {"qpdf-enc-long-password.pdf", "asdf asdf asdf asdf asdf asdf qwer"},
    {"qpdf-encrypted-40-bit-R3.pdf", "623"},
    {"tika-testPassword4Spaces.pdf", "    "},
    {"tika-testPDF_no_extract_no_accessibility_owner_user.pdf", "owner"},
    {"tika-testPDF_no_extract_no_accessibility_owner_user.pdf", "user"},
    {"tika-testPDF_protected.pdf", ""},
};

// What qpdf makes of the password: whether it is the owner's, and whether
// the file grants every permission.
struct Judged {
    bool owner = false;
    bool unrestricted = false;
};

// qpdf is run twice. The JSON run tells whether the owner password matched, and the
// --show-encryption run gives the revision and the P value.
Judged judge(const std::string& path, const std::string& password) {
    Judged j;
    Ran r = run("qpdf --json --json-key=encrypt --password=" + quote(password) + " " + quote(path));
    // This is a plain text search, so it depends on qpdf's exact JSON spacing around the colon.
    j.owner = r.out.find("\"ownerpasswordmatched\": true") != std::string::npos;
    Ran show = run("qpdf --show-encryption --password=" + quote(password) + " " + quote(path));
    std::size_t at = show.out.find("P = ");
    if (at != std::string::npos) {
        // P is signed in the file. For example, -4 becomes 0xFFFFFFFC after the cast, which has
        // every permission bit set.
        long p = std::strtol(show.out.c_str() + at + 4, nullptr, 10);
        std::uint32_t bits = static_cast<std::uint32_t>(p);
        // Revision 2 defines only bits 3 to 6 (print, modify, copy, annotate), giving 0x3C. Later
        // revisions add bits 9 to 12 (forms, accessibility, assembly, high-quality print), giving
        // 0xF3C.
        std::uint32_t needed = show.out.find("R = 2") != std::string::npos ? 0x3Cu : 0xF3Cu;
        // If no "P = " line is found, `unrestricted` stays false.
        j.unrestricted = (bits & needed) == needed;
    }
    return j;
}

TEST(Unlock, EveryCorpusFile) {
    if (!std::filesystem::exists(kCorpus)) GTEST_SKIP() << "no corpus";
    TempDir dir;
    std::set<std::string> covered;
    int refused = 0, unlocked = 0;
    for (const CorpusCase& c : kCorpusCases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        covered.insert(c.file);
        std::string path = kCorpus + c.file;
        std::string judge_password = c.judge ? c.judge : c.password;
        Bytes bytes = read_bytes(path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(pdf_locked(bytes));
        Judged j = judge(path, judge_password);
        Result<Bytes> out = pdf_unlock(bytes, c.password);
        // A non-owner password on a restricted file must be refused. Every other case must unlock
        // and match qpdf.
        if (!j.owner && !j.unrestricted) {
            ++refused;
            ASSERT_FALSE(out.ok());
            EXPECT_NE(out.message().find("owner password"), std::string::npos) << out.message();
            continue;
        }
        ++unlocked;
        ASSERT_TRUE(out.ok()) << out.message();
        expect_unlocked_like_qpdf(dir, path, *out, judge_password);
    }
    // Both counts must be nonzero, so the corpus exercises both the refusal branch and the unlock
    // branch.
    EXPECT_GT(refused, 0);
    EXPECT_GT(unlocked, 0);
    // Every .pdf in the corpus directory must have at least one case, so a newly added corpus file
    // cannot go untested.
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".pdf") {
            EXPECT_TRUE(covered.count(entry.path().filename().string())) << entry.path() << " has no case";
        }
    }
}

TEST(Unlock, Refusals) {
    TempDir dir;
    Bytes plain = read_bytes(make_sample(dir, "plain.pdf", false));
    EXPECT_FALSE(pdf_locked(plain));
    EXPECT_EQ(pdf_unlock(plain, "x").message(), "This PDF has no password to take off.");
    // This is a hand-built file whose Encrypt dictionary names the Adobe.PubSec filter instead of
    // the standard password handler.
    std::string s = "%PDF-1.4\n1 0 obj <</Type /Catalog>> endobj\n2 0 obj <</Filter /Adobe.PubSec /V 4>> endobj\n"
                    "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000043 00000 n \n"
                    "trailer <</Size 3 /Root 1 0 R /Encrypt 2 0 R>>\nstartxref\n94\n%%EOF\n";
    Bytes cert(s.begin(), s.end());
    EXPECT_TRUE(pdf_locked(cert));
    EXPECT_EQ(pdf_unlock(cert, "").message(), "This PDF is locked with a certificate or a plug-in, not a password.");
    std::string t = s;
    // The 26 replaced characters are exactly "/Filter /Adobe.PubSec /V 4". The result names the
    // Standard handler but has no O or U entries to check a password against.
    t.replace(t.find("/Filter /Adobe.PubSec /V 4"), 26, "/Filter /Standard /R 4 /V 1");
    Bytes broken(t.begin(), t.end());
    EXPECT_EQ(pdf_unlock(broken, "").message(), "This PDF's password lock can't be read.");
}

// A generator that repeats one byte, or runs dry.
class ConstantRandom : public Random {
public:
    // fill reports success but gives all sevens, the uniform output draw_random is documented to
    // reject.
    bool fill(std::span<std::uint8_t> out) override {
        std::fill(out.begin(), out.end(), std::uint8_t{7});
        return true;
    }
};

TEST(Protect, Aes256JudgedByQpdf) {
    TempDir dir;
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "object streams" : "table");
        std::string in = make_sample(dir, "plain.pdf", packed);
        Bytes bytes = read_bytes(in);
        // The same input is protected twice with system randomness, so the two results can be
        // compared for distinct IDs.
        Result<Bytes> a = pdf_protect(bytes, "Sesame ünïcode", system_random());
        Result<Bytes> b = pdf_protect(bytes, "Sesame ünïcode", system_random());
        ASSERT_TRUE(a.ok()) << a.message();
        ASSERT_TRUE(b.ok());
        std::string pa = dir.path("a.pdf"), pb = dir.path("b.pdf");
        write_bytes(pa, *a);
        write_bytes(pb, *b);
        EXPECT_TRUE(pdf_locked(*a));
        Ran check = run("qpdf --check --password=" + quote("Sesame ünïcode") + " " + quote(pa));
        EXPECT_EQ(check.exit_code, 0) << check.out;
        Ran show = run("qpdf --show-encryption --password=" + quote("Sesame ünïcode") + " " + quote(pa));
        // AESv3 is the crypt filter method name for AES-256, and R = 6 confirms the revision that
        // make_lock writes.
        EXPECT_NE(show.out.find("AESv3"), std::string::npos) << show.out;
        EXPECT_NE(show.out.find("R = 6"), std::string::npos) << show.out;
        // A wrong password must make qpdf's check fail.
        EXPECT_NE(run("qpdf --check --password=wrong " + quote(pa)).exit_code, 0);
        EXPECT_NE(pdf_text(pa, "Sesame ünïcode").find("Hello world"), std::string::npos);
        // Two runs: different keys and different IDs.
        auto id_of = [](const std::string& path) {
            Ran r = run("qpdf --password=" + quote("Sesame ünïcode") + " --show-object=trailer " + quote(path));
            std::size_t at = r.out.find("/ID");
            EXPECT_NE(at, std::string::npos) << r.out;
            // The comparison uses the trailer text from /ID onward, or the whole output if /ID is
            // absent, in which case the expectation above has already failed.
            return at == std::string::npos ? r.out : r.out.substr(at);
        };
        EXPECT_NE(id_of(pa), id_of(pb));
        // And back again with our own unlock.
        Result<Bytes> back = pdf_unlock(*a, "Sesame ünïcode");
        ASSERT_TRUE(back.ok()) << back.message();
        expect_unlocked_like_qpdf(dir, pa, *back, "Sesame ünïcode");
    }
}

TEST(Protect, Refusals) {
    TempDir dir;
    Bytes plain = read_bytes(make_sample(dir, "plain.pdf", false));
    // An empty password is refused before any lock is built.
    EXPECT_EQ(pdf_protect(plain, "", system_random()).message(), "Type a password first.");
    Result<Bytes> locked = pdf_protect(plain, "pw", system_random());
    ASSERT_TRUE(locked.ok());
    // Protecting an already locked file is refused rather than stacking a second lock.
    EXPECT_EQ(pdf_protect(*locked, "pw", system_random()).message(), "This PDF already has a password; take it off first.");
    ConstantRandom constant;
    EXPECT_EQ(pdf_protect(plain, "pw", constant).message(), "The password could not be set.");
    // The pool holds 63 bytes, all equal to 1, and protection must fail with the generic message.
    PooledRandom short_pool(Bytes(63, 1));
    EXPECT_EQ(pdf_protect(plain, "pw", short_pool).message(), "The password could not be set.");
    // 64 good bytes are not enough either: every IV is drawn fresh.
    Bytes good(64);
    ASSERT_TRUE(system_random().fill(good));
    PooledRandom pool64(good);
    EXPECT_EQ(pdf_protect(plain, "pw", pool64).message(), "The password could not be set.");
}

}  // namespace
}  // namespace vaxo_pdf
