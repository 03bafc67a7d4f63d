// Changing property elements (w:pPr, w:rPr, w:sectPr, w:tblPr) in place.
// Children are kept in the sequence the file format prescribes, so a
// property set by the editor lands where other programs expect it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vaxo_core/xml/xml.h"

namespace engine::props {

using vaxo_core::xml::Element;
using Order = std::span<const std::string_view>;

extern const Order kParagraphOrder;  // children of w:pPr
extern const Order kRunOrder;        // children of w:rPr
extern const Order kSectionOrder;    // children of w:sectPr
extern const Order kTableOrder;      // children of w:tblPr

// Replaces the first child named like `child`; otherwise inserts it just
// before the first child whose name comes later in `order` (names not in
// the order are passed over), or at the end.
void set_child(Element& element, Element child, Order order);
// Removes every child element with that name.
void remove_child(Element& element, std::string_view name);

// set_child on the paragraph properties, creating an empty w:pPr first.
void ppr_set(std::optional<Element>& ppr, Element child);
// Removes the child; a w:pPr left without children becomes none.
void ppr_remove(std::optional<Element>& ppr, std::string_view name);

// <name w:val="value"/>
Element val(std::string_view name, std::string_view value);

// The paragraph mark's run properties without its revision marks: what
// typing into an empty paragraph starts with. None when nothing is left.
std::optional<Element> typing_rpr_from_mark(const std::optional<Element>& ppr);

}  // namespace engine::props
