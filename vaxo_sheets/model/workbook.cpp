/*
 * Stores a sheet as a vector of rows indexed by row number. Each row is a vector of (column, cell)
 * pairs kept sorted by column, so lookups bisect and appends in column order are cheap. A cell
 * without its own style takes its row's style, else that of the column range containing it, else
 * record 0. The workbook finds sheets by name and keeps formulas in a table that cells reference
 * by 1-based index, with 0 meaning none. Formula texts are printed with the current sheet names,
 * and erasing a cell trims trailing empty rows.
 */
#include "vaxo_sheets/model/workbook.h"

#include <algorithm>

namespace vaxo_sheets::model {

// ---- Rows ----

namespace {

// Comparator for lower_bound over a row's cells by column.
auto col_less = [](const ColCell& cell, std::uint32_t col) { return cell.first < col; };

}  // namespace

// A column above the last is answered without searching.
const Cell* Row::find(std::uint32_t col) const {
    // Cells usually arrive in order, so check the last one before bisecting.
    if (cells.empty() || cells.back().first < col) return nullptr;
    const auto it = std::lower_bound(cells.begin(), cells.end(), col, col_less);
    return it != cells.end() && it->first == col ? &it->second : nullptr;
}

// The mutable overload reuses the const search.
Cell* Row::find(std::uint32_t col) { return const_cast<Cell*>(static_cast<const Row*>(this)->find(col)); }

// Returns the cell at col, creating an empty one if needed. A column above the last is appended;
// any other goes in at its sorted place. Inserting into the vector can move the row's other cells,
// so references taken earlier may no longer hold.
Cell& Row::at(std::uint32_t col) {
    if (cells.empty() || cells.back().first < col) {
        cells.emplace_back(col, Cell{});
        return cells.back().second;
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), col, col_less);
    if (it != cells.end() && it->first == col) return it->second;
    return cells.insert(it, ColCell(col, Cell{}))->second;
}

// Returns false when the row has no cell at col.
bool Row::erase(std::uint32_t col) {
    const auto it = std::lower_bound(cells.begin(), cells.end(), col, col_less);
    if (it == cells.end() || it->first != col) return false;
    cells.erase(it);
    return true;
}

// ---- Sheets ----

std::string_view sheet_kind_text(SheetKind kind) {
    switch (kind) {
        case SheetKind::Sheet: return "sheet";
        case SheetKind::Other: return "other";
        case SheetKind::External: return "external";
    }
    // Reached only for a value outside the enumerators.
    return "other";
}

std::string_view sheet_state_text(SheetState state) {
    switch (state) {
        case SheetState::Visible: return "visible";
        case SheetState::Hidden: return "hidden";
        case SheetState::VeryHidden: return "veryHidden";
    }
    return "visible";
}

// An empty attribute means visible; an unknown word gives no state.
std::optional<SheetState> parse_sheet_state(std::string_view text) {
    if (text.empty() || text == "visible") return SheetState::Visible;
    if (text == "hidden") return SheetState::Hidden;
    if (text == "veryHidden") return SheetState::VeryHidden;
    return std::nullopt;
}

const Cell* Sheet::cell(std::uint32_t row, std::uint32_t col) const {
    return row < rows.size() ? rows[row].find(col) : nullptr;
}

Cell* Sheet::cell(std::uint32_t row, std::uint32_t col) {
    return row < rows.size() ? rows[row].find(col) : nullptr;
}

// Grows the row list to reach row.
Row& Sheet::row_at(std::uint32_t row) {
    if (row >= rows.size()) rows.resize(static_cast<std::size_t>(row) + 1);
    return rows[row];
}

Cell& Sheet::put(std::uint32_t row, std::uint32_t col) { return row_at(row).at(col); }

// An existing cell is returned as is. A new one takes the style its row or column would give it,
// unlike put, which leaves the new cell's default style.
Cell& Sheet::put_formatted(std::uint32_t row, std::uint32_t col) {
    if (Cell* c = cell(row, col)) return *c;
    const std::uint32_t style = inherited_style(row, col);
    Cell& c = put(row, col);
    c.style = style;
    return c;
}

void Sheet::erase(std::uint32_t row, std::uint32_t col) {
    if (row >= rows.size()) return;
    rows[row].erase(col);
    trim_rows();
}

// Removes a cell only when it holds nothing and its style is the one it would inherit anyway, so
// the sheet reads the same without it.
void Sheet::drop_if_plain(std::uint32_t row, std::uint32_t col) {
    const Cell* c = cell(row, col);
    if (c && c->value.is_empty() && !c->has_formula() && c->style == inherited_style(row, col)) erase(row, col);
}

void Sheet::trim_rows() {
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
}

// Uses each row's last cell as its highest column, relying on the sorted order: a cell in column 7
// gives 8.
std::uint32_t Sheet::used_cols() const {
    std::uint32_t n = 0;
    for (const Row& r : rows)
        if (!r.cells.empty()) n = std::max(n, r.cells.back().first + 1);
    return n;
}

std::uint32_t Sheet::style_at(std::uint32_t row, std::uint32_t col) const {
    if (const Cell* c = cell(row, col)) return c->style;
    return inherited_style(row, col);
}

// A styled row wins over any column style. column_styles is searched as ranges sorted by first
// column. Example: with ranges 2–4 and 8–9, upper_bound finds 8–9 for column 5. Stepping back
// gives 2–4, which does not contain 5, so the result is 0.
std::uint32_t Sheet::inherited_style(std::uint32_t row, std::uint32_t col) const {
    if (row < rows.size() && rows[row].has_style) return rows[row].style;
    const auto it = std::upper_bound(column_styles.begin(), column_styles.end(), col,
                                     [](std::uint32_t c, const ColumnStyle& s) { return c < s.first; });
    if (it != column_styles.begin()) {
        const ColumnStyle& s = *(it - 1);
        if (col >= s.first && col <= s.last) return s.style;
    }
    return 0;
}

// ---- Workbook ----

std::optional<std::uint32_t> Workbook::sheet_index(std::string_view name) const {
    // Returns the first sheet whose name compares equal under cmp_text.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (cmp_text(sheets[i].name, name) == 0) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

// Sheets of the External kind are not counted.
std::uint32_t Workbook::own_sheet_count() const {
    std::uint32_t n = 0;
    for (const Sheet& s : sheets)
        if (s.kind != SheetKind::External) ++n;
    return n;
}

formula::ParseContext Workbook::parse_context() const {
    formula::ParseContext context;
    // The lambda keeps a pointer to this workbook, so the context must not outlive it.
    context.sheets = [this](std::string_view name) { return sheet_index(name); };
    return context;
}

formula::SheetNamer Workbook::sheet_namer() const {
    return [this](std::uint32_t index) {
        // An index past the list prints as "Sheet" plus index+1: index 3 gives "Sheet4".
        return index < sheets.size() ? sheets[index].name : "Sheet" + std::to_string(index + 1);
    };
}

const FormulaEntry* Workbook::formula_of(const Cell& cell) const {
    // Refs are 1-based; 0 and refs past the table give null.
    if (cell.formula == 0 || cell.formula > formulas.size()) return nullptr;
    return &formulas[cell.formula - 1];
}

FormulaEntry* Workbook::formula_of(const Cell& cell) {
    if (cell.formula == 0 || cell.formula > formulas.size()) return nullptr;
    return &formulas[cell.formula - 1];
}

std::uint32_t Workbook::add_formula(FormulaEntry entry) {
    formulas.push_back(std::move(entry));
    // The new size is the new entry's 1-based ref.
    return static_cast<std::uint32_t>(formulas.size());
}

std::string Workbook::formula_input(const Cell& cell) const {
    const FormulaEntry* f = formula_of(cell);
    if (!f) return "";
    // Without a parsed expression, the stored text is shown.
    if (!f->expr) return "=" + f->text;
    // Printed afresh: sheet names may have changed since, and a member of
    // a shared formula shows its own, shifted references.
    formula::TextOptions options;
    options.row_shift = f->row_shift;
    options.col_shift = f->col_shift;
    options.namer = sheet_namer();
    return "=" + formula::to_text(*f->expr, options);
}

// Rewrites each parsed formula's stored text with the current sheet names and no shift; entries
// without an expression keep their text.
void Workbook::refresh_formula_texts() {
    const formula::SheetNamer namer = sheet_namer();
    for (FormulaEntry& f : formulas) {
        if (!f.expr) continue;
        formula::TextOptions options;
        options.namer = namer;
        f.text = formula::to_text(*f.expr, options);
    }
}

}  // namespace vaxo_sheets::model
