// The ZIP container of an office package: a reader that trusts the central
// directory (with ZIP64 records) and checks every entry it unpacks, and a
// writer that gives the same bytes for the same entries every time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"

namespace vaxo_core::package::zip {

// What the user is told when a ZIP file is refused.
inline constexpr const char* kNotZipMessage = "This file is not a valid office document (it is not a ZIP package).";
inline constexpr const char* kDamagedMessage = "This file is damaged or incomplete and was not opened.";
inline constexpr const char* kEncryptedMessage = "This file is encrypted and cannot be opened.";
inline constexpr const char* kUnsupportedMethodMessage =
    "This file uses a compression method that is not supported and was not opened.";
inline constexpr const char* kChecksumMessage = "This file is damaged (a part fails its checksum) and was not opened.";
inline constexpr const char* kTooLargeToWriteMessage = "This document is too large to save (over 4 GiB).";
inline constexpr const char* kNameTooLongMessage = "This document has a part name too long to save.";

struct Entry {
    std::string name;  // UTF-8, as stored in the archive (leading "/" kept)
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_header_offset = 0;

    bool encrypted() const { return (flags & 0x0001) != 0 || method == 99; }
    bool is_folder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class Reader {
public:
    // Reads the central directory; the bytes must outlive the reader.
    static Result<Reader> open(std::span<const std::uint8_t> archive);

    // Entries in central directory order.
    const std::vector<Entry>& entries() const { return entries_; }

    // Unpacks one entry, checking its size and CRC. Data beyond `limit`
    // bytes is refused with `too_large_message` without being unpacked.
    Result<Bytes> read(const Entry& entry, std::uint64_t limit, const char* too_large_message) const;

private:
    std::span<const std::uint8_t> archive_;
    std::vector<Entry> entries_;
    std::uint64_t shift_ = 0;  // bytes prepended to the archive (self-extractor stubs)
};

struct WriteEntry {
    std::string_view name;
    std::span<const std::uint8_t> data;
    bool compress = true;  // deflate at level 6, else stored
};

// Writes the entries in the given order, each with the time 1980-01-01
// 00:00:00. More than 65,534 entries use ZIP64 end records; an archive that
// would reach `size_limit` bytes (4 GiB by default, where 32-bit fields end)
// is refused.
Result<Bytes> write(std::span<const WriteEntry> entries, std::uint64_t size_limit = 0xFFFFFFFFu);

// Decodes an entry name stored in code page 437 (when the UTF-8 flag is clear).
std::string decode_cp437(std::string_view bytes);

}  // namespace vaxo_core::package::zip
