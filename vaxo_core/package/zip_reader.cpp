// ZIP reading. Every offset and length read from the file is checked against
// the archive's size before it is used.
#include <algorithm>

#include "vaxo_core/package/deflate_codec.h"
#include "vaxo_core/package/zip.h"

namespace vaxo_core::package::zip {

namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
// Sizes of each record's fixed part, before its variable-length names, extras and comments.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// The end record's comment length is a 16-bit field, so the record can start at most this many
// bytes before the last place a 22-byte record fits.
constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Little-endian reads from a span whose bounds the caller has checked.
struct Cursor {
    std::span<const std::uint8_t> data;
    std::uint64_t pos;

    // Checks pos <= size first so that size - pos cannot wrap; for example, size 10, pos 12 and n
    // 0 give false instead of true.
    bool has(std::uint64_t n) const { return pos <= data.size() && data.size() - pos >= n; }
    // Bytes are combined low first; u32 is built from two u16 reads and u64 from two u32 reads.
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); }
    std::uint32_t u32(std::uint64_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::uint64_t u64(std::uint64_t at) const { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }
};

bool starts_with_local_header(std::span<const std::uint8_t> data) {
    // Used only to choose the message: a file that begins like a ZIP but has no end record is
    // called damaged rather than not a ZIP.
    return data.size() >= 4 && Cursor{data, 0}.u32(0) == kLocalHeaderSig;
}

// Searches backwards for the end record, no further than the longest
// comment allows.
bool find_end_record(std::span<const std::uint8_t> data, std::uint64_t& found) {
    if (data.size() < kEndSize) return false;
    Cursor c{data, 0};
    // last is the final position where a 22-byte record fits; a 100,000-byte file gives last
    // 99,978 and first 34,443.
    std::uint64_t last = data.size() - kEndSize;
    std::uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // Counts down from last to first inclusive; decrementing in the condition avoids wrapping
    // below zero when first is 0.
    for (std::uint64_t pos = last + 1; pos-- > first;) {
        // 0x50 is the low byte of the signature, so most positions are skipped without a four-byte
        // read.
        if (data[pos] != 0x50 || c.u32(pos) != kEndSig) continue;
        // A match whose stated comment would run past the end of the file is skipped, and the
        // search goes on backwards.
        if (pos + kEndSize + c.u16(pos + 20) <= data.size()) {
            found = pos;
            return true;
        }
    }
    return false;
}

// Indexed by byte value minus 0x80; each entry is a 16-bit code point.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Reads the ZIP64 extended information field: each value is present only
// when the 32-bit field in the header is 0xFFFFFFFF, in this order.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, Entry& entry) {
    Cursor c{extra, 0};
    std::uint64_t pos = 0;
    // Walks the blocks of ID, length and body; a block whose body would run past the extra field
    // ends the walk.
    while (pos + 4 <= extra.size()) {
        std::uint16_t id = c.u16(pos);
        std::uint16_t size = c.u16(pos + 2);
        std::uint64_t body = pos + 4;
        if (body + size > extra.size()) break;
        if (id == 0x0001) {
            std::uint64_t at = body;
            std::uint64_t end = body + size;
            // A field is replaced only when it holds the 32-bit marker, by the next 8 bytes of the
            // block; a marked field with no bytes left fails the entry.
            auto take = [&](std::uint64_t& field) {
                if (field != 0xFFFFFFFFu) return true;
                if (at + 8 > end) return false;
                field = c.u64(at);
                at += 8;
                return true;
            };
            // Only the first block with ID 1 is used. If only the compressed size is marked, the
            // block's first 8 bytes are taken as the compressed size.
            return take(entry.size) && take(entry.compressed_size) && take(entry.local_header_offset);
        }
        pos = body + size;
    }
    // Without an ID 1 block, a field that still holds the marker cannot be resolved, so the entry
    // is refused.
    return entry.size != 0xFFFFFFFFu && entry.compressed_size != 0xFFFFFFFFu &&
           entry.local_header_offset != 0xFFFFFFFFu;
}

}  // namespace

std::string decode_cp437(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        char16_t cp = kCp437High[b - 0x80];
        // Code points below 0x800 take two UTF-8 bytes and the rest take three; for example,
        // 0x0100 gives C4 80 and 0x2000 gives E2 80 80.
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

Result<Reader> Reader::open(std::span<const std::uint8_t> archive) {
    std::uint64_t end_pos = 0;
    if (!find_end_record(archive, end_pos))
        return fail(starts_with_local_header(archive) ? kDamagedMessage : kNotZipMessage);

    Cursor c{archive, 0};
    // End record fields: the entry count is at 10, the directory size at 12 and the directory
    // offset at 16.
    std::uint64_t count = c.u16(end_pos + 10);
    std::uint64_t cd_size = c.u32(end_pos + 12);
    std::uint64_t cd_offset = c.u32(end_pos + 16);
    std::uint64_t cd_limit = end_pos;  // the central directory ends before this

    // A field holding its all-ones marker sends the read to the ZIP64 end record; if no locator
    // sits just before the end record, the 32-bit values are used as read.
    if (count == 0xFFFF || cd_size == 0xFFFFFFFFu || cd_offset == 0xFFFFFFFFu) {
        // A ZIP64 end record, found through its locator just before ours.
        if (end_pos >= kZip64LocatorSize && c.u32(end_pos - kZip64LocatorSize) == kZip64LocatorSig) {
            std::uint64_t locator = end_pos - kZip64LocatorSize;
            // The locator holds the absolute offset of the ZIP64 record at byte 8.
            std::uint64_t record = c.u64(locator + 8);
            Cursor r{archive, record};
            // The stated offset is accepted only if a full 56-byte record with the right signature
            // fits there and does not lie past the locator.
            if (!r.has(kZip64EndSize) || record > locator || c.u32(record) != kZip64EndSig) {
                // Data prepended to the archive moves the record; try where it must be.
                record = locator >= kZip64EndSize ? locator - kZip64EndSize : 0;
                r.pos = record;
                if (!r.has(kZip64EndSize) || c.u32(record) != kZip64EndSig) return fail(kDamagedMessage);
            }
            // In the ZIP64 record, the total entry count, the directory size and the directory
            // offset are 64-bit values at 32, 40 and 48.
            count = c.u64(record + 32);
            cd_size = c.u64(record + 40);
            cd_offset = c.u64(record + 48);
            cd_limit = record;
        }
    }

    // The directory must fit before its limit, which also keeps the subtraction below from
    // wrapping.
    if (cd_size > cd_limit) return fail(kDamagedMessage);
    Reader reader;
    reader.archive_ = archive;
    // When data was prepended, the directory sits later than it says.
    std::uint64_t actual_offset = cd_limit - cd_size;
    // A stated offset past the point where the directory would end flush against its limit is
    // refused.
    if (cd_offset > actual_offset) return fail(kDamagedMessage);
    if (cd_offset != actual_offset) {
        bool at_stated = Cursor{archive, cd_offset}.has(4) && c.u32(cd_offset) == kCentralHeaderSig;
        // For example, a 100-byte stub with stated offset 1,000, size 200 and limit 1,300 gives
        // actual 1,100; with no directory signature at 1,000, the shift is 100. A signature at the
        // stated place leaves the shift at 0.
        if (!at_stated && cd_size > 0) reader.shift_ = actual_offset - cd_offset;
    }
    // The directory itself is the authority on how many entries there are:
    // writers that wrap the 16-bit count past 65,535 entries are common.
    reader.entries_.reserve(static_cast<std::size_t>(std::min(count, cd_size / kCentralHeaderSize)));
    std::uint64_t pos = cd_offset + reader.shift_;
    // pos is at most actual_offset, so cd_end stays within cd_limit and every read below stays
    // inside the archive.
    const std::uint64_t cd_end = pos + cd_size;
    while (pos < cd_end) {
        // Each record's fixed part must fit inside the directory, and a record with a bad
        // signature fails the whole open rather than shortening the list.
        if (pos + kCentralHeaderSize > cd_end || c.u32(pos) != kCentralHeaderSig) return fail(kDamagedMessage);
        Entry entry;
        entry.flags = c.u16(pos + 8);
        entry.method = c.u16(pos + 10);
        entry.crc32 = c.u32(pos + 16);
        entry.compressed_size = c.u32(pos + 20);
        entry.size = c.u32(pos + 24);
        std::uint64_t name_len = c.u16(pos + 28);
        std::uint64_t extra_len = c.u16(pos + 30);
        std::uint64_t comment_len = c.u16(pos + 32);
        entry.local_header_offset = c.u32(pos + 42);
        std::uint64_t name_pos = pos + kCentralHeaderSize;
        // next skips the name, the extra field and the comment; the comment is never parsed.
        std::uint64_t next = name_pos + name_len + extra_len + comment_len;
        if (next > cd_end) return fail(kDamagedMessage);
        std::string_view raw_name(reinterpret_cast<const char*>(archive.data() + name_pos), name_len);
        // Bit 11 marks a UTF-8 name; older tools wrote code page 437.
        entry.name = (entry.flags & 0x0800) ? std::string(raw_name) : decode_cp437(raw_name);
        // The extra field lies within the record, which was checked to end by cd_end.
        if (!apply_zip64_extra(archive.subspan(name_pos + name_len, extra_len), entry))
            return fail(kDamagedMessage);
        reader.entries_.push_back(std::move(entry));
        pos = next;
    }
    return reader;
}

Result<Bytes> Reader::read(const Entry& entry, std::uint64_t limit, const char* too_large_message) const {
    // These checks come before any offset is read, so encrypted or unsupported entries get their
    // own message even when their headers are damaged.
    if (entry.encrypted()) return fail(kEncryptedMessage);
    if (entry.method != 0 && entry.method != 8) return fail(kUnsupportedMethodMessage);

    // shift_ moves every local offset by the same amount as the directory.
    Cursor c{archive_, entry.local_header_offset + shift_};
    // The first test keeps offset plus shift from wrapping, and has then checks that the 30-byte
    // fixed header fits.
    if (entry.local_header_offset > archive_.size() || !c.has(kLocalHeaderSize) ||
        c.u32(c.pos) != kLocalHeaderSig)
        return fail(kDamagedMessage);
    // The data follows the local header's own name and extra lengths, at 26 and 28, which may
    // differ from the directory's.
    std::uint64_t data_pos = c.pos + kLocalHeaderSize + c.u16(c.pos + 26) + c.u16(c.pos + 28);
    Cursor data{archive_, data_pos};
    if (!data.has(entry.compressed_size)) return fail(kDamagedMessage);
    auto packed = archive_.subspan(data_pos, entry.compressed_size);

    Bytes out;
    if (entry.method == 0) {
        // For stored data both sizes must be equal, and the limit is checked on the declared size
        // before anything is copied.
        if (entry.compressed_size != entry.size) return fail(kDamagedMessage);
        if (entry.size > limit) return fail(too_large_message);
        out.assign(packed.begin(), packed.end());
    } else {
        // Never unpack past the budget, nor past the size the entry declares.
        std::uint64_t cap = std::min(entry.size, limit);
        InflateStatus status = inflate_bounded(packed, StreamFormat::raw, static_cast<std::size_t>(cap),
                                               static_cast<std::size_t>(cap), out);
        // Hitting the cap is reported as too large only when the declared size is over the limit;
        // a stream that produces more than its own declared size is damaged.
        if (status == InflateStatus::too_large)
            return fail(entry.size > limit ? too_large_message : kDamagedMessage);
        if (status != InflateStatus::ok) return fail(kDamagedMessage);
        // Output shorter than the declared size also fails.
        if (out.size() != entry.size) return fail(kDamagedMessage);
    }
    // For both methods, the CRC is computed over the unpacked bytes.
    if (crc32_of(out) != entry.crc32) return fail(kChecksumMessage);
    return out;
}

}  // namespace vaxo_core::package::zip
