// Writes the tree back as XML text: no indentation or line breaks are added,
// so parts come back as close to their original bytes as the tree allows.
#include <algorithm>

#include "vaxo_core/xml/text_codec.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_core::xml {

namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

bool is_declaration(std::string_view markup) {
    return markup.size() > 5 && markup.substr(0, 5) == "<?xml" &&
           (markup[5] == ' ' || markup[5] == '\t' || markup[5] == '\r' || markup[5] == '\n');
}

struct Frame {
    const Element* element;
    std::size_t next;
};

// A close lower bound of the written size, so the output is allocated once:
// growing a large buffer step by step costs more than this walk.
std::size_t estimate_size(const Element& root) {
    std::size_t size = 0;
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == 0) {
            const Element& e = *top.element;
            size += 2 * e.name.size() + 5;
            for (const auto& [name, value] : e.attrs) size += name.size() + value.size() + 4;
        }
        if (top.next == top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        const Node& node = top.element->children[top.next++];
        if (const Element* e = node.element())
            stack.push_back({e, 0});
        else if (const Text* t = node.text())
            size += t->value.size();
        else
            size += node.raw()->markup.size();
    }
    return size;
}

template <class Out>
void write_start_tag(const Element& e, Out& out) {
    out.push_back('<');
    append_to(out, e.name);
    for (const auto& [name, value] : e.attrs) {
        out.push_back(' ');
        append_to(out, name);
        append_to(out, "=\"");
        escape_append(value, out, true);
        out.push_back('"');
    }
    append_to(out, e.children.empty() ? std::string_view("/>") : std::string_view(">"));
}

// Iterative, so an element tree built in code may be as deep as it likes.
template <class Out>
void write_element(const Element& element, Out& out) {
    std::vector<Frame> stack;
    write_start_tag(element, out);
    if (!element.children.empty()) stack.push_back({&element, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.element->children.size()) {
            append_to(out, "</");
            append_to(out, top.element->name);
            out.push_back('>');
            stack.pop_back();
            continue;
        }
        const Node& node = top.element->children[top.next++];
        if (const Element* e = node.element()) {
            write_start_tag(*e, out);
            if (!e->children.empty()) stack.push_back({e, 0});
        } else if (const Text* t = node.text()) {
            escape_append(t->value, out, false);
        } else {
            append_to(out, node.raw()->markup);
        }
    }
}

}  // namespace

void serialize_element(const Element& element, std::string& out) {
    // Callers may append many elements to one string: grow geometrically.
    std::size_t needed = out.size() + estimate_size(element);
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    write_element(element, out);
}

Bytes serialize(const XmlDoc& doc) {
    Bytes out;
    bool has_declaration = false;
    std::size_t size = kDeclaration.size() + 2 + estimate_size(doc.root);
    for (const Node& node : doc.prolog) {
        if (const Raw* raw = node.raw()) {
            size += raw->markup.size() + 2;
            if (is_declaration(raw->markup)) has_declaration = true;
        }
    }
    out.reserve(size + size / 16);
    if (!has_declaration) {
        append_to(out, kDeclaration);
        append_to(out, "\r\n");
    }
    for (const Node& node : doc.prolog) {
        if (const Raw* raw = node.raw()) {
            append_to(out, raw->markup);
            append_to(out, "\r\n");
        }
    }
    write_element(doc.root, out);
    return out;
}

}  // namespace vaxo_core::xml
