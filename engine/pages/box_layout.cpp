#include "engine/pages/box_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/pages/anchors.h"
#include "engine/pages/table_rows.h"
#include "engine/styles/values.h"

namespace engine::pages {

namespace {

using vaxo_core::xml::Element;

float twips_attr(const Element* el, const char* name, float fallback) {
    if (!el) return fallback;
    const auto v = document::twips_to_points(el->attr(name));
    return v && std::isfinite(*v) ? *v : fallback;
}

// A header or footer paragraph in a frame anchored to the text after it
// (w:framePr with vAnchor "text"), as page numbers often are: it floats
// beside that text and takes no room of its own. Gives its offset below
// the anchor's top.
std::optional<float> text_frame_offset(const model::Paragraph& paragraph) {
    const Element* frame = paragraph.ppr ? paragraph.ppr->child("w:framePr") : nullptr;
    if (!frame) return std::nullopt;
    const std::string* anchor = frame->attr("w:vAnchor");
    const std::string* wrap = frame->attr("w:wrap");
    if (!anchor || *anchor != "text" || (wrap && *wrap == "notBeside")) return std::nullopt;
    return std::clamp(twips_attr(frame, "w:y", 0), -1000.0f, 1000.0f);
}

// Where a header or footer frame stands across: its left edge in the
// story's box and its width. Without a width it is as wide as its widest
// line (`natural`); `box_w` is the story's width.
struct FrameAcross {
    float x = 0, w = 0, h_space = 0;
};

FrameAcross frame_across(const Element& frame, float natural, float box_w, const Flow& flow) {
    FrameAcross out;
    const float given = twips_attr(&frame, "w:w", 0);
    out.w = given > 0 ? std::min(given, 5000.0f) : natural;
    out.h_space = std::clamp(twips_attr(&frame, "w:hSpace", 0), 0.0f, 1000.0f);
    const std::string* anchor = frame.attr("w:hAnchor");
    float x0 = 0, extent = box_w;
    if ((!anchor || *anchor == "page") && flow.page_width > 0) x0 = -flow.story_left, extent = flow.page_width;
    const std::string* align = frame.attr("w:xAlign");
    out.x = x0 + std::clamp(twips_attr(&frame, "w:x", 0), -5000.0f, 5000.0f);
    if (align) {
        if (*align == "left" || *align == "inside") out.x = x0;
        else if (*align == "center") out.x = x0 + (extent - out.w) / 2;
        else if (*align == "right" || *align == "outside") out.x = x0 + extent - out.w;
    }
    return out;
}

// A line record for a placed line; items [begin, end) are already in `items`.
display::LineRecord make_record(const layout::LineBox& line, const std::string& story, const Path& path,
                                float dx, float dy, std::size_t begin, std::size_t end, bool last) {
    display::LineRecord r;
    r.story = story;
    r.path = path;
    r.first = line.first;
    r.end = line.end;
    r.paragraph_end = last;
    r.xs.reserve(line.xs.size());
    for (float x : line.xs) r.xs.push_back(x + dx);
    r.x0 = line.start_x + dx;
    r.x1 = r.xs.empty() ? r.x0 : *std::max_element(r.xs.begin(), r.xs.end());
    r.top = line.top + line.top_gap + dy;
    r.height = line.height - line.top_gap;
    r.baseline = line.top + line.baseline + dy;
    r.item_begin = begin;
    r.item_end = end;
    return r;
}

}  // namespace

// ----- Flow --------------------------------------------------------------

layout::ParaCtx Flow::para_ctx(const model::Paragraph& paragraph, std::optional<std::string_view> table_style,
                               bool count) {
    layout::ParaCtx ctx;
    ctx.fields_live = fields_live;
    ctx.page = page;
    ctx.pages = pages;
    // Only the numbers of the notes the paragraph shows: copying them all
    // for every paragraph would make a document of many notes quadratic.
    model::visit_items(paragraph.inlines, [&](const model::RunItem& item) {
        const auto* object = std::get_if<model::Object>(&item);
        if (!object) return;
        const std::string& name = object->element.name;
        std::string key;
        if (name == "w:footnoteReference" || name == "w:endnoteReference") {
            const std::string* id = object->element.attr("w:id");
            key = (name == "w:endnoteReference" ? "e" : "") + (id ? *id : std::string());
        } else if (name == "w:footnoteRef" || name == "w:endnoteRef") {
            key = "__current";
        } else {
            return;
        }
        if (const auto found = note_numbers.find(key); found != note_numbers.end()) ctx.note_numbers.insert(*found);
    });
    ctx.show_marks = show_marks;
    ctx.default_tab = doc.default_tab_stop;
    if (count) {
        ctx.label = styles::label_for(counters, defs(), paragraph, table_style);
    } else {
        // A look-ahead must not advance the counters: lay out with a copy.
        styles::ListCounters copy = counters;
        ctx.label = styles::label_for(copy, defs(), paragraph, table_style);
    }
    return ctx;
}

float space_before_of(const styles::ParaProps& props) { return props.before_autospacing ? 14.0f : props.space_before; }
float space_after_of(const styles::ParaProps& props) { return props.after_autospacing ? 14.0f : props.space_after; }

bool same_list(const styles::ParaProps& previous, const styles::ParaProps& next) {
    return previous.num_id && next.num_id && *previous.num_id != "0" && *previous.num_id == *next.num_id &&
           previous.ilvl == next.ilvl;
}

void BoxLayout::translate(float dx, float dy) {
    for (Item& item : items) layout::translate(item, dx, dy);
    for (display::LineRecord& line : lines) {
        for (float& x : line.xs) x += dx;
        line.x0 += dx;
        line.x1 += dx;
        line.top += dy;
        line.baseline += dy;
    }
    for (display::TableBox& box : tables) {
        for (float& x : box.xs) x += dx;
        box.y0 += dy;
        box.y1 += dy;
    }
    for (PendingAnchor& anchor : anchors) anchor.para_top += dy;
    for (float& top : note_tops) top += dy;
    for (float& y : kept) y += dy;
}

void BoxLayout::append(BoxLayout&& other) {
    const std::size_t base = items.size();
    for (display::LineRecord& line : other.lines) {
        line.item_begin += base;
        line.item_end += base;
        lines.push_back(std::move(line));
    }
    std::move(other.items.begin(), other.items.end(), std::back_inserter(items));
    std::move(other.tables.begin(), other.tables.end(), std::back_inserter(tables));
    std::move(other.anchors.begin(), other.anchors.end(), std::back_inserter(anchors));
    std::move(other.note_keys.begin(), other.note_keys.end(), std::back_inserter(note_keys));
    std::move(other.note_tops.begin(), other.note_tops.end(), std::back_inserter(note_tops));
    std::move(other.kept.begin(), other.kept.end(), std::back_inserter(kept));
}

// ----- free layout -------------------------------------------------------

BoxLayout free_layout(Flow& flow, const document::Blocks& blocks, float width, const std::string& story,
                      const Path& prefix, std::optional<std::string_view> table_style) {
    // Pictures of header, footer and note stories name ids of their own part.
    struct RelsScope {
        Flow& flow;
        const std::vector<vaxo_core::package::Relationship>* saved;
        ~RelsScope() { flow.context.rels = saved; }
    } scope{flow, flow.context.rels};
    const std::string part = story_part(flow.doc, story);
    if (!part.empty()) {
        auto found = flow.part_rels.find(part);
        if (found == flow.part_rels.end()) found = flow.part_rels.emplace(part, flow.doc.package.relationships(part)).first;
        flow.context.rels = &found->second;
    }
    BoxLayout box;
    float y = 0;
    float prev_after = 0;
    std::optional<styles::ParaProps> prev;
    width = std::max(width, 4.0f);
    // Framed paragraphs of headers and footers: where the next one goes
    // (after one just placed). Frames float: the story is as tall as its
    // flow, however low a frame reaches.
    const bool header_story = story.rfind("hdr:", 0) == 0;
    bool after_frame = false;
    float frame_y = 0;
    std::vector<layout::Exclusion> frames;  // frames placed, box coordinates
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Path path = prefix;
        path.push_back(i);
        const model::Block& block = blocks[i];
        if (const model::Paragraph* paragraph = block.paragraph()) {
            // A framed paragraph is placed aside; the flow resumes as it was.
            struct FlowState {
                float y, after;
                std::optional<styles::ParaProps> prev;
            };
            std::optional<FlowState> aside;
            const Element* frame_pr = nullptr;
            if (const auto frame = header_story ? text_frame_offset(*paragraph) : std::nullopt) {
                aside = FlowState{y, prev_after, std::move(prev)};
                y = after_frame ? frame_y : y + *frame;
                prev_after = 0;
                prev.reset();
                // Placed across the page only at the story's top level,
                // whose box starts at flow.story_left.
                if (prefix.empty()) frame_pr = paragraph->ppr->child("w:framePr");
            }
            layout::ParaCtx ctx = flow.para_ctx(*paragraph, table_style, true);
            // A frame is laid out at its own width.
            const float given_w = frame_pr ? twips_attr(frame_pr, "w:w", 0) : 0;
            const float para_w = given_w > 0 ? std::clamp(given_w, 4.0f, 5000.0f) : width;
            layout::SharedLayout lay = flow.cache.para(flow.context, *paragraph, para_w, table_style, ctx);
            const styles::ParaProps& props = lay->props;
            float before = space_before_of(props);
            const bool same_style = prev && prev->style_id == props.style_id;
            if (same_style && props.contextual_spacing) before = 0;
            if (same_style && prev->contextual_spacing) {
                y -= prev_after;
                prev_after = 0;
            }
            const bool list = prev && same_list(*prev, props);
            if (list && props.before_autospacing) before = 0;
            if (list && prev->after_autospacing) {
                y -= prev_after;
                prev_after = 0;
            }
            y += prev ? std::max(0.0f, before - prev_after) : before;
            const float top = y;
            // Text after a frame runs around it.
            if (!frame_pr && !frames.empty()) {
                for (const layout::Exclusion& ex : frames)
                    if (ex.bottom > top)
                        ctx.exclusions.push_back({ex.left, ex.top - top, ex.right, ex.bottom - top, false, ex.side});
                if (!ctx.exclusions.empty()) lay = flow.cache.para(flow.context, *paragraph, para_w, table_style, ctx);
            }
            const std::size_t decor_at = box.items.size();
            const std::size_t lines_at = box.lines.size();
            for (std::size_t k = 0; k < lay->lines.size(); ++k) {
                const layout::LineBox& line = lay->lines[k];
                const std::size_t begin = box.items.size();
                for (Item item : line.items) {
                    layout::translate(item, 0, top);
                    box.items.push_back(std::move(item));
                }
                box.lines.push_back(make_record(line, story, path, 0, top, begin, box.items.size(),
                                                k + 1 == lay->lines.size()));
                for (const layout::AnchorRef& ref : line.anchors) box.anchors.push_back({ref, story, path, top});
                for (const std::string& key : line.note_keys) {
                    box.note_keys.push_back(key);
                    box.note_tops.push_back(top + line.top);
                }
            }
            // Where a cut would split a paragraph kept together. Widow
            // control does not reach into a box: a table row breaks after
            // any line of its cells, as word processors break rows.
            const std::size_t n = lay->lines.size();
            if (props.keep_lines)
                for (std::size_t k = 0; k + 1 < n; ++k)
                    box.kept.push_back(top + lay->lines[k].top + lay->lines[k].height);
            const std::size_t count = box.items.size();
            layout::para_decor(box.items, props, 0, para_w, top, top + lay->height(), decor_at);
            const std::size_t added = box.items.size() - count;
            if (added) {
                for (std::size_t k = box.lines.size(); k-- > 0;) {
                    if (box.lines[k].item_begin < decor_at) break;
                    box.lines[k].item_begin += added;
                    box.lines[k].item_end += added;
                }
            }
            if (frame_pr) {
                float natural = 0;
                for (const layout::LineBox& line : lay->lines)
                    for (const float x : line.xs) natural = std::max(natural, x);
                const FrameAcross across = frame_across(*frame_pr, natural, width, flow);
                for (std::size_t k = decor_at; k < box.items.size(); ++k) layout::translate(box.items[k], across.x, 0);
                for (std::size_t k = lines_at; k < box.lines.size(); ++k) {
                    display::LineRecord& r = box.lines[k];
                    for (float& x : r.xs) x += across.x;
                    r.x0 += across.x, r.x1 += across.x;
                }
                // What follows keeps clear of the frame's text, on both sides.
                const std::string* wrap = frame_pr->attr("w:wrap");
                float h = lay->height();
                const float given_h = std::clamp(twips_attr(frame_pr, "w:h", 0), 0.0f, 5000.0f);
                const std::string* rule = frame_pr->attr("w:hRule");
                if (given_h > 0) h = rule && *rule == "exact" ? given_h : std::max(h, given_h);
                if (!wrap || *wrap != "none")
                    frames.push_back({across.x - across.h_space, top, across.x + across.w + across.h_space,
                                      top + h, false, layout::WrapSide::Both});
            }
            y = top + lay->height();
            prev_after = space_after_of(props);
            y += prev_after;
            prev = props;
            after_frame = aside.has_value();
            if (aside) {
                frame_y = y;
                y = aside->y;
                prev_after = aside->after;
                prev = std::move(aside->prev);
            }
        } else if (const model::Table* table = block.table()) {
            BoxLayout part = layout_table_free(flow, *table, width, story, path);
            part.translate(0, y);
            y += part.height;
            box.append(std::move(part));
            prev.reset();
            prev_after = 0;
            after_frame = false;
        } else if (const model::Container* container = block.container()) {
            BoxLayout part = free_layout(flow, container->blocks, width, story, path, table_style);
            part.translate(0, y);
            y += part.height;
            box.append(std::move(part));
            prev.reset();
            prev_after = 0;
            after_frame = false;
        }
    }
    box.height = std::max(y, 0.0f);
    return box;
}

// ----- tables ------------------------------------------------------------

std::optional<std::string_view> table_style_id(const model::Table& table) {
    if (table.tblpr)
        if (const std::string* s = table.tblpr->child_val("w:tblStyle")) return std::string_view(*s);
    return std::nullopt;
}

int grid_span(const model::Cell& cell) {
    if (!cell.tcpr) return 1;
    const std::string* v = cell.tcpr->child_val("w:gridSpan");
    if (!v) return 1;
    const auto n = styles::parse_int(*v);
    return n ? std::clamp(*n, 1, 63) : 1;
}

namespace {

int grid_before(const model::Row& row) {
    if (!row.trpr) return 0;
    const std::string* v = row.trpr->child_val("w:gridBefore");
    const auto n = v ? styles::parse_int(*v) : std::nullopt;
    return n ? std::clamp(*n, 0, 63) : 0;
}

// Twips of a width element (w:w with w:type), or a share of `available`.
std::optional<float> width_of(const Element* el, float available) {
    if (!el) return std::nullopt;
    const std::string* w = el->attr("w:w");
    if (!w) return std::nullopt;
    const std::string* type = el->attr("w:type");
    if (type && *type == "pct") {
        // "50%" is a percentage, "2500" fiftieths of one.
        const bool percent = !w->empty() && w->back() == '%';
        const std::string number = percent ? w->substr(0, w->size() - 1) : *w;
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (end == number.c_str() || !std::isfinite(v)) return std::nullopt;
        const double share = std::clamp(percent ? v / 100 : v / 5000, 0.0, 10.0);
        return static_cast<float>(share) * available;
    }
    if (type && (*type == "auto" || *type == "nil")) return std::nullopt;
    return document::twips_to_points(w);
}

// The style chain's elements of one kind (root first), then the table's own.
std::vector<const Element*> table_props_chain(const document::Document& doc, const model::Table& table,
                                              const char* name) {
    std::vector<const Element*> out;
    if (const auto style = table_style_id(table)) {
        for (const styles::StyleDef* def : doc.styles.sheet.chain(*style))
            if (def->tblpr)
                if (const Element* el = def->tblpr->child(name)) out.push_back(el);
    }
    if (table.tblpr)
        if (const Element* el = table.tblpr->child(name)) out.push_back(el);
    return out;
}

void apply_margins(Margins& m, const Element& mar) {
    for (const auto& node : mar.children) {
        const Element* side = node.element();
        if (!side) continue;
        const auto v = document::twips_to_points(side->attr("w:w"));
        if (!v || !std::isfinite(*v)) continue;
        const float w = std::clamp(*v, 0.0f, 1000.0f);
        const std::string_view local = side->local();
        if (local == "left" || local == "start") m.left = w;
        else if (local == "right" || local == "end") m.right = w;
        else if (local == "top") m.top = w;
        else if (local == "bottom") m.bottom = w;
    }
}

std::string vmerge_of(const model::Cell& cell) {
    if (!cell.tcpr) return {};
    const Element* vm = cell.tcpr->child("w:vMerge");
    if (!vm) return {};
    const std::string* v = vm->attr("w:val");
    return v ? *v : "continue";
}

// The last line of a cell ending in a paragraph spaced at a multiple
// takes the height it has at the end of a cell.
void end_cell(Flow& flow, const model::Cell& cell, BoxLayout& content, float width,
              std::optional<std::string_view> table_style) {
    if (cell.blocks.empty() || content.lines.empty()) return;
    const model::Paragraph* paragraph = cell.blocks.back().paragraph();
    if (!paragraph || !content.lines.back().paragraph_end) return;
    const layout::ParaCtx ctx = flow.para_ctx(*paragraph, table_style, true);
    const layout::SharedLayout lay = flow.cache.para(flow.context, *paragraph, width, table_style, ctx);
    if (lay->lines.empty()) return;
    const float delta = lay->last_in_cell - lay->lines.back().height;
    if (!std::isfinite(delta) || std::fabs(delta) < 0.001f || lay->lines.back().height + delta < 0) return;
    content.lines.back().height += delta;
    content.height += delta;
}

// The room a horizontal border line takes from a row: its width, or for
// the compound styles the width of all their strokes and gaps together.
// Measured against LibreOffice, which counts these in the row's height.
float border_room(const std::optional<styles::Border>& b) {
    if (!b) return 0;
    const std::string& s = b->style;
    const float w = s == "double" ? b->width / 3 : b->width;  // double's width is stored tripled
    if (s == "double" || s == "triple" || s == "doubleWave" || s == "dashDotStroked") return 3 * w;
    if (s == "thick" || s == "thinThickMediumGap" || s == "thickThinMediumGap" || s == "thinThickThinMediumGap" ||
        s == "threeDEmboss" || s == "threeDEngrave")
        return 2 * w;
    if (s == "inset" || s == "outset") return std::max(2 * w + 0.05f, 0.9f);
    if (s == "thinThickSmallGap" || s == "thickThinSmallGap" || s == "thinThickThinSmallGap") return w + 1.5f;
    if (s == "thinThickLargeGap" || s == "thickThinLargeGap" || s == "thinThickThinLargeGap") return w + 2.25f;
    if (s == "dashSmallGap") return std::max(w, 1.0f);
    return w;
}

std::optional<styles::Rgb> cell_fill(const model::Cell& cell) {
    if (!cell.tcpr) return std::nullopt;
    const Element* shd = cell.tcpr->child("w:shd");
    return shd ? styles::shading_fill(*shd) : std::nullopt;
}

// Cell spacing of a row (w:tblCellSpacing in its w:trPr or w:tblPrEx, else
// the table's): cells are drawn apart by it. It takes no room in the row,
// as in LibreOffice.
float cell_spacing(const document::Document& doc, const model::Table& table, const model::Row& row) {
    const Element* el = nullptr;
    for (const Element* props : {row.trpr ? &*row.trpr : nullptr, row.tblprex ? &*row.tblprex : nullptr})
        if (!el && props) el = props->child("w:tblCellSpacing");
    if (!el) {
        const auto chain = table_props_chain(doc, table, "w:tblCellSpacing");
        if (!chain.empty()) el = chain.back();
    }
    const auto w = width_of(el, 0);
    return w && std::isfinite(*w) ? std::clamp(*w, 0.0f, 100.0f) : 0;
}

}  // namespace

Margins cell_margins(const document::Document& doc, const model::Table& table, const model::Cell* cell) {
    Margins m;
    for (const Element* mar : table_props_chain(doc, table, "w:tblCellMar")) apply_margins(m, *mar);
    if (cell && cell->tcpr)
        if (const Element* mar = cell->tcpr->child("w:tcMar")) apply_margins(m, *mar);
    return m;
}

TableGeometry table_geometry(const document::Document& doc, const model::Table& table, float available) {
    TableGeometry g;
    std::size_t columns = 1;
    for (const model::Row& row : table.rows) {
        std::size_t sum = static_cast<std::size_t>(grid_before(row));
        for (const model::Cell& cell : row.cells) sum += static_cast<std::size_t>(grid_span(cell));
        columns = std::max(columns, sum);
    }
    // A hostile table may claim a huge grid; the column count is bounded by
    // what its rows really span (at most 63 per cell) and its grid.
    std::vector<float> grid;
    if (table.grid) {
        for (const auto& node : table.grid->children) {
            const Element* col = node.element();
            if (!col || col->name != "w:gridCol") continue;
            const auto w = document::twips_to_points(col->attr("w:w"));
            grid.push_back(w && std::isfinite(*w) && *w > 0 ? *w : 0);
        }
    }
    const bool any_positive = std::any_of(grid.begin(), grid.end(), [](float w) { return w > 0; });
    if (!any_positive) {
        grid.clear();
        bool usable = !table.rows.empty() && table.rows[0].cells.size() == columns;
        if (usable) {
            for (const model::Cell& cell : table.rows[0].cells) {
                const auto w = width_of(cell.tcpr ? cell.tcpr->child("w:tcW") : nullptr, available);
                if (!w || !(*w > 0)) {
                    usable = false;
                    break;
                }
                grid.push_back(*w);
            }
        }
        if (!usable) grid.assign(columns, std::max(available, 1.0f) / static_cast<float>(columns));
    }
    while (grid.size() < columns) grid.push_back(grid.empty() || grid.back() <= 0 ? 72 : grid.back());
    for (float& w : grid)
        if (!(w > 0)) w = 0;
    if (table.tblpr) {
        const Element* tblw = table.tblpr->child("w:tblW");
        const std::string* type = tblw ? tblw->attr("w:type") : nullptr;
        if (type && *type == "pct") {
            const auto want = width_of(tblw, available);
            float total = 0;
            for (float w : grid) total += w;
            if (want && *want > 0 && total > 0)
                for (float& w : grid) w *= *want / total;
        }
    }
    g.widths = std::move(grid);
    float total = 0;
    for (float w : g.widths) total += w;
    const std::string* jc = table.tblpr ? table.tblpr->child_val("w:jc") : nullptr;
    if (jc && *jc == "center") {
        g.x = (available - total) / 2;
    } else if (jc && (*jc == "right" || *jc == "end")) {
        g.x = available - total;
    } else {
        g.x = twips_attr(table.tblpr ? table.tblpr->child("w:tblInd") : nullptr, "w:w", 0);
        if (doc.compatibility_mode < 15) g.x -= cell_margins(doc, table, nullptr).left;
    }
    if (!std::isfinite(g.x)) g.x = 0;
    return g;
}

TableLayout layout_table(Flow& flow, const model::Table& table, float available, const std::string& story,
                         const Path& table_path) {
    TableLayout out;
    const TableGeometry g = table_geometry(flow.doc, table, available);
    const std::optional<std::string_view> style = table_style_id(table);
    std::vector<float> edges{g.x};
    for (float w : g.widths) edges.push_back(edges.back() + w);
    const std::size_t columns = g.widths.size();
    // A right-to-left table (w:bidiVisual) keeps its cells in reading
    // order: the first column is the rightmost.
    const auto bidi = table_props_chain(flow.doc, table, "w:bidiVisual");
    const bool rtl = !bidi.empty() && document::on_off(bidi.back());
    auto visual_x = [&](float x, float w) { return rtl ? edges.front() + edges.back() - x - w : x; };
    out.xs = edges;
    if (rtl)
        for (std::size_t k = 0; k < edges.size(); ++k) out.xs[k] = visual_x(edges[edges.size() - 1 - k], 0);

    styles::Borders borders;
    for (const Element* el : table_props_chain(flow.doc, table, "w:tblBorders")) borders.apply(*el);

    // Where each cell starts in the grid, to follow vertically merged cells
    // down their column.
    std::vector<std::vector<std::size_t>> starts(table.rows.size());  // ascending in each row
    std::vector<std::vector<char>> continues(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        std::size_t col = static_cast<std::size_t>(grid_before(table.rows[r]));
        for (const model::Cell& cell : table.rows[r].cells) {
            starts[r].push_back(std::min(col, columns));
            continues[r].push_back(vmerge_of(cell) == "continue");
            col = std::min(std::min(col, columns) + static_cast<std::size_t>(grid_span(cell)), columns);
        }
    }
    // The cell of row `r` that starts at grid column `first` and continues
    // a merged cell above, if any.
    auto continuing = [&](std::size_t r, std::size_t first) -> std::optional<std::size_t> {
        const auto& row = starts[r];
        for (auto it = std::lower_bound(row.begin(), row.end(), first); it != row.end() && *it == first; ++it)
            if (continues[r][static_cast<std::size_t>(it - row.begin())]) return static_cast<std::size_t>(it - row.begin());
        return std::nullopt;
    };
    struct Merge {
        std::size_t row, cell;
        std::vector<std::size_t> cells;  // the cell in each row the merge covers
    };
    std::vector<Merge> merges;
    std::vector<char> exact(table.rows.size(), 0);

    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const model::Row& row = table.rows[r];
        RowBox box;
        box.header = row.trpr && document::on_off(row.trpr->child("w:tblHeader"));
        box.cant_split = row.trpr && document::on_off(row.trpr->child("w:cantSplit"));
        std::size_t col = static_cast<std::size_t>(grid_before(row));
        float height = 0;
        const float spacing = cell_spacing(flow.doc, table, row);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const model::Cell& cell = row.cells[c];
            CellBox p;
            const std::size_t first = std::min(col, columns);
            const std::size_t span = static_cast<std::size_t>(grid_span(cell));
            const std::size_t end = std::min(first + span, columns);
            p.w = edges[end] - edges[first];
            p.x = visual_x(edges[first], p.w);
            p.m = cell_margins(flow.doc, table, &cell);
            p.merged = vmerge_of(cell) == "continue";
            if (!p.merged) {
                Path prefix = table_path;
                prefix.push_back(r);
                prefix.push_back(c);
                p.content = free_layout(flow, cell.blocks, std::max(p.w - p.m.left - p.m.right, 4.0f), story,
                                        prefix, style);
                end_cell(flow, cell, p.content, std::max(p.w - p.m.left - p.m.right, 4.0f), style);
                p.breaks = cell_breaks(p.content);
                p.fill = cell_fill(cell);
                // A cell merged with the rows below shares out its height
                // once those rows are known.
                Merge merge{r, c, {c}};
                while (r + merge.cells.size() < table.rows.size()) {
                    const auto below = continuing(r + merge.cells.size(), first);
                    if (!below) break;
                    merge.cells.push_back(*below);
                }
                if (merge.cells.size() > 1) {
                    // The merged cell's bottom line, the last row's, also
                    // takes room below this first row (as LibreOffice has it).
                    const std::size_t last_row = r + merge.cells.size() - 1;
                    const model::Cell& last = table.rows[last_row].cells[merge.cells.back()];
                    std::optional<styles::Border> line =
                        last_row + 1 == table.rows.size() ? borders.bottom : borders.inside_h;
                    if (last.tcpr)
                        if (const Element* tcb = last.tcpr->child("w:tcBorders")) {
                            styles::Borders own;
                            own.bottom = line;
                            own.apply(*tcb);
                            line = own.bottom;
                        }
                    p.merged_bottom = border_room(line);
                    merges.push_back(std::move(merge));
                } else {
                    height = std::max(height, p.m.top + p.content.height + p.m.bottom);
                }
            }
            p.inset = std::min(spacing, p.w / 4);
            const std::string* valign = cell.tcpr ? cell.tcpr->child_val("w:vAlign") : nullptr;
            p.valign = valign && *valign == "center" ? 'c' : valign && *valign == "bottom" ? 'b' : 't';
            // Borders: outer sides of the table, inside lines between cells;
            // a cell's own w:tcBorders win.
            styles::Borders& b = p.borders;
            b.top = r == 0 ? borders.top : borders.inside_h;
            b.bottom = r + 1 == table.rows.size() ? borders.bottom : borders.inside_h;
            const bool at_start = first == 0, at_end = first + span >= columns;
            b.left = (rtl ? at_end : at_start) ? borders.left : borders.inside_v;
            b.right = (rtl ? at_start : at_end) ? borders.right : borders.inside_v;
            if (cell.tcpr)
                if (const Element* tcb = cell.tcpr->child("w:tcBorders")) b.apply(*tcb);
            // The content sits right of the middle of its left line, as in
            // LibreOffice; the width it was laid out in stays the same.
            p.m.left += border_room(b.left) / 2;
            box.cells.push_back(std::move(p));
            col = end;
        }
        // The line between this row and the one above takes room at the
        // top of this row: the widest border along it, whichever of the two
        // rows draws it, inside vertically merged cells too (as LibreOffice
        // lays tables out). The content of every cell moves down by as much.
        float above = 0;
        for (const CellBox& cell : box.cells) above = std::max(above, border_room(cell.borders.top));
        if (r > 0)
            for (const CellBox& up : out.rows.back().cells)
                above = std::max({above, border_room(up.borders.bottom), up.merged_bottom});
        for (CellBox& cell : box.cells) {
            cell.m.top += above;
            cell.top_line = above / 2;
        }
        height += above;
        if (row.trpr) {
            const Element* trh = row.trpr->child("w:trHeight");
            const float want = twips_attr(trh, "w:val", 0);
            const std::string* rule = trh ? trh->attr("w:hRule") : nullptr;
            if (rule && *rule == "exact" && want > 0) {
                height = want;
                exact[r] = 1;
                box.cant_split = true;  // an exact height is not shared out
            } else if (want > 0) {
                height = std::max(height, want);
                box.min_height = want;
            }
        }
        // The table's bottom line takes room below the last row, beyond
        // any height the row asks for.
        if (r + 1 == table.rows.size()) {
            float below = 0;
            for (const CellBox& cell : box.cells) below = std::max(below, border_room(cell.borders.bottom));
            for (CellBox& cell : box.cells) {
                cell.m.bottom += below;
                cell.bottom_line = below / 2;
            }
            height += below;
        } else {
            // A part that ends at a page break closes with the cells' bottom
            // lines, which need room of their own there.
            for (const CellBox& cell : box.cells) box.cut_line = std::max(box.cut_line, border_room(cell.borders.bottom));
        }
        box.height = std::max(height, 0.0f);
        out.rows.push_back(std::move(box));
    }
    // A vertically merged cell spans its rows: the last of them grows when
    // its content needs more room, and each row shows the share of the
    // content that lies across it.
    for (Merge& merge : merges) {
        const std::size_t k = merge.cells.size();
        CellBox& owner = out.rows[merge.row].cells[merge.cell];
        const BoxLayout content = std::move(owner.content);
        float total = 0;
        for (std::size_t j = 0; j < k; ++j) total += out.rows[merge.row + j].height;
        const float need = owner.m.top + content.height + owner.m.bottom;
        for (std::size_t j = k; j-- > 0 && need > total + 0.01f;) {
            if (exact[merge.row + j]) continue;
            out.rows[merge.row + j].height += need - total;
            total = need;
        }
        float dy = owner.m.top;
        const float free = std::max(total - owner.m.top - owner.m.bottom - content.height, 0.0f);
        if (owner.valign == 'c') dy += free / 2;
        else if (owner.valign == 'b') dy += free;
        float y = 0;  // the share's row top below the merged cell's top
        for (std::size_t j = 0; j < k; ++j) {
            const float h = out.rows[merge.row + j].height;
            const float a = j == 0 ? -kRowEnd : y - dy;
            const float b = j + 1 == k ? kRowEnd : y + h - dy;
            CellBox& share = out.rows[merge.row + j].cells[merge.cells[j]];
            share.content = cell_share(content, a, b);
            share.content.translate(0, dy - y);
            share.content.height = std::max(std::min(b, content.height) + dy - y, 0.0f);
            share.breaks = cell_breaks(share.content);
            share.placed = true;
            if (j > 0) share.fill = owner.fill;
            y += h;
        }
    }
    // A cell's bottom line is drawn by the row below as its top line, unless
    // that row draws none where the cell is (or there is no row below).
    for (std::size_t r = 0; r < out.rows.size(); ++r) {
        for (CellBox& cell : out.rows[r].cells) {
            if (!cell.borders.bottom) continue;
            cell.bottom = true;
            if (r + 1 == out.rows.size()) continue;
            for (const CellBox& below : out.rows[r + 1].cells) {
                const bool overlaps = below.x < cell.x + cell.w - 0.01f && below.x + below.w > cell.x + 0.01f;
                // Cells drawn apart keep their own bottom line.
                if (overlaps && !below.merged && below.borders.top && cell.inset <= 0) cell.bottom = false;
                // Inside a vertically merged cell there is no line.
                if (below.merged && std::abs(below.x - cell.x) < 0.01f && std::abs(below.w - cell.w) < 0.01f)
                    cell.bottom = false;
            }
        }
    }
    return out;
}

BoxLayout layout_table_free(Flow& flow, const model::Table& table, float available, const std::string& story,
                            const Path& table_path) {
    TableLayout t = layout_table(flow, table, available, story, table_path);
    BoxLayout box;
    float y = 0;
    for (const RowBox& row : t.rows) {
        BoxLayout content = row_content(row);
        content.translate(0, y);
        y += row.height;
        box.append(std::move(content));
    }
    box.tables.push_back({table_path, t.xs, 0, y});
    box.height = y;
    return box;
}

}  // namespace engine::pages
