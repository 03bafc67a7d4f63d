// Table rows cut between pages: a row's cells are sliced at their lines,
// and each part is drawn with its cells' shading and borders.
#include "engine/pages/table_rows.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace engine::pages {

namespace {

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

// Where the part of a cell's content from y `a` up to `b` begins: at its
// first line or nested table, so that the space before a paragraph does
// not open a continued cell.
float part_origin(const BoxLayout& content, float a, float b) {
    if (a <= 0) return 0;
    float origin = std::min(b, content.height);
    for (const display::LineRecord& line : content.lines)
        if (line.top >= a - 0.01f && line.top < b - 0.01f) origin = std::min(origin, line.top);
    for (const display::TableBox& t : content.tables)
        if (t.y0 >= a - 0.01f && t.y0 < b - 0.01f) origin = std::min(origin, t.y0);
    return origin;
}

// Where an item sits vertically, for sorting it into a row part.
float item_top(const Item& item) {
    return std::visit(
        [](const auto& it) -> float {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, layout::GlyphRunItem>) return it.baseline;
            else if constexpr (std::is_same_v<T, layout::LineItem>) return std::min(it.y1, it.y2);
            else if constexpr (std::is_same_v<T, layout::PolygonItem>) return it.points.size() > 1 ? it.points[1] : 0;
            else return it.y;
        },
        item);
}

// The content of a cell from y `a` up to `b`, moved up so that what is
// left of it starts at y 0. Lines go whole with their items, by their top
// or, `by_bottom`, by their bottom; other items go by their top, and
// shading and vertical lines that cross a cut are cut with it. A part from
// the top (`a` <= 0) also takes what lies above 0. Returns the box and its
// height.
std::pair<BoxLayout, float> slice_cell(const BoxLayout& content, float a, float b, bool shift = true,
                                       bool by_bottom = false) {
    if (a <= 0 && b >= kRowEnd) return {content, content.height};
    const float from = a <= 0 ? -kRowEnd : a;
    BoxLayout out;
    const float origin = shift ? part_origin(content, a, b) : 0;
    const float end = std::min(b, content.height);
    std::vector<int> owner(content.items.size(), -1);
    std::vector<char> take_line(content.lines.size(), 0);
    for (std::size_t k = 0; k < content.lines.size(); ++k) {
        const display::LineRecord& line = content.lines[k];
        if (by_bottom) {
            const float bottom = line.top + line.height;
            take_line[k] = bottom > from + 0.01f && (b >= kRowEnd || bottom <= b + 0.01f);
        } else {
            take_line[k] = line.top >= from - 0.01f && line.top < b - 0.01f;
        }
        for (std::size_t i = line.item_begin; i < line.item_end && i < owner.size(); ++i) owner[i] = static_cast<int>(k);
    }
    std::vector<std::size_t> index(content.items.size(), 0);
    for (std::size_t i = 0; i < content.items.size(); ++i) {
        index[i] = out.items.size();
        if (owner[i] >= 0) {
            if (take_line[static_cast<std::size_t>(owner[i])]) out.items.push_back(content.items[i]);
            continue;
        }
        Item item = content.items[i];
        if (auto* rect = std::get_if<layout::RectItem>(&item)) {
            const float top = std::max(rect->y, a), bottom = std::min(rect->y + rect->h, end);
            if (!(bottom > top)) continue;
            rect->y = top, rect->h = bottom - top;
        } else if (auto* line = std::get_if<layout::LineItem>(&item); line && line->x1 == line->x2 && line->y1 != line->y2) {
            float& lo = line->y1 < line->y2 ? line->y1 : line->y2;
            float& hi = line->y1 < line->y2 ? line->y2 : line->y1;
            lo = std::max(lo, a), hi = std::min(hi, end);
            if (!(hi > lo)) continue;
        } else {
            const float top = item_top(item);
            if (top < from - 0.01f || top >= b - 0.01f) continue;
        }
        out.items.push_back(std::move(item));
    }
    for (std::size_t k = 0; k < content.lines.size(); ++k) {
        if (!take_line[k]) continue;
        display::LineRecord line = content.lines[k];
        const std::size_t n = line.item_end - line.item_begin;
        line.item_begin = line.item_begin < index.size() ? index[line.item_begin] : out.items.size();
        line.item_end = line.item_begin + n;
        out.lines.push_back(std::move(line));
    }
    for (const display::TableBox& t : content.tables)
        if (t.y0 >= from - 0.01f && t.y0 < b - 0.01f) out.tables.push_back(t);
    for (const PendingAnchor& anchor : content.anchors)
        if (anchor.para_top >= from - 0.01f && anchor.para_top < b - 0.01f) out.anchors.push_back(anchor);
    for (float y : content.kept)
        if (y >= from - 0.01f && y < b + 0.01f) out.kept.push_back(y);
    // Notes go with the part holding the line that refers to them.
    for (std::size_t k = 0; k < content.note_keys.size(); ++k) {
        const bool here = k < content.note_tops.size()
                              ? content.note_tops[k] >= from - 0.01f && content.note_tops[k] < b - 0.01f
                              : a <= 0;
        if (!here) continue;
        out.note_keys.push_back(content.note_keys[k]);
        out.note_tops.push_back(k < content.note_tops.size() ? content.note_tops[k] : a);
    }
    out.translate(0, -origin);
    const float height = std::max(end - origin, 0.0f);
    out.height = height;
    return {std::move(out), height};
}

bool cell_done(const CellBox& cell, float from) { return from >= kRowEnd || from >= cell.content.height; }

// The space above a cell's content in a part: its top margin, except in
// the first part of a merged cell's share, which is placed already.
float lead(const CellBox& cell, float from) { return cell.placed && from <= 0 ? 0 : cell.m.top; }

}  // namespace

std::vector<float> cell_breaks(const BoxLayout& content) {
    std::vector<float> out;
    auto inside_table = [&](float y) {
        for (const display::TableBox& t : content.tables)
            if (y > t.y0 + 0.01f && y < t.y1 - 0.01f) return true;
        return false;
    };
    std::vector<float> sorted_kept = content.kept;
    std::sort(sorted_kept.begin(), sorted_kept.end());
    auto kept = [&](float y) {
        const auto at = std::lower_bound(sorted_kept.begin(), sorted_kept.end(), y - 0.01f);
        return at != sorted_kept.end() && *at <= y + 0.01f;
    };
    for (const display::LineRecord& line : content.lines) {
        const float bottom = line.top + line.height;
        if (std::isfinite(bottom) && !inside_table(bottom) && !kept(bottom)) out.push_back(bottom);
    }
    for (const display::TableBox& t : content.tables)
        if (std::isfinite(t.y1) && !inside_table(t.y1)) out.push_back(t.y1);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

BoxLayout cell_share(const BoxLayout& content, float a, float b) {
    return slice_cell(content, a, b, false, true).first;
}

namespace {

// cut_row with `reserve` points kept free under every cell.
std::optional<RowCut> cut_row_within(const RowBox& row, const std::vector<float>& from, float room, bool force,
                                     float reserve) {
    RowCut cut;
    cut.from = from;
    cut.to.assign(row.cells.size(), kRowEnd);
    bool advanced = false;
    bool lines_left = false;           // some cell goes on with lines in the next part
    std::vector<std::size_t> tails;    // cells whose lines all fit, but not the space after them
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const CellBox& cell = row.cells[i];
        const float a = i < from.size() ? from[i] : 0;
        if (cell_done(cell, a)) continue;
        // Content in this part is measured from the first line left, or
        // from a merged cell's line that began in the row above: that line
        // comes whole or not at all.
        float start = part_origin(cell.content, a, kRowEnd);
        if (a <= 0)
            for (const display::LineRecord& line : cell.content.lines) start = std::min(start, line.top);
        const float rest = cell.content.height - start;
        const float avail = room - lead(cell, a) - cell.m.bottom - reserve;
        if (rest <= avail + 0.01f) {
            if (rest > 0.01f) advanced = true;
            continue;  // the rest of this cell fits
        }
        float to = a;
        for (float b : cell.breaks)
            if (b > a + 0.01f && b - start <= avail + 0.01f) to = b;
        if (to <= a && force) {
            for (float b : cell.breaks)
                if (b > a + 0.01f) {
                    to = b;
                    break;
                }
        }
        if (to <= a && force) to = kRowEnd;  // nothing to cut at: the rest goes whole
        if (to > a) advanced = true;
        if (to < kRowEnd && !cell.breaks.empty() && to >= cell.breaks.back() - 0.01f) tails.push_back(i);
        else if (to < kRowEnd) lines_left = true;
        cut.to[i] = to;
    }
    if (!advanced) return std::nullopt;
    if (!lines_left && !tails.empty()) {
        // Only the space below the cells' last lines does not fit: that is
        // no reason to cut the row. It moves on whole, or on an otherwise
        // empty page it stays whole and runs past the bottom.
        if (!force) return std::nullopt;
        for (std::size_t i : tails) cut.to[i] = kRowEnd;
    }
    return cut;
}

bool ends_row(const RowCut& cut) {
    return std::all_of(cut.to.begin(), cut.to.end(), [](float to) { return to >= kRowEnd; });
}

}  // namespace

std::optional<RowCut> cut_row(const RowBox& row, const std::vector<float>& from, float room, bool force,
                              float closing) {
    // The rest of the row ends the part when it fits with `closing` below
    // it; a part that stops short of the row's end leaves room for the
    // line drawn at the cut.
    std::optional<RowCut> cut = cut_row_within(row, from, room, force, closing);
    if (!cut || ends_row(*cut) || row.cut_line <= closing) return cut;
    return cut_row_within(row, from, room, force, row.cut_line);
}

float row_part_height(const RowBox& row, const RowCut& cut, float rest_min) {
    float height = 0;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const CellBox& cell = row.cells[i];
        const float a = i < cut.from.size() ? cut.from[i] : 0;
        const float b = i < cut.to.size() ? cut.to[i] : kRowEnd;
        if (cell.merged && !cell.placed) continue;
        float h = 0;
        if (!cell_done(cell, a) && b > a) {
            const float end = std::min(b, cell.content.height);
            h = a <= 0 && b >= kRowEnd ? cell.content.height : std::max(end - part_origin(cell.content, a, b), 0.0f);
        }
        height = std::max(height, lead(cell, a) + h + cell.m.bottom);
    }
    if (!ends_row(cut)) height += row.cut_line;
    return std::max(height, rest_min);
}

BoxLayout row_part(const RowBox& row, const RowCut& cut, float height, bool continued, bool cut_edge, bool lift) {
    BoxLayout out;
    for (const CellBox& cell : row.cells) {
        const float i = std::min(cell.inset, height / 4);
        if (cell.fill) out.items.push_back(layout::RectItem{cell.x + i, i, cell.w - 2 * i, height - 2 * i, *cell.fill});
    }
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const CellBox& cell = row.cells[i];
        const float a = i < cut.from.size() ? cut.from[i] : 0;
        const float b = i < cut.to.size() ? cut.to[i] : kRowEnd;
        if (cell_done(cell, a) || b <= a) continue;
        auto [part, h] = slice_cell(cell.content, a, b);
        float dy = lead(cell, a);
        const float free = height - cell.m.top - cell.m.bottom - h;
        if (cell.placed) {
            // A merged cell's share keeps its place in the merged cell, where
            // a line may begin in the row above; away from that row, the
            // share begins at the row's top.
            float first = 0;
            for (const display::LineRecord& line : part.lines) first = std::min(first, line.top);
            if (lift && first < 0) dy += cell.m.top - first;
        } else if (cell.valign == 'c') {
            dy += std::max(free, 0.0f) / 2;
        } else if (cell.valign == 'b') {
            dy += std::max(free, 0.0f);
        }
        part.translate(cell.x + cell.m.left, dy);
        out.append(std::move(part));
    }
    // Borders: a cut edge draws the line of its side.
    for (const CellBox& cell : row.cells) {
        const styles::Borders& b = cell.borders;
        if (cell.inset > 0) {
            // Cells apart: each draws its own box, inside its spacing.
            const float i = std::min(cell.inset, height / 4);
            const float x1 = cell.x + i, x2 = cell.x + cell.w - i, y1 = i, y2 = height - i;
            const auto& top = continued && !b.top ? b.bottom : b.top;
            if (!cell.merged || continued) border_line(out.items, top, x1, y1, x2, y1);
            border_line(out.items, b.left, x1, y1, x1, y2);
            border_line(out.items, b.right, x2, y1, x2, y2);
            if (cut_edge || cell.bottom) border_line(out.items, b.bottom, x1, y2, x2, y2);
            continue;
        }
        // A continued row closes its top with the line between rows.
        const auto& top = continued && !b.top ? b.bottom : b.top;
        if (!cell.merged || continued) border_line(out.items, top, cell.x, cell.top_line, cell.x + cell.w, cell.top_line);
        border_line(out.items, b.left, cell.x, 0, cell.x, height);
        border_line(out.items, b.right, cell.x + cell.w, 0, cell.x + cell.w, height);
        if (cut_edge || cell.bottom) {
            const float y = height - (cut_edge ? std::max(cell.bottom_line, row.cut_line / 2) : cell.bottom_line);
            border_line(out.items, b.bottom, cell.x, y, cell.x + cell.w, y);
        }
    }
    out.height = height;
    return out;
}

BoxLayout row_content(const RowBox& row, bool lift) {
    RowCut whole;
    whole.from.assign(row.cells.size(), 0);
    whole.to.assign(row.cells.size(), kRowEnd);
    return row_part(row, whole, row.height, false, false, lift);
}

std::vector<Item> row_closing_lines(const RowBox& row) {
    std::vector<Item> out;
    for (const CellBox& cell : row.cells)
        if (!cell.bottom && cell.inset <= 0) border_line(out, cell.borders.bottom, cell.x, 0, cell.x + cell.w, 0);
    return out;
}

}  // namespace engine::pages
