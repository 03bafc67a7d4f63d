/*
 * Tests reading and inflating archives. Archives from the test builder are passed to Package::read
 * after being cut, corrupted or padded, and the message each one produces is checked against the
 * zip message constants. read_error folds a read result into "ok" or its message, so every case is
 * a single string comparison. The inflate tests compress text with zlib, check that it comes back
 * unchanged and that the output limit is inclusive, and check the message each kind of bad stream
 * gives.
 */
#include "vaxo_core/package/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "vaxo_core/package/inflate.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/package/testing/zip_builder.h"

namespace vaxo_core::package {
namespace {

using testing::build_zip;
using testing::deflated;
using testing::RawEntry;
using testing::stored;
using testing::to_bytes;

std::string read_error(const Bytes& file) {
    auto p = Package::read(file);
    return p.ok() ? "ok" : p.message();
}

// Cuts the valid archive at every length from zero up to one byte short of whole. Prefixes shorter
// than four bytes are expected to read as not a ZIP at all, and every longer prefix as damaged,
// never as a success.
TEST(ZipRead, EveryTruncationIsRefusedCleanly) {
    Bytes file = build_zip(testing::minimal_docx_entries("<w:document><w:body/></w:document>"));
    ASSERT_EQ(read_error(file), "ok");
    for (std::size_t n = 0; n < file.size(); ++n) {
        Bytes cut(file.begin(), file.begin() + n);
        EXPECT_EQ(read_error(cut), n < 4 ? zip::kNotZipMessage : zip::kDamagedMessage) << n;
    }
}

TEST(ZipRead, RefusesEntriesThatDoNotCheckOut) {
    // Builds a one-entry archive after `change` edits a single header field or the payload of an
    // otherwise valid deflated entry, so each case isolates one fault.
    auto with = [](auto change) {
        RawEntry e = deflated("word/document.xml", "<w:document>some text that deflates</w:document>");
        change(e);
        return build_zip({e});
    };
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"bad CRC", with([](RawEntry& e) { e.crc ^= 1; }), zip::kChecksumMessage},
        {"size understated", with([](RawEntry& e) { e.size -= 1; }), zip::kDamagedMessage},
        {"size overstated", with([](RawEntry& e) { e.size += 1; }), zip::kDamagedMessage},
        {"garbage data", with([](RawEntry& e) { e.payload.assign(e.payload.size(), 0xFF); }), zip::kDamagedMessage},
        {"stream cut short", with([](RawEntry& e) { e.payload.resize(e.payload.size() / 2); }), zip::kDamagedMessage},
        {"bzip2", with([](RawEntry& e) { e.method = 12; }), zip::kUnsupportedMethodMessage},
        {"traditional encryption", with([](RawEntry& e) { e.flags |= 1; }), zip::kEncryptedMessage},
        {"AES encryption", with([](RawEntry& e) { e.method = 99; }), zip::kEncryptedMessage},
        {"stored sizes differ", build_zip({[] {
             // A stored entry whose declared size, 2, disagrees with its three bytes of data.
             RawEntry e = stored("a.xml", "abc");
             e.size = 2;
             return e;
         }()}),
         zip::kDamagedMessage},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.file), c.message) << c.what;
}

TEST(ZipRead, RefusesOffsetsOutsideTheFile) {
    testing::ZipBuilder b;
    // The central record points its local header at offset 1,000,000, far past the end of this
    // small archive.
    b.add_central(stored("a.xml", "abc"), 1'000'000);
    EXPECT_EQ(read_error(b.finish()), zip::kDamagedMessage);
}

TEST(ZipRead, EmptyArchiveIsAnEmptyPackage) {
    // An archive with no entries is still a valid package, and it has nothing in its order.
    auto p = Package::read(build_zip({}));
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p->order().empty());
}

TEST(ZipRead, FindsTheEndRecordBehindAComment) {
    Bytes file = build_zip({stored("a.xml", "<a/>")});
    std::string comment(300, 'c');
    // The last two bytes of the end record hold the comment length, little-endian: 300 is written
    // as 0x2C and then 0x01. The reader must then search back past 300 bytes of comment to find
    // the record.
    file[file.size() - 2] = static_cast<std::uint8_t>(comment.size());
    file[file.size() - 1] = static_cast<std::uint8_t>(comment.size() >> 8);
    file.insert(file.end(), comment.begin(), comment.end());
    EXPECT_EQ(read_error(file), "ok");
}

// compressBound gives the worst-case output size, and compress lowers `size` to the real length,
// so the buffer is trimmed to fit.
Bytes zlib_compress(std::string_view text) {
    uLongf size = compressBound(text.size());
    Bytes out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

TEST(Inflate, DecompressesWithinItsLimit) {
    // 100,000 identical bytes compress to a small input, so the limit cases below test the
    // unpacked size, not the input size.
    std::string text(100'000, 'a');
    Bytes packed = zlib_compress(text);
    auto out = inflate(packed);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(std::string(out->begin(), out->end()), text);
    EXPECT_TRUE(inflate(packed, text.size()).ok()) << "exactly the limit is allowed";

    struct Case {
        const char* what;
        Bytes input;
        std::size_t limit;
        std::string message;
    } cases[] = {
        {"over the limit", packed, text.size() - 1, "The compressed data unpacks to more than the allowed size."},
        {"cut short", Bytes(packed.begin(), packed.begin() + packed.size() / 2), 1 << 20,
         "The compressed data ends too early."},
        {"empty", {}, 1 << 20, "The compressed data ends too early."},
        {"not zlib", to_bytes("plain text"), 1 << 20, "The compressed data is damaged."},
    };
    for (const auto& c : cases) {
        auto r = inflate(c.input, c.limit);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.message(), c.message) << c.what;
    }
}

}  // namespace
}  // namespace vaxo_core::package
