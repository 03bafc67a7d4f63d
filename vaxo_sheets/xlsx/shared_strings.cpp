/*
 * Reads the shared-string part into one flat text per entry and builds the part a save writes.
 * read_shared_strings walks the tokens once, tracking depth inside each <si> and inside phonetic
 * runs. Its result seeds a SharedStringTable, whose index_of hands out numbers while cells are
 * written. Then write_whole or append_to produces the part, both emitting new entries through
 * append_si. New entries only ever follow the originals, so the numbers the file already used keep
 * their meaning.
 */
#include "vaxo_sheets/xlsx/shared_strings.h"

#include <optional>

#include "vaxo_core/xml/text_codec.h"
#include "vaxo_core/xml/tokenizer.h"
#include "vaxo_core/xml/xml.h"
#include "vaxo_sheets/xlsx/escape.h"

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;

namespace {

constexpr const char* kUnreadable = "The workbook's shared texts could not be read.";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

vaxo_core::Result<std::vector<std::string>> read_shared_strings(std::string_view part) {
    std::vector<std::string> out;
    xml::Tokenizer tokens(part);
    xml::Token token;
    // Set to 1 at <si> and raised by each nested start tag that is not self-closing, so the entry
    // ends when it falls back to 0.
    int in_si = 0;        // depth inside the current <si>, 0 outside
    int in_phonetic = 0;  // depth inside <rPh>
    bool in_t = false;
    std::string current;
    while (tokens.next(token) && token.kind != xml::TokenKind::end) {
        switch (token.kind) {
            case xml::TokenKind::start_tag: {
                std::string_view local = xml::local_name(token.name);
                if (in_si == 0) {
                    if (local == "si") {
                        current.clear();
                        if (token.self_closing)
                            out.emplace_back();
                        else
                            in_si = 1;
                    }
                    break;
                }
                // A self-closing tag inside an entry adds no depth and no text, so <t/>
                // contributes nothing.
                if (token.self_closing) break;
                ++in_si;
                if (local == "rPh") ++in_phonetic;
                // Text in a <t> under <rPh> is the phonetic reading and stays out of the entry.
                if (local == "t" && in_phonetic == 0) in_t = true;
                break;
            }
            case xml::TokenKind::end_tag: {
                if (in_si == 0) break;
                std::string_view local = xml::local_name(token.name);
                --in_si;
                if (local == "t") in_t = false;
                if (local == "rPh" && in_phonetic > 0) --in_phonetic;
                // Escapes are decoded once the entry is whole and after entity decoding, so an
                // escape split across two runs still decodes.
                if (in_si == 0) out.push_back(decode_escapes(current));
                break;
            }
            case xml::TokenKind::text:
                if (in_t) xml::decode_into(token.text, current, xml::DecodeMode::text);
                break;
            case xml::TokenKind::cdata:
                if (in_t) xml::decode_into(token.text, current, xml::DecodeMode::cdata);
                break;
            default:
                break;
        }
    }
    // A part cut short inside an entry is as unreadable as a syntax error.
    if (!tokens.error().empty() || in_si != 0) return vaxo_core::fail(kUnreadable);
    return out;
}

SharedStringTable::SharedStringTable(const std::vector<std::string>& original)
    : originals_(original), original_size_(original.size()) {
    index_.reserve(original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
        index_.emplace(original[i], static_cast<std::uint32_t>(i));  // the first of duplicates wins
}

std::uint32_t SharedStringTable::index_of(const std::string& text) {
    auto found = index_.find(text);
    if (found != index_.end()) return found->second;
    // With originals {"rich", "b"}, " new " gets 2 and the next new text gets 3.
    std::uint32_t index = static_cast<std::uint32_t>(size());
    // The raw text is stored and looked up; escaping happens only when an entry is written.
    added_.push_back(text);
    index_.emplace(text, index);
    return index;
}

void append_si(std::string& out, std::string_view text, std::string_view prefix) {
    std::string encoded = encode_escapes(text);
    // Blanks at either end, checked after escaping, get xml:space="preserve" so they are kept when
    // read back.
    bool keep_space = !encoded.empty() && (is_blank(encoded.front()) || is_blank(encoded.back()));
    out += '<';
    out += prefix;
    out += "si><";
    out += prefix;
    out += keep_space ? "t xml:space=\"preserve\">" : "t>";
    xml::escape_append(encoded, out, false);
    out += "</";
    out += prefix;
    out += "t></";
    out += prefix;
    out += "si>";
}

namespace {

void append_counts(std::string& out, std::size_t count, std::size_t unique) {
    out += " count=\"";
    out += std::to_string(count);
    out += "\" uniqueCount=\"";
    out += std::to_string(unique);
    out += '"';
}

}  // namespace

// count is the number of cells that use the table; uniqueCount is the total number of entries,
// original and added.
std::string SharedStringTable::write_whole(std::size_t count) const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    append_counts(out, count, size());
    out += '>';
    for (const std::string& text : originals_) append_si(out, text);
    for (const std::string& text : added_) append_si(out, text);
    out += "</sst>";
    return out;
}

std::optional<std::string> SharedStringTable::append_to(std::string_view part, std::size_t count) const {
    // Find the root start tag (the first tag that is not a declaration,
    // comment or processing instruction) and the root's end tag.
    xml::Tokenizer tokens(part);
    xml::Token token;
    std::size_t root_start = std::string_view::npos, root_tag_end = 0;
    bool self_closing = false;
    std::string root_name;
    while (tokens.next(token) && token.kind != xml::TokenKind::end) {
        if (token.kind == xml::TokenKind::start_tag) {
            // offset() is just past the root start tag's '>', so the nearest '<' before it is
            // where that tag begins.
            root_tag_end = tokens.offset();
            root_start = part.rfind('<', root_tag_end - 1);
            root_name = std::string(token.name);
            self_closing = token.self_closing;
            break;
        }
    }
    // If there is no start tag, or the root's local name is not sst, the part cannot be spliced.
    if (root_start == std::string_view::npos || xml::local_name(root_name) != "sst") return std::nullopt;

    // The start tag rebuilt with fresh counts and every other attribute kept.
    std::string out(part.substr(0, root_start));
    out += '<';
    out += root_name;
    // attributes() still belongs to the root token because the loop stopped right after it. count
    // and uniqueCount are dropped here and written fresh by append_counts.
    for (const auto& [name, value] : tokens.attributes()) {
        if (name == "count" || name == "uniqueCount") continue;
        out += ' ';
        out.append(name);
        out += "=\"";
        out.append(value);
        out += '"';
    }
    append_counts(out, count, size());
    out += '>';

    std::string_view body;
    std::string_view tail;
    if (self_closing) {
        tail = part.substr(root_tag_end);
    } else {
        std::string end_tag = "</" + root_name;
        // The last "</" plus the root name marks the root's end. Everything between the start tag
        // and that point is kept byte for byte as the body.
        std::size_t end = part.rfind(end_tag);
        if (end == std::string_view::npos || end < root_tag_end) return std::nullopt;
        body = part.substr(root_tag_end, end - root_tag_end);
        std::size_t close = part.find('>', end);
        if (close == std::string_view::npos) return std::nullopt;
        tail = part.substr(close + 1);
    }
    out.append(body);
    // Appended entries take the root's prefix, so they land in its namespace.
    std::string_view prefix(root_name);
    // The prefix is the root name minus its local name: "x:sst" gives "x:" and plain "sst" gives
    // an empty prefix.
    prefix = prefix.substr(0, prefix.size() - xml::local_name(root_name).size());
    for (const std::string& text : added_) append_si(out, text, prefix);
    out += "</";
    out += root_name;
    out += '>';
    out.append(tail);
    return out;
}

}  // namespace vaxo_sheets::xlsx
