// Small value parsers for WordprocessingML attributes, shared by the whole
// Write engine: measures with units, on/off toggles, colours, highlight
// names, shading, borders and style display names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/styles/properties.h"
#include "vaxo_core/xml/xml.h"

namespace engine::styles {

using vaxo_core::xml::Element;

// Points from a number with a unit ("12pt", "1in", "2.54cm", "5mm", "1pc",
// "1pi"), or from a bare number divided by `divisor` (20 for twips, 2 for
// half-points, 8 for eighths). Clamped to -1638..1638; none when the text is
// not a finite number.
std::optional<float> parse_measure(std::string_view text, float divisor);

// A toggle element: present means on, unless w:val is "0", "false", "off"
// or "none".
bool on_off(const Element& element);

// Exactly six hexadecimal digits; "auto" and anything else give none.
std::optional<Rgb> parse_rgb(std::string_view text);

// A whole decimal number that fits in an int (surrounding blanks allowed).
std::optional<int> parse_int(std::string_view text);

// The colour of a w:highlight name; "none" and unknown names give none.
std::optional<Rgb> highlight_color(std::string_view name);

// The fill of a w:shd: w:fill, else w:color when the pattern is "solid".
std::optional<Rgb> shading_fill(const Element& shd);

// A style name as the gallery shows it: the first character upper-cased.
std::string display_style_name(std::string_view name);

}  // namespace engine::styles
