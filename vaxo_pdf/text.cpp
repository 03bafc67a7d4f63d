/*
 * Converts between UTF-8 and the byte encodings PDF strings use: PDFDocEncoding or UTF-16BE for
 * text strings, WinAnsiEncoding for text drawn with standard fonts, and the D: date form. Each
 * encoding path first decodes its input into code points with code_points, so invalid UTF-8 fails
 * the whole conversion. Decoding back to UTF-8 goes through put_utf8.
 */
#include "vaxo_pdf/text.h"

#include <utf8proc.h>

#include <vector>

namespace vaxo_pdf {
namespace {

// Returns nullopt at the first malformed sequence, where utf8proc_iterate reports a non-positive
// length; empty input gives an empty vector.
std::optional<std::vector<std::int32_t>> code_points(std::string_view utf8) {
    std::vector<std::int32_t> out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(utf8.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return std::nullopt;
        out.push_back(cp);
        p += n;
        left -= n;
    }
    return out;
}

void put_utf8(std::int32_t cp, std::string& out) {
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

// Where PDFDocEncoding agrees with Latin-1.
bool pdfdoc_safe(std::int32_t cp) {
    return (cp >= 0x20 && cp <= 0x7E) || cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD);
}

struct WinAnsiExtra {
    std::int32_t cp;
    unsigned char code;
};
// Code points outside Latin-1 that WinAnsiEncoding still covers, each paired with its one-byte
// code; to_win_ansi searches it linearly.
constexpr WinAnsiExtra kWinAnsi[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};

}  // namespace

Object text_string(std::string_view utf8) {
    auto cps = code_points(utf8);
    // Invalid UTF-8 becomes an empty string rather than an error.
    if (!cps) return Object::string("");
    bool plain = true;
    for (std::int32_t cp : *cps) plain = plain && pdfdoc_safe(cp);
    std::string out;
    // Single-byte output is chosen only when every code point passed pdfdoc_safe, so one character
    // outside that set switches the whole string to UTF-16BE.
    if (plain) {
        for (std::int32_t cp : *cps) out.push_back(static_cast<char>(cp));
        return Object::string(out);
    }
    out = "\xFE\xFF";
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    for (std::int32_t cp : *cps) {
        // Code points above the BMP are split into a surrogate pair: U+1F600 gives v = 0xF600,
        // high unit 0xD83D and low unit 0xDE00.
        if (cp >= 0x10000) {
            std::uint32_t v = static_cast<std::uint32_t>(cp) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<std::uint32_t>(cp));
        }
    }
    return Object::string(out, true);
}

std::string text_to_utf8(std::string_view s) {
    std::string out;
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xFE && static_cast<unsigned char>(s[1]) == 0xFF) {
        // A trailing odd byte is ignored, since each step needs two bytes for a unit.
        for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
            std::uint32_t u = (static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]);
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < s.size()) {
                std::uint32_t lo = (static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    put_utf8(static_cast<std::int32_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)), out);
                    i += 2;
                    continue;
                }
            }
            // A surrogate without a valid partner becomes U+FFFD, since it has no UTF-8 form.
            if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
            put_utf8(static_cast<std::int32_t>(u), out);
        }
        return out;
    }
    // A UTF-8 byte-order mark means the rest is already UTF-8, and it is returned unchanged.
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") return std::string(s.substr(3));
    // Otherwise each byte is taken as the Latin-1 code point of the same value, so 0xE9 becomes C3
    // A9.
    for (unsigned char c : s) put_utf8(c, out);
    return out;
}

std::optional<std::string> to_win_ansi(std::string_view utf8) {
    auto cps = code_points(utf8);
    if (!cps) return std::nullopt;
    std::string out;
    for (std::int32_t cp : *cps) {
        // Printable ASCII and 0xA0–0xFF keep their values. Control characters such as tab and
        // newline fall in neither range and are not in the table, so they make the whole
        // conversion fail.
        if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        bool found = false;
        for (const WinAnsiExtra& e : kWinAnsi)
            if (e.cp == cp) {
                out.push_back(static_cast<char>(e.code));
                found = true;
            }
        if (!found) return std::nullopt;
    }
    return out;
}

std::optional<Object> pdf_date(std::string_view digits) {
    // Only the length and the digit characters are checked, not whether they form a calendar date.
    // An empty string gives nullopt, and callers then leave the date out.
    if (digits.size() != 14) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return Object::string("D:" + std::string(digits));
}

}  // namespace vaxo_pdf
