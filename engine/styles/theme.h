// The theme part's font scheme and colour scheme, which run properties name
// through w:asciiTheme and w:themeColor.
#pragma once

#include <map>
#include <string>

#include "engine/styles/properties.h"
#include "vaxo_core/xml/xml.h"

namespace engine::styles {

struct ThemeFonts {
    struct Fonts {
        std::string latin, east_asian, complex;
        bool operator==(const Fonts&) const = default;
    };
    Fonts major, minor;
    // dk1, lt1, dk2, lt2, accent1..accent6, hlink, folHlink.
    std::map<std::string, Rgb, std::less<>> colors;

    // From the theme part's root (a:theme); none gives an empty theme.
    static ThemeFonts parse(const vaxo_core::xml::Element* theme);

    // The typeface a theme font name ("minorHAnsi", "majorBidi", ...)
    // stands for; empty when unknown or missing from the theme.
    const std::string& font(std::string_view theme_name) const;

    bool operator==(const ThemeFonts&) const = default;
};

}  // namespace engine::styles
