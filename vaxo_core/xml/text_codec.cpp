/*
 * Converts between escaped XML text and plain UTF-8 strings. decode_into expands character and
 * entity references and normalizes line ends and control characters according to the mode: text,
 * attribute or CDATA. unescape expands references only. Both rely on decode_reference, and a
 * reference it cannot decode is left exactly as written. escape_into forwards to escape_append,
 * and local_name drops a namespace prefix.
 */
#include "vaxo_core/xml/text_codec.h"

#include "vaxo_core/xml/xml.h"

namespace vaxo_core::xml {

namespace {

// Expects a code point no higher than 0x10FFFF and outside the surrogate range, which
// decode_reference guarantees; for example, U+20AC becomes E2 82 AC.
void append_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A result of -1 ends the run of hex digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the reference that starts with the '&' at `amp`. Returns the number
// of bytes it spans and sets `cp`, or returns 0 when it is not a reference
// this layer knows (it then stays as written).
std::size_t decode_reference(std::string_view s, std::size_t amp, char32_t& cp) {
    // For "&#65;" with the '&' at 0, the digits sit at 2 and 3 and the ';' at 4, so the reference
    // spans 4 + 1 - 0 = 5 bytes and gives 'A'.
    std::size_t i = amp + 1;
    if (i < s.size() && s[i] == '#') {
        ++i;
        int base = 10;
        if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
            base = 16;
            ++i;
        }
        std::size_t digits_start = i;
        std::uint32_t value = 0;
        for (; i < s.size(); ++i) {
            int d = base == 16 ? hex_value(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
            if (d < 0) break;
            value = value * base + d;
            if (value > 0x10FFFF) value = 0x110000;  // saturate: stays invalid however long
        }
        // No digits, no closing ';', or the input ending first means this is not a reference.
        if (i == digits_start || i >= s.size() || s[i] != ';') return 0;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
        cp = value;
        return i + 1 - amp;
    }
    static constexpr struct {
        std::string_view name;
        char value;
    } kNamed[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string_view rest = s.substr(i);
    for (const auto& entity : kNamed) {
        // Only the five predefined entities are known. The span is the name with its ';' plus one
        // byte for the '&', so "&amp;" spans 5.
        if (rest.substr(0, entity.name.size()) == entity.name) {
            cp = static_cast<unsigned char>(entity.value);
            return entity.name.size() + 1;
        }
    }
    return 0;
}

// Tab, LF and CR are the only controls below 0x20 that this layer keeps in text.
bool is_dropped_control(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

// Appends to `out`. Plain bytes are not copied one by one; they build up as a run from `run` to
// `i`, and flush copies the run just before anything that changes the output. In CDATA mode '&' is
// ordinary data.
void decode_into(std::string_view raw, std::string& out, DecodeMode mode) {
    const bool attribute = mode == DecodeMode::attribute;
    const bool references = mode != DecodeMode::cdata;
    std::size_t run = 0;  // start of the pending run of bytes copied as they are
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        out.append(raw.data() + run, end - run);
    };
    while (i < raw.size()) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x20 && c != '&') {
            ++i;
            continue;
        }
        if (c == '&') {
            char32_t cp = 0;
            std::size_t length = references ? decode_reference(raw, i, cp) : 0;
            // An unknown reference is not an error: its '&' simply stays in the run.
            if (length == 0) {
                ++i;
                continue;
            }
            flush(i);
            // A reference skips line-end normalization, so &#10; in an attribute stays a line feed
            // while a literal one becomes a space. A reference to a dropped control vanishes from
            // text but is kept in attributes.
            if (attribute || !is_dropped_control(cp)) append_utf8(cp, out);
            i += length;
            run = i;
            continue;
        }
        // A control character: line end, tab or one XML cannot carry.
        flush(i);
        // CR LF or a lone CR becomes one LF in text, or one space in an attribute; for example,
        // "a\r\nb" gives "a\nb" or "a b".
        if (c == '\r') {
            out += attribute ? ' ' : '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t') {
            out += attribute ? ' ' : static_cast<char>(c);
        } else if (attribute) {
            out += static_cast<char>(c);
        }
        ++i;
        run = i;
    }
    flush(i);
}

// Expands references only, with no line-end or control handling, so unlike decode_into it keeps
// references to control characters.
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    std::size_t run = 0;
    while (true) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        char32_t cp = 0;
        std::size_t length = decode_reference(text, amp, cp);
        if (length == 0) {
            i = amp + 1;
            continue;
        }
        out.append(text.data() + run, amp - run);
        append_utf8(cp, out);
        i = run = amp + length;
    }
    out.append(text.data() + run, text.size() - run);
    return out;
}

void escape_into(std::string_view text, std::string& out, bool attribute_mode) {
    escape_append(text, out, attribute_mode);
}

// Returns everything after the last colon, so "w:val" gives "val", and a name with no colon comes
// back whole.
std::string_view local_name(std::string_view qualified_name) {
    std::size_t colon = qualified_name.rfind(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

}  // namespace vaxo_core::xml
