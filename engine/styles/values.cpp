/*
 * Parsers that turn WordprocessingML attribute text into values. They report bad input as
 * std::nullopt instead of throwing. Numbers are parsed by hand as decimals with an optional
 * exponent, and parse_measure adds unit suffixes and clamping on top. Border::from_el combines
 * parse_measure and parse_rgb, and Borders::apply calls it once per side element.
 * display_style_name decodes the first UTF-8 character and hands it to upper_first.
 */
#include "engine/styles/values.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine::styles {

namespace {

// Only space, tab, LF and CR count as blanks.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A plain decimal number ("12", "-3.5", ".25", "1e3"). Written by hand
// because strtod follows the locale and the WebAssembly C++ library has no
// floating-point from_chars.
std::optional<double> parse_number(std::string_view s) {
    // No trimming here; callers trim first. "5.", ".25" and "1e3" are all accepted.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double value = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i++] - '0');
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            value += (s[i++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // A bare sign, a lone "." or an empty string has no digits and fails before any exponent is
    // read.
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        // "1e" and "1e-" fail here. "1ex" reaches the final length check with unread text and
        // fails there.
        if (i == s.size()) return std::nullopt;
        int exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Stops growing the exponent once it reaches 10000, so the int cannot overflow.
            // std::pow then gives infinity or zero, and parse_measure refuses the non-finite
            // results.
            if (exponent < 10000) exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        value *= std::pow(10.0, exp_negative ? -exponent : exponent);
    }
    if (i != s.size()) return std::nullopt;
    return negative ? -value : value;
}

// -1 marks a character that is not a hexadecimal digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper case of one code point for the scripts style names are written in:
// Latin, Greek and Cyrillic. Other characters are returned unchanged.
std::string upper_first(char32_t c) {
    // Maps a code point to its capital. Some ranges place capital and small letters at adjacent
    // code points, where clearing the low bit or subtracting one gives the capital. Others use a
    // fixed offset. Anything not matched comes back unchanged.
    auto single = [&]() -> char32_t {
        if (c >= 'a' && c <= 'z') return c - 0x20;
        if (c == 0xB5) return 0x39C;
        if ((c >= 0xE0 && c <= 0xFE) && c != 0xF7) return c - 0x20;
        if (c == 0xFF) return 0x178;
        if (c == 0x131) return 'I';
        if (c == 0x4CF) return 0x4C0;
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x17F) return 'S';
        if (c == 0x3C2) return 0x3A3;
        if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
        if (c == 0x3AC) return 0x386;
        if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
        if (c == 0x3CC) return 0x38C;
        if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
        if (c >= 0x430 && c <= 0x44F) return c - 0x20;
        if (c >= 0x450 && c <= 0x45F) return c - 0x50;
        if (c >= 0x460 && c <= 0x4FF && c % 2 == 1 && !(c >= 0x482 && c <= 0x489) &&
            !(c >= 0x4C1 && c <= 0x4CE))
            return c - 1;
        if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 0) return c - 1;
        return c;
    };
    std::string out;
    // Checked before single() because its capital is two characters, not one code point.
    if (c == 0xDF) return "SS";  // sharp s has no single capital in full mapping
    char32_t u = single();
    // UTF-8 encoding in one, two or three bytes. display_style_name decodes at most three bytes,
    // so every code point here is below 0x10000 and three bytes are enough.
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

}  // namespace

std::optional<float> parse_measure(std::string_view text, float divisor) {
    text = trim(text);
    struct Unit {
        std::string_view suffix;
        double factor;
    };
    // Points per unit: 72 per inch, 72/2.54 per centimetre, a tenth of that per millimetre, and 12
    // per pica.
    static constexpr Unit kUnits[] = {{"pt", 1},  {"in", 72},       {"cm", 28.346457},
                                      {"mm", 2.8346457}, {"pc", 12}, {"pi", 12}};
    std::optional<double> value;
    bool had_unit = false;
    // The first matching suffix wins. The number in front of it is trimmed again, so "12 pt"
    // works. "12px" matches no suffix, so the bare-number parse fails on it.
    for (const Unit& unit : kUnits) {
        if (text.size() >= unit.suffix.size() && text.ends_with(unit.suffix)) {
            value = parse_number(trim(text.substr(0, text.size() - unit.suffix.size())));
            if (value) *value *= unit.factor;
            // Once a unit matched, the divisor is ignored, so "1in" with divisor 0 still gives 72.
            had_unit = true;
            break;
        }
    }
    if (!had_unit) {
        value = parse_number(text);
        // A divisor of 0 gives infinity for "5" and NaN for "0", and the finite check below
        // refuses both.
        if (value) *value /= divisor;
    }
    // The finite check comes first, so infinity is refused, not clamped. "99999" with divisor 20
    // is 4999.95, which is clamped to 1638.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (*value > 1638) return 1638.0f;
    if (*value < -1638) return -1638.0f;
    return static_cast<float>(*value);
}

// Comparisons are exact and case-sensitive. Any other value, including "1", "true" or an unknown
// word, counts as on.
bool on_off(const Element& element) {
    const std::string* val = element.attr("w:val");
    if (!val) return true;
    return !(*val == "0" || *val == "false" || *val == "off" || *val == "none");
}

// Each digit shifts the total four bits left, so "FF8000" builds up to 0xFF8000. Upper and lower
// case are both accepted.
std::optional<Rgb> parse_rgb(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    Rgb rgb = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        rgb = rgb * 16 + static_cast<Rgb>(d);
    }
    return rgb;
}

// Digits only after an optional sign: no decimal point, exponent or inner blanks. A bare sign or
// an empty string fails.
std::optional<int> parse_int(std::string_view text) {
    text = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Bails out as soon as the magnitude passes INT_MAX + 1, so the int64 never overflows. The
        // +1 lets the most negative int through.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Rejects a positive INT_MAX + 1, which the loop allowed for the negative case.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

// Exact, case-sensitive names, so "Yellow" gives none; "none" is not in the table.
std::optional<Rgb> highlight_color(std::string_view name) {
    struct Named {
        std::string_view name;
        Rgb rgb;
    };
    static constexpr Named kColors[] = {
        {"yellow", 0xFFFF00},      {"green", 0x00FF00},       {"cyan", 0x00FFFF},
        {"magenta", 0xFF00FF},     {"blue", 0x0000FF},        {"red", 0xFF0000},
        {"darkBlue", 0x000080},    {"darkCyan", 0x008080},    {"darkGreen", 0x008000},
        {"darkMagenta", 0x800080}, {"darkRed", 0x800000},     {"darkYellow", 0x808000},
        {"darkGray", 0x808080},    {"lightGray", 0xC0C0C0},   {"black", 0x000000},
        {"white", 0xFFFFFF},
    };
    for (const Named& c : kColors)
        if (c.name == name) return c.rgb;
    return std::nullopt;
}

// A parsable w:fill always wins. A fill of "auto" falls through, and w:color is used only when
// w:val is "solid".
std::optional<Rgb> shading_fill(const Element& shd) {
    if (const std::string* fill = shd.attr("w:fill"))
        if (auto rgb = parse_rgb(*fill)) return rgb;
    const std::string* val = shd.attr("w:val");
    if (val && *val == "solid")
        if (const std::string* color = shd.attr("w:color")) return parse_rgb(*color);
    return std::nullopt;
}

// A missing w:val counts as "nil", so a bare <w:top/> gives none.
std::optional<Border> Border::from_el(const Element& element) {
    Border border;
    const std::string* val = element.attr("w:val");
    border.style = val ? *val : "nil";
    if (border.style == "none" || border.style == "nil") return std::nullopt;
    // w:sz is in eighths of a point, so sz="8" is 1pt. An absent or unparsable size keeps Border's
    // default width.
    if (const std::string* sz = element.attr("w:sz"))
        if (auto w = parse_measure(*sz, 8)) border.width = *w;
    // The minimum is applied before tripling, so a double border with sz="1" becomes 0.25 and then
    // 0.75.
    if (border.width < 0.25f) border.width = 0.25f;
    if (border.style == "double") border.width *= 3;
    if (const std::string* color = element.attr("w:color")) border.color = parse_rgb(*color);
    // w:space is read with divisor 1, so a bare number is taken as points.
    if (const std::string* space = element.attr("w:space"))
        if (auto s = parse_measure(*space, 1)) border.space = *s;
    return border;
}

// Each recognised side replaces its slot, and "none" or "nil" clears it. Sides absent from this
// element keep their earlier value, so repeated calls layer. start and end fill left and right,
// and unknown children are ignored.
void Borders::apply(const Element& pbdr) {
    for (const auto& node : pbdr.children) {
        const Element* side = node.element();
        if (!side) continue;
        std::string_view local = side->local();
        std::optional<Border>* slot = nullptr;
        if (local == "top") slot = &top;
        else if (local == "bottom") slot = &bottom;
        else if (local == "left" || local == "start") slot = &left;
        else if (local == "right" || local == "end") slot = &right;
        else if (local == "between") slot = &between;
        else if (local == "insideH") slot = &inside_h;
        else if (local == "insideV") slot = &inside_v;
        if (slot) *slot = Border::from_el(*side);
    }
}

std::string display_style_name(std::string_view name) {
    if (name.empty()) return {};
    // Decode the first UTF-8 sequence; a malformed one is left as it is.
    unsigned char b0 = static_cast<unsigned char>(name[0]);
    // An ASCII byte starts a one-byte sequence, 110xxxxx two and 1110xxxx three. Four-byte leads
    // and stray continuation bytes give 0, so the name is returned as it is.
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : 0;
    if (len == 0 || len > name.size()) return std::string(name);
    // Keeps only the payload bits of the lead byte; each continuation byte then adds six bits.
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        if ((b & 0xC0) != 0x80) return std::string(name);
        c = (c << 6) | (b & 0x3F);
    }
    // Only the first code point changes; the rest of the bytes are copied as they are.
    return upper_first(c) + std::string(name.substr(len));
}

}  // namespace engine::styles
