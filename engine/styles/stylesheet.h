// The document's style sheet: document defaults, the styles by id and the
// theme, and the functions that lay a w:pPr or w:rPr over resolved
// properties. Resolution starts again from the elements every time; the
// only state is a cache of paragraph bases per (paragraph style, table
// style), emptied by invalidate() or by building a new sheet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/styles/properties.h"
#include "engine/styles/theme.h"
#include "vaxo_core/xml/xml.h"

namespace engine::styles {

using vaxo_core::xml::Element;

struct StyleDef {
    std::string id;
    std::string type = "paragraph";
    std::string name;
    std::optional<std::string> based_on, next, link;
    bool is_default = false;
    std::optional<Element> ppr, rpr, tblpr, tcpr;
    std::int32_t ui_priority = 99;
    bool q_format = false;
    bool hidden = false;
};

// Run and paragraph properties of a paragraph before its own formatting.
struct ParaBase {
    ParaProps para;
    CharProps chars;
};

// A paragraph may hold at most this many tab stops; further new stops are
// ignored so a hostile list cannot make resolution quadratic.
inline constexpr std::size_t kMaxTabStops = 256;
// basedOn steps followed from a style before the chain stops.
inline constexpr int kMaxChainSteps = 30;

class StyleSheet {
public:
    std::optional<Element> run_defaults;   // w:docDefaults/w:rPrDefault/w:rPr
    std::optional<Element> para_defaults;  // w:docDefaults/w:pPrDefault/w:pPr
    std::map<std::string, StyleDef, std::less<>> styles;
    std::vector<std::string> order;  // style ids in document order
    std::optional<std::string> default_paragraph, default_character, default_table;
    ThemeFonts theme;

    // From the styles part's root (w:styles) and the theme part's root
    // (a:theme); either may be missing.
    static StyleSheet parse(const Element* styles, const Element* theme);
    static StyleSheet parse(const Element* styles, ThemeFonts theme);

    const StyleDef* find(std::string_view id) const;

    // The basedOn chain, root first and the named style last. Stops at an
    // unknown id, at a style of another type, at a style already visited
    // (a cycle) and after
    // kMaxChainSteps steps. An unknown id gives an empty chain.
    std::vector<const StyleDef*> chain(std::string_view id) const;

    // Defaults, then the table style's chain, then the paragraph style's
    // chain (the default paragraph style when `pstyle` names no style).
    ParaBase para_base(std::optional<std::string_view> pstyle,
                       std::optional<std::string_view> table_style) const;

    void apply_ppr(ParaProps& props, const Element& ppr) const;
    void apply_rpr(CharProps& props, const Element& rpr) const;

    // The style gallery: (id, display name) of the paragraph styles marked
    // for it, by priority and then name.
    std::vector<std::pair<std::string, std::string>> quick_styles() const;

    void invalidate() const { cache_.clear(); }

private:
    mutable std::map<std::pair<std::string, std::string>, ParaBase, std::less<>> cache_;
};

}  // namespace engine::styles
