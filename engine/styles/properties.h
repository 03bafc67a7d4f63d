// Resolved run and paragraph properties: what layout reads after styles,
// defaults, numbering and direct formatting have been laid over each other.
// Lengths are points, colours 0xRRGGBB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vaxo_core/xml/xml.h"

namespace engine::styles {

using Rgb = std::uint32_t;

struct CharProps {
    std::optional<Rgb> underline_color;
    std::optional<Rgb> color;  // none = automatic (drawn black)
    std::optional<Rgb> highlight;
    std::optional<Rgb> shading;
    std::optional<float> kerning_threshold;  // kern from this size up
    std::string latin_font = "Times New Roman";
    std::string east_asian_font;
    std::string complex_font;
    std::optional<std::string> ligatures;  // w14:ligatures value
    std::optional<std::string> underline;  // w:u value; none = no underline
    float size = 10;
    // Complex-script text (Arabic, Hebrew, Thai, Indic and the like, and
    // every character of a run marked w:rtl or w:cs) takes its own size,
    // boldness and italics.
    float complex_size = 10;
    float spacing = 0;           // added after each character
    float vertical_position = 0;  // raise, positive up
    float scale = 100;            // horizontal, percent
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool double_strike = false;
    bool caps = false;
    bool small_caps = false;
    bool hidden = false;
    bool complex_bold = false;
    bool complex_italic = false;
    bool rtl = false;            // w:rtl: right-to-left run, complex-script formatting
    bool complex_script = false;  // w:cs: complex-script formatting whatever the characters
    enum class VertAlign : std::uint8_t { Baseline = 0, Superscript = 1, Subscript = 2 };
    VertAlign vert_align = VertAlign::Baseline;

    bool operator==(const CharProps&) const = default;
};

struct Border {
    std::string style;
    float width = 0.5f;
    std::optional<Rgb> color;
    float space = 0;

    // One side of a w:pBdr (or w:tcBorders); none for "none" and "nil".
    static std::optional<Border> from_el(const vaxo_core::xml::Element& element);
    bool operator==(const Border&) const = default;
};

struct Borders {
    std::optional<Border> top, bottom, left, right, between, inside_h, inside_v;

    // Lays the sides of a w:pBdr over these; "none"/"nil" clear a side.
    void apply(const vaxo_core::xml::Element& pbdr);
    bool operator==(const Borders&) const = default;
};

struct TabStop {
    enum class Kind : std::uint8_t { Left, Center, Right, Decimal, Bar };
    float position = 0;
    Kind kind = Kind::Left;
    char32_t leader = 0;  // 0, '.', '-', '_' or U+00B7
    bool operator==(const TabStop&) const = default;
};

enum class LineRule : std::uint8_t { Auto, Exact, AtLeast };
enum class Align : std::uint8_t { Left, Center, Right, Justify, Distribute };

struct ParaProps {
    std::optional<Rgb> shading;
    LineRule line_rule = LineRule::Auto;
    float line = 1.0f;  // multiple for Auto, points otherwise
    Borders borders;
    std::string style_id;
    std::vector<TabStop> tabs;  // sorted by position
    std::optional<std::string> num_id;
    unsigned ilvl = 0;
    float ind_left = 0;
    float ind_right = 0;
    float ind_first = 0;  // negative for a hanging indent
    float space_before = 0;
    float space_after = 0;
    std::optional<std::uint8_t> outline_level;
    bool before_autospacing = false;
    bool after_autospacing = false;
    bool contextual_spacing = false;
    bool keep_next = false;
    bool keep_lines = false;
    bool page_break_before = false;
    // On unless a style or the paragraph turns it off, as word processors
    // treat files that never mention it.
    bool widow_control = true;
    bool suppress_line_numbers = false;
    Align align = Align::Left;
    // Right-to-left paragraph (w:bidi): lines run from the right edge, so
    // the left indent and left alignment are at the right.
    bool bidi = false;

    bool operator==(const ParaProps&) const = default;
};

}  // namespace engine::styles
