// Layout without pagination: headers, footers, table cells, notes and text
// boxes stack their blocks top to bottom in one box of a given width.
// Tables are laid out here too; the pager takes their rows one by one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/flow.h"

namespace engine::pages {

// Stacks `blocks` in a box `width` wide. Paths of the paragraphs inside
// start with `prefix`; lines carry the story key `story`.
BoxLayout free_layout(Flow& flow, const document::Blocks& blocks, float width, const std::string& story,
                      const Path& prefix, std::optional<std::string_view> table_style = std::nullopt);

// One laid-out table row: its cells' content relative to the row's top and
// the table's column origin.
struct RowBox {
    BoxLayout content;
    float height = 0;
    bool header = false;  // w:tblHeader: repeated at the top of each page
};

struct TableLayout {
    std::vector<RowBox> rows;
    std::vector<float> xs;  // column boundaries relative to the column's left
};

// Lays out every row of a table that sits in a column `available` wide.
TableLayout layout_table(Flow& flow, const model::Table& table, float available, const std::string& story,
                         const Path& table_path);

// A table laid out whole, as tables inside boxes are.
BoxLayout layout_table_free(Flow& flow, const model::Table& table, float available, const std::string& story,
                            const Path& table_path);

// Column widths of a table (points), and its x within the column.
struct TableGeometry {
    std::vector<float> widths;
    float x = 0;
};
TableGeometry table_geometry(const document::Document& doc, const model::Table& table, float available);

// Cell margins (left, top, right, bottom) from the defaults, the table
// style chain, the table and the cell.
struct Margins {
    float left = 5.4f, top = 0, right = 5.4f, bottom = 0;
};
Margins cell_margins(const document::Document& doc, const model::Table& table, const model::Cell* cell);

// w:gridSpan of a cell, clamped to 1..63.
int grid_span(const model::Cell& cell);
// The table's w:tblStyle, if any.
std::optional<std::string_view> table_style_id(const model::Table& table);

}  // namespace engine::pages
