/*
 * Converts text to and from its _xHHHH_ escaped form. decode_escapes finds each seven-character
 * escape through escape_at and writes its code as UTF-8. encode_escapes escapes control characters
 * with append_escape and guards any underscore that escape_at would read as the start of an
 * escape, so decoding its output gives the input back. needs_escapes applies the same two tests,
 * which lets encode_escapes return its input unchanged in the common case.
 */
#include "vaxo_sheets/xlsx/escape.h"

#include <cstdint>

namespace vaxo_sheets::xlsx {
namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code of an escape starting at text[i], or -1 when there is none.
int escape_at(std::string_view text, std::size_t i) {
    // An escape is exactly seven characters: underscore, lowercase x, four digits, underscore.
    // "_x0041_" gives 0x41 = 65, while "_x004" is too short and "_X0041_" does not count.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
    int code = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        int h = hex_value(text[k]);
        if (h < 0) return -1;
        code = code * 16 + h;
    }
    return code;
}

void append_utf8(std::string& out, std::uint32_t code) {
    // Lone surrogates cannot be written as UTF-8; they stand for U+FFFD.
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    // Four hex digits cap the code at 0xFFFF, so three bytes are the most ever needed. 0x20AC
    // takes the last branch and gives E2 82 AC.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Tab and line feed pass through as they are; carriage return and every other code below 32 is
// escaped.
bool is_escaped_control(unsigned char c) { return c < 32 && c != '\t' && c != '\n'; }

void append_escape(std::string& out, unsigned code) {
    // The code is always written as four uppercase digits, so '_' (0x5F) becomes _x005F_ and CR
    // becomes _x000D_.
    static const char kHex[] = "0123456789ABCDEF";
    out += "_x";
    out += kHex[(code >> 12) & 15];
    out += kHex[(code >> 8) & 15];
    out += kHex[(code >> 4) & 15];
    out += kHex[code & 15];
    out += '_';
}

}  // namespace

std::string decode_escapes(std::string_view text) {
    // Text without "_x" cannot hold an escape, so it is copied without the scan.
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        int code = text[i] == '_' ? escape_at(text, i) : -1;
        if (code < 0) {
            out += text[i++];
            continue;
        }
        append_utf8(out, static_cast<std::uint32_t>(code));
        // An escape consumes all seven characters, so "_x005F_x0041_" yields '_' and then the
        // literal "x0041_".
        i += 7;
    }
    return out;
}

bool needs_escapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_escaped_control(c)) return true;
        if (c == '_' && escape_at(text, i) >= 0) return true;
    }
    return false;
}

std::string encode_escapes(std::string_view text) {
    if (!needs_escapes(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_escaped_control(c))
            append_escape(out, c);
        else if (c == '_' && escape_at(text, i) >= 0)
            append_escape(out, '_');  // the rest follows as it is
        else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace vaxo_sheets::xlsx
