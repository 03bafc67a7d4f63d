// Element access. Walks over the tree use an explicit stack instead of
// recursion, so a deep tree built in code cannot exhaust the call stack.
#include <utility>

#include "vaxo_core/xml/xml.h"

namespace vaxo_core::xml {

// Scans the attributes in order and returns the value of the first one with this qualified name,
// or null when there is none.
const std::string* Element::attr(std::string_view qname) const {
    for (const auto& [name, value] : attrs)
        if (name == qname) return &value;
    return nullptr;
}

// Overwrites the first match in place so the attribute keeps its position; a name not yet present
// is appended at the end.
void Element::set_attr(std::string_view qname, std::string_view value) {
    for (auto& [name, old] : attrs) {
        if (name == qname) {
            old.assign(value);
            return;
        }
    }
    attrs.emplace_back(std::string(qname), std::string(value));
}

// Removes only the first match; a name that is not present is ignored.
void Element::remove_attr(std::string_view qname) {
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (it->first == qname) {
            attrs.erase(it);
            return;
        }
    }
}

// Callable only on an rvalue, so a temporary element can be built in one chained expression and
// moved out.
Element Element::with_attr(std::string_view qname, std::string_view value) && {
    set_attr(qname, value);
    return std::move(*this);
}

Element Element::with_child(Node child) && {
    children.push_back(std::move(child));
    return std::move(*this);
}

// Looks only at direct children and returns the first element whose qualified name matches.
const Element* Element::child(std::string_view qname) const {
    for (const Node& node : children)
        if (const Element* e = node.element(); e && e->name == qname) return e;
    return nullptr;
}

Element* Element::child(std::string_view qname) {
    return const_cast<Element*>(std::as_const(*this).child(qname));
}

// Reads the w:val attribute of the first direct child named `qname`; it is null when either that
// child or its attribute is missing.
const std::string* Element::child_val(std::string_view qname) const {
    const Element* c = child(qname);
    return c ? c->attr("w:val") : nullptr;
}

namespace {

// Visits every descendant element of `root` in document order until `visit`
// returns false.
template <class Visit>
void walk_descendants(const Element& root, Visit&& visit) {
    struct Frame {
        const Element* element;
        // The index of the next child of `element` to visit.
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        // `next` is advanced before push_back, because push_back can reallocate the stack and
        // leave `top` dangling; `top` is not touched again afterwards.
        const Node& node = top.element->children[top.next++];
        if (const Element* e = node.element()) {
            // `visit` runs before the element's children are pushed, which gives pre-order, and a
            // false result ends the whole walk at once.
            if (!visit(*e)) return;
            stack.push_back({e, 0});
        }
    }
}

}  // namespace

// Returns the first matching descendant in document order; `this` itself is never checked, since
// the walk starts at its children.
const Element* Element::find(std::string_view qname) const {
    const Element* found = nullptr;
    walk_descendants(*this, [&](const Element& e) {
        if (e.name != qname) return true;
        found = &e;
        return false;
    });
    return found;
}

Element* Element::find(std::string_view qname) {
    return const_cast<Element*>(std::as_const(*this).find(qname));
}

// Appends to `out` without clearing it, so repeated calls gather into one list.
void Element::find_all(std::string_view qname, std::vector<const Element*>& out) const {
    walk_descendants(*this, [&](const Element& e) {
        if (e.name == qname) out.push_back(&e);
        return true;
    });
}

// Moves the first direct child element with this name out of the tree and erases its node; it
// returns nullopt when there is none.
std::optional<Element> Element::remove_child(std::string_view qname) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (Element* e = it->element(); e && e->name == qname) {
            Element removed = std::move(*e);
            children.erase(it);
            return removed;
        }
    }
    return std::nullopt;
}

// Joins the values of every descendant text node in document order; nodes that are neither text
// nor element add nothing.
std::string Element::text() const {
    std::string out;
    struct Frame {
        const Element* element;
        std::size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        const Node& node = top.element->children[top.next++];
        if (const Text* t = node.text())
            out += t->value;
        else if (const Element* e = node.element())
            stack.push_back({e, 0});
    }
    return out;
}

std::string_view Element::local() const { return local_name(name); }

// Compares pairs of elements through a work list instead of recursion. Attributes must match in
// order, and each child must have the same node kind, so text split across two nodes differs from
// the same text in one.
bool Element::operator==(const Element& other) const {
    std::vector<std::pair<const Element*, const Element*>> pending{{this, &other}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (a->name != b->name || a->attrs != b->attrs || a->children.size() != b->children.size()) return false;
        for (std::size_t i = 0; i < a->children.size(); ++i) {
            const Node& x = a->children[i];
            const Node& y = b->children[i];
            if (x.value.index() != y.value.index()) return false;
            if (const Element* ex = x.element())
                pending.emplace_back(ex, y.element());
            else if (x.is_text() ? x.text()->value != y.text()->value : x.raw()->markup != y.raw()->markup)
                return false;
        }
    }
    return true;
}

}  // namespace vaxo_core::xml
