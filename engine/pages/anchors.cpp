#include "engine/pages/anchors.h"

#include <algorithm>
#include <cmath>

#include "engine/pages/box_layout.h"
#include "engine/styles/values.h"

namespace engine::pages {

namespace {

using vaxo_core::xml::Element;

constexpr float kEmuPerPoint = 12700;
constexpr float kMaxExtent = 100000;  // points; hostile sizes stop here

float emu_attr(const Element* el, const char* name, float fallback) {
    if (!el) return fallback;
    const std::string* v = el->attr(name);
    if (!v) return fallback;
    const auto n = styles::parse_measure(*v, kEmuPerPoint);
    if (!n || !std::isfinite(*n)) return fallback;
    return std::clamp(*n, -kMaxExtent, kMaxExtent);
}

std::optional<styles::Rgb> srgb(const Element* parent) {
    if (!parent) return std::nullopt;
    const Element* c = parent->name == "a:srgbClr" ? parent : parent->find("a:srgbClr");
    if (!c) return std::nullopt;
    const std::string* v = c->attr("val");
    if (!v || v->size() != 6) return std::nullopt;
    return styles::parse_rgb(*v);
}

// Whether a relationship type URI's last segment names this kind of part.
bool is_kind(const std::string& type, std::string_view kind) {
    const std::size_t slash = type.rfind('/');
    return std::string_view(type).substr(slash == std::string::npos ? 0 : slash + 1) == kind;
}

}  // namespace

// The part a story lives in, when it is not the main part: headers and
// footers are keyed by the main part's relationship id, notes live in the
// notes parts. Empty for the body and for stories found in the main part.
std::string story_part(const document::Document& doc, const std::string& story) {
    const auto by_type = [&](std::string_view kind) -> std::string {
        for (const auto& r : doc.rels)
            if (!r.external && is_kind(r.type, kind)) return r.target;
        return {};
    };
    if (story.rfind("hdr:", 0) == 0) {
        const std::string id = story.substr(4);
        for (const auto& r : doc.rels)
            if (r.id == id && !r.external) return r.target;
        return {};
    }
    if (story.rfind("fn:", 0) == 0) return by_type("footnotes");
    if (story.rfind("en:", 0) == 0) return by_type("endnotes");
    return {};
}

namespace {

// The picture part a blip's id names, looked up among the relationships of
// the part that holds the drawing; empty unless it is an internal image
// relationship, so a stray id never names some other part.
std::string picture_part(const Flow& flow, const std::string& story, const std::string& id,
                         const std::vector<vaxo_core::package::Relationship>* main_rels) {
    const std::string part = story_part(flow.doc, story);
    std::vector<vaxo_core::package::Relationship> own;
    const std::vector<vaxo_core::package::Relationship>* rels = main_rels;
    if (!part.empty()) {
        own = flow.doc.package.relationships(part);
        rels = &own;
    }
    if (!rels) return {};
    for (const auto& r : *rels)
        if (r.id == id && !r.external && is_kind(r.type, "image")) return r.target;
    return {};
}

}  // namespace

namespace {

// The start and extent on the page of what a position is measured from.
void reference_box(const std::string& from, bool horizontal, const AnchorFrame& f, float& start, float& extent) {
    if (horizontal) {
        const float content = f.page_w - f.margin_left - f.margin_right;
        if (from == "page") start = 0, extent = f.page_w;
        else if (from == "margin") start = f.margin_left, extent = content;
        else if (from == "leftMargin" || from == "insideMargin") start = 0, extent = f.margin_left;
        else if (from == "rightMargin" || from == "outsideMargin") start = f.page_w - f.margin_right, extent = f.margin_right;
        else start = f.column_x, extent = f.column_w;
    } else {
        if (from == "page") start = 0, extent = f.page_h;
        else if (from == "margin") start = f.margin_top, extent = f.page_h - f.margin_top - f.margin_bottom;
        else if (from == "topMargin" || from == "insideMargin") start = 0, extent = f.margin_top;
        else if (from == "bottomMargin" || from == "outsideMargin") start = f.page_h - f.margin_bottom, extent = f.margin_bottom;
        else start = f.para_top, extent = 0;
    }
}

float aligned(std::string_view a, float start, float extent, float size) {
    if (a == "center") return start + (extent - size) / 2;
    if (a == "right" || a == "bottom" || a == "outside") return start + extent - size;
    return start;
}

}  // namespace

float anchor_box(const Element* position, float size, bool horizontal, const AnchorFrame& f) {
    const std::string* rel = position ? position->attr("relativeFrom") : nullptr;
    float start, extent;
    reference_box(rel ? *rel : "", horizontal, f, start, extent);
    if (!position) return start;
    const Element* pct = position->child(horizontal ? "wp14:pctPosHOffset" : "wp14:pctPosVOffset");
    if (pct) {
        // Thousandths of a percent of the reference's extent.
        const auto v = styles::parse_measure(pct->text(), 100000);
        if (v && std::isfinite(*v)) return start + std::clamp(*v * extent, -kMaxExtent, kMaxExtent);
    }
    if (const Element* off = position->child("wp:posOffset")) {
        const auto v = styles::parse_measure(off->text(), kEmuPerPoint);
        if (v && std::isfinite(*v)) return start + std::clamp(*v, -kMaxExtent, kMaxExtent);
        return start;
    }
    if (const Element* align = position->child("wp:align")) return aligned(align->text(), start, extent, size);
    return start;
}

namespace {

// An anchor's wp:positionH or wp:positionV: its own child, or the first
// choice of an alternate content that holds one (relative positions come
// that way, with an absolute fallback).
const Element* position_of(const Element& anchor, const char* name) {
    if (const Element* own = anchor.child(name)) return own;
    for (const auto& node : anchor.children) {
        const Element* alt = node.element();
        if (!alt || alt->name != "mc:AlternateContent") continue;
        for (const auto& branch : alt->children) {
            const Element* b = branch.element();
            if (!b || (b->name != "mc:Choice" && b->name != "mc:Fallback")) continue;
            if (const Element* found = b->child(name)) return found;
        }
    }
    return nullptr;
}

}  // namespace

// ----- VML shapes ------------------------------------------------------------
// Older documents float shapes as VML: a w:pict (or the fallback of an
// alternate content) holding a shape placed by a CSS-like style.

namespace {

std::string_view trim_view(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of one property of a style ("name:value;..."), empty when absent.
std::string_view vml_style(std::string_view style, std::string_view name) {
    while (!style.empty()) {
        const std::size_t semi = style.find(';');
        const std::string_view pair = style.substr(0, semi);
        style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
        const std::size_t colon = pair.find(':');
        if (colon != std::string_view::npos && trim_view(pair.substr(0, colon)) == name)
            return trim_view(pair.substr(colon + 1));
    }
    return {};
}

float vml_measure(std::string_view value, float fallback) {
    if (value.empty()) return fallback;
    const auto n = styles::parse_measure(value, 1);
    return n && std::isfinite(*n) ? std::clamp(*n, -kMaxExtent, kMaxExtent) : fallback;
}

// The shape of a VML object: the first shape of its w:pict or w:object
// that is positioned absolutely; inline shapes are pieces of the line.
const Element* vml_shape(const Element& object) {
    const Element* holder = nullptr;
    if (object.name == "w:pict" || object.name == "w:object") {
        holder = &object;
    } else if (object.name == "mc:AlternateContent") {
        for (const auto& node : object.children) {
            const Element* fallback = node.element();
            if (!fallback || fallback->name != "mc:Fallback") continue;
            holder = fallback->find("w:pict");
            if (!holder) holder = fallback->find("w:object");
            break;
        }
    }
    if (!holder) return nullptr;
    for (const auto& node : holder->children) {
        const Element* c = node.element();
        if (!c || c->name.rfind("v:", 0) != 0 || c->name == "v:shapetype") continue;
        const std::string* style = c->attr("style");
        if (style && vml_style(*style, "position") == "absolute") return c;
    }
    return nullptr;
}

// A VML reference area under the name a drawing position gives it.
std::string vml_reference(std::string_view name) {
    if (name == "page" || name == "margin") return std::string(name);
    if (name == "left-margin-area") return "leftMargin";
    if (name == "right-margin-area") return "rightMargin";
    if (name == "top-margin-area") return "topMargin";
    if (name == "bottom-margin-area") return "bottomMargin";
    if (name == "inner-margin-area") return "insideMargin";
    if (name == "outer-margin-area") return "outsideMargin";
    return {};  // "text", "char", "line": the column and the paragraph
}

// One axis of a VML shape's place. The reference comes from the style, or
// from the wrap element's older anchorx/anchory.
float vml_axis(std::string_view style, const Element* wrap, float size, bool horizontal, const AnchorFrame& frame) {
    std::string_view from = vml_style(style, horizontal ? "mso-position-horizontal-relative" : "mso-position-vertical-relative");
    if (from.empty() && wrap)
        if (const std::string* a = wrap->attr(horizontal ? "anchorx" : "anchory")) from = *a;
    float start, extent;
    reference_box(vml_reference(from), horizontal, frame, start, extent);
    const std::string_view align = vml_style(style, horizontal ? "mso-position-horizontal" : "mso-position-vertical");
    if (!align.empty() && align != "absolute") return aligned(align, start, extent, size);
    const float offset = vml_measure(vml_style(style, horizontal ? "margin-left" : "margin-top"), 0) +
                         vml_measure(vml_style(style, horizontal ? "left" : "top"), 0);
    return start + offset;
}

// "#rrggbb", or "#rgb" with each digit doubled as in CSS; a trailing
// " [index]" is the legacy palette's and is ignored.
std::optional<styles::Rgb> vml_color(const std::string* value) {
    if (!value || value->empty() || (*value)[0] != '#') return std::nullopt;
    std::string_view hex = std::string_view(*value).substr(1);
    hex = hex.substr(0, hex.find(' '));
    if (hex.size() == 3) return styles::parse_rgb(std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]});
    if (hex.size() == 6) return styles::parse_rgb(hex);
    return std::nullopt;
}

// wrapText of a DrawingML wrap, or side of a VML one; both sides unless
// given.
layout::WrapSide wrap_side(const std::string* value) {
    if (!value) return layout::WrapSide::Both;
    if (*value == "left") return layout::WrapSide::Left;
    if (*value == "right") return layout::WrapSide::Right;
    if (*value == "largest") return layout::WrapSide::Largest;
    return layout::WrapSide::Both;
}

bool vml_on(const std::string* value) {
    return !value || !(*value == "f" || *value == "false" || *value == "0");
}

std::optional<PlacedAnchor> place_vml(Flow& flow, const PendingAnchor& pending, const AnchorFrame& frame,
                                      const std::vector<vaxo_core::package::Relationship>* rels) {
    const Element* shape = vml_shape(*pending.ref.element);
    if (!shape) return std::nullopt;
    const std::string_view style = *shape->attr("style");
    PlacedAnchor out;
    const float w = std::max(vml_measure(vml_style(style, "width"), 0), 0.0f);
    const float h = std::max(vml_measure(vml_style(style, "height"), 0), 0.0f);
    const Element* wrap = shape->child("w10:wrap");
    const float x = vml_axis(style, wrap, w, true, frame);
    const float y = vml_axis(style, wrap, h, false, frame);
    out.record = {pending.path, pending.ref.offset, x, y, w, h};
    // A negative z-index puts the shape behind the text.
    out.behind = vml_style(style, "z-index").starts_with('-');

    // Without a wrap type the shape floats over the text.
    const std::string* type = wrap ? wrap->attr("type") : nullptr;
    if (!out.behind && type) {
        const float dl = vml_measure(vml_style(style, "mso-wrap-distance-left"), 9);
        const float dr = vml_measure(vml_style(style, "mso-wrap-distance-right"), 9);
        const float dt = vml_measure(vml_style(style, "mso-wrap-distance-top"), 0);
        const float db = vml_measure(vml_style(style, "mso-wrap-distance-bottom"), 0);
        if (*type == "square" || *type == "tight" || *type == "through")
            out.exclusion = PageExclusion{x - dl, y - dt, x + w + dr, y + h + db, false, wrap_side(wrap->attr("side"))};
        else if (*type == "topAndBottom")
            out.exclusion = PageExclusion{0, y - dt, frame.page_w, y + h + db, true};
    }

    // What it draws: a picture, a line, or the fill, outline and text of
    // a box.
    const std::string* weight = shape->attr("strokeweight");
    const float stroke = std::clamp(vml_measure(weight ? *weight : "", 0.75f), 0.0f, 100.0f);
    const styles::Rgb stroke_color = vml_color(shape->attr("strokecolor")).value_or(0);
    const Element* content = shape->find("w:txbxContent");
    if (!content) {
        const Element* data = shape->child("v:imagedata");
        const std::string* id = data ? data->attr("r:id") : nullptr;
        const std::string part = id ? picture_part(flow, pending.story, *id, rels) : std::string();
        if (!part.empty()) out.items.push_back(layout::PictureItem{part, x, y, w, h});
        else if (w == 0 || h == 0) out.items.push_back(layout::LineItem{layout::LineStyle::Solid, x, y, x + w, y + h, stroke, stroke_color});
        else out.items.push_back(layout::PlaceholderItem{"object", x, y, w, h});
        return out;
    }
    if (vml_on(shape->attr("filled")))
        if (const auto fill = vml_color(shape->attr("fillcolor"))) out.items.push_back(layout::RectItem{x, y, w, h, *fill});
    if (vml_on(shape->attr("stroked"))) {
        const float xs[5] = {x, x + w, x + w, x, x};
        const float ys[5] = {y, y, y + h, y + h, y};
        for (int k = 0; k < 4; ++k)
            out.items.push_back(
                layout::LineItem{layout::LineStyle::Solid, xs[k], ys[k], xs[k + 1], ys[k + 1], stroke, stroke_color});
    }
    // Insets "left,top,right,bottom", 7.2pt and 3.6pt unless given.
    float inset[4] = {7.2f, 3.6f, 7.2f, 3.6f};
    if (const Element* box = shape->child("v:textbox"))
        if (const std::string* given = box->attr("inset")) {
            std::string_view rest = *given;
            for (int k = 0; k < 4 && !rest.empty(); ++k) {
                const std::size_t comma = rest.find(',');
                inset[k] = std::clamp(vml_measure(trim_view(rest.substr(0, comma)), inset[k]), 0.0f, 1000.0f);
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
        }
    // The text is not a story of the document: parsed once per pass, keyed
    // by the anchoring paragraph so that repeated shape ids stay apart.
    const std::string* id = shape->attr("id");
    const std::string key = "vml:" + (id ? *id : std::to_string(pending.ref.offset));
    std::string own = pending.story + "/";
    for (const std::size_t p : pending.path) own += std::to_string(p) + ".";
    own += key;
    auto found = flow.story_text_boxes.find(own);
    if (found == flow.story_text_boxes.end()) found = flow.story_text_boxes.emplace(own, model::parse_blocks(*content)).first;
    out.text = free_layout(flow, found->second, std::max(w - inset[0] - inset[2], 4.0f), key, {});
    out.text.translate(x + inset[0], y + inset[1]);
    return out;
}

// The blocks of a DrawingML text box: the document's own for the body;
// header text boxes are not stories of the document and are parsed once
// per pass, keyed by story and drawing id.
const document::Blocks* text_box_blocks(Flow& flow, const PendingAnchor& pending, const Element& content) {
    if (pending.story.rfind("hdr:", 0) == 0) {
        const std::string own = pending.story + "/" + pending.ref.doc_pr_id;
        auto found = flow.story_text_boxes.find(own);
        if (found == flow.story_text_boxes.end()) found = flow.story_text_boxes.emplace(own, model::parse_blocks(content)).first;
        return &found->second;
    }
    const auto found = flow.doc.text_boxes.find(pending.ref.doc_pr_id);
    return found != flow.doc.text_boxes.end() ? &found->second : nullptr;
}

}  // namespace

std::optional<PlacedAnchor> place_anchor(Flow& flow, const PendingAnchor& pending, const AnchorFrame& frame,
                                         const std::vector<vaxo_core::package::Relationship>* rels) {
    if (!pending.ref.element) return std::nullopt;
    const Element& el = *pending.ref.element;
    const Element* anchor = el.name == "wp:anchor" ? &el : el.find("wp:anchor");
    if (!anchor) return place_vml(flow, pending, frame, rels);
    PlacedAnchor out;
    const Element* extent = anchor->child("wp:extent");
    const float w = std::max(emu_attr(extent, "cx", 0), 0.0f);
    float h = std::max(emu_attr(extent, "cy", 0), 0.0f);
    // A text box's content, laid out once here: a box that fits its shape
    // to its text (spAutoFit) is as tall as the text and its insets,
    // whatever height was stored.
    const Element* wsp = anchor->find("a:blip") ? nullptr : anchor->find("wps:wsp");
    const Element* body = wsp ? wsp->child("wps:bodyPr") : nullptr;
    const Element* content = wsp ? wsp->find("w:txbxContent") : nullptr;
    const float li = emu_attr(body, "lIns", 7.2f), ti = emu_attr(body, "tIns", 3.6f);
    const float ri = emu_attr(body, "rIns", 7.2f), bi = emu_attr(body, "bIns", 3.6f);
    const std::string key = "tbx:" + pending.ref.doc_pr_id;
    const document::Blocks* blocks = content ? text_box_blocks(flow, pending, *content) : nullptr;
    BoxLayout text;
    if (blocks) {
        text = free_layout(flow, *blocks, std::max(w - li - ri, 4.0f), key, {});
        if (body && body->child("a:spAutoFit")) h = std::max(text.height + ti + bi, 0.0f);
    }
    const float x = anchor_box(position_of(*anchor, "wp:positionH"), w, true, frame);
    const float y = anchor_box(position_of(*anchor, "wp:positionV"), h, false, frame);
    const std::string* behind = anchor->attr("behindDoc");
    out.behind = behind && (*behind == "1" || *behind == "true");
    out.record = {pending.path, pending.ref.offset, x, y, w, h};

    const float dt = emu_attr(anchor, "distT", 0), db = emu_attr(anchor, "distB", 0);
    const float dl = emu_attr(anchor, "distL", 0), dr = emu_attr(anchor, "distR", 0);
    if (!out.behind) {
        const Element* around = anchor->child("wp:wrapSquare");
        if (!around) around = anchor->child("wp:wrapTight");
        if (!around) around = anchor->child("wp:wrapThrough");
        if (around) {
            out.exclusion = PageExclusion{x - dl, y - dt, x + w + dr, y + h + db, false, wrap_side(around->attr("wrapText"))};
        } else if (anchor->child("wp:wrapTopAndBottom")) {
            out.exclusion = PageExclusion{0, y - dt, frame.page_w, y + h + db, true};
        }
    }

    // What it draws.
    if (const Element* blip = anchor->find("a:blip")) {
        const std::string* id = blip->attr("r:embed");
        if (!id) id = blip->attr("r:link");
        const std::string part = id ? picture_part(flow, pending.story, *id, rels) : std::string();
        if (!part.empty()) out.items.push_back(layout::PictureItem{part, x, y, w, h});
        else out.items.push_back(layout::PlaceholderItem{"picture", x, y, w, h});
        return out;
    }
    if (wsp) {
        if (const Element* sppr = wsp->child("wps:spPr")) {
            if (const Element* fill = sppr->child("a:solidFill"))
                if (const auto c = srgb(fill)) out.items.push_back(layout::RectItem{x, y, w, h, *c});
            const Element* ln = sppr->child("a:ln");
            if (ln && !ln->child("a:noFill")) {
                const float width = std::max(emu_attr(ln, "w", 0.75f), 0.0f);
                const styles::Rgb color = srgb(ln).value_or(0);
                const float xs[5] = {x, x + w, x + w, x, x};
                const float ys[5] = {y, y, y + h, y + h, y};
                for (int k = 0; k < 4; ++k)
                    out.items.push_back(layout::LineItem{layout::LineStyle::Solid, xs[k], ys[k], xs[k + 1], ys[k + 1], width, color});
            }
        }
        if (content) {
            if (blocks) {
                out.text = std::move(text);
                // Text anchored at the middle or the bottom of the box.
                const std::string* at = body ? body->attr("anchor") : nullptr;
                float dy = 0;
                if (at && (*at == "ctr" || *at == "b")) {
                    dy = std::max(h - ti - bi - out.text.height, 0.0f);
                    if (*at == "ctr") dy /= 2;
                }
                out.text.translate(x + li, y + ti + dy);
            }
            out.frame = display::TextBoxFrame{key, x, y, w, h};
        }
        return out;
    }
    out.items.push_back(layout::PlaceholderItem{"object", x, y, w, h});
    return out;
}

}  // namespace engine::pages
