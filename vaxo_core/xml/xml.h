// The XML element tree every engine edits in place, with its parser and
// writer. Names are qualified names exactly as written ("w:p"); namespaces
// are not resolved, so markup the engines do not understand comes back
// unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vaxo_core/base/result.h"

namespace vaxo_core::xml {

struct Node;

using Attribute = std::pair<std::string, std::string>;

struct Element {
    std::string name;
    std::vector<Attribute> attrs;  // in document order, values unescaped
    std::vector<Node> children;

    // Defined after Node: the children vector needs Node complete.
    Element();
    explicit Element(std::string qualified_name);
    static Element make(std::string qualified_name);

    const std::string* attr(std::string_view qname) const;
    void set_attr(std::string_view qname, std::string_view value);
    void remove_attr(std::string_view qname);
    Element with_attr(std::string_view qname, std::string_view value) &&;
    Element with_child(Node child) &&;

    const Element* child(std::string_view qname) const;
    Element* child(std::string_view qname);
    // The w:val attribute of the first child element with that name.
    const std::string* child_val(std::string_view qname) const;
    // First descendant (not this element) with that name, depth first.
    const Element* find(std::string_view qname) const;
    Element* find(std::string_view qname);
    void find_all(std::string_view qname, std::vector<const Element*>& out) const;
    std::optional<Element> remove_child(std::string_view qname);

    std::string text() const;
    std::string_view local() const;

    bool operator==(const Element& other) const;
};

struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};

// Markup kept verbatim: a comment, a processing instruction or a DOCTYPE.
struct Raw {
    std::string markup;
    bool operator==(const Raw&) const = default;
};

struct Node {
    std::variant<Element, Text, Raw> value;

    Node(Element e) : value(std::move(e)) {}
    Node(Text t) : value(std::move(t)) {}
    Node(Raw r) : value(std::move(r)) {}

    bool is_element() const { return value.index() == 0; }
    bool is_text() const { return value.index() == 1; }
    bool is_raw() const { return value.index() == 2; }
    Element* element() { return std::get_if<Element>(&value); }
    const Element* element() const { return std::get_if<Element>(&value); }
    const Text* text() const { return std::get_if<Text>(&value); }
    Text* text() { return std::get_if<Text>(&value); }
    const Raw* raw() const { return std::get_if<Raw>(&value); }

    bool operator==(const Node& other) const { return value == other.value; }
};

inline Element::Element() = default;
inline Element::Element(std::string qualified_name) : name(std::move(qualified_name)) {}
inline Element Element::make(std::string qualified_name) { return Element(std::move(qualified_name)); }

struct XmlDoc {
    std::vector<Node> prolog;  // raw items before the root: declaration, comments, PIs, DOCTYPE
    Element root;
    bool operator==(const XmlDoc&) const = default;
};

// Limits that keep a hostile part from exhausting the stack or memory.
inline constexpr std::size_t kMaxDepth = 511;
inline constexpr std::size_t kMaxElements = 30'000'000;

Result<XmlDoc> parse(std::span<const std::uint8_t> bytes);
Result<XmlDoc> parse(std::string_view text);
Bytes serialize(const XmlDoc& doc);
// Serializes one element (no declaration), as it would appear inside a document.
void serialize_element(const Element& element, std::string& out);

void escape_into(std::string_view text, std::string& out, bool attribute_mode);
std::string unescape(std::string_view text);
std::string_view local_name(std::string_view qualified_name);

}  // namespace vaxo_core::xml
