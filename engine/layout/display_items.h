// Display items: what a laid-out page is painted from. Paragraph layout
// makes them relative to the paragraph origin; page layout moves them to
// page coordinates (points, origin top-left, y down, colours 0xRRGGBB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine::layout {

struct GlyphRunItem {
    std::vector<std::uint16_t> glyphs;
    std::vector<float> xs;  // one x per glyph
    std::size_t face = 0;   // index into the font store
    float size = 0;
    std::uint32_t color = 0;
    float baseline = 0;
    float scale = 1;  // horizontal scale, 1 = none
    bool synthetic_bold = false;
    bool synthetic_italic = false;
    bool operator==(const GlyphRunItem&) const = default;
};

struct RectItem {
    float x = 0, y = 0, w = 0, h = 0;
    std::uint32_t color = 0;
    bool operator==(const RectItem&) const = default;
};

enum class LineStyle : std::uint8_t { Solid, Dot, Dash, Double, Wave };

struct LineItem {
    LineStyle style = LineStyle::Solid;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width = 0.5f;
    std::uint32_t color = 0;
    bool operator==(const LineItem&) const = default;
};

struct PictureItem {
    std::string part;  // package part name, or "chart:" + chart part name
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureItem&) const = default;
};

struct PolygonItem {
    std::vector<float> points;  // x0, y0, x1, y1, ...
    std::uint32_t color = 0;
    bool operator==(const PolygonItem&) const = default;
};

struct PlaceholderItem {
    std::string label;
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PlaceholderItem&) const = default;
};

using Item = std::variant<GlyphRunItem, RectItem, LineItem, PictureItem, PolygonItem, PlaceholderItem>;

// Moves an item by (dx, dy).
inline void translate(Item& item, float dx, float dy) {
    std::visit(
        [&](auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, GlyphRunItem>) {
                for (float& x : it.xs) x += dx;
                it.baseline += dy;
            } else if constexpr (std::is_same_v<T, LineItem>) {
                it.x1 += dx, it.x2 += dx, it.y1 += dy, it.y2 += dy;
            } else if constexpr (std::is_same_v<T, PolygonItem>) {
                for (std::size_t i = 0; i + 1 < it.points.size(); i += 2) it.points[i] += dx, it.points[i + 1] += dy;
            } else {
                it.x += dx, it.y += dy;
            }
        },
        item);
}

// The name of a line style as the page JSON writes it.
inline const char* line_style_name(LineStyle style) {
    switch (style) {
        case LineStyle::Dot: return "dot";
        case LineStyle::Dash: return "dash";
        case LineStyle::Double: return "double";
        case LineStyle::Wave: return "wave";
        case LineStyle::Solid: break;
    }
    return "solid";
}

}  // namespace engine::layout
