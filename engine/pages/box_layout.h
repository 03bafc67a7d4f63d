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

// Cell margins (left, top, right, bottom) from the defaults, the table
// style chain, the table and the cell.
struct Margins {
    float left = 5.4f, top = 0, right = 5.4f, bottom = 0;
};

// One laid-out cell, kept apart from its row so that the row can be cut
// between pages at the lines of its cells.
struct CellBox {
    BoxLayout content;          // relative to the content's top-left corner
    std::vector<float> breaks;  // content y (ascending) where the cell may be cut
    float x = 0, w = 0;         // relative to the table's column origin
    Margins m;                  // with the room the row's top and bottom lines take
    float top_line = 0;         // where the top line's middle is below the cell's top
    float bottom_line = 0;      // where the bottom line's middle is above the cell's bottom
    float inset = 0;            // cell spacing: shading and lines drawn this far inside
    float merged_bottom = 0;    // first cell of a vertical merge: room of the merge's bottom line
    std::optional<styles::Rgb> fill;
    styles::Borders borders;  // top, bottom, left and right as drawn
    bool merged = false;      // w:vMerge "continue": no top line
    bool placed = false;      // a share of a vertically merged cell, placed in the row already
    bool bottom = false;      // draws its bottom line: the row below draws none there
    char valign = 't';        // 't', 'c' or 'b'
};

// One laid-out table row.
struct RowBox {
    std::vector<CellBox> cells;
    float height = 0;
    float min_height = 0;     // w:trHeight "atLeast": the row's parts together
    float cut_line = 0;       // room the cells' bottom lines take where the row is cut
    bool header = false;      // w:tblHeader: repeated at the top of each page
    bool cant_split = false;  // w:cantSplit, or an exact height: moves whole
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

Margins cell_margins(const document::Document& doc, const model::Table& table, const model::Cell* cell);

// w:gridSpan of a cell, clamped to 1..63.
int grid_span(const model::Cell& cell);
// The table's w:tblStyle, if any.
std::optional<std::string_view> table_style_id(const model::Table& table);

}  // namespace engine::pages
