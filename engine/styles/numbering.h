// List definitions of the numbering part: abstract definitions with their
// levels, the numbering instances that use them with their overrides, and
// the number formats that turn a counter into label text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vaxo_core/xml/xml.h"

namespace engine::styles {

using vaxo_core::xml::Element;
class StyleSheet;

// Lists have nine levels, 0..8.
inline constexpr unsigned kMaxLevel = 8;

struct Level {
    std::optional<std::uint32_t> restart;  // w:lvlRestart
    std::string num_fmt = "decimal";
    std::string lvl_text;
    std::string jc = "left";
    std::string suffix = "tab";  // "tab", "space" or "nothing"
    std::optional<Element> ppr, rpr;
    std::int32_t start = 0;
    bool legal = false;  // w:isLgl

    static Level parse(const Element& lvl);
};

struct AbstractNum {
    std::optional<std::string> num_style_link;
    std::map<unsigned, Level> levels;
};

struct NumInstance {
    std::string abstract_id;
    std::map<unsigned, std::int32_t> start_overrides;
    std::map<unsigned, Level> level_overrides;
};

class Numbering {
public:
    std::map<std::string, AbstractNum, std::less<>> abstracts;
    std::map<std::string, NumInstance, std::less<>> instances;

    // From the numbering part's root (w:numbering); none gives no lists.
    static Numbering parse(const Element* numbering);

    const NumInstance* instance(std::string_view num_id) const;

    // The abstract definition a numbering instance counts with. A definition
    // that only links to a numbering style is followed one step, to the
    // instance that style names; links are never chained, so a cycle of
    // links ends there.
    std::optional<std::string> abstract_for(std::string_view num_id, const StyleSheet& sheet) const;

    // The instance's own override of the level, else the abstract level.
    const Level* level(std::string_view num_id, unsigned ilvl, const StyleSheet& sheet) const;
};

// A formatted number never grows beyond this many characters: past it the
// letter and Roman forms fall back to digits, so a huge start value cannot
// build a huge label.
inline constexpr std::size_t kMaxNumberChars = 64;

std::string format_number(std::int64_t value, std::string_view format);
std::string roman(std::int64_t value);
std::string letters(std::int64_t value, bool upper);

}  // namespace engine::styles
