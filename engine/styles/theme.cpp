/*
 * Reads a theme part into ThemeFonts. It finds the font scheme and colour scheme anywhere under
 * the root by local name, so any namespace prefix works. It copies the latin, ea and cs typefaces
 * of the major and minor fonts, and stores each colour-scheme entry that has a parsable colour.
 * font() then maps the theme font names that run properties use onto the stored typefaces.
 */
#include "engine/styles/theme.h"

#include "engine/styles/values.h"

namespace engine::styles {

using vaxo_core::xml::Element;

namespace {

// The first descendant with that local name; theme parts are written with
// "a:" but nothing obliges a producer to use that prefix.
const Element* find_local(const Element& root, std::string_view local) {
    // Iterative search with an explicit stack, and the root itself is never tested. A node's
    // children are tested, last child first, while they are pushed. So a match among them beats
    // anything deeper, and among matching siblings the later one is returned.
    std::vector<const Element*> stack{&root};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
            if (const Element* c = it->element()) {
                if (c->local() == local) return c;
                stack.push_back(c);
            }
        }
    }
    return nullptr;
}

// Direct children only, in order; text and other non-element nodes are skipped.
const Element* child_local(const Element& parent, std::string_view local) {
    for (const auto& node : parent.children)
        if (const Element* c = node.element(); c && c->local() == local) return c;
    return nullptr;
}

// A null element gives all-empty Fonts. A missing child or typeface attribute leaves that field
// empty, and typeface="" gives an empty string too.
ThemeFonts::Fonts read_fonts(const Element* font) {
    ThemeFonts::Fonts fonts;
    if (!font) return fonts;
    auto face = [&](std::string_view local, std::string& out) {
        if (const Element* e = child_local(*font, local))
            if (const std::string* t = e->attr("typeface")) out = *t;
    };
    face("latin", fonts.latin);
    face("ea", fonts.east_asian);
    face("cs", fonts.complex);
    return fonts;
}

}  // namespace

ThemeFonts ThemeFonts::parse(const Element* theme) {
    ThemeFonts out;
    if (!theme) return out;
    // Without a fontScheme, major and minor stay empty and font() returns "" for every name.
    if (const Element* scheme = find_local(*theme, "fontScheme")) {
        out.major = read_fonts(child_local(*scheme, "majorFont"));
        out.minor = read_fonts(child_local(*scheme, "minorFont"));
    }
    if (const Element* scheme = find_local(*theme, "clrScheme")) {
        // Each element child is keyed by its own local name, so <a:dk1><a:sysClr
        // lastClr="000000"/></a:dk1> becomes colors["dk1"] = 0x000000. An srgbClr child is
        // preferred over a sysClr one.
        for (const auto& node : scheme->children) {
            const Element* entry = node.element();
            if (!entry) continue;
            std::optional<Rgb> rgb;
            if (const Element* srgb = child_local(*entry, "srgbClr")) {
                if (const std::string* v = srgb->attr("val")) rgb = parse_rgb(*v);
            } else if (const Element* sys = child_local(*entry, "sysClr")) {
                if (const std::string* v = sys->attr("lastClr")) rgb = parse_rgb(*v);
            }
            // Entries with neither child, or a value that is not six hex digits, are left out. A
            // repeated name overwrites the earlier one.
            if (rgb) out.colors[std::string(entry->local())] = *rgb;
        }
    }
    return out;
}

const std::string& ThemeFonts::font(std::string_view name) const {
    // A static empty string, so the returned reference stays valid after the call. HAnsi and Ascii
    // names both map to the latin typeface.
    static const std::string kNone;
    if (name == "minorHAnsi" || name == "minorAscii") return minor.latin;
    if (name == "majorHAnsi" || name == "majorAscii") return major.latin;
    if (name == "minorEastAsia") return minor.east_asian;
    if (name == "majorEastAsia") return major.east_asian;
    if (name == "minorBidi") return minor.complex;
    if (name == "majorBidi") return major.complex;
    return kNone;
}

}  // namespace engine::styles
