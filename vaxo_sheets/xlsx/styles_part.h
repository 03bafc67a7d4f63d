// The style part as the reader sees it: number formats, fonts, fills,
// borders and the cell-format records that cells point into, plus the theme
// colours. Everything else in the part stays in its kept tree.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vaxo_core/xml/xml.h"

namespace vaxo_sheets::xlsx {

// A colour as written: rgb (ARGB hex), a theme index with a tint, an
// indexed palette entry, or automatic.
struct FileColor {
    std::string rgb;
    std::optional<std::uint32_t> theme;
    std::optional<std::uint32_t> indexed;
    double tint = 0;
    bool automatic = false;
    bool present = false;
};

struct FileFont {
    double size = 11;
    bool bold = false, italic = false, strike = false;
    std::string underline;  // "" none, else the val ("single" when bare)
    FileColor color;
    std::string name;
    std::string scheme;
};

struct FileFill {
    std::string pattern;  // patternType, "" when absent
    FileColor fg, bg;
};

struct FileBorderSide {
    std::string style;  // "" none
    FileColor color;
};

struct FileBorder {
    FileBorderSide left, right, top, bottom, diagonal;
};

struct FileXf {
    std::uint32_t num_fmt = 0, font = 0, fill = 0, border = 0;
    std::optional<std::uint32_t> xf_id;
    bool apply_number_format = false, apply_font = false, apply_fill = false, apply_border = false,
         apply_alignment = false, apply_protection = false;
    std::string horizontal, vertical;
    bool wrap = false;
    std::uint32_t indent = 0;
    bool locked = true, hidden = false;
};

struct FileStyles {
    std::map<std::uint32_t, std::string> num_fmts;  // custom codes by id
    std::vector<FileFont> fonts;
    std::vector<FileFill> fills;
    std::vector<FileBorder> borders;
    std::vector<FileXf> cell_xfs;
};

// Never fails: what cannot be read is left at its default.
FileStyles read_styles(const vaxo_core::xml::Element& root);

// The twelve scheme colours of a theme part as 24-bit RGB, in the order
// dk1, lt1, dk2, lt2, accent1..6, hlink, folHlink; empty when unreadable.
std::vector<std::uint32_t> read_theme_colors(const vaxo_core::xml::Element& root);

}  // namespace vaxo_sheets::xlsx
