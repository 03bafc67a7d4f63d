// SheetBook: one open workbook as the interface and the command line drive
// it. It owns the model, the undo history, the modified flag and the clock
// reading used by the volatile date functions; every change follows one
// pattern: record, change, commit, recalculate. Structured answers are JSON
// text; failures are the user's one-sentence message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vaxo_core/base/result.h"
#include "vaxo_sheets/calc/recalc.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::book {

using vaxo_core::Bytes;
using vaxo_core::Result;
using vaxo_core::Status;

// The local wall clock as milliseconds since 1970-01-01 in local time (UTC
// milliseconds minus the time-zone offset). Tests pass a fixed one.
using LocalClock = std::function<double()>;
LocalClock system_clock();

// A local-time millisecond count as a 1900-system serial date.
double serial_from_local_ms(double local_ms);

class SheetBook {
public:
    // A blank workbook with one sheet "Sheet1".
    SheetBook();
    explicit SheetBook(LocalClock clock);
    // A workbook read or built elsewhere (command line, tests).
    SheetBook(model::Workbook book, LocalClock clock);

    // Replaces the workbook with the file's; a failure keeps the old one.
    Status open(std::span<const std::uint8_t> bytes);
    // The whole file; clears the modified flag.
    Result<Bytes> save();
    // The same bytes, the modified flag unchanged.
    Result<Bytes> snapshot() const;
    void touch() { modified_ = true; }

    // {"sheets":[{"name","state","kind","tab"?}],"active","styles","macros","modified","undo","redo"}
    std::string info() const;

    Status set_cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, std::string_view text);
    std::string cell_input(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;
    // The explanation of the cell's error, "" when it holds none.
    std::string explain(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;

    // The value as displayed through its number format, and that format.
    std::string display(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;
    std::string format_code(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;

    // The cell-format table as the grid paints it (JSON array).
    std::string styles() const;
    // The stored cells of a range as the grid paints them: one array per
    // cell [row, col, text, format, kind, format colour, General number, overlay].
    // Empty cells appear only where their format differs from the one
    // their row or column gives (see layout).
    std::string cells(std::uint32_t sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                      std::uint32_t c1) const;
    // The sheet's geometry: column widths, row heights, merges, panes...,
    // and the formats of whole rows ("rowStyles": [row, format]) and columns
    // ("colStyles": [first, last, format]) that empty cells show.
    std::string layout(std::uint32_t sheet) const;

    // Empties values and formulas of a range (formats stay); one undo step.
    Status clear(std::uint32_t sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1);

    // Renames a sheet: the name rules, then every formula, defined name,
    // rule and validation formula and link location that names it.
    Status rename_sheet(std::uint32_t sheet, std::string_view name);

    // Sheet tabs. Deleting, moving, adding and duplicating keep every
    // formula pointing at the sheets it named (#REF! for a deleted one).
    Result<std::uint32_t> add_sheet(std::uint32_t after);
    Result<std::uint32_t> duplicate_sheet(std::uint32_t sheet);
    Status delete_sheet(std::uint32_t sheet);
    Status move_sheet(std::uint32_t sheet, std::uint32_t to);
    Status set_sheet_hidden(std::uint32_t sheet, bool hidden);

    bool undo();
    bool redo();
    bool modified() const { return modified_; }
    std::uint64_t edits() const { return edits_; }
    std::uint64_t styles_version() const { return styles_version_; }

    // Recomputes every formula (also done after each change).
    void recalc();

    const model::Workbook& workbook() const { return book_; }
    // The serial date "now" stands for in the last calculation (1900 system).
    double now_serial() const { return now_; }

private:
    LocalClock clock_;
    model::Workbook book_;
    model::History history_;
    bool modified_ = false;
    std::uint64_t edits_ = 0;
    std::uint64_t styles_version_ = 0;
    double now_ = 0;
    // Remembers the cells written since the last calculation: a value
    // typed into a spill area blocks the spill instead of being overwritten.
    calc::Calculator calc_;

    void reset(model::Workbook book);
    void read_clock();
    void commit(model::Step step, bool styles_changed);
    bool step_history(bool forward);
    struct Regroup;
    Status regroup(Regroup plan);
    // Check that runs before an edit: the sheet exists and may be edited.
    Status editable(std::uint32_t sheet) const;
};

// The name rules for sheets; the sentence for the first one broken, or ok.
// `except` is the sheet being renamed (its own name is no clash).
Status check_sheet_name(const model::Workbook& book, std::string_view name, std::uint32_t except);

}  // namespace vaxo_sheets::book
