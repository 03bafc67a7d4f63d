// Decoding of character data and attribute values as the parser reads them:
// line ends, attribute whitespace and references in one pass.
#pragma once

#include <string>
#include <string_view>

namespace vaxo_core::xml {

enum class DecodeMode {
    text,       // character data: line ends become LF, references are resolved
    attribute,  // attribute value: as text, then literal whitespace becomes a space
    cdata,      // CDATA content: line ends become LF, no references
};

// Appends the decoded form of `raw` to `out`. In text and CDATA, characters
// that XML cannot carry (controls other than TAB, LF and CR) are dropped, so
// that writing the tree back and reading it again gives the same tree.
void decode_into(std::string_view raw, std::string& out, DecodeMode mode);

// Appends `n` bytes to a std::string or a byte vector.
template <class Out>
inline void append_to(Out& out, const char* data, std::size_t n) {
    out.insert(out.end(), data, data + n);
}
template <class Out>
inline void append_to(Out& out, std::string_view s) {
    append_to(out, s.data(), s.size());
}

// escape_into for any output (std::string or Bytes): &, < and > always
// become references; in attribute mode also ", TAB and LF; CR always; other
// control characters cannot be written in XML and are dropped.
template <class Out>
void escape_append(std::string_view text, Out& out, bool attribute_mode) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > '>') continue;  // the common case: nothing to escape
        std::string_view replacement;
        switch (c) {
            case '&': replacement = "&amp;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '\r': replacement = "&#xD;"; break;
            case '"':
                if (!attribute_mode) continue;
                replacement = "&quot;";
                break;
            case '\t':
                if (!attribute_mode) continue;
                replacement = "&#x9;";
                break;
            case '\n':
                if (!attribute_mode) continue;
                replacement = "&#xA;";
                break;
            default:
                if (c >= 0x20) continue;
                break;  // other controls cannot be written in XML: dropped
        }
        append_to(out, text.data() + run, i - run);
        append_to(out, replacement);
        run = i + 1;
    }
    append_to(out, text.data() + run, text.size() - run);
}

}  // namespace vaxo_core::xml
