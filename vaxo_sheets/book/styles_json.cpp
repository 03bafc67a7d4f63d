// The cell-format table as the grid paints it: one object per record with
// colours resolved to "#rrggbb" (theme colours through the workbook theme
// and their tint).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "vaxo_sheets/book/sheet_book.h"

namespace vaxo_sheets::book {

namespace {

using nlohmann::json;
using model::Color;

// The legacy indexed palette (indexes 0..63).
const std::uint32_t kIndexed[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000,
    0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080,
    0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,
    0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Office's default theme, for workbooks without a theme part.
const std::uint32_t kDefaultTheme[12] = {0x000000, 0xFFFFFF, 0x44546A, 0xE7E6E6, 0x4472C4, 0xED7D31,
                                         0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

// Lightness change of a tint, done in HLS as the file format describes.
std::uint32_t apply_tint(std::uint32_t rgb, double tint) {
    // A tint of zero returns the colour untouched, skipping the round trip through HLS and back.
    if (tint == 0) return rgb;
    // Each channel is scaled to 0..1; for 0x4472C4 that gives r = 0x44/255 ≈ 0.267, g ≈ 0.447 and
    // b ≈ 0.769.
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Lightness is the midpoint of the largest and smallest channel; a grey (mx == mn) keeps hue
    // and saturation at 0.
    double h = 0, s = 0, l = (mx + mn) / 2;
    if (mx != mn) {
        const double d = mx - mn;
        // Saturation divides the spread by a denominator that depends on which half of the
        // lightness range l lies in.
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // Hue is first counted in sixths of the wheel; the red sector adds 6 when g < b so the
        // value never goes negative.
        if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        // Dividing by 6 brings the hue into 0..1, the range the hue helper below expects.
        h /= 6;
    }
    // A negative tint scales lightness towards 0 and a positive one moves it towards 1: l = 0.5
    // with tint -0.25 gives 0.375, and with tint 0.4 gives 0.5 * 0.6 + 0.4 = 0.7.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Maps one channel's hue offset back to a value between p and q, first wrapping t into 0..1.
    auto hue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // With zero saturation all three channels equal the new lightness.
    double nr = l, ng = l, nb = l;
    if (s != 0) {
        // q and p are the upper and lower channel bounds for the new lightness and the old
        // saturation.
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        nr = hue(p, q, h + 1.0 / 3);
        ng = hue(p, q, h);
        nb = hue(p, q, h - 1.0 / 3);
    }
    // Rounds to the nearest byte and clamps to 0..255, so a value slightly outside 0..1 cannot
    // spill into a neighbouring channel.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return (byte(nr) << 16) | (byte(ng) << 8) | byte(nb);
}

// An explicit rgb wins, then a theme index, then an indexed colour; a malformed rgb or a colour
// with none of these gives JSON null.
json color_json(const model::Workbook& book, const Color& c) {
    std::uint32_t rgb = 0;
    if (!c.rgb.empty()) {
        std::string hex = c.rgb;
        // Eight digits carry an alpha byte in front, which is dropped: "FF4472C4" becomes
        // "4472C4".
        if (hex.size() == 8) hex = hex.substr(2);  // alpha first
        // Any other length, or any non-hex character, gives null rather than a partly read colour.
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return nullptr;
        rgb = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    } else if (c.theme >= 0 && c.theme < 12) {
        // Indexes 0 and 1 (and 2 and 3) name light then dark, the scheme
        // lists dark then light.
        static const int kSwap[12] = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
        // kSwap is its own inverse, so theme 0 reads entry 1 and theme 1 reads entry 0, while
        // indexes 4..11 are unchanged.
        const int at = kSwap[c.theme];
        const auto& theme = book.styles.theme_colors;
        // A workbook theme shorter than the wanted entry falls back to the built-in table for that
        // entry alone.
        rgb = static_cast<std::size_t>(at) < theme.size() ? theme[static_cast<std::size_t>(at)] : kDefaultTheme[at];
    } else if (c.indexed >= 0 && c.indexed < 64) {
        // Indexes 64 and above are not in the table and fall through to null.
        rgb = kIndexed[c.indexed];
    } else {
        return nullptr;  // automatic or none
    }
    // The tint is applied whatever the source was, indexed and explicit colours included.
    rgb = apply_tint(rgb, c.tint);
    char buf[8];
    // Masking to 24 bits guarantees six hex digits, and the 8-byte buffer holds '#', those digits
    // and the terminator.
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFF);
    return buf;
}

// A drawn side becomes [style, colour]; a missing or "none" style becomes null.
json side_json(const model::Workbook& book, const model::BorderSide& side) {
    if (side.style.empty() || side.style == "none") return nullptr;
    json colour = color_json(book, side.color);
    // A side that has a line but no colour that resolves is drawn black.
    if (colour.is_null()) colour = "#000000";
    return json::array({side.style, colour});
}

}  // namespace

// Array position i is style index i, so a cell's style id indexes straight into the result.
std::string SheetBook::styles() const {
    const model::Styles& st = book_.styles;
    json out = json::array();
    // Even a workbook with no xfs yields one record, built from defaults, so index 0 always
    // exists.
    const std::size_t n = std::max<std::size_t>(st.xfs.size(), 1);
    for (std::size_t i = 0; i < n; ++i) {
        // An out-of-range font, fill or border id below falls back to defaults instead of failing.
        const model::Xf xf = i < st.xfs.size() ? st.xfs[i] : model::Xf{};
        const model::Font font = xf.font_id < st.fonts.size() ? st.fonts[xf.font_id] : model::Font{};
        // Empty values mean the grid's default: "h" is empty for general alignment and "v" for
        // bottom.
        json one = {
            {"font", font.name.empty() ? "Calibri" : font.name},
            {"size", font.size > 0 ? font.size : 11},
            {"b", font.bold},
            {"i", font.italic},
            {"u", !font.underline.empty() && font.underline != "none"},
            {"s", font.strike},
            {"color", color_json(book_, font.color)},
            {"fill", nullptr},
            {"h", xf.horizontal == "general" ? "" : xf.horizontal},
            {"v", xf.vertical == "bottom" ? "" : xf.vertical},
            {"wrap", xf.wrap},
            {"indent", xf.indent},
        };
        // Only a solid pattern fill gets a colour, taken from its foreground; every other pattern
        // leaves "fill" null.
        if (xf.fill_id < st.fills.size() && st.fills[xf.fill_id].pattern == "solid")
            one["fill"] = color_json(book_, st.fills[xf.fill_id].fg);
        // Sides are ordered left, right, top, bottom; without a border record all four stay null.
        json bd = json::array({nullptr, nullptr, nullptr, nullptr});
        if (xf.border_id < st.borders.size()) {
            const model::Border& b = st.borders[xf.border_id];
            bd = json::array({side_json(book_, b.left), side_json(book_, b.right), side_json(book_, b.top),
                              side_json(book_, b.bottom)});
        }
        one["bd"] = std::move(bd);
        out.push_back(std::move(one));
    }
    // The array is serialised compactly, with no indentation.
    return out.dump();
}

}  // namespace vaxo_sheets::book
