/*
 * Reads a styles part tree into plain FileStyles records, and a theme part's colour scheme into
 * 24-bit RGB integers. Child elements are matched by local name whatever their prefix, singular
 * children take the first match, and each list stops at kMaxRecords entries. Numbers go through
 * uint_attr, which rejects anything that is not plain decimal or that exceeds 32 bits, and
 * booleans go through flag. Nothing here fails: absent or malformed values keep the struct
 * defaults.
 */
#include "vaxo_sheets/xlsx/styles_part.h"

#include <cstdlib>

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;

namespace {

// Generous caps: real files stay far below, a hostile one does not get to
// fill memory through records the model copies.
constexpr std::size_t kMaxRecords = 1u << 20;

// Matches the attribute name exactly, prefix included, and returns the first match or null.
const std::string* attr(const xml::Element& e, std::string_view name) {
    for (const auto& [key, value] : e.attrs)
        if (key == name) return &value;
    return nullptr;
}

// Returns the first child element with this local name; text and other non-element nodes are
// skipped.
const xml::Element* first(const xml::Element& parent, std::string_view local) {
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Calls f on matching children in document order and stops after kMaxRecords of them, so the
// 1048577th and later ones are dropped silently.
template <class F>
void each(const xml::Element& parent, std::string_view local, F&& f) {
    std::size_t n = 0;
    for (const xml::Node& node : parent.children)
        if (const xml::Element* e = node.element(); e && e->local() == local) {
            if (++n > kMaxRecords) return;
            f(*e);
        }
}

// Accepts one to ten digits with no sign or spaces. The 64-bit sum cannot overflow at ten digits
// (at most 9999999999), and the range check then rejects anything above 4294967295; for example,
// "4294967296" gives nullopt.
std::optional<std::uint32_t> uint_attr(const xml::Element& e, std::string_view name) {
    const std::string* v = attr(e, name);
    if (!v || v->empty() || v->size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Boolean attributes and elements: absent is `fallback`, "0"/"false" false.
bool flag(const std::string* v, bool fallback) {
    if (!v) return fallback;
    // Any other text, including "1", "true" or an unexpected word, counts as true.
    return !(*v == "0" || *v == "false");
}

// <b/> with no val means true, <b val="0"/> means false, and a missing element means false.
bool flag_element(const xml::Element& parent, std::string_view local) {
    const xml::Element* e = first(parent, local);
    return e && flag(attr(*e, "val"), true);
}

// A null element gives a colour with present false; an element with no attributes still sets
// present. An unparsable tint reads as 0, since strtod returns 0.
FileColor color_of(const xml::Element* e) {
    FileColor c;
    if (!e) return c;
    c.present = true;
    if (const std::string* rgb = attr(*e, "rgb")) c.rgb = *rgb;
    c.theme = uint_attr(*e, "theme");
    c.indexed = uint_attr(*e, "indexed");
    if (const std::string* tint = attr(*e, "tint")) c.tint = std::strtod(tint->c_str(), nullptr);
    c.automatic = flag(attr(*e, "auto"), false);
    return c;
}

// A missing side keeps an empty style, which means no border.
FileBorderSide side_of(const xml::Element& border, std::string_view local) {
    FileBorderSide side;
    const xml::Element* e = first(border, local);
    if (!e) return side;
    if (const std::string* style = attr(*e, "style")) side.style = *style;
    side.color = color_of(first(*e, "color"));
    return side;
}

}  // namespace

FileStyles read_styles(const xml::Element& root) {
    FileStyles styles;
    if (const xml::Element* fmts = first(root, "numFmts")) {
        // A later duplicate numFmtId overwrites the earlier code; entries missing either the id or
        // the code are skipped.
        each(*fmts, "numFmt", [&](const xml::Element& e) {
            auto id = uint_attr(e, "numFmtId");
            const std::string* code = attr(e, "formatCode");
            if (id && code) styles.num_fmts[*id] = *code;
        });
    }
    if (const xml::Element* fonts = first(root, "fonts")) {
        // A font is pushed even when it is empty, so positions in the vector stay aligned with the
        // fontId indexes that records use.
        each(*fonts, "font", [&](const xml::Element& e) {
            FileFont font;
            if (const xml::Element* sz = first(e, "sz"))
                if (const std::string* v = attr(*sz, "val")) {
                    double size = std::strtod(v->c_str(), nullptr);
                    // The size is kept only inside the range 0 to 4096, exclusive; unparsable text
                    // gives 0, which is rejected, so the default of 11 stays.
                    if (size > 0 && size < 4096) font.size = size;
                }
            font.bold = flag_element(e, "b");
            font.italic = flag_element(e, "i");
            font.strike = flag_element(e, "strike");
            // A bare <u/> means "single", and val="none" clears the underline back to no
            // underline.
            if (const xml::Element* u = first(e, "u")) {
                const std::string* v = attr(*u, "val");
                font.underline = v ? *v : "single";
                if (font.underline == "none") font.underline.clear();
            }
            font.color = color_of(first(e, "color"));
            if (const xml::Element* name = first(e, "name"))
                if (const std::string* v = attr(*name, "val")) font.name = *v;
            if (const xml::Element* scheme = first(e, "scheme"))
                if (const std::string* v = attr(*scheme, "val")) font.scheme = *v;
            styles.fonts.push_back(std::move(font));
        });
    }
    if (const xml::Element* fills = first(root, "fills")) {
        // A fill with no patternFill child is still pushed with its defaults, which keeps fillId
        // positions aligned.
        each(*fills, "fill", [&](const xml::Element& e) {
            FileFill fill;
            if (const xml::Element* pattern = first(e, "patternFill")) {
                if (const std::string* v = attr(*pattern, "patternType")) fill.pattern = *v;
                fill.fg = color_of(first(*pattern, "fgColor"));
                fill.bg = color_of(first(*pattern, "bgColor"));
            }
            styles.fills.push_back(std::move(fill));
        });
    }
    if (const xml::Element* borders = first(root, "borders")) {
        // Each border is pushed whatever it holds, for the same index alignment.
        each(*borders, "border", [&](const xml::Element& e) {
            FileBorder border;
            border.left = side_of(e, "left");
            border.right = side_of(e, "right");
            border.top = side_of(e, "top");
            border.bottom = side_of(e, "bottom");
            border.diagonal = side_of(e, "diagonal");
            // Later schemas name the sides start and end.
            if (border.left.style.empty()) border.left = side_of(e, "start");
            // As with left, end is consulted only when right has no style.
            if (border.right.style.empty()) border.right = side_of(e, "end");
            styles.borders.push_back(std::move(border));
        });
    }
    if (const xml::Element* xfs = first(root, "cellXfs")) {
        each(*xfs, "xf", [&](const xml::Element& e) {
            FileXf xf;
            // Missing ids fall back to index 0, while xf_id stays optional so that its absence
            // remains visible.
            xf.num_fmt = uint_attr(e, "numFmtId").value_or(0);
            xf.font = uint_attr(e, "fontId").value_or(0);
            xf.fill = uint_attr(e, "fillId").value_or(0);
            xf.border = uint_attr(e, "borderId").value_or(0);
            xf.xf_id = uint_attr(e, "xfId");
            // Absent apply flags are false.
            xf.apply_number_format = flag(attr(e, "applyNumberFormat"), false);
            xf.apply_font = flag(attr(e, "applyFont"), false);
            xf.apply_fill = flag(attr(e, "applyFill"), false);
            xf.apply_border = flag(attr(e, "applyBorder"), false);
            xf.apply_alignment = flag(attr(e, "applyAlignment"), false);
            xf.apply_protection = flag(attr(e, "applyProtection"), false);
            if (const xml::Element* al = first(e, "alignment")) {
                if (const std::string* v = attr(*al, "horizontal")) xf.horizontal = *v;
                if (const std::string* v = attr(*al, "vertical")) xf.vertical = *v;
                xf.wrap = flag(attr(*al, "wrapText"), false);
                xf.indent = uint_attr(*al, "indent").value_or(0);
            }
            if (const xml::Element* pr = first(e, "protection")) {
                // Locked defaults to true here, as it does in FileXf when no protection element
                // exists.
                xf.locked = flag(attr(*pr, "locked"), true);
                xf.hidden = flag(attr(*pr, "hidden"), false);
            }
            styles.cell_xfs.push_back(std::move(xf));
        });
    }
    return styles;
}

// When the scheme is found, the result always holds twelve entries in kOrder. A missing slot or
// value stays 0. srgbClr is preferred over sysClr, and for sysClr the lastClr value is used. The
// mask keeps the low 24 bits, so "FF112233" gives 0x112233.
std::vector<std::uint32_t> read_theme_colors(const xml::Element& root) {
    static constexpr std::string_view kOrder[] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                                  "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
    const xml::Element* elements = first(root, "themeElements");
    const xml::Element* scheme = elements ? first(*elements, "clrScheme") : nullptr;
    if (!scheme) return {};
    std::vector<std::uint32_t> colors;
    for (std::string_view name : kOrder) {
        std::uint32_t rgb = 0;
        if (const xml::Element* slot = first(*scheme, name)) {
            if (const xml::Element* srgb = first(*slot, "srgbClr")) {
                if (const std::string* v = attr(*srgb, "val")) rgb = std::strtoul(v->c_str(), nullptr, 16) & 0xFFFFFF;
            } else if (const xml::Element* sys = first(*slot, "sysClr")) {
                if (const std::string* v = attr(*sys, "lastClr")) rgb = std::strtoul(v->c_str(), nullptr, 16) & 0xFFFFFF;
            }
        }
        colors.push_back(rgb);
    }
    return colors;
}

}  // namespace vaxo_sheets::xlsx
