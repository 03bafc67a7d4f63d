#include "engine/pages/box_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/pages/anchors.h"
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
    ctx.note_numbers = note_numbers;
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

bool same_list_level(const std::optional<styles::ParaProps>& prev, const styles::ParaProps& props) {
    return prev && props.num_id && *props.num_id != "0" && prev->num_id == props.num_id && prev->ilvl == props.ilvl;
}

float space_before_of(const styles::ParaProps& props) { return props.before_autospacing ? 14.0f : props.space_before; }
float space_after_of(const styles::ParaProps& props) { return props.after_autospacing ? 14.0f : props.space_after; }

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
    // (after one just placed) and the lowest bottom among them.
    const bool header_story = story.rfind("hdr:", 0) == 0;
    bool after_frame = false;
    float frame_y = 0, frame_bottom = 0;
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
            if (const auto frame = header_story ? text_frame_offset(*paragraph) : std::nullopt) {
                aside = FlowState{y, prev_after, std::move(prev)};
                y = after_frame ? frame_y : y + *frame;
                prev_after = 0;
                prev.reset();
            }
            const layout::ParaCtx ctx = flow.para_ctx(*paragraph, table_style, true);
            const layout::SharedLayout lay = flow.cache.para(flow.context, *paragraph, width, table_style, ctx);
            const styles::ParaProps& props = lay->props;
            float before = space_before_of(props);
            const bool same_style = prev && prev->style_id == props.style_id;
            if (same_style && props.contextual_spacing) before = 0;
            const bool list_item = same_list_level(prev, props);
            if (list_item && props.before_autospacing) before = 0;
            if ((same_style && prev->contextual_spacing) || (list_item && prev->after_autospacing)) {
                y -= prev_after;
                prev_after = 0;
            }
            y += prev ? std::max(0.0f, before - prev_after) : before;
            const float top = y;
            const std::size_t decor_at = box.items.size();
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
                for (const std::string& key : line.note_keys) box.note_keys.push_back(key);
            }
            const std::size_t count = box.items.size();
            layout::para_decor(box.items, props, 0, width, top, top + lay->height(), decor_at);
            const std::size_t added = box.items.size() - count;
            if (added) {
                for (std::size_t k = box.lines.size(); k-- > 0;) {
                    if (box.lines[k].item_begin < decor_at) break;
                    box.lines[k].item_begin += added;
                    box.lines[k].item_end += added;
                }
            }
            y = top + lay->height();
            prev_after = space_after_of(props);
            y += prev_after;
            prev = props;
            after_frame = aside.has_value();
            if (aside) {
                frame_y = y;
                frame_bottom = std::max(frame_bottom, top + lay->height());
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
    box.height = std::max({y, frame_bottom, 0.0f});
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

std::optional<styles::Rgb> cell_fill(const model::Cell& cell) {
    if (!cell.tcpr) return std::nullopt;
    const Element* shd = cell.tcpr->child("w:shd");
    return shd ? styles::shading_fill(*shd) : std::nullopt;
}

void border_line(std::vector<Item>& items, const std::optional<styles::Border>& b, float x1, float y1, float x2,
                 float y2) {
    if (!b) return;
    layout::LineItem line;
    line.style = b->style == "dotted" ? layout::LineStyle::Dot
                 : b->style == "dashed" ? layout::LineStyle::Dash
                 : b->style == "double" ? layout::LineStyle::Double
                 : b->style == "wave" ? layout::LineStyle::Wave
                                        : layout::LineStyle::Solid;
    line.x1 = x1, line.y1 = y1, line.x2 = x2, line.y2 = y2;
    line.width = b->style == "double" ? b->width / 3 : b->width;
    line.color = b->color.value_or(0);
    items.push_back(line);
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
    out.xs = edges;
    const std::size_t columns = g.widths.size();

    styles::Borders borders;
    for (const Element* el : table_props_chain(flow.doc, table, "w:tblBorders")) borders.apply(*el);

    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const model::Row& row = table.rows[r];
        RowBox box;
        box.header = row.trpr && document::on_off(row.trpr->child("w:tblHeader"));
        struct Placed {
            BoxLayout content;
            float x = 0, w = 0;
            Margins m;
            bool merged = false;
            const model::Cell* cell = nullptr;
            std::size_t col = 0, span = 1;
        };
        std::vector<Placed> cells;
        std::size_t col = static_cast<std::size_t>(grid_before(row));
        float height = 0;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const model::Cell& cell = row.cells[c];
            Placed p;
            p.cell = &cell;
            p.col = std::min(col, columns);
            p.span = static_cast<std::size_t>(grid_span(cell));
            const std::size_t end = std::min(p.col + p.span, columns);
            p.x = edges[p.col];
            p.w = edges[end] - edges[p.col];
            p.m = cell_margins(flow.doc, table, &cell);
            p.merged = vmerge_of(cell) == "continue";
            if (!p.merged) {
                Path prefix = table_path;
                prefix.push_back(r);
                prefix.push_back(c);
                p.content = free_layout(flow, cell.blocks, std::max(p.w - p.m.left - p.m.right, 4.0f), story,
                                        prefix, style);
                height = std::max(height, p.m.top + p.content.height + p.m.bottom);
            }
            cells.push_back(std::move(p));
            col = end;
        }
        if (row.trpr) {
            const Element* trh = row.trpr->child("w:trHeight");
            const float want = twips_attr(trh, "w:val", 0);
            const std::string* rule = trh ? trh->attr("w:hRule") : nullptr;
            if (rule && *rule == "exact" && want > 0) height = want;
            else height = std::max(height, want);
        }
        box.height = std::max(height, 0.0f);

        for (Placed& p : cells) {
            if (const auto fill = cell_fill(*p.cell); fill && !p.merged)
                box.content.items.push_back(layout::RectItem{p.x, 0, p.w, box.height, *fill});
        }
        for (Placed& p : cells) {
            if (p.merged) continue;
            float dy = p.m.top;
            const std::string* valign = p.cell->tcpr ? p.cell->tcpr->child_val("w:vAlign") : nullptr;
            const float free = box.height - p.m.top - p.m.bottom - p.content.height;
            if (valign && *valign == "center") dy += std::max(free, 0.0f) / 2;
            else if (valign && *valign == "bottom") dy += std::max(free, 0.0f);
            p.content.translate(p.x + p.m.left, dy);
            box.content.append(std::move(p.content));
        }
        // Borders: outer sides of the table, inside lines between cells;
        // a cell's own w:tcBorders win.
        for (Placed& p : cells) {
            styles::Borders b;
            b.top = r == 0 ? borders.top : borders.inside_h;
            b.bottom = r + 1 == table.rows.size() ? borders.bottom : borders.inside_h;
            b.left = p.col == 0 ? borders.left : borders.inside_v;
            b.right = p.col + p.span >= columns ? borders.right : borders.inside_v;
            if (p.cell->tcpr)
                if (const Element* tcb = p.cell->tcpr->child("w:tcBorders")) b.apply(*tcb);
            if (!p.merged) border_line(box.content.items, b.top, p.x, 0, p.x + p.w, 0);
            border_line(box.content.items, b.left, p.x, 0, p.x, box.height);
            border_line(box.content.items, b.right, p.x + p.w, 0, p.x + p.w, box.height);
            // The bottom line is drawn by the next row's top, unless this is
            // the last row (or the next row does not draw one).
            if (r + 1 == table.rows.size()) border_line(box.content.items, b.bottom, p.x, box.height, p.x + p.w, box.height);
        }
        out.rows.push_back(std::move(box));
    }
    return out;
}

BoxLayout layout_table_free(Flow& flow, const model::Table& table, float available, const std::string& story,
                            const Path& table_path) {
    TableLayout t = layout_table(flow, table, available, story, table_path);
    BoxLayout box;
    float y = 0;
    for (RowBox& row : t.rows) {
        row.content.translate(0, y);
        y += row.height;
        box.append(std::move(row.content));
    }
    box.tables.push_back({table_path, t.xs, 0, y});
    box.height = y;
    return box;
}

}  // namespace engine::pages
