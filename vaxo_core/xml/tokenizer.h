// A pull tokenizer for XML text. It hands out slices of the input and never
// allocates per character: names, raw attribute values and character data
// are string_views into the text it was given, to be decoded by the caller.
// It knows nothing of entities beyond finding where markup ends, so no
// external entity is ever fetched or expanded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaxo_core::xml {

enum class TokenKind {
    start_tag,  // name, attributes(), self_closing
    end_tag,    // name
    text,       // text: raw character data, entities and line ends not yet decoded
    cdata,      // text: the section's content
    comment,    // text: the whole markup "<!--" ... "-->"
    pi,         // text: the whole markup "<?" ... "?>"
    doctype,    // text: the whole markup "<!DOCTYPE" ... ">"
    end,        // the input is exhausted
};

struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view name;
    std::string_view text;
    bool self_closing = false;
};

// One attribute as written: the name and the value between the quotes.
using RawAttribute = std::pair<std::string_view, std::string_view>;

class Tokenizer {
public:
    explicit Tokenizer(std::string_view input) : in_(input) {}

    // Reads the next token. Returns false on a syntax error, with error() set.
    bool next(Token& token);

    // The attributes of the last start tag, valid until the next call to next().
    const std::vector<RawAttribute>& attributes() const { return attrs_; }
    const std::string& error() const { return error_; }
    std::size_t offset() const { return pos_; }

private:
    bool fail(const char* what);
    bool read_markup(Token& token);
    bool read_start_tag(Token& token);
    bool read_end_tag(Token& token);
    bool read_doctype(Token& token, std::size_t start);
    bool read_until(std::string_view terminator, std::size_t from, std::size_t& end);
    std::string_view read_name();
    void skip_space();

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<RawAttribute> attrs_;
    std::string error_;
};

inline bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace vaxo_core::xml
