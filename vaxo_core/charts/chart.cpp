/*
 * Turns the XML of a chart part into one JSON description for a renderer. The description covers
 * the title and its look, legend position, background and border, data-label flags, axis settings,
 * and one entry per chart group with its series. read_chart parses the bytes and hands the
 * chartSpace root to a Reader, which walks chart, plotArea, groups and series in document order.
 * The Reader carries the theme and a running point total across every cache it reads, so that
 * per-series, total-point and series limits cap the work on large or hostile files. Colours come
 * from DrawingML colour elements with their modifiers, from theme slots, or from a cycling
 * automatic palette, and every number is written through json_float.
 */
#include "vaxo_core/charts/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "vaxo_core/base/json_number.h"
#include "vaxo_core/xml/xml.h"

namespace vaxo_core::charts {

namespace xml = vaxo_core::xml;
using json = nlohmann::json;

namespace {

// The only failure message; read_chart returns it when the bytes do not parse or the root is not a
// chartSpace with a chart child.
constexpr const char* kUnreadable = "This chart cannot be read.";

// Chart parts come with "c:" and "a:" as a rule, but the prefix is the
// writer's choice: every lookup goes by local name.
const xml::Element* kid(const xml::Element* parent, std::string_view local) {
    if (!parent) return nullptr;
    for (const xml::Node& node : parent->children)
        if (const xml::Element* e = node.element(); e && e->local() == local) return e;
    return nullptr;
}

// Null when either the child or its val attribute is missing.
const std::string* val_of(const xml::Element* parent, std::string_view local) {
    const xml::Element* e = kid(parent, local);
    return e ? e->attr("val") : nullptr;
}

// Boolean chart properties: a missing val means true.
bool flag(const xml::Element* parent, std::string_view local, bool missing) {
    const xml::Element* e = kid(parent, local);
    if (!e) return missing;
    const std::string* v = e->attr("val");
    return !v || *v == "1" || *v == "true";
}

// The whole text must parse and the value must be finite. For example "1e3" gives 1000, while
// "12px", "", a null pointer or "inf" give nullopt.
std::optional<double> number(const std::string* text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (end != text->c_str() + text->size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> number_text(const std::string& text) { return number(&text); }

// Narrowed to float first, so chart numbers print exactly as json_float prints engine floats.
json num(double v) { return vaxo_core::json_float(static_cast<float>(v)); }

// Six uppercase hex digits with no "#"; the top byte is dropped, so 0x4472C4 becomes "4472C4".
std::string hex(std::uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFFu);
    return buf;
}

// ---- colours ----------------------------------------------------------------

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb split(std::uint32_t rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
            static_cast<double>(rgb & 0xFF)};
}

// Each channel is rounded and clamped to 0..255, so results of tint or lum that overshoot land at
// 0 or 255 instead of spilling into a neighbouring channel.
std::uint32_t join(Rgb c) {
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 255.0)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Multiplies and offsets the HSL lightness.
Rgb lum(Rgb c, double mod, double off) {
    // Converts to HSL with hue in 0..1, replaces lightness by l × mod + off clamped to 0..1, and
    // converts back. For example, red 0xFF0000 has l 0.5. With lumMod 0.6, l becomes 0.3, q = 0.6
    // and p = 0, which gives 0x990000.
    const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    const double d = mx - mn;
    if (d > 0) {
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    l = std::clamp(l * mod + off, 0.0, 1.0);
    // The usual piecewise HSL-to-RGB step, after wrapping t into 0..1.
    auto hue = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // Greys have no hue, so all three channels are just the new lightness.
    if (s == 0) return {l * 255, l * 255, l * 255};
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    return {hue(p, q, h + 1.0 / 3) * 255, hue(p, q, h) * 255, hue(p, q, h - 1.0 / 3) * 255};
}

// An exact slot name wins. The text and background names tx1, bg1, tx2 and bg2 then fall back to
// dk1, lt1, dk2 and lt2. Anything else not in the theme gives nullopt.
std::optional<std::uint32_t> theme_slot(const ChartTheme& theme, std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kLightMap[] = {
        {"tx1", "dk1"}, {"bg1", "lt1"}, {"tx2", "dk2"}, {"bg2", "lt2"}};
    if (auto it = theme.colors.find(name); it != theme.colors.end()) return it->second;
    for (const auto& [mapped, slot] : kLightMap)
        if (name == mapped)
            if (auto it = theme.colors.find(slot); it != theme.colors.end()) return it->second;
    return std::nullopt;
}

// A DrawingML colour element with its modifiers applied.
std::optional<std::uint32_t> pick(const xml::Element& e, const ChartTheme& theme) {
    std::optional<std::uint32_t> base;
    const std::string_view k = e.local();
    if (k == "srgbClr") {
        const std::string* v = e.attr("val");
        if (v && v->size() == 6) {
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(v->c_str(), &end, 16);
            if (end == v->c_str() + 6) base = static_cast<std::uint32_t>(rgb);
        }
    } else if (k == "schemeClr") {
        if (const std::string* v = e.attr("val")) base = theme_slot(theme, *v);
    } else if (k == "sysClr") {
        const std::string* last = e.attr("lastClr");
        if (last && last->size() == 6) base = static_cast<std::uint32_t>(std::strtoul(last->c_str(), nullptr, 16));
        else base = e.attr("val") && *e.attr("val") == "window" ? 0xFFFFFFu : 0u;
    } else if (k == "prstClr") {
        static const std::pair<std::string_view, std::uint32_t> kPresets[] = {
            {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},     {"green", 0x008000},
            {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"gray", 0x808080},  {"ltGray", 0xD3D3D3},
            {"lightGray", 0xD3D3D3}, {"dkGray", 0xA9A9A9}, {"orange", 0xFFA500}, {"purple", 0x800080}};
        if (const std::string* v = e.attr("val"))
            for (const auto& [name, rgb] : kPresets)
                if (*v == name) base = rgb;
    }
    if (!base) return std::nullopt;
    Rgb c = split(*base);
    double lum_mod = 1, lum_off = 0;
    bool lum_used = false;
    for (const xml::Node& node : e.children) {
        const xml::Element* m = node.element();
        if (!m) continue;
        // Modifier values are in thousandths of a percent, so 60000 becomes 0.6. A missing or
        // unparsable val counts as 100 %, which leaves shade and tint with no effect.
        const double t = number(m->attr("val")).value_or(100000) / 100000;
        if (m->local() == "lumMod") {
            lum_mod = t;
            lum_used = true;
        } else if (m->local() == "lumOff") {
            lum_off = t;
            lum_used = true;
        } else if (m->local() == "shade") {
            // shade and tint apply at once, in child order. For example, tint 0.4 on a zero
            // channel gives 0.6 × 255 = 153.
            c = {c.r * t, c.g * t, c.b * t};
        } else if (m->local() == "tint") {
            c = {t * c.r + (1 - t) * 255, t * c.g + (1 - t) * 255, t * c.b + (1 - t) * 255};
        }
    }
    // lumMod and lumOff are collected, with the last of each winning, and applied once after all
    // shades and tints, whatever their position among the children.
    if (lum_used) c = lum(c, lum_mod, lum_off);
    return join(c);
}

// Only a solid fill counts. Its first child that resolves to a colour is used; a missing parent or
// other fill kinds give nullopt.
std::optional<std::uint32_t> solid(const xml::Element* parent, const ChartTheme& theme) {
    const xml::Element* fill = kid(parent, "solidFill");
    if (!fill) return std::nullopt;
    for (const xml::Node& node : fill->children)
        if (const xml::Element* c = node.element())
            if (auto rgb = pick(*c, theme)) return rgb;
    return std::nullopt;
}

// The automatic colour of the n-th series or point: the accents in turn,
// darker or lighter on each further round.
std::uint32_t auto_color(std::size_t n, const ChartTheme& theme) {
    static const char* const kAccents[] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6"};
    static const std::uint32_t kFallback[] = {0x4472C4, 0xED7D31, 0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47};
    const std::size_t slot = n % 6, round = (n / 6) % 6;
    const std::uint32_t base = theme_slot(theme, kAccents[slot]).value_or(kFallback[slot]);
    if (round == 0) return base;
    // Rounds alternate darker (60 %, 50 %, 40 %) and lighter (80 %, 60 % + offset).
    const double step = static_cast<double>((round + 1) / 2);
    return round % 2 == 1 ? join(lum(split(base), 1 - 0.2 * step - 0.2, 0))
                          : join(lum(split(base), 1 - 0.2 * step, 0.2 * step));
}

// ---- text -------------------------------------------------------------------

// Paragraphs of a rich text body (c:rich or a:txBody), joined by line feeds.
std::string rich_text(const xml::Element* rich) {
    std::string out;
    if (!rich) return out;
    bool first = true;
    for (const xml::Node& node : rich->children) {
        const xml::Element* p = node.element();
        if (!p || p->local() != "p") continue;
        if (!first) out += '\n';
        first = false;
        for (const xml::Node& n : p->children) {
            const xml::Element* r = n.element();
            if (!r) continue;
            if (r->local() == "br")
                out += '\n';
            else if (r->local() == "r" || r->local() == "fld")
                if (const xml::Element* t = kid(r, "t")) out += t->text();
        }
    }
    return out;
}

// The text of a c:tx (rich text, a string reference's cache or a literal).
std::optional<std::string> tx_text(const xml::Element* tx) {
    if (!tx) return std::nullopt;
    if (const xml::Element* rich = kid(tx, "rich")) return rich_text(rich);
    if (const xml::Element* ref = kid(tx, "strRef")) {
        std::string out;
        if (const xml::Element* cache = kid(ref, "strCache"))
            for (const xml::Node& node : cache->children)
                if (const xml::Element* pt = node.element(); pt && pt->local() == "pt") {
                    if (!out.empty()) out += ' ';
                    if (const xml::Element* v = kid(pt, "v")) out += v->text();
                }
        return out;
    }
    if (const xml::Element* v = kid(tx, "v")) return v->text();
    return std::nullopt;
}

// The run properties that decide a text's look: the first run's, else the
// first paragraph's defaults, else the text properties' defaults.
const xml::Element* first_run_props(const xml::Element* owner) {
    const xml::Element* tx = kid(owner, "tx");
    if (const xml::Element* rich = kid(tx, "rich"))
        for (const xml::Node& node : rich->children) {
            const xml::Element* p = node.element();
            if (!p || p->local() != "p") continue;
            for (const xml::Node& n : p->children)
                if (const xml::Element* r = n.element(); r && r->local() == "r")
                    if (const xml::Element* rpr = kid(r, "rPr")) return rpr;
            if (const xml::Element* def = kid(kid(p, "pPr"), "defRPr")) return def;
        }
    if (const xml::Element* txpr = kid(owner, "txPr"))
        if (const xml::Element* p = kid(txpr, "p")) return kid(kid(p, "pPr"), "defRPr");
    return nullptr;
}

// ---- data caches ------------------------------------------------------------

struct Cache {
    std::vector<std::optional<double>> numbers;
    std::vector<std::optional<std::string>> texts;
    std::string format = "General";
    bool numeric = false;
};

struct Reader {
    const ChartTheme& theme;
    // Both the category and the value caches of every series add to this total, so kMaxPoints
    // bounds the whole chart.
    std::size_t points = 0;  // in all series so far

    // The cache of a data source (c:cat, c:val, c:xVal, c:yVal, …).
    Cache cache_of(const xml::Element* source) {
        Cache out;
        if (!source) return out;
        const xml::Element* data = nullptr;
        for (const char* ref : {"numRef", "strRef", "multiLvlStrRef"}) {
            const xml::Element* r = kid(source, ref);
            if (!r) continue;
            data = kid(r, std::string_view(ref) == "numRef" ? "numCache"
                          : std::string_view(ref) == "strRef" ? "strCache"
                                                               : "multiLvlStrCache");
            if (data && data->local() == "multiLvlStrCache") data = kid(data, "lvl");  // the innermost level
            out.numeric = std::string_view(ref) == "numRef";
            break;
        }
        if (!data) {
            if ((data = kid(source, "numLit"))) out.numeric = true;
            else data = kid(source, "strLit");
        }
        if (!data) return out;
        if (const xml::Element* f = kid(data, "formatCode")) out.format = f->text();
        std::size_t count = 0;
        if (auto n = number(val_of(data, "ptCount")); n && *n > 0) count = static_cast<std::size_t>(std::min(*n, 1e9));
        // Subtracting the clamped total keeps the unsigned remainder at zero, instead of wrapping,
        // once earlier series used up kMaxPoints.
        count = std::min({count, kMaxPointsPerSeries, kMaxPoints - std::min(points, kMaxPoints)});
        // Points past ptCount (or all of them when it is missing) still count, within the limits.
        std::vector<const xml::Element*> pts;
        std::size_t top = count;
        for (const xml::Node& node : data->children) {
            const xml::Element* pt = node.element();
            if (!pt || pt->local() != "pt") continue;
            auto idx = number(pt->attr("idx"));
            // Points with a missing, non-numeric or negative idx, or one at or past the per-series
            // limit, are dropped.
            if (!idx || *idx < 0 || *idx >= static_cast<double>(kMaxPointsPerSeries)) continue;
            const auto i = static_cast<std::size_t>(*idx);
            // Also dropped: any point whose slot would push the chart-wide total to kMaxPoints.
            if (points + i >= kMaxPoints) continue;
            top = std::max(top, i + 1);
            pts.push_back(pt);
        }
        out.numbers.assign(top, std::nullopt);
        out.texts.assign(top, std::nullopt);
        for (const xml::Element* pt : pts) {
            // The idx was parsed successfully when the point was kept, so the dereference holds.
            // When idx values repeat, the later point overwrites the earlier one.
            const auto i = static_cast<std::size_t>(*number(pt->attr("idx")));
            const xml::Element* v = kid(pt, "v");
            if (!v) continue;
            const std::string text = v->text();
            // Every point is parsed as a number, even in string caches, so a category such as
            // "2020" also has a number. Only numeric caches format their text, using the point's
            // own formatCode before the cache's. Others keep the raw text.
            out.numbers[i] = number_text(text);
            if (out.numeric && out.numbers[i]) {
                const std::string* own = pt->attr("formatCode");
                out.texts[i] = format_number(*out.numbers[i], own ? *own : out.format);
            } else {
                out.texts[i] = text;
            }
        }
        // Empty slots count too, since they are emitted as nulls.
        points += top;
        return out;
    }

    // The series index comes from c:idx, or else from its order in the group, and is clamped to
    // 0..1e6. It both numbers the default name ("Series 1" for index 0) and picks the automatic
    // colour.
    json series(const xml::Element& ser, std::string_view kind, bool vary, std::size_t order, const xml::Element& group) {
        json s;
        const std::size_t idx = static_cast<std::size_t>(
            std::clamp(number(val_of(&ser, "idx")).value_or(static_cast<double>(order)), 0.0, 1e6));
        s["name"] = tx_text(kid(&ser, "tx")).value_or("Series " + std::to_string(idx + 1));

        const bool scatter = kind == "scatter";
        Cache cats = cache_of(kid(&ser, scatter ? "xVal" : "cat"));
        Cache vals = cache_of(kid(&ser, scatter ? "yVal" : "val"));
        json cat_texts = json::array();
        json xs = json::array();
        // Scatter series fill xs with numbers and leave cats empty. Other kinds fill cats with
        // texts, using "" for gaps, and leave xs empty. vals always holds numbers with nulls for
        // gaps.
        if (scatter) {
            for (const auto& x : cats.numbers) xs.push_back(x ? num(*x) : json(nullptr));
        } else {
            for (const auto& t : cats.texts) cat_texts.push_back(t ? *t : std::string());
        }
        json values = json::array();
        for (const auto& v : vals.numbers) values.push_back(v ? num(*v) : json(nullptr));
        s["cats"] = std::move(cat_texts);
        s["vals"] = std::move(values);
        s["xs"] = std::move(xs);

        const xml::Element* sppr = kid(&ser, "spPr");
        const xml::Element* ln = kid(sppr, "ln");
        // Line and scatter series prefer the outline colour, then the shape fill. Other kinds
        // prefer the fill, then the outline. The automatic colour comes last.
        const bool lines = kind == "line" || scatter;
        std::optional<std::uint32_t> own = lines ? solid(ln, theme) : std::nullopt;
        if (!own) own = solid(sppr, theme);
        if (!own && !lines) own = solid(ln, theme);
        const std::uint32_t color = own.value_or(auto_color(idx, theme));
        s["color"] = hex(color);

        // Per-point colours: every point for pies and varied charts, and the
        // series colour elsewhere when some points have their own.
        std::vector<std::pair<std::size_t, std::uint32_t>> overrides;
        // Only dPt entries with a usable idx and a solid fill become overrides; a later entry for
        // the same idx wins.
        for (const xml::Node& node : ser.children) {
            const xml::Element* dpt = node.element();
            if (!dpt || dpt->local() != "dPt") continue;
            auto i = number(val_of(dpt, "idx"));
            auto c = solid(kid(dpt, "spPr"), theme);
            if (i && *i >= 0 && *i < static_cast<double>(kMaxPointsPerSeries) && c)
                overrides.emplace_back(static_cast<std::size_t>(*i), *c);
        }
        // n is the longer of the value and category lists. Overrides past n are ignored. When
        // neither vary nor any override applies, colors stays an empty array.
        const std::size_t n = std::max(s["vals"].size(), s["cats"].size());
        json colors = json::array();
        if (vary || !overrides.empty()) {
            std::vector<std::uint32_t> list(n);
            for (std::size_t i = 0; i < n; ++i) list[i] = vary ? auto_color(i, theme) : color;
            for (const auto& [i, c] : overrides)
                if (i < n) list[i] = c;
            for (std::uint32_t c : list) colors.push_back(hex(c));
        }
        s["colors"] = std::move(colors);

        // The series line is hidden only by an explicit noFill on its outline.
        const bool no_line = ln && kid(ln, "noFill");
        s["line"] = !no_line;
        const xml::Element* marker = kid(&ser, "marker");
        const std::string* symbol = val_of(marker, "symbol");
        bool markers = false;
        // An explicit symbol decides ("none" turns markers off). Otherwise line groups use their
        // marker flag, which defaults to on. Scatter groups show markers unless scatterStyle is
        // line, smoothLine or none. All other kinds show none.
        if (symbol) {
            markers = *symbol != "none";
        } else if (kind == "line") {
            markers = flag(&group, "marker", true);
        } else if (scatter) {
            const std::string* style = val_of(&group, "scatterStyle");
            markers = !style || (*style != "line" && *style != "smoothLine" && *style != "none");
        }
        s["marker"] = markers;
        // Only these five symbol names pass through; any other symbol, or none given, becomes
        // "auto".
        std::string shape = "auto";
        if (symbol)
            for (const char* known : {"diamond", "square", "triangle", "circle", "dot"})
                if (*symbol == known) shape = known;
        s["symbol"] = shape;
        s["smooth"] = flag(&ser, "smooth", false);
        return s;
    }

    // 3D and variant elements fold into six kinds; bubble charts count as scatter and stock charts
    // as line. Any unrecognised element becomes "other".
    static std::string kind_of(std::string_view element) {
        if (element == "barChart" || element == "bar3DChart") return "bar";
        if (element == "lineChart" || element == "line3DChart" || element == "stockChart") return "line";
        if (element == "areaChart" || element == "area3DChart") return "area";
        if (element == "pieChart" || element == "pie3DChart" || element == "ofPieChart") return "pie";
        if (element == "doughnutChart") return "doughnut";
        if (element == "scatterChart" || element == "bubbleChart") return "scatter";
        return "other";
    }

    // Bar groups get a direction and gap and overlap defaults of 150 and 0. A missing grouping
    // defaults to clustered for bars and standard elsewhere, and unknown values become standard.
    // Pies and doughnuts always vary colours by point.
    json group(const xml::Element& g, std::optional<json>& labels, std::size_t& series_count) {
        json out;
        const std::string kind = kind_of(g.local());
        out["kind"] = kind;
        if (kind == "bar") {
            const std::string* dir = val_of(&g, "barDir");
            out["dir"] = dir && *dir == "bar" ? "bar" : "col";
            out["gap"] = num(number(val_of(&g, "gapWidth")).value_or(150));
            out["overlap"] = num(number(val_of(&g, "overlap")).value_or(0));
        }
        const std::string* grouping = val_of(&g, "grouping");
        std::string grouped = grouping ? *grouping : kind == "bar" ? "clustered" : "standard";
        if (grouped != "standard" && grouped != "clustered" && grouped != "stacked" && grouped != "percentStacked")
            grouped = "standard";
        out["grouping"] = grouped;
        if (kind == "doughnut") out["hole"] = num(number(val_of(&g, "holeSize")).value_or(50));
        const bool vary = kind == "pie" || kind == "doughnut" || flag(&g, "varyColors", false);

        // labels is shared across all groups. The first dLbls met (a group's own, then its series
        // in order) that shows values or percentages sets it for the whole chart, and later ones
        // are ignored.
        auto take_labels = [&](const xml::Element* dlbls) {
            if (labels || !dlbls) return;
            const bool v = flag(dlbls, "showVal", false), p = flag(dlbls, "showPercent", false);
            if (v || p) labels = json{{"val", v}, {"pct", p}};
        };
        take_labels(kid(&g, "dLbls"));
        json list = json::array();
        std::size_t order = 0;
        for (const xml::Node& node : g.children) {
            const xml::Element* ser = node.element();
            if (!ser || ser->local() != "ser") continue;
            // series_count is passed by reference, so kMaxSeries is chart-wide. Checking before
            // counting stops this group, and any later one, at the limit.
            if (series_count >= kMaxSeries || points >= kMaxPoints) break;
            ++series_count;
            take_labels(kid(ser, "dLbls"));
            list.push_back(series(*ser, kind, vary, order++, g));
        }
        out["series"] = std::move(list);
        return out;
    }

    // Null when the axis has no title or its title has no readable tx.
    static json axis_title(const xml::Element* axis) {
        auto text = tx_text(kid(kid(axis, "title"), "tx"));
        return text ? json(*text) : json(nullptr);
    }

    // The first catAx or dateAx is the category axis. Every valAx is collected, and the first is
    // the value axis by default.
    json axes(const xml::Element& plot, bool scatter) {
        const xml::Element* cat = nullptr;
        std::vector<const xml::Element*> values;
        for (const xml::Node& node : plot.children) {
            const xml::Element* e = node.element();
            if (!e) continue;
            if ((e->local() == "catAx" || e->local() == "dateAx") && !cat) cat = e;
            if (e->local() == "valAx") values.push_back(e);
        }
        const xml::Element* y = values.empty() ? nullptr : values.front();
        const xml::Element* x = nullptr;
        // For scatter charts with two or more value axes, the last one at the bottom or top
        // becomes X, falling back to the first. Y is then the other of the first two.
        if (scatter && values.size() >= 2) {
            // The X axis lies along the bottom or top.
            for (const xml::Element* v : values) {
                const std::string* pos = val_of(v, "axPos");
                if (pos && (*pos == "b" || *pos == "t")) x = v;
            }
            if (!x) x = values[0];
            y = x == values[0] ? values[1] : values[0];
        }
        // An axis counts as shown when present and not marked deleted.
        auto shown = [](const xml::Element* axis) { return axis && !flag(axis, "delete", false); };
        auto bound = [](const xml::Element* axis, const char* which) -> json {
            auto v = number(val_of(kid(axis, "scaling"), which));
            return v ? num(*v) : json(nullptr);
        };
        auto format = [](const xml::Element* axis) -> std::string {
            const xml::Element* f = kid(axis, "numFmt");
            const std::string* code = f ? f->attr("formatCode") : nullptr;
            return code && !code->empty() ? *code : "General";
        };
        json out;
        // For non-scatter charts x stays null, so xmin and xmax are null and xformat is "General".
        out["cat"] = shown(scatter ? x : cat);
        out["val"] = shown(y);
        out["grid"] = y && kid(y, "majorGridlines") != nullptr;
        out["min"] = bound(y, "min");
        out["max"] = bound(y, "max");
        out["xmin"] = bound(x, "min");
        out["xmax"] = bound(x, "max");
        out["format"] = format(y);
        out["xformat"] = format(x);
        out["catTitle"] = axis_title(scatter ? x : cat);
        out["valTitle"] = axis_title(y);
        return out;
    }

    json read(const xml::Element& space) {
        const xml::Element* chart = kid(&space, "chart");
        const xml::Element* plot = kid(chart, "plotArea");
        json out;
        std::optional<json> labels;
        std::size_t series_count = 0;
        json groups = json::array();
        bool scatter = false;
        if (plot)
            for (const xml::Node& node : plot->children) {
                const xml::Element* e = node.element();
                // Only children whose local name ends in "Chart" and is longer than that suffix
                // count as groups; any of them marked scatter makes the axes read as scatter axes.
                if (!e || e->local().size() <= 5 || !e->local().ends_with("Chart")) continue;
                json g = group(*e, labels, series_count);
                scatter = scatter || g["kind"] == "scatter";
                groups.push_back(std::move(g));
            }

        // Title: its own text; an automatic title names the only series.
        const xml::Element* title = kid(chart, "title");
        // An explicit title text wins. Otherwise, when autoTitleDeleted is not set and the chart
        // has exactly one series, that series' name is used. Otherwise a title element alone gives
        // "Chart Title". With no title element and several series, the title key is left out.
        std::optional<std::string> title_text = title ? tx_text(kid(title, "tx")) : std::nullopt;
        if (!title_text && !flag(chart, "autoTitleDeleted", false) && series_count == 1)
            for (const json& g : groups)
                if (!g["series"].empty()) title_text = g["series"][0]["name"].get<std::string>();
        if (!title_text && title) title_text = "Chart Title";
        if (title_text) {
            out["title"] = *title_text;
            if (const xml::Element* rpr = first_run_props(title)) {
                // sz is in hundredths of a point, so 1400 becomes 14.
                if (auto sz = number(rpr->attr("sz"))) out["titleSize"] = num(*sz / 100);
                if (const std::string* b = rpr->attr("b")) out["titleBold"] = *b == "1" || *b == "true";
                if (auto c = solid(rpr, theme)) out["titleColor"] = hex(*c);
            }
        }
        // The chart-wide text colour comes from the chartSpace text defaults, separate from the
        // title's own colour.
        if (const xml::Element* txpr = kid(&space, "txPr"))
            if (const xml::Element* p = kid(txpr, "p"))
                if (auto c = solid(kid(kid(p, "pPr"), "defRPr"), theme)) out["textColor"] = hex(*c);
        // The legend key appears only when a legend element exists; unknown positions become "r".
        if (const xml::Element* legend = kid(chart, "legend")) {
            const std::string* pos = val_of(legend, "legendPos");
            std::string where = pos ? *pos : "r";
            if (where != "r" && where != "l" && where != "t" && where != "b" && where != "tr") where = "r";
            out["legend"] = where;
        }
        // noFill gives "none" and a solid colour gives its hex. Any other fill leaves bg out, and
        // the border works the same way.
        if (const xml::Element* sppr = kid(&space, "spPr")) {
            if (kid(sppr, "noFill"))
                out["bg"] = "none";
            else if (auto c = solid(sppr, theme))
                out["bg"] = hex(*c);
            if (const xml::Element* ln = kid(sppr, "ln")) {
                if (kid(ln, "noFill"))
                    out["border"] = "none";
                else if (auto c = solid(ln, theme))
                    out["border"] = hex(*c);
            }
        }
        if (labels) out["labels"] = *labels;
        // Without a plotArea the axes are read from chartSpace itself, so the axes object still
        // has every key.
        out["axes"] = plot ? axes(*plot, scatter) : axes(space, false);
        out["groups"] = std::move(groups);
        return out;
    }
};

}  // namespace

// A fresh Reader per call, so point and series limits start from zero for each chart. Past the
// root checks, missing parts get defaults instead of failing.
Result<json> read_chart(std::span<const std::uint8_t> bytes, const ChartTheme& theme) {
    auto doc = xml::parse(bytes);
    if (!doc || doc->root.local() != "chartSpace" || !kid(&doc->root, "chart")) return fail(kUnreadable);
    Reader reader{theme};
    return reader.read(doc->root);
}

}  // namespace vaxo_core::charts
