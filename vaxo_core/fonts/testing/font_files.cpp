/*
 * Reads test fonts and edits their bytes in place. The get and put helpers handle big-endian 16-
 * and 32-bit fields at given offsets. find_table walks the table directory of a single-face file,
 * and make_collection joins such files into one collection. Neither checks bounds, so callers must
 * pass offsets inside the buffer.
 */
#include "vaxo_core/fonts/testing/font_files.h"

#include <fstream>
#include <iterator>

namespace vaxo_core::fonts::testing {

namespace {

// Big-endian: the bytes 00 00 08 00 give 2048.
std::uint32_t get_u32(const FontBytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

}  // namespace

FontBytes read_font(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FontBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint16_t get_u16(const FontBytes& bytes, std::size_t offset) {
    // The bytes are promoted to int before the shift, so the high byte survives, and the cast
    // keeps the low 16 bits.
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void put_u16(FontBytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

void put_u32(FontBytes& bytes, std::size_t offset, std::uint32_t value) {
    // High half first, so 0x12345678 is stored as 12 34 56 78.
    put_u16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    put_u16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

TableSpan find_table(const FontBytes& font, std::string_view tag) {
    // The table count sits at offset 4. Records follow from byte 12, 16 bytes each, with the table
    // offset at +8 and its length at +12.
    const unsigned count = get_u16(font, 4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t record = 12 + std::size_t{i} * 16;
        if (std::string_view(reinterpret_cast<const char*>(&font[record]), 4) == tag) {
            return {get_u32(font, record + 8), get_u32(font, record + 12)};
        }
    }
    return {};
}

FontBytes make_collection(const std::vector<FontBytes>& fonts) {
    // Header: tag, version 1.0, face count, one offset per face.
    FontBytes out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
    // The face count goes at offset 8. One four-byte offset slot per face follows and is filled in
    // the loop.
    put_u32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    out.resize(12 + 4 * fonts.size());
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        while (out.size() % 4) out.push_back(0);
        const std::size_t base = out.size();
        put_u32(out, 12 + 4 * f, static_cast<std::uint32_t>(base));
        out.insert(out.end(), fonts[f].begin(), fonts[f].end());
        const unsigned tables = get_u16(fonts[f], 4);
        for (unsigned t = 0; t < tables; ++t) {
            // Table offsets in a lone file count from its start, so adding base makes them count
            // from the collection start. With two faces the header is 12 + 8 = 20 bytes, so a
            // table at 1024 in the first face moves to 1044.
            const std::size_t field = base + 12 + std::size_t{t} * 16 + 8;
            put_u32(out, field, static_cast<std::uint32_t>(get_u32(out, field) + base));
        }
    }
    return out;
}

}  // namespace vaxo_core::fonts::testing
