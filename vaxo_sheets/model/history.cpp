// Undo records: capturing the present state of what a change touches,
// putting a record back, and the two stacks of steps.
#include <algorithm>

#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::model {

namespace {

// Joins several lambdas into one callable whose call operators overload each other, so a single
// std::visit can handle every snapshot alternative.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Deduction guide that lets Overload{...} take its base types from the lambdas it is built from.
template <class... F>
Overload(F...) -> Overload<F...>;

// Copies the rows from first to first+count-1 that exist. Rows past the sheet's end are not
// stored, so snap.rows can be shorter than count: with 5 rows, first 3 and count 4, only rows 3
// and 4 are copied. An unknown sheet gives a snapshot with no rows.
RowsSnap capture_rows(const Workbook& book, std::uint32_t sheet, std::uint32_t first, std::uint32_t count) {
    RowsSnap snap{sheet, first, count, {}};
    if (sheet >= book.sheets.size()) return snap;
    const auto& rows = book.sheets[sheet].rows;
    // The 64-bit sum keeps first+count from wrapping past the 32-bit range.
    for (std::uint64_t r = first; r < std::uint64_t{first} + count && r < rows.size(); ++r)
        snap.rows.push_back(rows[r]);
    return snap;
}

}  // namespace

// Takes each sheet's name, state, tab colour and tree in list order, plus the defined names and
// the active tab, but no cells.
SheetPropsSnap capture_sheet_props(const Workbook& book) {
    SheetPropsSnap snap;
    for (const Sheet& s : book.sheets) snap.sheets.push_back({s.name, s.state, s.tab_color, s.xml});
    snap.names = book.names;
    snap.active_tab = book.active_tab;
    return snap;
}

// An absent sheet or cell leaves cell empty, which restore reads as "erase this cell".
CellSnap capture_cell(const Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    CellSnap snap{sheet, row, col, std::nullopt};
    if (sheet < book.sheets.size())
        if (const Cell* c = book.sheets[sheet].cell(row, col)) snap.cell = *c;
    return snap;
}

// Reads the present state of whatever `like` covers, using the same alternative and the same
// sheet, cell, rows or part. The result can then stand in for `like` later.
Snap capture(const Workbook& book, const Snap& like) {
    return std::visit(
        Overload{
            [&](const CellSnap& s) -> Snap { return capture_cell(book, s.sheet, s.row, s.col); },
            [&](const SheetTreeSnap& s) -> Snap {
                // An unknown sheet index yields an empty tree.
                return SheetTreeSnap{s.sheet, s.sheet < book.sheets.size() ? book.sheets[s.sheet].xml : xml::XmlDoc{}};
            },
            [&](const RowsSnap& s) -> Snap { return capture_rows(book, s.sheet, s.first, s.count); },
            [&](const WorkbookPartSnap&) -> Snap { return WorkbookPartSnap{book.workbook_xml}; },
            [&](const PackagePartSnap& s) -> Snap {
                PackagePartSnap out{s.name, std::nullopt};
                // A missing part is recorded as no bytes, so restoring the record removes the
                // part.
                if (const Bytes* b = book.package.get(s.name)) out.bytes = *b;
                return out;
            },
            [&](const SheetListSnap&) -> Snap { return SheetListSnap{book.sheets, book.names, book.active_tab}; },
            [&](const SheetPropsSnap&) -> Snap { return capture_sheet_props(book); },
        },
        like);
}

// Returns the state it overwrote, captured before any change, so restoring the returned snapshot
// undoes this restore. Undo and redo rely on this to build each other's steps.
Snap restore(Workbook& book, const Snap& snap) {
    Snap replaced = capture(book, snap);
    std::visit(Overload{
                   [&](const CellSnap& s) {
                       if (s.sheet >= book.sheets.size()) return;
                       Sheet& sheet = book.sheets[s.sheet];
                       if (s.cell) {
                           Cell& c = sheet.put(s.row, s.col);
                           c = *s.cell;
                           // A restored formula computes again with the workbook.
                           if (c.has_formula()) c.calc = CalcState::Stale;
                       } else {
                           // Erasing also trims trailing empty rows.
                           sheet.erase(s.row, s.col);
                       }
                   },
                   [&](const SheetTreeSnap& s) {
                       if (s.sheet < book.sheets.size()) book.sheets[s.sheet].xml = s.xml;
                   },
                   [&](const RowsSnap& s) {
                       if (s.sheet >= book.sheets.size()) return;
                       auto& rows = book.sheets[s.sheet].rows;
                       const std::uint64_t end = std::uint64_t{s.first} + s.count;
                       // Grows the sheet only when the snapshot holds rows beyond its end, so a
                       // snapshot with no stored rows never adds rows.
                       if (!s.rows.empty() && rows.size() < s.first + s.rows.size())
                           rows.resize(s.first + s.rows.size());
                       for (std::uint64_t r = s.first; r < end && r < rows.size(); ++r) {
                           const std::size_t i = static_cast<std::size_t>(r - s.first);
                           // Rows in the range with no stored row become empty. Example: first 3,
                           // count 4 and two stored rows on a 4-row sheet. The resize makes 5
                           // rows, rows 3 and 4 are set, and rows 5 and 6 lie past the end, so
                           // nothing is done for them.
                           rows[r] = i < s.rows.size() ? s.rows[i] : Row{};
                       }
                       // Empty rows left at the end are dropped again.
                       book.sheets[s.sheet].trim_rows();
                   },
                   [&](const WorkbookPartSnap& s) { book.workbook_xml = s.xml; },
                   [&](const PackagePartSnap& s) {
                       if (s.bytes) book.package.set(s.name, *s.bytes);
                       else book.package.remove(s.name);
                   },
                   [&](const SheetListSnap& s) {
                       // Replaces the whole list, cells included.
                       book.sheets = s.sheets;
                       book.names = s.names;
                       book.active_tab = s.active_tab;
                   },
                   [&](const SheetPropsSnap& s) {
                       // Recorded against this very list of sheets.
                       if (s.sheets.size() == book.sheets.size()) {
                           for (std::size_t i = 0; i < s.sheets.size(); ++i) {
                               Sheet& sheet = book.sheets[i];
                               sheet.name = s.sheets[i].name;
                               sheet.state = s.sheets[i].state;
                               sheet.tab_color = s.sheets[i].tab_color;
                               sheet.xml = s.sheets[i].xml;
                           }
                       }
                       // Names and the active tab come back even when the sheet count differs and
                       // the per-sheet fields were skipped.
                       book.names = s.names;
                       book.active_tab = s.active_tab;
                   },
               },
               snap);
    return replaced;
}

// ---- History ----

namespace {

// Restores a step newest record first; the replaced states come back in
// the step's own order.
Step restore_step(Workbook& book, const Step& step) {
    Step replaced(step.size());
    // Going backwards means that when two records cover the same thing, the earlier one is applied
    // last and wins. That record was taken before any of the step's changes. Each replaced state
    // keeps its record's index, so restoring the result in reverse undoes this again.
    for (std::size_t i = step.size(); i-- > 0;) replaced[i] = restore(book, step[i]);
    return replaced;
}

}  // namespace

// Oldest steps fall off the front once more than kMaxSteps are held. A new change empties the redo
// stack, since those steps were recorded against states that no longer follow.
void History::commit(Step step) {
    undo_.push_back(std::move(step));
    while (undo_.size() > kMaxSteps) undo_.pop_front();
    redo_.clear();
}

// Returns false and leaves the book alone when there is nothing to undo. Otherwise the states it
// overwrote become the next redo step.
bool History::undo(Workbook& book) {
    if (undo_.empty()) return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(restore_step(book, step));
    return true;
}

// Mirrors undo. The undo stack is capped again because redo adds to it, while the rest of the redo
// stack stays.
bool History::redo(Workbook& book) {
    if (redo_.empty()) return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(restore_step(book, step));
    while (undo_.size() > kMaxSteps) undo_.pop_front();
    return true;
}

void History::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace vaxo_sheets::model
