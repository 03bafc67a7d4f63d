// Small helpers over package parts and element trees that the deck needs:
// relationship types, relative targets, free part names, content types and
// lookups by local name (prefixes vary between writers).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/ascii.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_slides::parts {

namespace xml = vaxo_core::xml;
using vaxo_core::package::Package;

inline constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view kTypesPart = "[Content_Types].xml";
inline constexpr std::string_view kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
inline constexpr std::string_view kNotesType =
    "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
inline constexpr std::string_view kNotesMasterType =
    "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
inline constexpr std::string_view kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";

std::string rel_type(std::string_view kind);  // kRelBase + kind
bool ends_with(std::string_view text, std::string_view suffix);
// Part names compare without regard to ASCII case.
using vaxo_core::equal_ignoring_ascii_case;

// Target text for a relationship from `from` to `to` ("../slideLayouts/slideLayout2.xml").
std::string relative_target(std::string_view from, std::string_view to);
// "<dir>/<stem><N><ext>" with the lowest N >= 1 that names no part.
std::string unused_name(const Package& package, std::string_view dir, std::string_view stem, std::string_view ext);
// A free name in the same folder for a copy of `part` (trailing digits of the stem replaced).
std::string unused_copy_name(const Package& package, std::string_view part);

// The Override content type written for a part, or empty.
std::string override_type(const Package& package, std::string_view part);

// Children and attributes by local name, whatever the prefix.
const xml::Element* child_local(const xml::Element& parent, std::string_view local);
xml::Element* child_local(xml::Element& parent, std::string_view local);
// The value of the first attribute whose local name is `local` and that carries a prefix ("r:id").
const std::string* prefixed_attr(const xml::Element& e, std::string_view local);
// The prefix (with colon) of a qualified name, "" when it has none.
std::string prefix_of(std::string_view qualified_name);
// The prefix the root declares for a namespace, with colon; `fallback` when it declares none.
std::string declared_prefix(const xml::Element& root, std::string_view uri, std::string_view fallback);


// Removes every descendant element (depth first, without recursion) for
// which `doomed` answers true; its own descendants go with it. Answers
// whether anything was removed.
template <class Doomed>
bool erase_descendants_if(xml::Element& root, Doomed doomed) {
    bool changed = false;
    std::vector<xml::Element*> stack{&root};
    while (!stack.empty()) {
        xml::Element* e = stack.back();
        stack.pop_back();
        auto& kids = e->children;
        for (std::size_t i = 0; i < kids.size();) {
            xml::Element* child = kids[i].element();
            if (child && doomed(*child)) {
                kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            if (child) stack.push_back(child);
            ++i;
        }
    }
    return changed;
}

}  // namespace vaxo_slides::parts
