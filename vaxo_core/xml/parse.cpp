// Builds the element tree from the tokenizer's stream. The open elements are
// kept on an explicit stack (never the call stack), and the nesting and
// element-count limits bound what a hostile part can cost.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "vaxo_core/xml/text_codec.h"
#include "vaxo_core/xml/tokenizer.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_core::xml {

namespace {

// Accepts well-formed UTF-8 only: no overlong forms, surrogates or code
// points above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        std::uint32_t min;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, min = 0x80, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, min = 0x800, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

bool has_repeated_attribute(const std::vector<RawAttribute>& attrs) {
    if (attrs.size() <= 16) {
        for (std::size_t i = 1; i < attrs.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attrs[i].first == attrs[j].first) return true;
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(attrs.size());
    for (const auto& a : attrs) names.push_back(a.first);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Adds decoded character data to a list of children, joining it to a text
// node that directly precedes it.
void add_text(std::vector<Node>& children, std::string_view raw, DecodeMode mode) {
    if (raw.empty()) return;
    if (!children.empty()) {
        if (Text* last = children.back().text()) {
            decode_into(raw, last->value, mode);
            return;
        }
    }
    Text text;
    decode_into(raw, text.value, mode);
    if (!text.value.empty()) children.emplace_back(std::move(text));
}

}  // namespace

Result<XmlDoc> parse(std::span<const std::uint8_t> bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<XmlDoc> parse(std::string_view input) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    if (!is_valid_utf8(input)) return fail("the text is not valid UTF-8");

    XmlDoc doc;
    bool have_root = false;
    // The open elements, innermost last. The children of open[i] gather in
    // pending[i] and move into the element, at their exact size, when it
    // closes: fewer allocations and no spare capacity left in the tree. The
    // lists keep their capacity for the next element at the same depth.
    std::vector<Element*> open;
    std::vector<std::vector<Node>> pending;
    std::size_t element_count = 0;
    Tokenizer tokenizer(input);
    Token token;
    for (;;) {
        if (!tokenizer.next(token)) return fail(tokenizer.error());
        switch (token.kind) {
            case TokenKind::start_tag: {
                if (++element_count > kMaxElements) return fail("too many elements");
                if (open.size() >= kMaxDepth) return fail("elements are nested too deeply");
                const auto& raw_attrs = tokenizer.attributes();
                if (has_repeated_attribute(raw_attrs)) return fail("an attribute is repeated in one tag");
                Element* element;
                if (open.empty()) {
                    // A second top-level element would have to replace the
                    // first and lose it; such a part is refused instead.
                    if (have_root) return fail("more than one root element");
                    have_root = true;
                    doc.root.name.assign(token.name);
                    element = &doc.root;
                } else {
                    auto& siblings = pending[open.size() - 1];
                    siblings.emplace_back(Element(std::string(token.name)));
                    element = siblings.back().element();
                }
                element->attrs.reserve(raw_attrs.size());
                for (const auto& [name, value] : raw_attrs) {
                    auto& attr = element->attrs.emplace_back(std::string(name), std::string());
                    decode_into(value, attr.second, DecodeMode::attribute);
                }
                if (!token.self_closing) {
                    open.push_back(element);
                    if (pending.size() < open.size()) pending.emplace_back();
                }
                break;
            }
            case TokenKind::end_tag: {
                if (open.empty() || open.back()->name != token.name) return fail("unbalanced end tag");
                auto& children = pending[open.size() - 1];
                open.back()->children.assign(std::make_move_iterator(children.begin()),
                                             std::make_move_iterator(children.end()));
                children.clear();
                open.pop_back();
                break;
            }
            case TokenKind::text:
            case TokenKind::cdata:
                // Character data outside the root element is dropped.
                if (!open.empty())
                    add_text(pending[open.size() - 1], token.text,
                             token.kind == TokenKind::text ? DecodeMode::text : DecodeMode::cdata);
                break;
            case TokenKind::comment:
            case TokenKind::pi:
            case TokenKind::doctype:
                if (!open.empty()) {
                    if (token.kind == TokenKind::doctype) return fail("a document type declaration inside an element");
                    pending[open.size() - 1].emplace_back(Raw{std::string(token.text)});
                } else if (!have_root) {
                    doc.prolog.emplace_back(Raw{std::string(token.text)});
                }
                break;
            case TokenKind::end:
                if (!open.empty()) return fail("the document ends inside an element");
                if (!have_root) return fail("no root element");
                return doc;
        }
    }
}

}  // namespace vaxo_core::xml
