// The workbook model: the package a file was read from, its styles, its
// sheets with their rows and cells, defined names and the formula table
// cells point into. Reading and writing files lives in xlsx/, computing
// formulas in calc/; this layer only holds the data and the small rules
// every layer shares (cell lookup, styles of a cell, typed input, undo).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/xml/xml.h"
#include "vaxo_sheets/formula/expr.h"
#include "vaxo_sheets/formula/parser.h"
#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::model {

namespace xml = vaxo_core::xml;
using vaxo_core::Bytes;

// ---- Cells and rows ----

enum class CalcState : std::uint8_t { Done = 0, Stale = 1, Busy = 2 };

struct Cell {
    Value value;                // a formula cell holds its last result
    std::uint32_t formula = 0;  // formula table index + 1; 0 for a plain value
    std::uint32_t style = 0;    // Xf index; 32-bit, files may hold more than 65,535 records
    CalcState calc = CalcState::Done;

    bool has_formula() const { return formula != 0; }
    // Nothing worth keeping: no value, no formula, default style.
    bool blank() const { return value.is_empty() && formula == 0 && style == 0; }
};

using ColCell = std::pair<std::uint32_t, Cell>;

struct Row {
    std::vector<ColCell> cells;  // sorted by column, no duplicates
    float height = 0;            // custom height in points; 0 for the default
    bool hidden = false;
    bool has_style = false;      // the row carries a format of its own
    std::uint32_t style = 0;
    // The file's <row> attributes other than "r", written back as read.
    std::shared_ptr<const std::vector<xml::Attribute>> file_attrs;

    const Cell* find(std::uint32_t col) const;
    Cell* find(std::uint32_t col);
    // The cell at col, inserted (empty, style 0) when missing.
    Cell& at(std::uint32_t col);
    // Removes the cell; false when there was none.
    bool erase(std::uint32_t col);
    // Nothing in it and nothing about it worth writing.
    bool empty() const { return cells.empty() && height == 0 && !hidden && !has_style && !file_attrs; }
};

// ---- Formulas ----

struct FormulaEntry {
    std::string text;       // normalised, without the leading "="
    formula::ExprPtr expr;  // null: the file's text could not be read; kept, never recalculated
    std::int32_t row_shift = 0;  // applied to relative references (shared formulas)
    std::int32_t col_shift = 0;
    bool spills = false;        // the result is an array that spills (dynamic array)
    bool legacy_array = false;  // fills exactly its recorded range (array formula without "cm")
    // The area the result occupies, anchored at the cell: 0 x 0 when it
    // does not spill or has not spilled yet.
    std::uint32_t spill_rows = 0;
    std::uint32_t spill_cols = 0;
    // File details kept for writing back: the <f> attributes and the
    // cell's "cm" attribute (dynamic-array marker).
    std::vector<xml::Attribute> file_attrs;
    std::string cell_meta;
};

struct DefinedName {
    std::string name;
    std::optional<std::uint32_t> scope;  // a sheet index, or the whole workbook
    std::string formula;                 // without "="
    std::vector<xml::Attribute> file_attrs;  // hidden, comment... kept as read
};

// ---- Styles ----

struct Color {
    std::string rgb;        // "FF112233" as written; empty when none
    std::int32_t theme = -1;
    std::int32_t indexed = -1;
    double tint = 0;
    bool automatic = false;
    bool empty() const { return rgb.empty() && theme < 0 && indexed < 0 && !automatic; }
    friend bool operator==(const Color&, const Color&) = default;
};

struct Font {
    double size = 11;
    bool bold = false;
    bool italic = false;
    std::string underline;  // "", "single", "double"...
    bool strike = false;
    Color color;
    std::string name = "Calibri";
    std::string scheme;
    friend bool operator==(const Font&, const Font&) = default;
};

struct Fill {
    std::string pattern;  // "none", "solid", "gray125"...
    Color fg;
    Color bg;
    friend bool operator==(const Fill&, const Fill&) = default;
};

struct BorderSide {
    std::string style;  // "", "thin", "medium"...
    Color color;
    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Border {
    BorderSide left, right, top, bottom;
    friend bool operator==(const Border&, const Border&) = default;
};

// One cell-format record.
struct Xf {
    std::uint32_t num_fmt_id = 0;
    std::uint32_t font_id = 0;
    std::uint32_t fill_id = 0;
    std::uint32_t border_id = 0;
    bool apply_number_format = false;
    bool apply_font = false;
    bool apply_fill = false;
    bool apply_border = false;
    bool apply_alignment = false;
    std::string horizontal;
    std::string vertical;
    bool wrap = false;
    std::uint32_t indent = 0;
    friend bool operator==(const Xf&, const Xf&) = default;
};

struct Styles {
    std::map<std::uint32_t, std::string> num_fmts;  // custom codes by id
    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    std::vector<Xf> xfs;                     // cellXfs
    std::vector<std::uint32_t> theme_colors;  // 0xRRGGBB, scheme order
    std::string part;                        // the styles part; empty when the file has none
    xml::XmlDoc xml;                         // its tree, edited in place
    bool xml_changed = false;                // the tree must be written back

    // The number format code of a record ("General" for unknown records
    // and ids without a code).
    std::string format_code(std::uint32_t xf) const;
    // The record equal to `xf` but with format `code`: an existing one, or
    // a new one added to the table and to the tree (a new code gets the
    // next free id from 164). Returns `xf` itself when nothing changes.
    std::uint32_t with_numfmt(std::uint32_t xf, std::string_view code);
};

// ---- Sheets ----

enum class SheetKind : std::uint8_t { Sheet, Other, External };
enum class SheetState : std::uint8_t { Visible, Hidden, VeryHidden };

std::string_view sheet_kind_text(SheetKind kind);    // "sheet", "other", "external"
std::string_view sheet_state_text(SheetState state);  // "visible", "hidden", "veryHidden"
std::optional<SheetState> parse_sheet_state(std::string_view text);

// A run of columns sharing a format (from the file's <cols>).
struct ColumnStyle {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t style = 0;
};

struct Sheet {
    std::string name;
    SheetState state = SheetState::Visible;
    SheetKind kind = SheetKind::Sheet;
    std::string tab_color;  // six hex digits, empty for none
    std::string part;       // path in the package; empty for external or not yet written
    xml::XmlDoc xml;        // the worksheet tree with an empty <sheetData/>
    bool is_protected = false;
    std::vector<Row> rows;  // indexed by row number, as long as the last row used
    std::vector<ColumnStyle> column_styles;  // sorted, not overlapping
    std::uint64_t file_fingerprint = 0;      // xlsx's own mark for untouched sheets

    const Cell* cell(std::uint32_t row, std::uint32_t col) const;
    Cell* cell(std::uint32_t row, std::uint32_t col);
    // The row, growing the vector when needed (row < kMaxRows).
    Row& row_at(std::uint32_t row);
    // The cell, inserted when missing.
    Cell& put(std::uint32_t row, std::uint32_t col);
    // The cell, inserted with the format of its position (its row's or
    // column's) when missing: what a value arriving in an empty cell gets.
    Cell& put_formatted(std::uint32_t row, std::uint32_t col);
    // Removes the cell and trims empty rows at the end.
    void erase(std::uint32_t row, std::uint32_t col);
    // Removes the cell when it holds nothing and its format is the one its
    // position has without it.
    void drop_if_plain(std::uint32_t row, std::uint32_t col);
    void trim_rows();

    std::uint32_t used_rows() const { return static_cast<std::uint32_t>(rows.size()); }
    std::uint32_t used_cols() const;  // highest used column + 1
    // The format of a position: the cell's, else its row's, else its column's, else 0.
    std::uint32_t style_at(std::uint32_t row, std::uint32_t col) const;
    // The same without the cell: its row's, else its column's, else 0.
    std::uint32_t inherited_style(std::uint32_t row, std::uint32_t col) const;
    bool row_hidden(std::uint32_t row) const { return row < rows.size() && rows[row].hidden; }
};

// ---- The workbook ----

struct Workbook {
    vaxo_core::package::Package package;
    Styles styles;
    std::vector<Sheet> sheets;  // tab order, then external sheets
    std::vector<DefinedName> names;
    std::vector<FormulaEntry> formulas;
    std::string workbook_part;  // "xl/workbook.xml"
    xml::XmlDoc workbook_xml;
    bool date1904 = false;
    std::uint32_t active_tab = 0;

    // A sheet by name, without case (external sheets included).
    std::optional<std::uint32_t> sheet_index(std::string_view name) const;
    // Sheets of the workbook itself (external ones follow them).
    std::uint32_t own_sheet_count() const;
    // What the formula parser needs to resolve sheet names.
    formula::ParseContext parse_context() const;
    // Sheet index to its present name (for printing formulas).
    formula::SheetNamer sheet_namer() const;

    const FormulaEntry* formula_of(const Cell& cell) const;
    FormulaEntry* formula_of(const Cell& cell);
    // Appends an entry and returns the value to store in Cell::formula.
    std::uint32_t add_formula(FormulaEntry entry);
    // The cell's formula as the user edits it ("=" + text), "" for none.
    std::string formula_input(const Cell& cell) const;
    // Prints every readable formula's text again (after sheet renames).
    void refresh_formula_texts();
};

// ---- Typed input ----

// What a typed text becomes.
struct Input {
    enum class Kind : std::uint8_t { Clear, Value, Formula, Refused };
    Kind kind = Kind::Clear;
    Value value;             // Value
    std::string format;      // Value: suggested number format code, or ""
    formula::ExprPtr expr;   // Formula
    std::string message;     // Refused: the sentence for the user
};

// The input rules: apostrophe text, formulas after "=" (or "+" and a letter
// or "("), logicals, errors, dates and times, numbers (keeping 007, long
// digit strings and 12E3 as text), else text as typed. Dates come out as
// serials of the workbook's date system.
Input read_input(std::string_view text, const formula::ParseContext& context, bool date1904 = false);

// The text a cell is edited from.
std::string cell_input(const Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col);

// Whether a format code shows dates or times.
bool is_date_code(std::string_view code);

// ---- Undo records ----

// The saved state of one cell; `cell` empty when no cell existed.
struct CellSnap {
    std::uint32_t sheet = 0;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::optional<Cell> cell;
};

// A saved whole object, for structural changes.
struct SheetTreeSnap {  // one sheet's XML tree
    std::uint32_t sheet = 0;
    xml::XmlDoc xml;
};
struct RowsSnap {  // a range of rows of one sheet (rows past the end are absent)
    std::uint32_t sheet = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::vector<Row> rows;
};
struct WorkbookPartSnap {
    xml::XmlDoc xml;
};
struct PackagePartSnap {
    std::string name;
    std::optional<Bytes> bytes;  // empty: the part did not exist
};
struct SheetListSnap {  // the sheets together with the defined names
    std::vector<Sheet> sheets;
    std::vector<DefinedName> names;
    std::uint32_t active_tab = 0;
};

// What a rename or a change of visibility touches, without the cells:
// each sheet's name, state, tab colour and tree, plus the defined names.
struct SheetPropsSnap {
    struct Props {
        std::string name;
        SheetState state = SheetState::Visible;
        std::string tab_color;
        xml::XmlDoc xml;
    };
    std::vector<Props> sheets;
    std::vector<DefinedName> names;
    std::uint32_t active_tab = 0;
};

using Snap = std::variant<CellSnap, SheetTreeSnap, RowsSnap, WorkbookPartSnap, PackagePartSnap, SheetListSnap,
                          SheetPropsSnap>;
using Step = std::vector<Snap>;

// The present state of what a record describes.
Snap capture(const Workbook& book, const Snap& like);
SheetPropsSnap capture_sheet_props(const Workbook& book);
CellSnap capture_cell(const Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col);
// Puts a record back and returns the record of the state it replaced.
Snap restore(Workbook& book, const Snap& snap);

// The undo and redo stacks.
class History {
public:
    static constexpr std::size_t kMaxSteps = 200;

    // A committed change: onto the undo stack (dropping the oldest beyond
    // kMaxSteps), redo emptied.
    void commit(Step step);
    // Restore the newest step; false when there is none.
    bool undo(Workbook& book);
    bool redo(Workbook& book);
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    void clear();

private:
    std::deque<Step> undo_;
    std::vector<Step> redo_;
};

// ---- Writing typed input ----

// Writes typed text into a cell (the format "@" keeps plain input as text;
// a suggested format applies only over General). The cell's previous state
// is appended to `step`. Fails with the user's sentence and changes nothing
// for a formula that cannot be read or a sheet that cannot be edited.
vaxo_core::Status write_input(Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col,
                              std::string_view text, Step& step);

}  // namespace vaxo_sheets::model
