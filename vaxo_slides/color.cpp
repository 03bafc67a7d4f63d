/*
 * Resolves DrawingML colour elements to Rgba values, with channels as 0 to 255 doubles and alpha
 * from 0 to 1. pick finds a base colour from the element's kind; scheme colours go through the
 * context's colour map and the theme that read_theme built. It then applies the element's modifier
 * children in document order. pick_child takes the first child that resolves, and css turns the
 * result into a hex or rgba() string.
 */
#include "vaxo_slides/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vaxo_slides/parts.h"

namespace vaxo_slides::color {

namespace xml = vaxo_core::xml;
using parts::child_local;

namespace {

// Needs exactly six hex digits, all consumed: "C0504D" gives 0xC0504D. Null, any other length or a
// stray character gives nothing.
std::optional<std::uint32_t> hex(const std::string* text) {
    if (!text || text->size() != 6) return std::nullopt;
    std::uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(text->data(), text->data() + 6, value, 16);
    if (ec != std::errc() || ptr != text->data() + 6) return std::nullopt;
    return value;
}

// strtod rather than floating from_chars, which the WebAssembly library lacks.
double number(const std::string* text, double fallback) {
    // The whole text must parse to a finite number, or the fallback is returned. "50000" gives
    // 50000, while "5e" (parsing stops at e) and "inf" give the fallback.
    if (!text || text->empty()) return fallback;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    return end == text->c_str() + text->size() && std::isfinite(value) ? value : fallback;
}

// RGB to HSL with all three values in 0..1 and h as a fraction of a full turn. Pure red (255,0,0)
// gives h 0, s 1 and l 0.5; greys, where hi equals lo, get h and s of 0.
void to_hsl(const Rgba& c, double& h, double& s, double& l) {
    const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    l = (hi + lo) / 2;
    if (hi == lo) {
        h = s = 0;
        return;
    }
    const double d = hi - lo;
    s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (hi == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h /= 6;
}

// One channel of HSL to RGB for hue offset t, after wrapping t once into 0..1.
double hue_part(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Writes unrounded channels; pick rounds and clamps them after each modifier.
void from_hsl(double h, double s, double l, Rgba& c) {
    if (s == 0) {
        c.r = c.g = c.b = l * 255;
        return;
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    c.r = hue_part(p, q, h + 1.0 / 3) * 255;
    c.g = hue_part(p, q, h) * 255;
    c.b = hue_part(p, q, h - 1.0 / 3) * 255;
}

std::optional<std::uint32_t> preset(std::string_view name) {
    // Only these names resolve; any other prstClr gives no colour.
    static const std::pair<std::string_view, std::uint32_t> kPresets[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF},     {"red", 0xFF0000},    {"green", 0x008000},
        {"yellow", 0xFFFF00}, {"orange", 0xFFA500},   {"purple", 0x800080}, {"lightGray", 0xD3D3D3},
        {"ltGray", 0xD3D3D3}, {"dkGray", 0xA9A9A9},
    };
    for (const auto& [n, v] : kPresets)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace

Rgba from_rgb(std::uint32_t rgb) {
    // Splits 0xRRGGBB into channels with full alpha: 0xC0504D gives 192, 80, 77.
    return Rgba{static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
                static_cast<double>(rgb & 0xFF), 1};
}

Theme read_theme(const xml::XmlDoc& doc) {
    Theme theme;
    const xml::Element* elements = child_local(doc.root, "themeElements");
    // Without themeElements the Theme is empty, so every scheme colour then resolves to nothing.
    if (!elements) return theme;
    if (const xml::Element* scheme = child_local(*elements, "clrScheme")) {
        for (const xml::Node& node : scheme->children) {
            const xml::Element* slot = node.element();
            if (!slot) continue;
            // Only the first element child of each slot counts: srgbClr by val, sysClr by lastClr.
            // Any other kind or a bad value leaves the slot unset. Slots are keyed by local name,
            // such as accent2.
            for (const xml::Node& inner : slot->children) {
                const xml::Element* c = inner.element();
                if (!c) continue;
                std::optional<std::uint32_t> value;
                if (c->local() == "srgbClr") value = hex(c->attr("val"));
                if (c->local() == "sysClr") value = hex(c->attr("lastClr"));
                if (value) theme.colors[std::string(slot->local())] = *value;
                break;
            }
        }
    }
    if (const xml::Element* fonts = child_local(*elements, "fontScheme")) {
        // The typeface of the latin child of majorFont or minorFont, or an empty string when any
        // step is missing.
        auto latin = [&](std::string_view which) {
            const xml::Element* font = child_local(*fonts, which);
            const xml::Element* l = font ? child_local(*font, "latin") : nullptr;
            const std::string* face = l ? l->attr("typeface") : nullptr;
            return face ? *face : std::string();
        };
        theme.major_font = latin("majorFont");
        theme.minor_font = latin("minorFont");
    }
    return theme;
}

std::optional<Rgba> pick(const xml::Element& e, const Context& context) {
    const std::string_view kind = e.local();
    std::optional<Rgba> base;
    if (kind == "srgbClr") {
        if (auto v = hex(e.attr("val"))) base = from_rgb(*v);
    } else if (kind == "scrgbClr") {
        auto channel = [&](const char* name) {
            // Channels are in thousandths of a percent: 100000 is 255, and 50000 gives 127.5,
            // which css rounds to 128. The result is clamped to 0..255.
            return std::clamp(number(e.attr(name), 0) / 100000.0 * 255.0, 0.0, 255.0);
        };
        base = Rgba{channel("r"), channel("g"), channel("b"), 1};
    } else if (kind == "sysClr") {
        const std::string* val = e.attr("val");
        // lastClr wins. Without it, "window" means white and any other value black.
        if (auto v = hex(e.attr("lastClr")))
            base = from_rgb(*v);
        else if (val && *val == "window")
            base = from_rgb(0xFFFFFF);
        else
            base = from_rgb(0);
    } else if (kind == "prstClr") {
        const std::string* val = e.attr("val");
        if (auto v = val ? preset(*val) : std::nullopt) base = from_rgb(*v);
    } else if (kind == "schemeClr") {
        const std::string* val = e.attr("val");
        if (!val) return std::nullopt;
        // phClr uses the colour handed down in the context; with none set it gives nothing.
        if (*val == "phClr") {
            base = context.placeholder;
        } else {
            std::string slot = *val;
            // An entry in the map replaces the slot name, and a name with no map entry that is not
            // bg1, tx1, bg2 or tx2 passes through unchanged, such as accent1. No theme, or a slot
            // the theme lacks, gives nothing.
            if (auto mapped = context.map.find(slot); mapped != context.map.end()) slot = mapped->second;
            // Without a colour map the usual light mapping applies.
            else if (slot == "bg1") slot = "lt1";
            else if (slot == "tx1") slot = "dk1";
            else if (slot == "bg2") slot = "lt2";
            else if (slot == "tx2") slot = "dk2";
            if (context.theme)
                if (auto found = context.theme->colors.find(slot); found != context.theme->colors.end())
                    base = from_rgb(found->second);
        }
    } else {
        return std::nullopt;
    }
    if (!base) return std::nullopt;

    Rgba c = *base;
    for (const xml::Node& node : e.children) {
        const xml::Element* mod = node.element();
        if (!mod) continue;
        // Each modifier's val is in thousandths of a percent, and a missing or unreadable val
        // counts as 100000 (t of 1). Examples: tint 40000 on black gives 0.4*0 + 0.6*255 = 153.
        // shade 50000 on 200 gives 100. lumMod 75000 turns lightness 0.8 into 0.6.
        const double t = number(mod->attr("val"), 100000) / 100000.0;
        const std::string_view m = mod->local();
        if (m == "alpha") {
            c.a = std::clamp(t, 0.0, 1.0);
        } else if (m == "tint") {
            c.r = t * c.r + (1 - t) * 255;
            c.g = t * c.g + (1 - t) * 255;
            c.b = t * c.b + (1 - t) * 255;
        } else if (m == "shade") {
            c.r *= t;
            c.g *= t;
            c.b *= t;
        } else if (m == "lumMod" || m == "lumOff") {
            double h, s, l;
            to_hsl(c, h, s, l);
            l = std::clamp(m == "lumMod" ? l * t : l + t, 0.0, 1.0);
            from_hsl(h, s, l, c);
        }
        // Every element child rounds and clamps the channels, including children none of the
        // branches above handle.
        c.r = std::clamp(std::round(c.r), 0.0, 255.0);
        c.g = std::clamp(std::round(c.g), 0.0, 255.0);
        c.b = std::clamp(std::round(c.b), 0.0, 255.0);
    }
    return c;
}

std::optional<Rgba> pick_child(const xml::Element& parent, const Context& context) {
    // Children that are not colours, or that do not resolve, are skipped, so a later child can
    // still win.
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element())
            if (auto c = pick(*e, context)) return c;
    return std::nullopt;
}

std::string css(const Rgba& colour) {
    auto channel = [](double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); };
    char buf[64];
    // Alpha of 0.999 or more prints as #rrggbb in lower case, anything lower as rgba() with three
    // decimals. Red with alpha 50000 gives rgba(255,0,0,0.500).
    if (colour.a >= 0.999)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(colour.r), channel(colour.g), channel(colour.b));
    else
        std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", channel(colour.r), channel(colour.g), channel(colour.b),
                      std::clamp(colour.a, 0.0, 1.0));
    return buf;
}

}  // namespace vaxo_slides::color
