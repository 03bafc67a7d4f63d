// Table rows cut between pages: where a row may be cut, the parts it is
// cut into, and the lines that close a part at a page end.
#pragma once

#include <optional>
#include <vector>

#include "engine/pages/box_layout.h"

namespace engine::pages {

// Where each cell of a row part begins and ends, in content y; a part
// ending at kRowEnd holds the rest of that cell.
constexpr float kRowEnd = 1e30f;
struct RowCut {
    std::vector<float> from, to;
};

// The whole row drawn with its top at y 0, relative to the column origin.
// `lift`: the row does not follow the row above on the page, so a merged
// cell's line that began in that row begins at this row's top instead.
BoxLayout row_content(const RowBox& row, bool lift = false);

// The tallest part of `row` that starts at `from` and fits in `room`
// points: each cell ends at its last break that fits, or holds its rest
// when that fits. `force` makes every unfinished cell take at least its
// next break, so that a part on an otherwise empty page always advances.
// A part that stops short of the row's end keeps room for the lines drawn
// at the cut (the row's cut_line); one that ends the row keeps `closing`
// points, the room of its bottom line when the page ends under it. None
// when no cell would advance.
std::optional<RowCut> cut_row(const RowBox& row, const std::vector<float>& from, float room, bool force,
                              float closing = 0);
// The height of a part of `row`; `rest_min` is what is left of the row's
// minimum height.
float row_part_height(const RowBox& row, const RowCut& cut, float rest_min);
// A part of the row `height` tall with its top at y 0. A `continued` part
// closes its top like the row's bottom when the row has no top line; a
// part ending at a cut (`cut_edge`) draws every cell's bottom line.
BoxLayout row_part(const RowBox& row, const RowCut& cut, float height, bool continued, bool cut_edge,
                   bool lift = false);
// The bottom lines a row leaves to the row below, drawn at y 0: for a row
// that ends a column or page.
std::vector<Item> row_closing_lines(const RowBox& row);

// Where a cell's content may be cut: below each of its lines and nested
// tables, but never inside a nested table (those move whole) nor where the
// widow or keep rules of a paragraph forbid it.
std::vector<float> cell_breaks(const BoxLayout& content);
// The content of a cell from y `a` up to `b`, left in place: a vertically
// merged cell's share in one of its rows. A line goes with the row it ends
// in, so that it moves with that row to the next page.
BoxLayout cell_share(const BoxLayout& content, float a, float b);

}  // namespace engine::pages
