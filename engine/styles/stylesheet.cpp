/*
 * Parses a styles part into a StyleSheet of style definitions and document defaults, and resolves
 * formatting from them. chain walks basedOn links and returns them root first. para_base lays run
 * and paragraph defaults, then a table style chain, then a paragraph style chain, and caches each
 * result under the resolved pair of ids. apply_ppr and apply_rpr each lay one pPr or rPr element
 * over existing properties, so whatever is applied later wins. Twip, half-point and
 * 240th-of-a-line values are converted to points or lines through parse_measure.
 */
#include "engine/styles/stylesheet.h"

#include <algorithm>
#include <cmath>

#include "engine/styles/values.h"

namespace engine::styles {

namespace {

// Only "1" or "true" count as true; a missing attribute is false.
bool is_true(const std::string* v) { return v && (*v == "1" || *v == "true"); }

StyleDef read_style(const Element& el) {
    StyleDef def;
    // parse skips styles without w:styleId before calling here, so the attribute is present.
    def.id = *el.attr("w:styleId");
    if (const std::string* t = el.attr("w:type")) def.type = *t;
    const std::string* name = el.child_val("w:name");
    // A style without w:name is named by its id.
    def.name = name ? *name : def.id;
    if (const std::string* v = el.child_val("w:basedOn")) def.based_on = *v;
    if (const std::string* v = el.child_val("w:next")) def.next = *v;
    if (const std::string* v = el.child_val("w:link")) def.link = *v;
    def.is_default = is_true(el.attr("w:default"));
    if (const Element* e = el.child("w:pPr")) def.ppr = *e;
    if (const Element* e = el.child("w:rPr")) def.rpr = *e;
    if (const Element* e = el.child("w:tblPr")) def.tblpr = *e;
    if (const Element* e = el.child("w:tcPr")) def.tcpr = *e;
    if (const std::string* v = el.child_val("w:uiPriority"))
        if (auto n = parse_int(*v)) def.ui_priority = *n;
    def.q_format = el.child("w:qFormat") != nullptr;
    // Either semiHidden or hidden marks a style hidden, which keeps it out of quick_styles.
    def.hidden = el.child("w:semiHidden") || el.child("w:hidden");
    return def;
}

// theme colour names as w:themeColor writes them -> the scheme's names
std::string_view scheme_name(std::string_view name) {
    if (name == "text1" || name == "dark1") return "dk1";
    if (name == "text2" || name == "dark2") return "dk2";
    if (name == "background1" || name == "light1") return "lt1";
    if (name == "background2" || name == "light2") return "lt2";
    if (name == "hyperlink") return "hlink";
    if (name == "followedHyperlink") return "folHlink";
    return name;
}

std::optional<int> hex_byte(const std::string* text) {
    if (!text || text->size() != 2) return std::nullopt;
    // Padding two hex digits to six lets parse_rgb read them as one byte: "99" becomes 0x000099,
    // that is 153.
    auto rgb = parse_rgb("0000" + *text);
    if (!rgb) return std::nullopt;
    return static_cast<int>(*rgb);
}

Rgb tint_shade(Rgb rgb, std::optional<int> tint, std::optional<int> shade) {
    if (!tint && !shade) return rgb;
    Rgb out = 0;
    // Shifts 16, 8 and 0 walk the red, green and blue bytes.
    for (int shift = 16; shift >= 0; shift -= 8) {
        double c = (rgb >> shift) & 0xFF;
        // A tint mixes each channel toward white and a shade scales it toward black; tint wins
        // when both are given. For example, channel 0 with tint 153 gives 0·0.6 + 0.4·255 = 102,
        // and channel 200 with shade 128 gives about 100.4, rounded to 100.
        double v = tint ? c * (*tint / 255.0) + (1 - *tint / 255.0) * 255 : c * (*shade / 255.0);
        long r = std::lround(v);
        out |= static_cast<Rgb>(std::clamp(r, 0L, 255L)) << shift;
    }
    return out;
}

TabStop::Kind tab_kind(const std::string* val) {
    if (!val) return TabStop::Kind::Left;
    if (*val == "center") return TabStop::Kind::Center;
    // "end" is read as right; missing or unknown values fall back to left.
    if (*val == "right" || *val == "end") return TabStop::Kind::Right;
    if (*val == "decimal") return TabStop::Kind::Decimal;
    if (*val == "bar") return TabStop::Kind::Bar;
    return TabStop::Kind::Left;
}

char32_t tab_leader(const std::string* val) {
    if (!val) return 0;
    if (*val == "dot") return '.';
    if (*val == "hyphen") return '-';
    // A heavy leader is drawn with the same underscore.
    if (*val == "underscore" || *val == "heavy") return '_';
    // 0xB7 is the Unicode middle dot.
    if (*val == "middleDot") return 0xB7;
    return 0;
}

// Lays the w:tab children of a w:tabs over a sorted list of stops.
void apply_tabs(std::vector<TabStop>& tabs, const Element& el) {
    for (const auto& node : el.children) {
        const Element* tab = node.element();
        if (!tab || tab->name != "w:tab") continue;
        const std::string* pos = tab->attr("w:pos");
        std::optional<float> at = pos ? parse_measure(*pos, 20) : std::nullopt;
        if (!at) continue;
        // The first stop not left of the 0.01 pt window around `at`.
        auto it = std::lower_bound(tabs.begin(), tabs.end(), *at - 0.01f,
                                   [](const TabStop& t, float p) { return t.position < p; });
        // Stops stay sorted by position, and a stop within 0.01 pt of at counts as the same
        // position.
        bool same = it != tabs.end() && std::fabs(it->position - *at) <= 0.01f;
        const std::string* val = tab->attr("w:val");
        // A clear removes only a matching stop; clearing a position with no stop does nothing.
        if (val && *val == "clear") {
            if (same) tabs.erase(it);
            continue;
        }
        TabStop stop{*at, tab_kind(val), tab_leader(tab->attr("w:leader"))};
        // A matching stop is replaced in place. A new stop is inserted in order unless
        // kMaxTabStops stops already exist, in which case it is dropped.
        if (same) {
            *it = stop;
        } else if (tabs.size() < kMaxTabStops) {
            tabs.insert(std::lower_bound(tabs.begin(), tabs.end(), *at,
                                         [](const TabStop& t, float p) { return t.position < p; }),
                        stop);
        }
    }
}

Align align_of(std::string_view v) {
    if (v == "center") return Align::Center;
    if (v == "right" || v == "end") return Align::Right;
    // All kashida variants are treated as justified.
    if (v == "both" || v == "lowKashida" || v == "mediumKashida" || v == "highKashida")
        return Align::Justify;
    if (v == "distribute" || v == "thaiDistribute") return Align::Distribute;
    return Align::Left;
}

}  // namespace

StyleSheet StyleSheet::parse(const Element* styles, const Element* theme) {
    // The theme element is read into ThemeFonts first, then parsing goes on with that value.
    return parse(styles, ThemeFonts::parse(theme));
}

StyleSheet StyleSheet::parse(const Element* styles, ThemeFonts theme) {
    StyleSheet sheet;
    sheet.theme = std::move(theme);
    // Without a styles part, the sheet holds only the theme.
    if (!styles) return sheet;
    if (const Element* defaults = styles->child("w:docDefaults")) {
        if (const Element* r = defaults->child("w:rPrDefault"))
            if (const Element* rpr = r->child("w:rPr")) sheet.run_defaults = *rpr;
        if (const Element* p = defaults->child("w:pPrDefault"))
            if (const Element* ppr = p->child("w:pPr")) sheet.para_defaults = *ppr;
    }
    for (const auto& node : styles->children) {
        const Element* el = node.element();
        if (!el || el->name != "w:style") continue;
        const std::string* id = el->attr("w:styleId");
        // Styles without an id, or with an empty one, are skipped.
        if (!id || id->empty()) continue;
        StyleDef def = read_style(*el);
        if (def.is_default) {
            // If several styles of one type are marked default, the last one read wins.
            if (def.type == "paragraph") sheet.default_paragraph = def.id;
            else if (def.type == "character") sheet.default_character = def.id;
            else if (def.type == "table") sheet.default_table = def.id;
        }
        // A repeated id replaces the earlier definition but keeps its place.
        auto [it, inserted] = sheet.styles.insert_or_assign(def.id, std::move(def));
        // order keeps first appearances, which quick_styles uses as document order before sorting.
        if (inserted) sheet.order.push_back(it->first);
    }
    return sheet;
}

const StyleDef* StyleSheet::find(std::string_view id) const {
    auto it = styles.find(id);
    return it == styles.end() ? nullptr : &it->second;
}

std::vector<const StyleDef*> StyleSheet::chain(std::string_view id) const {
    std::vector<const StyleDef*> out;
    const StyleDef* def = find(id);
    // At most kMaxChainSteps + 1 styles are collected.
    for (int step = 0; def && step <= kMaxChainSteps; ++step) {
        // A style met again closes a basedOn cycle.
        if (std::find(out.begin(), out.end(), def) != out.end()) break;
        // A style can only inherit from one of its own kind: a paragraph
        // style based on a character style keeps nothing of it.
        if (!out.empty() && def->type != out.front()->type) break;
        out.push_back(def);
        def = def->based_on ? find(*def->based_on) : nullptr;
    }
    // Reversing puts the root first, so callers apply the requested style last and it overrides
    // its parents.
    std::reverse(out.begin(), out.end());
    return out;
}

ParaBase StyleSheet::para_base(std::optional<std::string_view> pstyle,
                               std::optional<std::string_view> table_style) const {
    std::string para_id;
    // An unknown paragraph style falls back to the default paragraph style. If that is unknown
    // too, para_id stays empty and only the defaults apply.
    if (pstyle && find(*pstyle)) para_id = std::string(*pstyle);
    else if (default_paragraph && find(*default_paragraph)) para_id = *default_paragraph;
    // An unknown table style has an empty chain, the same as none.
    std::string table_id;
    if (table_style && find(*table_style)) table_id = std::string(*table_style);

    // The key uses the resolved ids, so different unknown names share one cached entry.
    auto key = std::make_pair(para_id, table_id);
    if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;

    ParaBase base;
    if (run_defaults) apply_rpr(base.chars, *run_defaults);
    if (para_defaults) apply_ppr(base.para, *para_defaults);
    auto apply_chain = [&](const std::string& id) {
        for (const StyleDef* def : chain(id)) {
            if (def->ppr) apply_ppr(base.para, *def->ppr);
            if (def->rpr) apply_rpr(base.chars, *def->rpr);
        }
    };
    // The table style goes under the paragraph style, so the paragraph style wins on any property
    // both set.
    if (!table_id.empty()) apply_chain(table_id);
    if (!para_id.empty()) apply_chain(para_id);
    // style_id records the resolved id, not the one requested.
    base.para.style_id = para_id;
    cache_.emplace(std::move(key), base);
    return base;
}

void StyleSheet::apply_ppr(ParaProps& p, const Element& ppr) const {
    for (const auto& node : ppr.children) {
        const Element* el = node.element();
        if (!el) continue;
        const std::string& n = el->name;
        const std::string* val = el->attr("w:val");
        // Reads an attribute in twentieths of a point: 720 gives 36 pt.
        auto measure = [&](std::string_view attr) -> std::optional<float> {
            const std::string* v = el->attr(attr);
            return v ? parse_measure(*v, 20) : std::nullopt;
        };
        if (n == "w:jc") {
            p.align = align_of(val ? *val : "");
        } else if (n == "w:ind") {
            // w:left is preferred over w:start, and w:right over w:end.
            if (auto v = measure("w:left")) p.ind_left = *v;
            else if (auto s = measure("w:start")) p.ind_left = *s;
            if (auto v = measure("w:right")) p.ind_right = *v;
            else if (auto e = measure("w:end")) p.ind_right = *e;
            if (auto v = measure("w:firstLine")) p.ind_first = *v;
            // Hanging is read after firstLine, so when both are present the hanging indent wins,
            // stored as a negative first line.
            if (auto v = measure("w:hanging")) p.ind_first = -*v;
        } else if (n == "w:spacing") {
            if (auto v = measure("w:before")) p.space_before = *v;
            if (auto v = measure("w:after")) p.space_after = *v;
            if (const std::string* v = el->attr("w:beforeAutospacing"))
                p.before_autospacing = is_true(v);
            if (const std::string* v = el->attr("w:afterAutospacing"))
                p.after_autospacing = is_true(v);
            if (const std::string* line = el->attr("w:line")) {
                const std::string* rule = el->attr("w:lineRule");
                LineRule r = !rule ? LineRule::Auto
                             : *rule == "exact" ? LineRule::Exact
                             : *rule == "atLeast" ? LineRule::AtLeast
                                                  : LineRule::Auto;
                // Auto spacing is in 240ths of a line, so 360 gives 1.5 lines; exact and atLeast
                // are in twips.
                auto v = parse_measure(*line, r == LineRule::Auto ? 240 : 20);
                // A zero or negative spacing would stack lines on each other.
                if (v && *v > 0) {
                    p.line_rule = r;
                    p.line = *v;
                }
            }
        } else if (n == "w:contextualSpacing") {
            p.contextual_spacing = on_off(*el);
        } else if (n == "w:keepNext") {
            p.keep_next = on_off(*el);
        } else if (n == "w:keepLines") {
            p.keep_lines = on_off(*el);
        } else if (n == "w:pageBreakBefore") {
            p.page_break_before = on_off(*el);
        } else if (n == "w:widowControl") {
            p.widow_control = on_off(*el);
        } else if (n == "w:suppressLineNumbers") {
            p.suppress_line_numbers = on_off(*el);
        } else if (n == "w:tabs") {
            apply_tabs(p.tabs, *el);
        } else if (n == "w:bidi") {
            p.bidi = on_off(*el);
        } else if (n == "w:outlineLvl") {
            if (auto v = val ? parse_int(*val) : std::nullopt; v && *v >= 0 && *v <= 255)
                p.outline_level = static_cast<std::uint8_t>(*v);
        } else if (n == "w:shd") {
            p.shading = shading_fill(*el);
        } else if (n == "w:pBdr") {
            p.borders.apply(*el);
        } else if (n == "w:numPr") {
            if (const std::string* id = el->child_val("w:numId")) {
                // A numId of 0 switches numbering off. Any other id, even a non-numeric one, is
                // kept as written.
                if (auto v = parse_int(*id); v && *v == 0) p.num_id.reset();
                else p.num_id = *id;
            }
            if (const std::string* lvl = el->child_val("w:ilvl"))
                if (auto v = parse_int(*lvl); v && *v >= 0) p.ilvl = static_cast<unsigned>(*v);
        }
    }
}

void StyleSheet::apply_rpr(CharProps& c, const Element& rpr) const {
    for (const auto& node : rpr.children) {
        const Element* el = node.element();
        if (!el) continue;
        const std::string& n = el->name;
        const std::string* val = el->attr("w:val");
        if (n == "w:rFonts") {
            // One slot: its theme font when the theme has it, else the
            // explicit family; none when neither gives a name.
            auto slot = [&](std::string_view theme_attr,
                            std::string_view attr) -> std::optional<std::string> {
                if (const std::string* t = el->attr(theme_attr))
                    if (const std::string& face = theme.font(*t); !face.empty()) return face;
                if (const std::string* f = el->attr(attr)) return *f;
                return std::nullopt;
            };
            // The Latin font comes from the ascii slot, else the hAnsi slot. If neither names a
            // font, the current one stays.
            if (auto f = slot("w:asciiTheme", "w:ascii")) c.latin_font = *f;
            else if (auto h = slot("w:hAnsiTheme", "w:hAnsi")) c.latin_font = *h;
            if (auto f = slot("w:eastAsiaTheme", "w:eastAsia")) c.east_asian_font = *f;
            if (auto f = slot("w:cstheme", "w:cs")) c.complex_font = *f;
        } else if (n == "w:sz") {
            // Sizes are in half-points, so 24 gives 12 pt; zero or negative values are ignored.
            if (auto v = val ? parse_measure(*val, 2) : std::nullopt; v && *v > 0) c.size = *v;
        } else if (n == "w:szCs") {
            if (auto v = val ? parse_measure(*val, 2) : std::nullopt; v && *v > 0) c.complex_size = *v;
        } else if (n == "w:b") {
            c.bold = on_off(*el);
        } else if (n == "w:bCs") {
            c.complex_bold = on_off(*el);
        } else if (n == "w:i") {
            c.italic = on_off(*el);
        } else if (n == "w:iCs") {
            c.complex_italic = on_off(*el);
        } else if (n == "w:rtl") {
            c.rtl = on_off(*el);
        } else if (n == "w:cs") {
            c.complex_script = on_off(*el);
        } else if (n == "w:strike") {
            c.strike = on_off(*el);
        } else if (n == "w:dstrike") {
            c.double_strike = on_off(*el);
        } else if (n == "w:caps") {
            c.caps = on_off(*el);
        } else if (n == "w:smallCaps") {
            c.small_caps = on_off(*el);
        } else if (n == "w:vanish") {
            c.hidden = on_off(*el);
        } else if (n == "w:u") {
            // w:u without a val means single, and "none" removes the underline. The colour is
            // reset on every w:u, so one without w:color clears an earlier underline colour.
            std::string style = val ? *val : "single";
            if (style == "none") c.underline.reset();
            else c.underline = std::move(style);
            const std::string* color = el->attr("w:color");
            c.underline_color = color ? parse_rgb(*color) : std::nullopt;
        } else if (n == "w:color") {
            std::optional<Rgb> rgb;
            // A theme colour is used when the theme defines that scheme slot, adjusted by tint or
            // shade; otherwise w:val is parsed. When neither yields a colour, the colour is
            // cleared.
            if (const std::string* t = el->attr("w:themeColor")) {
                auto it = theme.colors.find(scheme_name(*t));
                if (it != theme.colors.end())
                    rgb = tint_shade(it->second, hex_byte(el->attr("w:themeTint")),
                                     hex_byte(el->attr("w:themeShade")));
            }
            if (!rgb && val) rgb = parse_rgb(*val);
            c.color = rgb;
        } else if (n == "w:highlight") {
            c.highlight = val ? highlight_color(*val) : std::nullopt;
        } else if (n == "w:shd") {
            c.shading = shading_fill(*el);
        } else if (n == "w:vertAlign") {
            // A missing or unrecognised val gives baseline.
            c.vert_align = !val                 ? CharProps::VertAlign::Baseline
                           : *val == "superscript" ? CharProps::VertAlign::Superscript
                           : *val == "subscript"   ? CharProps::VertAlign::Subscript
                                                   : CharProps::VertAlign::Baseline;
        } else if (n == "w:spacing") {
            if (auto v = val ? parse_measure(*val, 20) : std::nullopt) c.spacing = *v;
        } else if (n == "w:position") {
            if (auto v = val ? parse_measure(*val, 2) : std::nullopt) c.vertical_position = *v;
        } else if (n == "w:kern") {
            auto v = val ? parse_measure(*val, 2) : std::nullopt;
            // A threshold of zero or less turns kerning off.
            c.kerning_threshold = v && *v > 0 ? v : std::nullopt;
        } else if (n == "w14:ligatures") {
            const std::string* v = el->attr("w14:val");
            // w14:ligatures without w14:val is stored as "none".
            c.ligatures = v ? *v : "none";
        } else if (n == "w:w") {
            // w:w defaults to 100 and may end in '%': "150%" gives 150, and an unparsable value
            // gives 100.
            std::string_view text = val ? std::string_view(*val) : std::string_view("100");
            if (text.ends_with('%')) text.remove_suffix(1);
            auto v = parse_measure(text, 1);
            // Outside 1..600 % a run would vanish or swamp the line.
            c.scale = v ? std::clamp(*v, 1.0f, 600.0f) : 100.0f;
        }
    }
}

std::vector<std::pair<std::string, std::string>> StyleSheet::quick_styles() const {
    std::vector<const StyleDef*> picked;
    for (const std::string& id : order) {
        const StyleDef* def = find(id);
        // Only visible paragraph styles that are quick-format or default are offered.
        if (def && def->type == "paragraph" && (def->q_format || def->is_default) && !def->hidden)
            picked.push_back(def);
    }
    // Sorted by ui_priority, then name; the stable sort keeps document order for full ties.
    std::stable_sort(picked.begin(), picked.end(), [](const StyleDef* a, const StyleDef* b) {
        if (a->ui_priority != b->ui_priority) return a->ui_priority < b->ui_priority;
        return a->name < b->name;
    });
    std::vector<std::pair<std::string, std::string>> out;
    // Each entry pairs the style id with display_style_name applied to its name.
    for (const StyleDef* def : picked) out.emplace_back(def->id, display_style_name(def->name));
    return out;
}

}  // namespace engine::styles
