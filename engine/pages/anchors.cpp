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

float anchor_box(const Element* position, float size, bool horizontal, const AnchorFrame& f) {
    const std::string* rel = position ? position->attr("relativeFrom") : nullptr;
    const std::string from = rel ? *rel : "";
    float start, extent;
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
    if (const Element* align = position->child("wp:align")) {
        const std::string a = align->text();
        if (a == "center") return start + (extent - size) / 2;
        if (a == "right" || a == "bottom" || a == "outside") return start + extent - size;
    }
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

std::optional<PlacedAnchor> place_anchor(Flow& flow, const PendingAnchor& pending, const AnchorFrame& frame,
                                         const std::vector<vaxo_core::package::Relationship>* rels) {
    if (!pending.ref.element) return std::nullopt;
    const Element& el = *pending.ref.element;
    const Element* anchor = el.name == "wp:anchor" ? &el : el.find("wp:anchor");
    if (!anchor) return std::nullopt;
    PlacedAnchor out;
    const Element* extent = anchor->child("wp:extent");
    const float w = std::max(emu_attr(extent, "cx", 0), 0.0f);
    const float h = std::max(emu_attr(extent, "cy", 0), 0.0f);
    const float x = anchor_box(position_of(*anchor, "wp:positionH"), w, true, frame);
    const float y = anchor_box(position_of(*anchor, "wp:positionV"), h, false, frame);
    const std::string* behind = anchor->attr("behindDoc");
    out.behind = behind && (*behind == "1" || *behind == "true");
    out.record = {pending.path, pending.ref.offset, x, y, w, h};

    const float dt = emu_attr(anchor, "distT", 0), db = emu_attr(anchor, "distB", 0);
    const float dl = emu_attr(anchor, "distL", 0), dr = emu_attr(anchor, "distR", 0);
    if (!out.behind) {
        if (anchor->child("wp:wrapSquare") || anchor->child("wp:wrapTight") || anchor->child("wp:wrapThrough")) {
            out.exclusion = PageExclusion{x - dl, y - dt, x + w + dr, y + h + db, false};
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
    if (const Element* wsp = anchor->find("wps:wsp")) {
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
        if (const Element* content = wsp->find("w:txbxContent")) {
            const Element* body = wsp->child("wps:bodyPr");
            const float li = emu_attr(body, "lIns", 7.2f), ti = emu_attr(body, "tIns", 3.6f), ri = emu_attr(body, "rIns", 7.2f);
            const std::string key = "tbx:" + pending.ref.doc_pr_id;
            const document::Blocks* blocks = nullptr;
            if (pending.story.rfind("hdr:", 0) == 0) {
                const std::string own = pending.story + "/" + pending.ref.doc_pr_id;
                auto found = flow.story_text_boxes.find(own);
                if (found == flow.story_text_boxes.end())
                    found = flow.story_text_boxes.emplace(own, model::parse_blocks(*content)).first;
                blocks = &found->second;
            } else if (const auto found = flow.doc.text_boxes.find(pending.ref.doc_pr_id);
                       found != flow.doc.text_boxes.end()) {
                blocks = &found->second;
            }
            if (blocks) {
                out.text = free_layout(flow, *blocks, std::max(w - li - ri, 4.0f), key, {});
                // Text anchored at the middle or the bottom of the box.
                const std::string* at = body ? body->attr("anchor") : nullptr;
                const float bi = emu_attr(body, "bIns", 3.6f);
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
