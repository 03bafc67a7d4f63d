/*
 * Converts between UTF-8 text and code points with utf8proc. It also answers the two Unicode
 * questions the formula code asks: whether a code point is white space, and what a string looks
 * like upper-cased.
 */
#include "vaxo_sheets/formula/text_util.h"

#include <utf8proc.h>

namespace vaxo_sheets::formula {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound on the number of code points.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Each byte that cannot start a valid sequence becomes one U+FFFD and is skipped on its
        // own. Two bad bytes therefore give two replacement characters, and decoding resumes at
        // the next byte.
        if (n <= 0) {
            out += U'\uFFFD';
            ++p, --left;
            continue;
        }
        out += static_cast<char32_t>(cp);
        p += n, left -= n;
    }
    return out;
}

std::string utf8_of(char32_t c) {
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    // A code point utf8proc cannot encode comes out as the UTF-8 bytes of U+FFFD.
    if (n <= 0) return "\xEF\xBF\xBD";
    return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

std::string utf8_of(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else out += utf8_of(c);
    }
    return out;
}

bool is_space(char32_t c) {
    // ASCII white space and one listed control point are tested directly. Beyond ASCII, only the
    // Unicode space, line-separator and paragraph-separator categories count.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85) return true;
    if (c < 0x80) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        default:
            return false;
    }
}

std::string upper_utf8(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        // ASCII letters are shifted by 32. Other code points go through utf8proc_toupper, one code
        // point in and one out.
        if (c < 0x80) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        else out += utf8_of(static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
    }
    return out;
}

}  // namespace vaxo_sheets::formula
