// ZIP writing: local headers with the sizes filled in (no data
// descriptors), then the central directory. Nothing depends on the clock or
// the platform, so the same entries always give the same bytes.
#include "vaxo_core/package/deflate_codec.h"
#include "vaxo_core/package/zip.h"

namespace vaxo_core::package::zip {

namespace {

constexpr std::uint16_t kVersion = 20;        // 2.0: deflate
constexpr std::uint16_t kZip64Version = 45;   // 4.5: ZIP64 end records
constexpr std::uint16_t kDosTime = 0;         // 00:00:00
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
// General-purpose flag bit 11 marks the entry name as UTF-8.
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr int kLevel = 6;

// ZIP fields are little-endian, so the low byte is written first and the wider writers build on
// this one.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(Bytes& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Overwrites four bytes that were already written at `at`; it fills in a size that is known only
// after the data is out.
void patch32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Only names with a byte of 0x80 or above get the UTF-8 flag.
bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The values each local header recorded, kept so the central directory repeats them exactly along
// with the header's offset.
struct Written {
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t size;
    std::uint32_t offset;
};

}  // namespace

// Writes each entry in one pass: local header, name, then data. The compressed size is unknown
// until the data is written, so a zero goes in and is patched afterwards. The central directory
// follows, then a ZIP64 end record and locator only when the count needs them, then the classic
// end record. Any failure returns an error and discards the partial output.
Result<Bytes> write(std::span<const WriteEntry> entries, std::uint64_t size_limit) {
    Bytes out;
    // One deflater serves every entry, and append writes each compressed entry straight onto the
    // end of `out`.
    RawDeflater deflater(kLevel);
    std::vector<Written> written;
    written.reserve(entries.size());
    for (const WriteEntry& entry : entries) {
        if (entry.name.size() > 0xFFFF) return fail(kNameTooLongMessage);
        // Checked before any byte of this entry is written, against both the entry's own size and
        // everything already output.
        if (entry.data.size() >= size_limit || out.size() >= size_limit) return fail(kTooLargeToWriteMessage);
        Written w{};
        w.flags = is_ascii(entry.name) ? 0 : kUtf8Flag;
        // Method 8 is deflate and 0 is stored.
        w.method = entry.compress ? 8 : 0;
        w.crc = crc32_of(entry.data);
        w.size = static_cast<std::uint32_t>(entry.data.size());
        w.offset = static_cast<std::uint32_t>(out.size());

        put32(out, 0x04034b50);
        put16(out, kVersion);
        put16(out, w.flags);
        put16(out, w.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, w.crc);
        std::size_t compressed_size_at = out.size();
        put32(out, 0);  // compressed size, filled in below
        put32(out, w.size);
        put16(out, static_cast<std::uint16_t>(entry.name.size()));
        put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        std::size_t data_start = out.size();
        if (entry.compress) {
            if (!deflater.append(entry.data, out))
                return fail("This document could not be saved because compression failed.");
        } else {
            out.insert(out.end(), entry.data.begin(), entry.data.end());
        }
        // Measured from the output, because the size of the deflated data is known only after it
        // has been written.
        std::uint64_t compressed = out.size() - data_start;
        if (compressed >= size_limit) return fail(kTooLargeToWriteMessage);
        w.compressed_size = static_cast<std::uint32_t>(compressed);
        patch32(out, compressed_size_at, w.compressed_size);
        written.push_back(w);
    }

    const std::uint64_t cd_offset = out.size();
    // The offset and size checks run before those values are narrowed to 32 bits in the records.
    if (cd_offset >= size_limit) return fail(kTooLargeToWriteMessage);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Written& w = written[i];
        const std::string_view name = entries[i].name;
        put32(out, 0x02014b50);
        put16(out, kVersion);  // made by: MS-DOS attributes, version 2.0
        put16(out, kVersion);
        put16(out, w.flags);
        put16(out, w.method);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, w.crc);
        put32(out, w.compressed_size);
        put32(out, w.size);
        put16(out, static_cast<std::uint16_t>(name.size()));
        put16(out, 0);  // extra field
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, w.offset);
        out.insert(out.end(), name.begin(), name.end());
    }
    const std::uint64_t cd_size = out.size() - cd_offset;
    if (out.size() >= size_limit) return fail(kTooLargeToWriteMessage);

    const std::uint64_t count = entries.size();
    // The 16-bit count fields cannot hold 0xFFFF or more, since 0xFFFF itself is the marker for
    // "see ZIP64". In that case both fields get the marker and the true count goes in the ZIP64
    // record; for example, 70,000 entries writes 0xFFFF twice and 70,000 in ZIP64.
    const bool zip64 = count >= 0xFFFF;
    if (zip64) {
        const std::uint64_t record = out.size();
        put32(out, 0x06064b50);
        // The record is 56 bytes; less the 4-byte signature and this 8-byte field, that leaves 44.
        put64(out, 44);  // size of the rest of this record
        put16(out, kZip64Version);
        put16(out, kZip64Version);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, cd_size);
        put64(out, cd_offset);
        // The ZIP64 locator: disk 0, the offset of the record just written, and one disk in total.
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record);
        put32(out, 1);
    }
    // The classic end record: disk numbers 0, the entry counts, the directory size and offset, and
    // an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
    put32(out, static_cast<std::uint32_t>(cd_size));
    put32(out, static_cast<std::uint32_t>(cd_offset));
    put16(out, 0);  // comment
    return out;
}

}  // namespace vaxo_core::package::zip
