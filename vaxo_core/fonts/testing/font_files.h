// Font files for the font tests: Debian's fonts read from disk, collections
// built from them, and table patches that make the cases the installed
// fonts do not show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaxo_core::fonts::testing {

using FontBytes = std::vector<std::uint8_t>;

inline constexpr const char* kCarlitoRegular = "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf";
inline constexpr const char* kCarlitoBold = "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf";
inline constexpr const char* kCarlitoItalic = "/usr/share/fonts/truetype/crosextra/Carlito-Italic.ttf";
inline constexpr const char* kCarlitoBoldItalic = "/usr/share/fonts/truetype/crosextra/Carlito-BoldItalic.ttf";
inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline constexpr const char* kLiberationSansBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline constexpr const char* kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansExtraLight = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";

// The whole file; empty when it cannot be read.
FontBytes read_font(const std::string& path);

// A TrueType collection holding the given single-face files in order. Each
// face keeps its own copy of its tables; the table offsets are rewritten to
// positions in the collection.
FontBytes make_collection(const std::vector<FontBytes>& fonts);

// Where a table starts in a single-face file, and its length; {0, 0} when
// the file has no such table.
struct TableSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};
TableSpan find_table(const FontBytes& font, std::string_view tag);

std::uint16_t get_u16(const FontBytes& bytes, std::size_t offset);
void put_u16(FontBytes& bytes, std::size_t offset, std::uint16_t value);
void put_u32(FontBytes& bytes, std::size_t offset, std::uint32_t value);

}  // namespace vaxo_core::fonts::testing
