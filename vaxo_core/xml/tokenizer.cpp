/*
 * Turns XML text into tokens by moving one byte offset, pos_, forward through the input. next()
 * returns character data up to the next '<', or hands off to read_markup, which picks start tag,
 * end tag, processing instruction, comment, CDATA section or DOCTYPE from the bytes after the '<'.
 * Names, values and text are views into the input, so the input must outlive every token. attrs_
 * is refilled for each start tag. Every error goes through fail(), which records a message with
 * the current offset and returns false, leaving pos_ where the fault was found.
 */
#include "vaxo_core/xml/tokenizer.h"

#include <cstring>

namespace vaxo_core::xml {

namespace {

// ASCII follows the XML name rules; every byte of a multi-byte UTF-8
// sequence is accepted, which covers the non-ASCII name characters.
bool is_name_start(unsigned char c) {
    // Digits, '-' and '.' are left out here, so a name such as "1a" is refused at its first byte.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// Allows everything a name may start with, plus digits, '-' and '.' after the first byte.
bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool starts_with_at(std::string_view s, std::size_t pos, std::string_view prefix) {
    // Needs pos <= s.size() because the subtraction is unsigned. Every caller passes a position
    // inside the input, so it cannot wrap.
    return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

}  // namespace

// The offset is pos_ as it stands, usually the '<' of the bad markup. For "<a><!-- x</a>" the
// message is "unterminated comment at byte 3".
bool Tokenizer::fail(const char* what) {
    error_ = what;
    error_ += " at byte ";
    error_ += std::to_string(pos_);
    return false;
}

void Tokenizer::skip_space() {
    while (pos_ < in_.size() && is_xml_space(in_[pos_])) ++pos_;
}

// Returns an empty view and leaves pos_ unmoved when the first byte cannot start a name. Every
// caller treats the empty result as an error.
std::string_view Tokenizer::read_name() {
    std::size_t start = pos_;
    if (pos_ >= in_.size() || !is_name_start(static_cast<unsigned char>(in_[pos_]))) return {};
    ++pos_;
    while (pos_ < in_.size() && is_name_char(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    return in_.substr(start, pos_ - start);
}

// end is one past the terminator. Callers start the search after the opener, so "<!-->" is not
// closed by its own dashes, while "<!---->" finds "-->" at 4 and gets end 7.
bool Tokenizer::read_until(std::string_view terminator, std::size_t from, std::size_t& end) {
    std::size_t found = in_.find(terminator, from);
    if (found == std::string_view::npos) return false;
    end = found + terminator.size();
    return true;
}

bool Tokenizer::next(Token& token) {
    token = Token{};
    // At the end of input this returns true with an end token, and it keeps doing so on every
    // later call.
    if (pos_ >= in_.size()) {
        token.kind = TokenKind::end;
        return true;
    }
    if (in_[pos_] != '<') {
        const char* base = in_.data();
        // The text token runs to the next '<' or to the end of input. It is never empty, because
        // the byte at pos_ is not '<'.
        const void* lt = std::memchr(base + pos_, '<', in_.size() - pos_);
        std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - base) : in_.size();
        token.kind = TokenKind::text;
        token.text = in_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    return read_markup(token);
}

bool Tokenizer::read_markup(Token& token) {
    std::size_t start = pos_;
    std::size_t end = 0;
    // Most markup is tags: decide on the second character first.
    char second = start + 1 < in_.size() ? in_[start + 1] : '\0';
    // A lone '<' at the end reads the second byte as '\0', goes to read_start_tag and fails there
    // as "a tag has no valid name".
    if (second != '?' && second != '!' && second != '/') return read_start_tag(token);
    if (second == '/') return read_end_tag(token);
    if (second == '?') {
        if (!read_until("?>", start + 2, end)) return fail("unterminated processing instruction");
        token.kind = TokenKind::pi;
        token.text = in_.substr(start, end - start);
        pos_ = end;
        return true;
    }
    if (starts_with_at(in_, start, "<!--")) {
        if (!read_until("-->", start + 4, end)) return fail("unterminated comment");
        token.kind = TokenKind::comment;
        token.text = in_.substr(start, end - start);
        pos_ = end;
        return true;
    }
    if (starts_with_at(in_, start, "<![CDATA[")) {
        if (!read_until("]]>", start + 9, end)) return fail("unterminated CDATA section");
        token.kind = TokenKind::cdata;
        // Drops the 9 bytes of "<![CDATA[" and the 3 bytes of "]]>". For "<![CDATA[]]>" the
        // terminator is found at 9, end is 12, and the text is empty.
        token.text = in_.substr(start + 9, end - 3 - (start + 9));
        pos_ = end;
        return true;
    }
    if (starts_with_at(in_, start, "<!DOCTYPE")) return read_doctype(token, start);
    return fail("unexpected markup declaration");
}

bool Tokenizer::read_start_tag(Token& token) {
    ++pos_;  // '<'
    token.name = read_name();
    if (token.name.empty()) return fail("a tag has no valid name");
    // Cleared for each start tag, so attributes() describes only this tag. Repeated names are kept
    // as written and not checked here.
    attrs_.clear();
    for (;;) {
        skip_space();
        if (pos_ >= in_.size()) return fail("a tag is not closed");
        char c = in_[pos_];
        if (c == '>') {
            ++pos_;
            break;
        }
        if (c == '/') {
            // The '/' must be followed at once by '>'. "<a /x>" fails here.
            if (pos_ + 1 >= in_.size() || in_[pos_ + 1] != '>') return fail("a tag is not closed");
            pos_ += 2;
            token.self_closing = true;
            break;
        }
        std::string_view name = read_name();
        if (name.empty()) return fail("an attribute has no valid name");
        skip_space();
        if (pos_ >= in_.size() || in_[pos_] != '=') return fail("an attribute has no value");
        ++pos_;
        skip_space();
        if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\'')) return fail("an attribute value is not quoted");
        char quote = in_[pos_++];
        const char* base = in_.data();
        // Only the matching quote ends the value, so the other quote, '<' and '>' may appear
        // inside it. References are left undecoded for the caller.
        const void* close = std::memchr(base + pos_, quote, in_.size() - pos_);
        if (!close) return fail("an attribute value is not closed");
        std::size_t value_end = static_cast<std::size_t>(static_cast<const char*>(close) - base);
        attrs_.emplace_back(name, in_.substr(pos_, value_end - pos_));
        // Resumes just after the closing quote. skip_space may skip nothing, so `a="1"b="2"` is
        // accepted without a space.
        pos_ = value_end + 1;
    }
    token.kind = TokenKind::start_tag;
    return true;
}

bool Tokenizer::read_end_tag(Token& token) {
    // Whitespace is allowed before '>', but anything else after the name is an error.
    pos_ += 2;  // "</"
    token.name = read_name();
    if (token.name.empty()) return fail("an end tag has no valid name");
    skip_space();
    if (pos_ >= in_.size() || in_[pos_] != '>') return fail("an end tag is not closed");
    ++pos_;
    token.kind = TokenKind::end_tag;
    return true;
}

// The declaration may hold quoted identifiers and an internal subset in
// brackets whose declarations, comments and literals may contain '>'.
bool Tokenizer::read_doctype(Token& token, std::size_t start) {
    // Quoted literals are skipped both inside and outside the internal subset. Comments and
    // processing instructions are skipped only inside it, and '>' ends the declaration only
    // outside it. In `<!DOCTYPE a [<!ENTITY e "x>y"> <!-- ] > -->]>`, the quoted '>' and the
    // comment's "] >" are passed over and the final "]>" closes it. An unclosed literal, comment
    // or processing instruction stops the loop and fails with pos_ still at the '<'.
    std::size_t i = start + 9;  // "<!DOCTYPE"
    bool in_subset = false;
    while (i < in_.size()) {
        char c = in_[i];
        if (c == '"' || c == '\'') {
            std::size_t close = in_.find(c, i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else if (in_subset && starts_with_at(in_, i, "<!--")) {
            std::size_t close = in_.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            i = close + 3;
        } else if (in_subset && starts_with_at(in_, i, "<?")) {
            std::size_t close = in_.find("?>", i + 2);
            if (close == std::string_view::npos) break;
            i = close + 2;
        } else if (c == '[' && !in_subset) {
            in_subset = true;
            ++i;
        } else if (c == ']' && in_subset) {
            in_subset = false;
            ++i;
        } else if (c == '>' && !in_subset) {
            token.kind = TokenKind::doctype;
            token.text = in_.substr(start, i + 1 - start);
            pos_ = i + 1;
            return true;
        } else {
            ++i;
        }
    }
    return fail("unterminated document type declaration");
}

}  // namespace vaxo_core::xml
