// Hostile and broken files, each refused with its sentence (or, for a part
// that does not parse, the XML layer's reason) and nothing else.
#include <gtest/gtest.h>

#include "vaxo_core/package/deflate_codec.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/package/testing/zip_builder.h"
#include "vaxo_core/package/zip.h"

namespace vaxo_core::package {
namespace {

using testing::build_zip;
using testing::RawEntry;
using testing::to_bytes;

// Follows a file as far as opening a document would: read the package,
// find its main part, parse it. Answers the first failure, or "ok".
std::string open_outcome(const Bytes& file) {
    auto package = Package::read(file);
    if (!package) return package.message();
    auto main = package->main_document_part();
    if (!main) return "no main document part";
    const Bytes* bytes = package->get(*main);
    if (!bytes) return "main document part missing";
    auto doc = xml::parse(*bytes);
    return doc ? "ok" : doc.message();
}

// A few kilobytes whose directory lists `copies` entries that all share one
// deflated run of `each` zero bytes.
Bytes zip_bomb(std::size_t each, int copies, std::uint64_t declared_size) {
    Bytes zeros(each, 0);
    RawEntry shared{"zeros/0", {}, 8, 0, crc32_of(zeros), declared_size};
    deflate_raw_append(zeros, 9, shared.payload);
    testing::ZipBuilder b;
    std::uint32_t offset = b.add_local(shared);
    for (int i = 0; i < copies; ++i) {
        shared.name = "zeros/" + std::to_string(i);
        b.add_central(shared, offset);
    }
    return b.finish();
}

Bytes docx_with_document(std::string_view document) { return build_zip(testing::minimal_docx_entries(document)); }

TEST(Hostile, FilesAreRefusedWithTheirSentence) {
    constexpr std::size_t kTenMegabytes = 10'000'000;
    Bytes bomb = zip_bomb(kTenMegabytes, 30, kTenMegabytes);  // 300 MB
    ASSERT_LT(bomb.size(), 20'000u);
    Bytes understated_bomb = zip_bomb(kTenMegabytes, 30, 1000);

    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<w:p>";
    for (int i = 0; i < 600; ++i) deep += "</w:p>";

    auto encrypted_entries = testing::minimal_docx_entries("<w:document/>");
    encrypted_entries[2].flags |= 1;

    Bytes good = docx_with_document("<w:document/>");
    auto duplicate_entries = testing::minimal_docx_entries("<w:document/>");
    duplicate_entries.push_back(testing::stored("/word/document.xml", "<w:document/>"));

    struct Case {
        const char* what;
        Bytes file;
        std::string outcome;
    } cases[] = {
        {"a sound document", good, "ok"},
        {"not a ZIP", to_bytes("%PDF-1.7\nthis is no package"), zip::kNotZipMessage},
        {"empty file", {}, zip::kNotZipMessage},
        {"ZIP bomb", bomb, kTooLargeMessage},
        {"ZIP bomb understating its sizes", understated_bomb, zip::kDamagedMessage},
        {"encrypted entry", build_zip(encrypted_entries), zip::kEncryptedMessage},
        {"no main part", build_zip({testing::stored("docProps/app.xml", "<Properties/>")}), "no main document part"},
        {"600-deep XML", docx_with_document(deep), "elements are nested too deeply"},
        {"truncated", Bytes(good.begin(), good.begin() + good.size() * 2 / 3), zip::kDamagedMessage},
        {"duplicate names", build_zip(duplicate_entries), "This file has two parts with the same name and was not opened."},
    };
    for (const auto& c : cases) EXPECT_EQ(open_outcome(c.file), c.outcome) << c.what;
}

}  // namespace
}  // namespace vaxo_core::package
