// The page display list as the painter reads it. Key order is part of the
// protocol, so the text is written by hand rather than through a JSON tree
// (which would sort the keys).
#include <cmath>

#include "engine/display/page.h"
#include "vaxo_core/base/json_number.h"

namespace engine::display {

namespace {

// Non-finite values become null because JSON has no infinity or NaN; finite ones take the text of
// vaxo_core::float_text, which the tests show writing 612 as 612 and 792.5 as 792.5.
void num(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += vaxo_core::float_text(v);
}

void str(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Writes `"key":` then the number.
void key_num(std::string& out, const char* key, float v) {
    // The leading comma means this never writes the first key of an object; callers open each
    // object with its first key written by hand, as page_json does with "w" and each item does
    // with "t".
    out += ",\"";
    out += key;
    out += "\":";
    num(out, v);
}

// Writes the box of a picture or placeholder: x, y, w, h.
template <class Boxed>
void box_keys(std::string& out, const Boxed& it) {
    key_num(out, "x", it.x);
    key_num(out, "y", it.y);
    key_num(out, "w", it.w);
    key_num(out, "h", it.h);
}

// Writes the elements of a list, comma-separated, each by `one`.
template <class List, class Write>
void joined(std::string& out, const List& list, Write one) {
    // The comma goes before every element but the first, so an empty list writes nothing and its
    // brackets read [].
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        one(list[i]);
    }
}

void item_json(std::string& out, const Item& item) {
    // Each alternative opens with its one-letter type key "t" so the key_num calls after it can
    // start with a comma; colours keep only their low 24 bits, so 0x1F3864 is written as 2046052.
    std::visit(
        [&](const auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, layout::GlyphRunItem>) {
                out += "{\"t\":\"g\",\"f\":" + std::to_string(it.face);
                key_num(out, "s", it.size);
                out += ",\"c\":" + std::to_string(it.color & 0xFFFFFF);
                key_num(out, "y", it.baseline);
                out += ",\"g\":[";
                joined(out, it.glyphs, [&](auto v) { out += std::to_string(v); });
                out += "],\"x\":[";
                joined(out, it.xs, [&](auto v) { num(out, v); });
                out += ']';
                // The flags and the horizontal scale are optional keys written after the x array
                // only when they differ from their defaults; a scale of 1.00005 is within 0.0001
                // of 1 and is left out.
                if (it.synthetic_bold) out += ",\"sb\":true";
                if (it.synthetic_italic) out += ",\"si\":true";
                if (std::fabs(it.scale - 1.0f) >= 0.0001f) key_num(out, "hs", it.scale);
                out += '}';
            } else if constexpr (std::is_same_v<T, layout::RectItem>) {
                out += "{\"t\":\"r\"";
                key_num(out, "x", it.x);
                key_num(out, "y", it.y);
                key_num(out, "w", it.w);
                key_num(out, "h", it.h);
                out += ",\"c\":" + std::to_string(it.color & 0xFFFFFF) + '}';
            } else if constexpr (std::is_same_v<T, layout::LineItem>) {
                out += "{\"t\":\"l\"";
                key_num(out, "x1", it.x1);
                key_num(out, "y1", it.y1);
                key_num(out, "x2", it.x2);
                key_num(out, "y2", it.y2);
                key_num(out, "w", it.width);
                out += ",\"c\":" + std::to_string(it.color & 0xFFFFFF) + ",\"st\":";
                str(out, layout::line_style_name(it.style));
                out += '}';
            } else if constexpr (std::is_same_v<T, layout::PictureItem>) {
                out += "{\"t\":\"i\"";
                box_keys(out, it);
                out += ",\"part\":";
                str(out, it.part);
                out += '}';
            } else if constexpr (std::is_same_v<T, layout::PolygonItem>) {
                out += "{\"t\":\"f\",\"pts\":[";
                joined(out, it.points, [&](auto v) { num(out, v); });
                out += "],\"c\":" + std::to_string(it.color & 0xFFFFFF) + '}';
            } else {
                // Every remaining alternative lands here and is written as a placeholder "p", so
                // it must carry x, y, w, h and label.
                out += "{\"t\":\"p\"";
                box_keys(out, it);
                out += ",\"label\":";
                str(out, it.label);
                out += '}';
            }
        },
        item);
}

}  // namespace

std::string page_json(const PageInfo& page) {
    std::string out = "{\"w\":";
    num(out, page.width);
    key_num(out, "h", page.height);
    out += ",\"items\":[";
    joined(out, page.items, [&](const Item& item) { item_json(out, item); });
    out += "]}";
    return out;
}

std::string table_boxes_json(const PageInfo& page) {
    std::string out = "[";
    // Keys are written in sorted order (path, xs, y0, y1) rather than protocol order; with no
    // tables the result is [].
    for (std::size_t t = 0; t < page.tables.size(); ++t) {
        const TableBox& box = page.tables[t];
        if (t) out += ',';
        out += "{\"path\":[";
        joined(out, box.path, [&](auto v) { out += std::to_string(v); });
        out += "],\"xs\":[";
        joined(out, box.xs, [&](auto v) { num(out, v); });
        out += "],\"y0\":";
        num(out, box.y0);
        key_num(out, "y1", box.y1);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace engine::display
