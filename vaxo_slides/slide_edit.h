// Editing calls on a slide's shapes: text, and tables with their cells.
// Shapes are found by their p:cNvPr id; every call is one undo step on the
// deck and a refused call changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "vaxo_slides/deck.h"

namespace vaxo_slides {

// The shape's plain text: paragraphs separated by line feeds, line breaks as U+000B.
Result<std::string> shape_text(const Deck& deck, int slide, int shape_id);
// One paragraph per line; the first paragraph's and first run's formatting stay.
Status set_text(Deck& deck, int slide, int shape_id, std::string_view text);

// A table of empty cells with equal columns and rows filling the frame
// (points); answers the new table's shape id.
Result<int> add_table(Deck& deck, int slide, int rows, int columns, double x, double y, double w, double h);
Result<std::string> cell_text(const Deck& deck, int slide, int table_id, int row, int column);
Status set_cell_text(Deck& deck, int slide, int table_id, int row, int column, std::string_view text);

// Largest tables add_table makes: beyond this a slide table is unreadable anyway.
inline constexpr int kMaxTableRows = 1000;
inline constexpr int kMaxTableColumns = 100;

}  // namespace vaxo_slides
