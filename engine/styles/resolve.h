// The resolution order of a paragraph's and a run's properties (defaults,
// table style, paragraph style, numbering level, character style, direct
// formatting) and the list counters that label numbered paragraphs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/model.h"
#include "engine/styles/numbering.h"
#include "engine/styles/properties.h"
#include "engine/styles/stylesheet.h"

namespace engine::styles {

// What a paragraph's properties are resolved against.
struct Definitions {
    const StyleSheet& sheet;
    const Numbering& numbering;
};

// The paragraph's w:pStyle, or none.
std::optional<std::string_view> paragraph_style(const model::Paragraph& paragraph);

ParaProps resolve_para_props(const Definitions& defs, const model::Paragraph& paragraph,
                             std::optional<std::string_view> table_style);

// A run's properties: the paragraph's base, its character style's chain,
// then its own w:rPr. Toggles are plain overrides.
CharProps run_props(const StyleSheet& sheet, const CharProps& base, const Element* rpr);

struct NumberingLabel {
    std::string text;
    CharProps chars;
    std::string suffix;         // "tab", "space" or "nothing"
    std::string justification;  // the level's w:lvlJc
};

// List counters of one layout pass, advanced in document order. Counters
// are kept per abstract definition, so instances sharing one definition
// continue one count.
struct ListCounters {
    std::map<std::string, std::array<std::int32_t, kMaxLevel + 1>, std::less<>> counters;
    std::map<std::string, std::array<bool, kMaxLevel + 1>, std::less<>> started;
    std::set<std::pair<std::string, unsigned>> applied_overrides;

    void clear() {
        counters.clear();
        started.clear();
        applied_overrides.clear();
    }
};

// Longest label text, in bytes; a hostile level text is cut here.
inline constexpr std::size_t kMaxLabelBytes = 1024;

// Advances the counters for a numbered paragraph and answers its label;
// none when the paragraph is not numbered or its level is undefined.
std::optional<NumberingLabel> label_for(ListCounters& counters, const Definitions& defs,
                                        const model::Paragraph& paragraph,
                                        std::optional<std::string_view> table_style);

}  // namespace engine::styles
