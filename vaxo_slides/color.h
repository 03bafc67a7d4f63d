// Theme colours and fonts, the colour map, and DrawingML colour elements
// resolved to CSS colours with their modifiers (alpha, tint, shade, lumMod,
// lumOff) applied.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "vaxo_core/xml/xml.h"

namespace vaxo_slides::color {

struct Theme {
    std::map<std::string, std::uint32_t, std::less<>> colors;  // dk1, lt1, ... hlink, folHlink
    std::string major_font;
    std::string minor_font;
};

Theme read_theme(const vaxo_core::xml::XmlDoc& theme);

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

struct Context {
    const Theme* theme = nullptr;
    std::map<std::string, std::string, std::less<>> map;  // bg1 -> lt1, ...
    std::optional<Rgba> placeholder;                      // phClr handed down by a style reference
};

// The colour of a colour element (srgbClr, schemeClr, ...), or nothing when
// the element is not a colour or names a colour the theme lacks.
std::optional<Rgba> pick(const vaxo_core::xml::Element& colour, const Context& context);
// The first colour element among the children of `parent`.
std::optional<Rgba> pick_child(const vaxo_core::xml::Element& parent, const Context& context);
std::string css(const Rgba& colour);
Rgba from_rgb(std::uint32_t rgb);

}  // namespace vaxo_slides::color
