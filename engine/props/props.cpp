/*
 * Keeps the children of paragraph, run, section and table property elements in a fixed order.
 * set_child replaces a child with the same name where it stands; otherwise it inserts the child
 * before the first sibling ranked later in the given Order, or appends it. The ppr_ helpers create
 * the w:pPr element on first set and drop it once it is empty. typing_rpr_from_mark copies the
 * paragraph mark's w:rPr without its revision children.
 */
#include "engine/props/props.h"

#include <algorithm>
#include <array>
#include <utility>

namespace engine::props {

namespace {

using vaxo_core::xml::Node;

// A name's position in these arrays is its rank, and set_child places children by that rank; a
// name missing from its array has no rank.
constexpr std::array<std::string_view, 36> kParagraph = {
    "w:pStyle",          "w:keepNext",        "w:keepLines",       "w:pageBreakBefore",
    "w:framePr",         "w:widowControl",    "w:numPr",           "w:suppressLineNumbers",
    "w:pBdr",            "w:shd",             "w:tabs",            "w:suppressAutoHyphens",
    "w:kinsoku",         "w:wordWrap",        "w:overflowPunct",   "w:topLinePunct",
    "w:autoSpaceDE",     "w:autoSpaceDN",     "w:bidi",            "w:adjustRightInd",
    "w:snapToGrid",      "w:spacing",         "w:ind",             "w:contextualSpacing",
    "w:mirrorIndents",   "w:suppressOverlap", "w:jc",              "w:textDirection",
    "w:textAlignment",   "w:textboxTightWrap", "w:outlineLvl",     "w:divId",
    "w:cnfStyle",        "w:rPr",             "w:sectPr",          "w:pPrChange"};

constexpr std::array<std::string_view, 39> kRun = {
    "w:rStyle",   "w:rFonts",  "w:b",          "w:bCs",      "w:i",         "w:iCs",
    "w:caps",     "w:smallCaps", "w:strike",   "w:dstrike",  "w:outline",   "w:shadow",
    "w:emboss",   "w:imprint", "w:noProof",    "w:snapToGrid", "w:vanish",  "w:webHidden",
    "w:color",    "w:spacing", "w:w",          "w:kern",     "w:position",  "w:sz",
    "w:szCs",     "w:highlight", "w:u",        "w:effect",   "w:bdr",       "w:shd",
    "w:fitText",  "w:vertAlign", "w:rtl",      "w:cs",       "w:em",        "w:lang",
    "w:eastAsianLayout", "w:specVanish", "w:oMath"};

constexpr std::array<std::string_view, 22> kSection = {
    "w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr", "w:type",
    "w:pgSz",            "w:pgMar",           "w:paperSrc",   "w:pgBorders", "w:lnNumType",
    "w:pgNumType",       "w:cols",            "w:formProt",   "w:vAlign",    "w:noEndnote",
    "w:titlePg",         "w:textDirection",   "w:bidi",       "w:rtlGutter", "w:docGrid",
    "w:printerSettings", "w:sectPrChange"};

constexpr std::array<std::string_view, 18> kTable = {
    "w:tblStyle",   "w:tblpPr",      "w:tblOverlap",  "w:bidiVisual", "w:tblStyleRowBandSize",
    "w:tblStyleColBandSize", "w:tblW", "w:jc",        "w:tblCellSpacing", "w:tblInd",
    "w:tblBorders", "w:shd",         "w:tblLayout",   "w:tblCellMar", "w:tblLook",
    "w:tblCaption", "w:tblDescription", "w:tblPrChange"};

// Position of a name in the order, or none when it is not listed.
std::optional<std::size_t> rank(Order order, std::string_view name) {
    // Linear search over the listed names; the first match gives the rank.
    auto it = std::find(order.begin(), order.end(), name);
    if (it == order.end()) return std::nullopt;
    return static_cast<std::size_t>(it - order.begin());
}

}  // namespace

const Order kParagraphOrder{kParagraph};
const Order kRunOrder{kRun};
const Order kSectionOrder{kSection};
const Order kTableOrder{kTable};

void set_child(Element& element, Element child, Order order) {
    // Only the first child with this name is replaced, and it keeps its position, so the order
    // rule is not applied again to an existing child.
    for (Node& n : element.children) {
        Element* e = n.element();
        if (e && e->name == child.name) {
            *e = std::move(child);
            return;
        }
    }
    // Nodes that are not elements, and element siblings with unlisted names, are skipped while
    // searching. Example: in a pPr holding w:pStyle (rank 0) and w:jc (rank 26), a new w:ind (rank
    // 22) goes just before w:jc.
    auto mine = rank(order, child.name);
    if (mine) {
        for (auto it = element.children.begin(); it != element.children.end(); ++it) {
            const Element* e = it->element();
            if (!e) continue;
            auto theirs = rank(order, e->name);
            if (theirs && *theirs > *mine) {
                element.children.insert(it, Node(std::move(child)));
                return;
            }
        }
    }
    // Reached when the name is unlisted or no sibling ranks later, so the child goes last.
    element.children.emplace_back(std::move(child));
}

void remove_child(Element& element, std::string_view name) {
    // Every child with this name is erased, not just the first.
    std::erase_if(element.children, [&](const Node& n) {
        const Element* e = n.element();
        return e && e->name == name;
    });
}

void ppr_set(std::optional<Element>& ppr, Element child) {
    if (!ppr) ppr = Element("w:pPr");
    set_child(*ppr, std::move(child), kParagraphOrder);
}

void ppr_remove(std::optional<Element>& ppr, std::string_view name) {
    if (!ppr) return;
    remove_child(*ppr, name);
    // Any remaining node, even one that is not an element, keeps the w:pPr element in place.
    if (ppr->children.empty()) ppr.reset();
}

Element val(std::string_view name, std::string_view value) {
    Element e{std::string(name)};
    e.attrs.emplace_back("w:val", std::string(value));
    return e;
}

std::optional<Element> typing_rpr_from_mark(const std::optional<Element>& ppr) {
    if (!ppr) return std::nullopt;
    const Element* mark = ppr->child("w:rPr");
    if (!mark) return std::nullopt;
    // Works on a copy, so the paragraph's own mark properties stay unchanged.
    Element rpr = *mark;
    for (std::string_view name : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
        remove_child(rpr, name);
    // None when the mark held only revision children.
    if (rpr.children.empty()) return std::nullopt;
    return rpr;
}

}  // namespace engine::props
