/*
 * Renders one slide into a JSON description of its size, background and drawable items. slide_json
 * resolves the slide's layout, master and theme, and builds the colour map from the master's
 * clrMap plus the slide's override, or the layout's when the slide has none. It then walks the
 * master, layout and slide shape trees in that order through Render, which appends items. Layout
 * and master placeholders are not drawn. Instead they lend frame, fill, line and text styles to
 * the slide placeholders they match by idx, type or class. Lengths are converted from EMUs to
 * points and angles from 60000ths of a degree to degrees.
 */
#include "vaxo_slides/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "vaxo_core/base/json_number.h"
#include "vaxo_core/charts/chart.h"
#include "vaxo_slides/color.h"
#include "vaxo_slides/parts.h"

namespace vaxo_slides {

namespace xml = vaxo_core::xml;
using json = nlohmann::json;
using parts::child_local;

namespace {

// 12700 EMUs per point, so 914400 EMUs (one inch) is 72 points.
constexpr double kEmuPerPoint = 12700;
// Bounds the recursion of walk through nested groups and AlternateContent blocks.
constexpr int kMaxGroupDepth = 32;
constexpr std::size_t kMaxItems = 20000;  // a slide with more shapes than this is cut short

// Rounds to three decimals, then stores the value as a float through json_float: 0.12345 becomes
// 0.123.
json num(double value) { return vaxo_core::json_float(static_cast<float>(std::round(value * 1000) / 1000)); }

// The whole string must be consumed, and infinities and NaN are rejected. On failure `out` is left
// untouched, so callers preset it to their fallback before calling.
bool parse_double(const std::string* text, double& out) {
    if (!text || text->empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end != text->c_str() + text->size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// A null element, a missing attribute or an unparseable value all yield `fallback`.
double attr_number(const xml::Element* e, const char* name, double fallback) {
    double v = fallback;
    if (e) parse_double(e->attr(name), v);
    return v;
}

// Only "1" and "true" count as on. Anything else, or a missing value, is off.
bool is_on(const std::string* value) { return value && (*value == "1" || *value == "true"); }

// Maps child coordinates in EMUs to slide EMUs as o + s * value. The defaults are the identity
// mapping used at the top level.
struct Transform {
    double ox = 0, oy = 0, sx = 1, sy = 1;
};

// Position and size in points, rotation in degrees, and horizontal and vertical flips.
struct Box {
    double x = 0, y = 0, w = 0, h = 0, rot = 0;
    bool fh = false, fv = false;
};

// A shape's frame from its xfrm; false when offset or extent are missing.
bool read_box(const xml::Element* xfrm, const Transform& t, Box& box) {
    if (!xfrm) return false;
    const xml::Element* off = child_local(*xfrm, "off");
    const xml::Element* ext = child_local(*xfrm, "ext");
    double x, y, cx, cy;
    if (!off || !ext || !parse_double(off->attr("x"), x) || !parse_double(off->attr("y"), y) ||
        !parse_double(ext->attr("cx"), cx) || !parse_double(ext->attr("cy"), cy))
        return false;
    // The offset goes through the group transform, while the size is only scaled. With the
    // identity transform, x = 914400 gives 72 points.
    box.x = (t.ox + t.sx * x) / kEmuPerPoint;
    box.y = (t.oy + t.sy * y) / kEmuPerPoint;
    box.w = t.sx * cx / kEmuPerPoint;
    box.h = t.sy * cy / kEmuPerPoint;
    // rot is in 60000ths of a degree, so 5400000 becomes 90.
    box.rot = attr_number(xfrm, "rot", 0) / 60000;
    const std::string* fh = xfrm->attr("flipH");
    const std::string* fv = xfrm->attr("flipV");
    // Only the literal "1" sets a flip here, unlike is_on, which also accepts "true".
    box.fh = fh && *fh == "1";
    box.fv = fv && *fv == "1";
    return true;
}

struct Placeholder {
    std::string type;  // "obj" when missing
    const std::string* idx = nullptr;
};

// Stops at the first non-visual properties element that has an nvPr, and returns that nvPr's ph or
// null. Later kinds are not tried once one nvPr is found.
const xml::Element* ph_element(const xml::Element& shape) {
    for (const char* nv : {"nvSpPr", "nvPicPr", "nvGraphicFramePr", "nvCxnSpPr"}) {
        const xml::Element* n = child_local(shape, nv);
        const xml::Element* nvpr = n ? child_local(*n, "nvPr") : nullptr;
        if (nvpr) return child_local(*nvpr, "ph");
    }
    return nullptr;
}

// Collapses placeholder types into matching classes. Title and centred title share "title", and
// date, footer, slide number and header keep their own names. Every other type, including obj,
// subTitle and pic, falls into "body".
std::string ph_class(std::string_view type) {
    if (type == "title" || type == "ctrTitle") return "title";
    if (type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr") return std::string(type);
    return "body";
}

// Takes the first child whose local name starts with "nv", whichever of the non-visual kinds it
// is.
const xml::Element* cnvpr(const xml::Element& shape) {
    for (const xml::Node& node : shape.children)
        if (const xml::Element* e = node.element(); e && e->local().substr(0, 2) == "nv")
            return child_local(*e, "cNvPr");
    return nullptr;
}

// Holds everything needed to render one slide, and collects the output in `items`. The colour
// context points into `theme`, and `part` and `own` are reset by walk_doc and background before
// each tree is read.
struct Render {
    const Deck& deck;
    // In edit mode, empty slide placeholders get prompt text, and empty date, footer and slide
    // number placeholders are kept.
    bool edit = false;
    // The 1-based slide position, written into slide number fields.
    int slide_number = 1;
    color::Theme theme;
    // Kept alive so theme_line can return pointers into the theme's line style list.
    std::shared_ptr<const xml::XmlDoc> theme_doc;
    color::Context colors;
    const xml::XmlDoc* slide = nullptr;
    const xml::XmlDoc* layout = nullptr;
    const xml::XmlDoc* master = nullptr;
    json items = json::array();

    // Per walked tree.
    std::string part;
    // Non-own shapes get id 0 and a lock flag. Their placeholders are skipped by walk, and they do
    // no inheritance lookups.
    bool own = false;  // the slide's own shapes (not layout or master)

    explicit Render(const Deck& d) : deck(d) {}

    // ---- placeholders ---------------------------------------------------

    static const xml::Element* first_shape(const xml::XmlDoc* doc, auto&& match) {
        if (!doc) return nullptr;
        const xml::Element* csld = child_local(doc->root, "cSld");
        const xml::Element* tree = csld ? child_local(*csld, "spTree") : nullptr;
        if (!tree) return nullptr;
        for (const xml::Node& node : tree->children) {
            const xml::Element* e = node.element();
            if (!e || e->local() != "sp") continue;
            const xml::Element* ph = ph_element(*e);
            if (ph && match(*ph)) return e;
        }
        return nullptr;
    }

    // A placeholder with no type attribute is treated as "obj".
    static std::string type_of(const xml::Element& ph) {
        const std::string* t = ph.attr("type");
        return t ? *t : "obj";
    }

    // Tries three rules in turn. First, the layout placeholder with the same idx. Second, the same
    // type, or both in the title class, so a ctrTitle finds a title. Third, for a subTitle only,
    // the layout's body placeholder. Null when none matches.
    const xml::Element* layout_match(const xml::Element& ph) const {
        const std::string* idx = ph.attr("idx");
        if (idx)
            if (const xml::Element* e = first_shape(layout, [&](const xml::Element& p) {
                    const std::string* i = p.attr("idx");
                    return i && *i == *idx;
                }))
                return e;
        const std::string type = type_of(ph);
        auto same = [&](const xml::Element& p) {
            const std::string t = type_of(p);
            if (t == type) return true;
            return ph_class(t) == "title" && ph_class(type) == "title";
        };
        if (const xml::Element* e = first_shape(layout, same)) return e;
        if (type == "subTitle") return first_shape(layout, [](const xml::Element& p) { return type_of(p) == "body"; });
        return nullptr;
    }

    // Master placeholders are matched by class alone. A subTitle, whose class is body, takes the
    // master's first body-class placeholder.
    const xml::Element* master_match(const xml::Element& ph) const {
        const std::string cls = ph_class(type_of(ph));
        return first_shape(master, [&](const xml::Element& p) { return ph_class(type_of(p)) == cls; });
    }

    // ---- fills and lines ---------------------------------------------------

    std::string rel_target(std::string_view id) const {
        for (const auto& rel : deck.package().relationships(part))
            if (rel.id == id) return rel.target;
        return {};
    }

    // The fill an element's children give; nothing when they name none.
    std::optional<json> fill_in(const xml::Element& parent, const json& group_fill) const {
        for (const xml::Node& node : parent.children) {
            const xml::Element* f = node.element();
            if (!f) continue;
            const std::string_view k = f->local();
            if (k == "noFill") return json(nullptr);
            if (k == "solidFill") {
                auto c = color::pick_child(*f, colors);
                return c ? json{{"c", color::css(*c)}} : json(nullptr);
            }
            if (k == "gradFill") {
                json stops = json::array();
                if (const xml::Element* list = child_local(*f, "gsLst"))
                    for (const xml::Node& n : list->children)
                        if (const xml::Element* gs = n.element())
                            if (auto c = color::pick_child(*gs, colors))
                                stops.push_back(json::array({num(attr_number(gs, "pos", 0) / 100000), color::css(*c)}));
                const xml::Element* lin = child_local(*f, "lin");
                // The angle defaults to 5400000, which is 90 degrees. The presence of a path child
                // marks the gradient as radial.
                return json{{"g", stops}, {"a", num(attr_number(lin, "ang", 5400000) / 60000)},
                            {"radial", child_local(*f, "path") != nullptr}};
            }
            if (k == "blipFill") {
                const xml::Element* blip = child_local(*f, "blip");
                const std::string* id = blip ? parts::prefixed_attr(*blip, "embed") : nullptr;
                return id ? json{{"img", rel_target(*id)}} : json(nullptr);
            }
            if (k == "pattFill") {
                const xml::Element* fg = child_local(*f, "fgClr");
                auto c = fg ? color::pick_child(*fg, colors) : std::nullopt;
                return c ? json{{"c", color::css(*c)}} : json(nullptr);
            }
            if (k == "grpFill") return group_fill;
        }
        return std::nullopt;
    }

    // Precedence runs from the shape's own spPr, to its style's fillRef, to the matched layout
    // placeholder's spPr. Null when none of them names a fill.
    json fill_of(const xml::Element& shape, const xml::Element* inherited_sppr, const json& group_fill) const {
        if (const xml::Element* sppr = child_local(shape, "spPr"))
            if (auto f = fill_in(*sppr, group_fill)) return *f;
        if (const xml::Element* style = child_local(shape, "style"))
            if (const xml::Element* ref = child_local(*style, "fillRef")) {
                // A fillRef index of 0 or less means no fill, and it stops the fall-through to the
                // layout.
                if (attr_number(ref, "idx", 0) <= 0) return nullptr;
                if (auto c = color::pick_child(*ref, colors)) return json{{"c", color::css(*c)}};
            }
        if (inherited_sppr)
            if (auto f = fill_in(*inherited_sppr, group_fill)) return *f;
        return nullptr;
    }

    // Applies the properties of an a:ln element to a line object.
    void apply_line(const xml::Element& ln, json& line) const {
        double w;
        if (parse_double(ln.attr("w"), w)) line["w"] = num(w / kEmuPerPoint);
        for (const xml::Node& node : ln.children) {
            const xml::Element* e = node.element();
            if (!e) continue;
            const std::string_view k = e->local();
            if (k == "noFill") line["none"] = true;
            if (k == "solidFill")
                if (auto c = color::pick_child(*e, colors)) line["c"] = color::css(*c), line.erase("none");
            if (k == "gradFill")
                if (const xml::Element* list = child_local(*e, "gsLst"))
                    for (const xml::Node& n : list->children)
                        if (const xml::Element* gs = n.element())
                            if (auto c = color::pick_child(*gs, colors)) {
                                line["c"] = color::css(*c);
                                line.erase("none");
                                break;
                            }
            if (k == "prstDash") {
                const std::string* v = e->attr("val");
                if (v && *v != "solid")
                    line["dash"] = *v;
                else
                    line.erase("dash");
            }
            if (k == "headEnd" || k == "tailEnd") {
                const std::string* type = e->attr("type");
                line[k == "headEnd" ? "head" : "tail"] = type && *type != "none";
            }
        }
    }

    // Layers the theme line style chosen by the style's lnRef, then the layout placeholder's ln,
    // then the shape's own ln. The result is null when the line is turned off or no colour was
    // found. Otherwise the width defaults to 0.75 points.
    json line_of(const xml::Element& shape, const xml::Element* inherited_sppr) const {
        json line = json::object();
        if (const xml::Element* style = child_local(shape, "style"))
            if (const xml::Element* ref = child_local(*style, "lnRef")) {
                const int idx = static_cast<int>(attr_number(ref, "idx", 0));
                if (idx > 0) {
                    color::Context with = colors;
                    // The lnRef's own colour becomes the placeholder colour, the one that phClr
                    // inside the theme line style resolves to.
                    with.placeholder = color::pick_child(*ref, colors);
                    if (const xml::Element* ln = theme_line(idx)) {
                        // apply_line reads the `colors` member, so a copy of the renderer carrying
                        // the placeholder colour applies the theme line.
                        Render copy_colors = *this;
                        copy_colors.colors = with;
                        copy_colors.apply_line(*ln, line);
                    }
                    // When the theme line names no colour and does not turn the line off, the
                    // lnRef colour is used directly.
                    if (with.placeholder && !line.contains("c") && !line.contains("none"))
                        line["c"] = color::css(*with.placeholder);
                }
            }
        if (inherited_sppr)
            if (const xml::Element* ln = child_local(*inherited_sppr, "ln")) apply_line(*ln, line);
        if (const xml::Element* sppr = child_local(shape, "spPr"))
            if (const xml::Element* ln = child_local(*sppr, "ln")) apply_line(*ln, line);
        if (line.contains("none") || !line.contains("c")) return nullptr;
        if (!line.contains("w")) line["w"] = num(0.75);
        return line;
    }

    // idx is 1-based over the element children of lnStyleLst, so idx 2 picks the second line
    // style. Null when there is no theme or the index is out of range.
    const xml::Element* theme_line(int idx) const {
        if (!theme_doc) return nullptr;
        const xml::Element* elements = child_local(theme_doc->root, "themeElements");
        const xml::Element* fmt = elements ? child_local(*elements, "fmtScheme") : nullptr;
        const xml::Element* list = fmt ? child_local(*fmt, "lnStyleLst") : nullptr;
        if (!list) return nullptr;
        int n = 0;
        for (const xml::Node& node : list->children)
            if (const xml::Element* e = node.element(); e && ++n == idx) return e;
        return nullptr;
    }

    // ---- text ----------------------------------------------------------------

    struct TextSources {
        const xml::Element* shape_body = nullptr;   // the shape's txBody
        const xml::Element* layout_body = nullptr;  // the layout placeholder's txBody
        const xml::Element* master_body = nullptr;
        std::string cls = "other";                  // title, body or other
        std::optional<color::Rgba> font_colour;     // from the shape style's fontRef
        std::optional<color::Rgba> default_colour;  // tables: the theme's dk1
    };

    // Level 0 maps to lvl1pPr and level 8 to lvl9pPr.
    static const xml::Element* level_of(const xml::Element* list, int level) {
        if (!list) return nullptr;
        const std::string name = "lvl" + std::to_string(level + 1) + "pPr";
        return child_local(*list, name);
    }

    // Ordered nearest first: the paragraph's pPr, the shape's lstStyle, the layout placeholder's,
    // the master placeholder's, the master txStyles entry for the text class, and the
    // presentation's defaultTextStyle. attr_in and child_in take the first hit, so earlier entries
    // win.
    std::vector<const xml::Element*> para_chain(const TextSources& src, const xml::Element* ppr, int level) const {
        std::vector<const xml::Element*> chain;
        auto add = [&](const xml::Element* e) {
            if (e) chain.push_back(e);
        };
        add(ppr);
        for (const xml::Element* body : {src.shape_body, src.layout_body, src.master_body})
            if (body) add(level_of(child_local(*body, "lstStyle"), level));
        if (master) {
            if (const xml::Element* styles = child_local(master->root, "txStyles")) {
                const char* which = src.cls == "title" ? "titleStyle" : src.cls == "body" ? "bodyStyle" : "otherStyle";
                add(level_of(child_local(*styles, which), level));
            }
        }
        add(level_of(child_local(deck.presentation().root, "defaultTextStyle"), level));
        return chain;
    }

    static const std::string* attr_in(const std::vector<const xml::Element*>& chain, const char* name) {
        for (const xml::Element* e : chain)
            if (const std::string* v = e->attr(name)) return v;
        return nullptr;
    }
    static const xml::Element* child_in(const std::vector<const xml::Element*>& chain, std::string_view name) {
        for (const xml::Element* e : chain)
            if (const xml::Element* c = child_local(*e, name)) return c;
        return nullptr;
    }

    // Theme references +mj-lt and +mn-lt become the theme's major and minor fonts. Any other face
    // passes through unchanged.
    std::string font_name(const std::string& face) const {
        if (face == "+mj-lt") return theme.major_font;
        if (face == "+mn-lt") return theme.minor_font;
        return face;
    }

    // sz is in hundredths of a point and defaults to 1800, which is 18 points. baseline is in
    // thousandths of a percent, so 30000 becomes 0.3. An absent face falls back to the theme's
    // minor font.
    json run_props(const std::vector<const xml::Element*>& chain, const TextSources& src, bool link) const {
        json r;
        double sz = 1800;
        if (const std::string* v = attr_in(chain, "sz")) parse_double(v, sz);
        r["sz"] = num(sz / 100);
        const std::string* b = attr_in(chain, "b");
        const std::string* i = attr_in(chain, "i");
        const std::string* u = attr_in(chain, "u");
        const std::string* s = attr_in(chain, "strike");
        r["b"] = is_on(b);
        r["i"] = is_on(i);
        r["u"] = u && *u != "none";
        r["s"] = s && *s != "noStrike";
        double base = 0;
        if (const std::string* v = attr_in(chain, "baseline")) parse_double(v, base);
        r["base"] = num(base / 100000);
        std::string face;
        if (const xml::Element* latin = child_in(chain, "latin"))
            if (const std::string* t = latin->attr("typeface")) face = font_name(*t);
        r["f"] = face.empty() ? theme.minor_font : face;
        std::optional<color::Rgba> colour;
        // A hyperlinked run takes the theme's hlink colour ahead of any solidFill in its chain.
        if (link) {
            if (auto it = theme.colors.find("hlink"); it != theme.colors.end()) colour = color::from_rgb(it->second);
        }
        if (!colour)
            if (const xml::Element* fill = child_in(chain, "solidFill")) colour = color::pick_child(*fill, colors);
        if (!colour) colour = src.font_colour;
        if (!colour) colour = src.default_colour;
        // The last resort is a synthetic tx1 scheme colour, so the slide's colour map decides
        // which theme slot it names. Pure black is used only when even that cannot be resolved.
        if (!colour) {
            xml::Element tx1("a:schemeClr");
            tx1.set_attr("val", "tx1");
            colour = color::pick(tx1, colors);
        }
        r["c"] = colour ? color::css(*colour) : "#000000";
        return r;
    }

    // Alphabetic schemes count in bijective base 26: 1 is a, 26 is z, 27 is aa and 28 is ab. Roman
    // schemes are built greedily from the table, so 14 gives xiv, and romanUc upper-cases the
    // result. The suffix then adds punctuation, for example arabicParenBoth 3 gives (3) and
    // unrecognised suffixes get a trailing period.
    static std::string auto_number(std::string_view scheme, int n) {
        std::string digits;
        if (scheme.rfind("alphaLc", 0) == 0 || scheme.rfind("alphaUc", 0) == 0) {
            // Index 5 is the case letter of "alphaLc" or "alphaUc".
            const char first = scheme[5] == 'L' ? 'a' : 'A';
            int k = n;
            do {
                digits.insert(digits.begin(), static_cast<char>(first + (k - 1) % 26));
                k = (k - 1) / 26;
            } while (k > 0);
        } else if (scheme.rfind("roman", 0) == 0) {
            static const std::pair<int, const char*> kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                 {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                                 {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                                 {1, "i"}};
            int k = n;
            for (const auto& [value, text] : kRoman)
                while (k >= value) digits += text, k -= value;
            if (scheme.rfind("romanUc", 0) == 0)
                for (char& c : digits) c = static_cast<char>(c - 'a' + 'A');
        } else {
            digits = std::to_string(n);
        }
        if (parts::ends_with(scheme, "ParenBoth")) return "(" + digits + ")";
        if (parts::ends_with(scheme, "ParenR")) return digits + ")";
        if (parts::ends_with(scheme, "Plain")) return digits;
        return digits + ".";
    }

    // spcPts is in hundredths of a point. spcPct is in thousandths of a percent of the font size,
    // so 50000 at 20 points gives 10 points.
    static double spacing(const xml::Element* e, double size) {
        if (!e) return 0;
        if (const xml::Element* pts = child_local(*e, "spcPts")) return attr_number(pts, "val", 0) / 100;
        if (const xml::Element* pct = child_local(*e, "spcPct")) return attr_number(pct, "val", 0) / 100000 * size;
        return 0;
    }

    // The text object of a txBody; `prompt` replaces empty text in the editor.
    json text_of(const TextSources& src, const char* prompt) const {
        const xml::Element* body = src.shape_body;
        json text;
        // Body properties: the shape's own, then the layout's and master's placeholder.
        std::vector<const xml::Element*> bodies;
        for (const xml::Element* b : {src.shape_body, src.layout_body, src.master_body})
            if (b)
                if (const xml::Element* pr = child_local(*b, "bodyPr")) bodies.push_back(pr);
        auto body_attr = [&](const char* name) { return attr_in(bodies, name); };
        auto inset = [&](const char* name, double fallback) {
            double v = fallback;
            if (const std::string* s = body_attr(name)) parse_double(s, v);
            return num(v / kEmuPerPoint);
        };
        text["ins"] = json::array({inset("lIns", 91440), inset("tIns", 45720), inset("rIns", 91440), inset("bIns", 45720)});
        const std::string* anchor = body_attr("anchor");
        text["anchor"] = !anchor ? "t" : *anchor == "ctr" ? "m" : *anchor == "b" ? "b" : "t";
        const std::string* wrap = body_attr("wrap");
        text["wrap"] = !(wrap && *wrap == "none");
        if (const std::string* vert = body_attr("vert")) text["vert"] = *vert;
        // The autofit mode comes from the first bodyPr that names any of the three kinds, so the
        // shape's own setting beats inherited ones.
        for (const xml::Element* pr : bodies) {
            if (child_local(*pr, "normAutofit")) text["auto"] = "normAutofit";
            else if (child_local(*pr, "spAutoFit")) text["auto"] = "spAutoFit";
            else if (child_local(*pr, "noAutofit")) text["auto"] = "noAutofit";
            else continue;
            break;
        }

        json paras = json::array();
        bool has_text = false;
        // Consecutive auto-numbered paragraphs at one level count up from startAt. A paragraph at
        // that level without auto-numbering erases the counter, so the next numbered one restarts.
        // Three level-0 paragraphs with startAt 3 get 3, 4 and 5.
        std::map<int, int> numbering;  // level -> running number
        // Caps the characters kept across all runs of this body. Once the budget is spent, later
        // runs keep their formatting but get empty text.
        std::size_t budget = 20000;
        if (body) {
            for (const xml::Node& node : body->children) {
                const xml::Element* p = node.element();
                if (!p || p->local() != "p") continue;
                const xml::Element* ppr = child_local(*p, "pPr");
                // Clamped to 0..8 so it always names one of lvl1pPr through lvl9pPr.
                const int level = std::clamp(static_cast<int>(attr_number(ppr, "lvl", 0)), 0, 8);
                const auto chain = para_chain(src, ppr, level);
                // The defRPr of each chain level, in the same precedence. A run's own rPr is put
                // in front of these.
                std::vector<const xml::Element*> def_chain;
                for (const xml::Element* e : chain)
                    if (const xml::Element* d = child_local(*e, "defRPr")) def_chain.push_back(d);
                json runs = json::array();
                for (const xml::Node& rn : p->children) {
                    const xml::Element* r = rn.element();
                    if (!r) continue;
                    const std::string_view k = r->local();
                    if (k != "r" && k != "fld" && k != "br") continue;
                    const xml::Element* rpr = child_local(*r, "rPr");
                    std::vector<const xml::Element*> rc;
                    if (rpr) rc.push_back(rpr);
                    rc.insert(rc.end(), def_chain.begin(), def_chain.end());
                    const bool link = rpr && child_local(*rpr, "hlinkClick");
                    json run = run_props(rc, src, link);
                    std::string t;
                    if (k == "br") {
                        t = "\n";
                    } else {
                        const xml::Element* te = child_local(*r, "t");
                        t = te ? te->text() : std::string();
                        const std::string* ft = r->attr("type");
                        // A slidenum field shows the slide's position rather than its stored text.
                        if (k == "fld" && ft && *ft == "slidenum") t = std::to_string(slide_number);
                    }
                    // cap="all" upper-cases ASCII letters only. Other characters are left alone.
                    if (const std::string* cap = attr_in(rc, "cap"); cap && *cap == "all")
                        for (char& c : t)
                            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                    if (t.size() > budget) t.resize(budget);
                    budget -= t.size();
                    // Line breaks alone do not make the body count as having text.
                    if (k != "br" && !t.empty()) has_text = true;
                    run["t"] = t;
                    runs.push_back(std::move(run));
                }
                std::vector<const xml::Element*> end_chain;
                if (const xml::Element* end = child_local(*p, "endParaRPr")) end_chain.push_back(end);
                end_chain.insert(end_chain.end(), def_chain.begin(), def_chain.end());
                json para;
                para["runs"] = std::move(runs);
                // The end-of-paragraph properties also supply the size that percentage spacing is
                // measured against.
                para["end"] = run_props(end_chain, src, false);
                const std::string* algn = attr_in(chain, "algn");
                // ctr becomes c, r stays r, and just and dist both become j. Anything else, or no
                // value, is left-aligned.
                para["al"] = !algn ? "l" : *algn == "ctr" ? "c" : *algn == "r" ? "r" : (*algn == "just" || *algn == "dist") ? "j" : "l";
                double ml = 0, ind = 0;
                parse_double(attr_in(chain, "marL"), ml);
                parse_double(attr_in(chain, "indent"), ind);
                para["ml"] = num(ml / kEmuPerPoint);
                para["ind"] = num(ind / kEmuPerPoint);
                const double size = para["end"]["sz"].get<double>();
                // Bullets: the nearest level that says anything about them.
                json bullet = nullptr;
                bool numbered = false;
                // The nearest level that mentions bullets decides. buNone gives no bullet. buChar
                // gives its character, or null when it has none. buAutoNum gives the next number
                // for this level.
                for (const xml::Element* e : chain) {
                    if (child_local(*e, "buNone")) break;
                    if (const xml::Element* ch = child_local(*e, "buChar")) {
                        const std::string* c = ch->attr("char");
                        if (c) bullet = *c;
                        break;
                    }
                    if (const xml::Element* an = child_local(*e, "buAutoNum")) {
                        const std::string* scheme = an->attr("type");
                        // startAt is clamped to 1..30000. A missing type falls back to
                        // arabicPeriod.
                        const int start = std::clamp(static_cast<int>(attr_number(an, "startAt", 1)), 1, 30000);
                        auto it = numbering.find(level);
                        const int n = it == numbering.end() ? start : it->second + 1;
                        numbering[level] = n;
                        numbered = true;
                        bullet = auto_number(scheme ? *scheme : "arabicPeriod", n);
                        break;
                    }
                }
                if (!numbered) numbering.erase(level);
                para["bu"] = bullet;
                if (const xml::Element* bf = child_in(chain, "buFont"))
                    if (const std::string* face = bf->attr("typeface")) para["buFont"] = font_name(*face);
                para["lsp"] = 0;
                para["ls"] = 1;
                if (const xml::Element* ln = child_in(chain, "lnSpc")) {
                    if (const xml::Element* pct = child_local(*ln, "spcPct")) para["ls"] = num(attr_number(pct, "val", 100000) / 100000);
                    if (const xml::Element* pts = child_local(*ln, "spcPts")) para["lsp"] = num(attr_number(pts, "val", 0) / 100);
                }
                para["sb"] = num(spacing(child_in(chain, "spcBef"), size));
                para["sa"] = num(spacing(child_in(chain, "spcAft"), size));
                paras.push_back(std::move(para));
            }
        }
        // Only an empty body gets the prompt. An empty body with no paragraphs gets one built from
        // the default run properties at level 0. The prompt run copies the first paragraph's end
        // properties, and every later paragraph is dropped.
        if (!has_text && prompt) {
            if (paras.empty()) {
                const auto chain = para_chain(src, nullptr, 0);
                std::vector<const xml::Element*> defs;
                for (const xml::Element* e : chain)
                    if (const xml::Element* d = child_local(*e, "defRPr")) defs.push_back(d);
                paras.push_back(json{{"runs", json::array()}, {"end", run_props(defs, src, false)}, {"al", "l"},
                                     {"ml", 0}, {"ind", 0}, {"bu", nullptr}, {"lsp", 0}, {"ls", 1}, {"sb", 0}, {"sa", 0}});
            }
            json& first = paras[0];
            json run = first["end"];
            run["t"] = prompt;
            first["runs"] = json::array({run});
            first["bu"] = nullptr;
            paras.erase(paras.begin() + 1, paras.end());
            text["prompt"] = true;
        }
        text["paras"] = std::move(paras);
        text["empty"] = !has_text;
        return text;
    }

    // ---- items -----------------------------------------------------------------

    json base_item(const char* kind, const xml::Element& shape, const Box& box, int group) const {
        json item;
        item["k"] = kind;
        const xml::Element* c = cnvpr(shape);
        item["id"] = own && c ? static_cast<std::int64_t>(attr_number(c, "id", 0)) : 0;
        item["x"] = num(box.x);
        item["y"] = num(box.y);
        item["w"] = num(box.w);
        item["h"] = num(box.h);
        item["rot"] = num(box.rot);
        if (box.fh) item["fh"] = true;
        if (box.fv) item["fv"] = true;
        if (group) item["grp"] = group;
        if (!own) item["lock"] = true;
        if (c)
            if (const std::string* name = c->attr("name")) item["name"] = *name;
        return item;
    }

    // Items beyond kMaxItems are dropped without notice, though walking continues.
    void push(json item) {
        if (items.size() < kMaxItems) items.push_back(std::move(item));
    }

    // Slide placeholders with no frame of their own borrow the layout placeholder's frame, then
    // the master's. These are read with the identity transform, since layout and master
    // placeholders sit at the top level of their trees. Fill and line inherit only from the layout
    // placeholder's spPr.
    void shape(const xml::Element& sp, const Transform& t, int group, const json& group_fill) {
        const xml::Element* ph = ph_element(sp);
        const xml::Element* lay = ph && own ? layout_match(*ph) : nullptr;
        const xml::Element* mas = ph && own ? master_match(*ph) : nullptr;
        Box box;
        const xml::Element* sppr = child_local(sp, "spPr");
        bool framed = read_box(sppr ? child_local(*sppr, "xfrm") : nullptr, t, box);
        for (const xml::Element* from : {lay, mas}) {
            if (framed || !from) continue;
            const xml::Element* inherited = child_local(*from, "spPr");
            framed = read_box(inherited ? child_local(*inherited, "xfrm") : nullptr, Transform{}, box);
        }
        json item = base_item("sp", sp, box, group);
        // Connectors default to a line and other shapes to a rectangle, unless a preset geometry
        // names otherwise.
        std::string geom = sp.local() == "cxnSp" ? "line" : "rect";
        json adj = json::array();
        if (sppr) {
            if (const xml::Element* prst = child_local(*sppr, "prstGeom")) {
                if (const std::string* p = prst->attr("prst")) geom = *p;
                if (const xml::Element* av = child_local(*prst, "avLst"))
                    for (const xml::Node& n : av->children)
                        if (const xml::Element* gd = n.element())
                            if (const std::string* f = gd->attr("fmla"); f && f->rfind("val ", 0) == 0) {
                                double v = 0;
                                std::string digits = f->substr(4);
                                if (parse_double(&digits, v)) adj.push_back(num(v));
                            }
            } else if (const xml::Element* cust = child_local(*sppr, "custGeom")) {
                geom = "path";
                item["path"] = custom_path(*cust);
            }
        }
        item["geom"] = geom;
        item["adj"] = adj;
        const xml::Element* inherited_sppr = lay ? child_local(*lay, "spPr") : nullptr;
        item["fill"] = fill_of(sp, inherited_sppr, group_fill);
        item["line"] = line_of(sp, inherited_sppr);

        const std::string type = ph ? type_of(*ph) : "";
        TextSources src;
        src.shape_body = child_local(sp, "txBody");
        src.layout_body = lay ? child_local(*lay, "txBody") : nullptr;
        src.master_body = mas ? child_local(*mas, "txBody") : nullptr;
        src.cls = ph ? ph_class(type) : "other";
        if (src.cls != "title" && src.cls != "body") src.cls = "other";
        if (const xml::Element* style = child_local(sp, "style"))
            if (const xml::Element* fr = child_local(*style, "fontRef")) src.font_colour = color::pick_child(*fr, colors);
        const char* prompt = nullptr;
        // Prompts appear only in edit mode and only for the slide's own title, subtitle, body and
        // obj placeholders.
        if (edit && own && ph) {
            if (ph_class(type) == "title") prompt = "Click to add a title";
            else if (type == "subTitle") prompt = "Click to add a subtitle";
            else if (type == "body" || type == "obj") prompt = "Click to add text";
        }
        if (src.shape_body || prompt) {
            json text = text_of(src, prompt);
            const bool empty = text["empty"].get<bool>();
            text.erase("empty");
            // Outside edit mode, an empty date, footer or slide number placeholder with neither
            // fill nor line is left out entirely.
            if (!edit && ph && empty && (type == "dt" || type == "ftr" || type == "sldNum") && item["fill"].is_null() &&
                item["line"].is_null())
                return;
            item["text"] = std::move(text);
        }
        if (ph && type == "pic" && own) item["hint"] = "Picture";
        push(std::move(item));
    }

    // Each subpath keeps its own w and h coordinate space. Points are flattened into x, y pairs
    // after M, L, C or Q. An arc gives its radii plus its start and sweep angles in degrees, and
    // close gives Z. Unknown commands are skipped.
    static json custom_path(const xml::Element& cust) {
        json out = json::array();
        const xml::Element* list = child_local(cust, "pathLst");
        if (!list) return out;
        for (const xml::Node& node : list->children) {
            const xml::Element* path = node.element();
            if (!path || path->local() != "path") continue;
            json sub;
            sub["w"] = num(attr_number(path, "w", 0));
            sub["h"] = num(attr_number(path, "h", 0));
            if (const std::string* f = path->attr("fill"); f && *f == "none") sub["nofill"] = true;
            if (const std::string* s = path->attr("stroke"); s && (*s == "0" || *s == "false")) sub["nostroke"] = true;
            json cmds = json::array();
            for (const xml::Node& cn : path->children) {
                const xml::Element* c = cn.element();
                if (!c) continue;
                const std::string_view k = c->local();
                json cmd = json::array();
                auto points = [&]() {
                    for (const xml::Node& pn : c->children)
                        if (const xml::Element* pt = pn.element(); pt && pt->local() == "pt") {
                            cmd.push_back(num(attr_number(pt, "x", 0)));
                            cmd.push_back(num(attr_number(pt, "y", 0)));
                        }
                };
                if (k == "moveTo") cmd.push_back("M"), points();
                else if (k == "lnTo") cmd.push_back("L"), points();
                else if (k == "cubicBezTo") cmd.push_back("C"), points();
                else if (k == "quadBezTo") cmd.push_back("Q"), points();
                else if (k == "arcTo")
                    cmd = json::array({"A", num(attr_number(c, "wR", 0)), num(attr_number(c, "hR", 0)),
                                       num(attr_number(c, "stAng", 0) / 60000), num(attr_number(c, "swAng", 0) / 60000)});
                else if (k == "close") cmd.push_back("Z");
                else continue;
                cmds.push_back(std::move(cmd));
            }
            sub["cmds"] = std::move(cmds);
            out.push_back(std::move(sub));
        }
        return out;
    }

    // A picture borrows a placeholder frame only when it is one of the slide's own placeholders,
    // layout first and then master.
    void picture(const xml::Element& pic, const Transform& t, int group) {
        const xml::Element* ph = ph_element(pic);
        Box box;
        const xml::Element* sppr = child_local(pic, "spPr");
        bool framed = read_box(sppr ? child_local(*sppr, "xfrm") : nullptr, t, box);
        if (!framed && ph && own)
            for (const xml::Element* from : {layout_match(*ph), master_match(*ph)}) {
                if (framed || !from) continue;
                const xml::Element* inherited = child_local(*from, "spPr");
                framed = read_box(inherited ? child_local(*inherited, "xfrm") : nullptr, Transform{}, box);
            }
        json item = base_item("pic", pic, box, group);
        const xml::Element* fill = child_local(pic, "blipFill");
        const xml::Element* blip = fill ? child_local(*fill, "blip") : nullptr;
        const std::string* id = blip ? parts::prefixed_attr(*blip, "embed") : nullptr;
        item["src"] = id ? rel_target(*id) : "";
        const xml::Element* src = fill ? child_local(*fill, "srcRect") : nullptr;
        // srcRect edges are in thousandths of a percent, so l = 25000 crops a quarter from the
        // left.
        item["crop"] = json::array({num(attr_number(src, "l", 0) / 100000), num(attr_number(src, "t", 0) / 100000),
                                    num(attr_number(src, "r", 0) / 100000), num(attr_number(src, "b", 0) / 100000)});
        item["line"] = line_of(pic, nullptr);
        push(std::move(item));
    }

    // A table becomes a "tbl" item and a readable chart a "chart" item. Anything else, including
    // an unreadable chart, becomes a labelled "frame". The frame is read from the graphic frame's
    // own xfrm, and the box stays zero-sized when that is missing.
    void frame(const xml::Element& gf, const Transform& t, int group) {
        Box box;
        read_box(child_local(gf, "xfrm"), t, box);
        const xml::Element* graphic = child_local(gf, "graphic");
        const xml::Element* data = graphic ? child_local(*graphic, "graphicData") : nullptr;
        const xml::Element* tbl = data ? child_local(*data, "tbl") : nullptr;
        if (tbl) {
            json item = base_item("tbl", gf, box, group);
            table(*tbl, t, item);
            push(std::move(item));
            return;
        }
        const std::string* uri = data ? data->attr("uri") : nullptr;
        if (uri && parts::ends_with(*uri, "/chart")) {
            if (auto description = chart_of(data)) {
                json item = base_item("chart", gf, box, group);
                item["chart"] = std::move(*description);
                push(std::move(item));
                return;
            }
        }
        json item = base_item("frame", gf, box, group);
        item["label"] = uri && parts::ends_with(*uri, "/diagram") ? "Diagram"
                        : uri && parts::ends_with(*uri, "/chart")  ? "Chart"
                                                                    : "Object";
        push(std::move(item));
    }

    // The chart description of a graphic frame's chart part, read with the
    // deck's theme through this slide's colour map; nothing when unreadable.
    std::optional<json> chart_of(const xml::Element* data) const {
        const xml::Element* ref = data ? child_local(*data, "chart") : nullptr;
        const std::string* id = ref ? parts::prefixed_attr(*ref, "id") : nullptr;
        const std::string target = id ? rel_target(*id) : std::string();
        const Bytes* bytes = target.empty() ? nullptr : deck.package().get(target);
        if (!bytes) return std::nullopt;
        vaxo_core::charts::ChartTheme chart_theme;
        chart_theme.colors = theme.colors;
        for (const char* mapped : {"tx1", "bg1", "tx2", "bg2"}) {
            auto to = colors.map.find(mapped);
            auto slot = to == colors.map.end() ? theme.colors.end() : theme.colors.find(to->second);
            if (slot != theme.colors.end()) chart_theme.colors[mapped] = slot->second;
        }
        auto chart = vaxo_core::charts::read_chart(*bytes, chart_theme);
        if (!chart) return std::nullopt;
        // A chart without its own text colour gets tx1, or dk1 when tx1 is absent, as six
        // upper-case hex digits. Bits above the low 24 are masked off.
        if (!chart->contains("textColor")) {
            auto tx1 = chart_theme.colors.find("tx1");
            if (tx1 == chart_theme.colors.end()) tx1 = chart_theme.colors.find("dk1");
            if (tx1 != chart_theme.colors.end()) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06X", tx1->second & 0xFFFFFFu);
                (*chart)["textColor"] = hex;
            }
        }
        return std::move(chart).value();
    }

    // Column widths and row heights are scaled by the enclosing group's transform. Cells without
    // their own fill get a banded colour: the first row takes the accent, and other rows take
    // light blends of white toward the accent. These alternate between 40% and 20% when bandRow is
    // on, starting with the first row after a header.
    void table(const xml::Element& tbl, const Transform& t, json& item) const {
        json cols = json::array();
        if (const xml::Element* grid = child_local(tbl, "tblGrid"))
            for (const xml::Node& n : grid->children)
                if (const xml::Element* c = n.element(); c && c->local() == "gridCol")
                    cols.push_back(num(t.sx * attr_number(c, "w", 0) / kEmuPerPoint));
        item["cols"] = std::move(cols);
        const xml::Element* pr = child_local(tbl, "tblPr");
        const bool first_row = pr && is_on(pr->attr("firstRow"));
        const bool band_row = pr && is_on(pr->attr("bandRow"));
        color::Rgba accent = color::from_rgb(0x4472C4);
        if (auto it = theme.colors.find("accent1"); it != theme.colors.end()) accent = color::from_rgb(it->second);
        // tint 0 is white and tint 1 is the accent itself. Each channel is blended and rounded.
        auto mixed = [&](double tint) {
            color::Rgba c;
            c.r = std::round((1 - tint) * 255 + tint * accent.r);
            c.g = std::round((1 - tint) * 255 + tint * accent.g);
            c.b = std::round((1 - tint) * 255 + tint * accent.b);
            return color::css(c);
        };
        TextSources src;
        // Table text defaults to the theme's dk1, or black when the theme has none.
        if (auto it = theme.colors.find("dk1"); it != theme.colors.end())
            src.default_colour = color::from_rgb(it->second);
        else
            src.default_colour = color::from_rgb(0);
        json rows = json::array();
        int r = 0;
        for (const xml::Node& n : tbl.children) {
            const xml::Element* tr = n.element();
            if (!tr || tr->local() != "tr") continue;
            json cells = json::array();
            json band;
            if (first_row && r == 0)
                band = {{"c", color::css(accent)}};
            else if (!band_row)
                band = {{"c", mixed(0.2)}};
            else {
                const int body_row = first_row ? r - 1 : r;
                band = {{"c", mixed(body_row % 2 == 0 ? 0.4 : 0.2)}};
            }
            for (const xml::Node& cn : tr->children) {
                const xml::Element* tc = cn.element();
                if (!tc || tc->local() != "tc") continue;
                // Merged continuation cells become nulls, so every row keeps one entry per tc and
                // grid positions stay aligned.
                if (is_on(tc->attr("hMerge")) || is_on(tc->attr("vMerge"))) {
                    cells.push_back(nullptr);
                    continue;
                }
                TextSources cell_src = src;
                cell_src.shape_body = child_local(*tc, "txBody");
                json text = text_of(cell_src, nullptr);
                text.erase("empty");
                json cell{{"text", std::move(text)},
                          {"span", std::max(1, static_cast<int>(attr_number(tc, "gridSpan", 1)))},
                          {"rows", std::max(1, static_cast<int>(attr_number(tc, "rowSpan", 1)))},
                          {"head", first_row && r == 0}};
                const xml::Element* tcpr = child_local(*tc, "tcPr");
                // A cell's own noFill yields an engaged null, which overrides the band colour.
                // Only a cell that names no fill gets the band.
                std::optional<json> own_fill = tcpr ? fill_in(*tcpr, nullptr) : std::nullopt;
                cell["fill"] = own_fill ? *own_fill : band;
                cells.push_back(std::move(cell));
            }
            rows.push_back(json{{"h", num(t.sy * attr_number(tr, "h", 0) / kEmuPerPoint)}, {"cells", std::move(cells)}});
            ++r;
        }
        item["rows"] = std::move(rows);
    }

    // Hidden shapes are skipped. Layout and master placeholders are skipped because they only lend
    // properties. AlternateContent prefers its Fallback, then its Choice, and walks it without
    // adding a group.
    void walk(const xml::Element& tree, const Transform& t, int depth, int group, const json& group_fill) {
        for (const xml::Node& node : tree.children) {
            const xml::Element* e = node.element();
            if (!e) continue;
            const std::string_view k = e->local();
            if (k == "AlternateContent") {
                const xml::Element* pick = child_local(*e, "Fallback");
                if (!pick) pick = child_local(*e, "Choice");
                if (pick && depth < kMaxGroupDepth) walk(*pick, t, depth + 1, group, group_fill);
                continue;
            }
            const xml::Element* c = cnvpr(*e);
            if (c && is_on(c->attr("hidden"))) continue;
            if (!own && ph_element(*e)) continue;  // layout and master placeholders only lend properties
            if (k == "sp" || k == "cxnSp") {
                shape(*e, t, group, group_fill);
            } else if (k == "pic") {
                picture(*e, t, group);
            } else if (k == "graphicFrame") {
                frame(*e, t, group);
            } else if (k == "grpSp") {
                // Groups nested deeper than kMaxGroupDepth are skipped together with their
                // contents.
                if (depth >= kMaxGroupDepth) continue;
                const xml::Element* gpr = child_local(*e, "grpSpPr");
                const xml::Element* xfrm = gpr ? child_local(*gpr, "xfrm") : nullptr;
                Box box;
                read_box(xfrm, t, box);
                json item = base_item("grp", *e, box, group);
                // Nested groups pass on the outermost group's id, so every descendant of a
                // top-level group reports the same group number.
                const int id = group ? group : item["id"].get<int>();
                push(std::move(item));
                Transform inner = t;
                if (xfrm) {
                    const xml::Element* off = child_local(*xfrm, "off");
                    const xml::Element* ext = child_local(*xfrm, "ext");
                    const xml::Element* choff = child_local(*xfrm, "chOff");
                    const xml::Element* chext = child_local(*xfrm, "chExt");
                    const double cx = attr_number(ext, "cx", 0), cy = attr_number(ext, "cy", 0);
                    const double ccx = attr_number(chext, "cx", 0), ccy = attr_number(chext, "cy", 0);
                    // The child space chOff/chExt is mapped onto the group's off/ext. When ext cx
                    // is 200 and chExt cx is 100, children are drawn at twice the scale, and a
                    // child at chOff.x lands on the group's off.x. A zero child extent keeps the
                    // outer scale.
                    if (ccx > 0) inner.sx = t.sx * cx / ccx;
                    if (ccy > 0) inner.sy = t.sy * cy / ccy;
                    inner.ox = t.ox + t.sx * attr_number(off, "x", 0) - inner.sx * attr_number(choff, "x", 0);
                    inner.oy = t.oy + t.sy * attr_number(off, "y", 0) - inner.sy * attr_number(choff, "y", 0);
                }
                // Children that use grpFill get this group's own fill, or the enclosing one when
                // the group names none.
                json fill = gpr ? fill_in(*gpr, group_fill).value_or(group_fill) : group_fill;
                walk(*e, inner, depth + 1, id, fill);
            }
        }
    }

    // Sets the part used for relationship lookups and the ownership flag before walking from the
    // identity transform.
    void walk_doc(const xml::XmlDoc* doc, std::string_view part_name, bool is_own) {
        if (!doc) return;
        const xml::Element* csld = child_local(doc->root, "cSld");
        const xml::Element* tree = csld ? child_local(*csld, "spTree") : nullptr;
        if (!tree) return;
        part = std::string(part_name);
        own = is_own;
        walk(*tree, Transform{}, 0, 0, nullptr);
    }

    // The first of slide, layout and master that has a bg decides. Its bgPr fill wins, and an
    // explicit noFill gives null. Otherwise the bgRef colour is used. White is the default when
    // none resolves. `part` is set so image fills resolve against the part that holds the
    // background.
    json background(const std::string& slide_part, const std::string& layout_part, const std::string& master_part) {
        const std::pair<const xml::XmlDoc*, const std::string*> sources[] = {
            {slide, &slide_part}, {layout, &layout_part}, {master, &master_part}};
        for (const auto& [doc, name] : sources) {
            if (!doc) continue;
            const xml::Element* csld = child_local(doc->root, "cSld");
            const xml::Element* bg = csld ? child_local(*csld, "bg") : nullptr;
            if (!bg) continue;
            part = *name;
            if (const xml::Element* pr = child_local(*bg, "bgPr"))
                if (auto f = fill_in(*pr, nullptr)) return *f;
            if (const xml::Element* ref = child_local(*bg, "bgRef"))
                if (auto c = color::pick_child(*ref, colors)) return json{{"c", color::css(*c)}};
        }
        return json{{"c", "#ffffff"}};
    }
};

// Copies every attribute into the map. Later calls overwrite matching keys, so an override
// replaces the master's entries one by one.
void read_colour_map(const xml::Element* e, std::map<std::string, std::string, std::less<>>& map) {
    if (!e) return;
    for (const auto& [name, value] : e->attrs) map[name] = value;
}

const xml::Element* override_map(const xml::XmlDoc* doc) {
    if (!doc) return nullptr;
    const xml::Element* ovr = child_local(doc->root, "clrMapOvr");
    return ovr ? child_local(*ovr, "overrideClrMapping") : nullptr;
}

}  // namespace

// Returns "null" for an index outside the deck. The master is found only through the layout, so a
// slide whose layout is missing renders without master, theme or master colour map.
std::string slide_json(const Deck& deck, int index, bool edit) {
    if (index < 0 || static_cast<std::size_t>(index) >= deck.slides().size()) return "null";
    const Slide& slide = deck.slides()[static_cast<std::size_t>(index)];
    Render r(deck);
    r.edit = edit;
    r.slide_number = index + 1;
    r.slide = slide.tree.get();
    std::string layout_part, master_part;
    if (auto it = deck.layouts().find(slide.layout); it != deck.layouts().end()) {
        r.layout = it->second.tree.get();
        layout_part = it->first;
        master_part = it->second.master;
    }
    if (auto it = deck.masters().find(master_part); it != deck.masters().end()) {
        r.master = it->second.tree.get();
        if (!it->second.theme.empty())
            if (auto theme = deck.package().xml(it->second.theme)) {
                // Held in a shared pointer because theme_line hands out pointers into this
                // document.
                r.theme_doc = std::make_shared<const xml::XmlDoc>(std::move(*theme));
                r.theme = color::read_theme(*r.theme_doc);
            }
    } else {
        master_part.clear();
    }
    // The colour context points at the renderer's own theme, so `r` must stay in place while
    // rendering.
    r.colors.theme = &r.theme;
    if (r.master) read_colour_map(child_local(r.master->root, "clrMap"), r.colors.map);
    // The slide's override replaces the layout's. Either one is layered over the master's clrMap.
    if (const xml::Element* o = override_map(r.slide))
        read_colour_map(o, r.colors.map);
    else
        read_colour_map(override_map(r.layout), r.colors.map);

    json out;
    out["w"] = num(static_cast<double>(deck.width_emu()) / kEmuPerPoint);
    out["h"] = num(static_cast<double>(deck.height_emu()) / kEmuPerPoint);
    out["bg"] = r.background(slide.part, layout_part, master_part);
    auto shows_master = [](const xml::XmlDoc* doc) {
        const std::string* v = doc ? doc->root.attr("showMasterSp") : nullptr;
        return !(v && (*v == "0" || *v == "false"));
    };
    // Items are listed master first, then layout, then slide. Master shapes appear only when both
    // slide and layout allow them, and layout shapes only when the slide does.
    if (shows_master(r.slide)) {
        if (shows_master(r.layout)) r.walk_doc(r.master, master_part, false);
        r.walk_doc(r.layout, layout_part, false);
    }
    r.walk_doc(r.slide, slide.part, true);
    out["items"] = std::move(r.items);
    // Dumps compactly. Invalid UTF-8 is replaced rather than raising an error.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vaxo_slides
