// Builds ZIP files byte by byte for tests, including ones no honest writer
// would produce: wrong sizes or checksums, shared data, odd flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/package/deflate_codec.h"

namespace vaxo_core::package::testing {

// Copies the characters of the view byte for byte with no change of encoding; tests use it for
// names and contents alike.
inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One archive entry exactly as the builder writes it; every header field comes from these members,
// so a test can set the checksum, the declared size or the flags to anything, independent of the
// payload.
struct RawEntry {
    std::string name;
    Bytes payload;                  // the bytes as stored (already compressed when method is 8)
    // 0 means stored and 8 means deflated; the reader refuses any other value as an unsupported
    // method.
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    // Checksum of the unpacked bytes, copied as it is into both headers; nothing in the builder
    // recomputes it.
    std::uint32_t crc = 0;
    std::uint64_t size = 0;         // declared uncompressed size
};

// A consistent stored entry: payload, CRC and declared size all describe the same content. For
// example, "abc" gives a 3-byte payload and size 3.
inline RawEntry stored(std::string name, std::string_view content) {
    Bytes data = to_bytes(content);
    return {std::move(name), data, 0, 0, crc32_of(data), data.size()};
}

// A consistent deflated entry: the payload is the raw deflate stream at level 6, while the CRC and
// size describe the original text. For example, "hello" declares size 5 whatever its packed length
// is.
inline RawEntry deflated(std::string name, std::string_view content) {
    Bytes data = to_bytes(content);
    Bytes packed;
    deflate_raw_append(data, 6, packed);
    return {std::move(name), packed, 8, 0, crc32_of(data), data.size()};
}

class ZipBuilder {
public:
    // Writes a local header and its data; returns the header's offset.
    std::uint32_t add_local(const RawEntry& e) {
        // The offset is taken before the signature, which is where a central entry must point.
        auto offset = static_cast<std::uint32_t>(out_.size());
        put32(0x04034b50);
        put16(20);
        put16(e.flags);
        put16(e.method);
        // Time is 0 and the date is fixed, so the same entries give the same bytes on every run.
        put16(0);
        put16(0x21);
        put32(e.crc);
        // The compressed size is always the payload length, so only the declared uncompressed size
        // can disagree with the data.
        put32(static_cast<std::uint32_t>(e.payload.size()));
        put32(static_cast<std::uint32_t>(e.size));
        put16(static_cast<std::uint16_t>(e.name.size()));
        // With no extra field, the data starts at offset + 30 + name length.
        put16(0);
        out_.insert(out_.end(), e.name.begin(), e.name.end());
        out_.insert(out_.end(), e.payload.begin(), e.payload.end());
        return offset;
    }

    // Records a central directory entry for data at `offset`.
    void add_central(const RawEntry& e, std::uint32_t offset) {
        // Appends a 46-byte fixed record and then the name, at the field offsets the reader
        // parses. A test may call this directly, for example twice with one offset, so that two
        // names share one local entry.
        Bytes& c = central_;
        auto put = [&c](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i) c.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put(0x02014b50, 4);
        put(20, 2);
        put(20, 2);
        put(e.flags, 2);
        put(e.method, 2);
        put(0, 2);
        put(0x21, 2);
        put(e.crc, 4);
        put(e.payload.size(), 4);
        put(e.size, 4);
        put(e.name.size(), 2);
        put(0, 2);
        put(0, 2);
        put(0, 2);
        // The extra, comment, disk-start and internal-attribute fields are zero, and the external
        // attributes take four bytes, so the offset lands at byte 42 of the record.
        put(0, 2);
        put(0, 4);
        put(offset, 4);
        c.insert(c.end(), e.name.begin(), e.name.end());
        ++count_;
    }

    ZipBuilder& add(const RawEntry& e) {
        // The local entry must be written first, because its returned offset is what the directory
        // entry records.
        add_central(e, add_local(e));
        return *this;
    }

    Bytes finish() {
        // Works on a copy, so the builder's state is left as it was and finish can be called again
        // after more adds.
        Bytes out = out_;
        // The directory starts right after the data of the last local entry.
        auto cd_offset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), central_.begin(), central_.end());
        auto put = [&out](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put(0x06054b50, 4);
        put(0, 2);
        put(0, 2);
        // Only the low 16 bits of the count are written, so more than 65,535 entries wrap.
        put(count_, 2);
        put(count_, 2);
        put(central_.size(), 4);
        put(cd_offset, 4);
        // A zero comment length makes the end record exactly the last 22 bytes of the result.
        put(0, 2);
        return out;
    }

private:
    // Little-endian, low byte first; put32 writes the low half before the high half.
    void put16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void put32(std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v));
        put16(static_cast<std::uint16_t>(v >> 16));
    }

    // Local headers with their data, in the order they were added.
    Bytes out_;
    // Directory records, kept apart until finish places them after all the data.
    Bytes central_;
    std::size_t count_ = 0;
};

inline Bytes build_zip(const std::vector<RawEntry>& entries) {
    ZipBuilder b;
    for (const auto& e : entries) b.add(e);
    return b.finish();
}

// The smallest word-processing package: content types, package
// relationships and a document part.
inline std::vector<RawEntry> minimal_docx_entries(std::string_view document_xml) {
    // All three parts are deflated, so even the document part goes through the reader's inflate
    // path.
    return {
        deflated("[Content_Types].xml",
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                 R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                 R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                 R"(<Default Extension="xml" ContentType="application/xml"/>)"
                 R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                 R"(</Types>)"),
        deflated("_rels/.rels",
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
                 R"(</Relationships>)"),
        deflated("word/document.xml", document_xml),
    };
}

}  // namespace vaxo_core::package::testing
