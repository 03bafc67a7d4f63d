/*
 * Wraps one model::Workbook together with an undo history, a modified flag, an edit counter, a
 * styles version and the last clock reading. The constructors and open() run read_clock, reset and
 * recalc in that order, so every loaded workbook is first calculated against a fresh "now". Each
 * edit checks editable(), reads the clock, writes its changes into a model::Step and tells the
 * calculator which cells were written. commit() then records the step, bumps the counters and
 * recalculates. Undo and redo replay history straight into the workbook and refresh formula texts
 * when the sheet names changed.
 */
#include "vaxo_sheets/book/sheet_book.h"

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "vaxo_sheets/book/validation.h"
#include "vaxo_sheets/format/number_format.h"
#include "vaxo_sheets/functions/library.h"
#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace vaxo_sheets::book {

using nlohmann::json;

// ---- Clock ----

LocalClock system_clock() {
    // Returns a closure rather than a value, so each call of read_clock samples the time anew.
    return [] {
        const auto now = std::chrono::system_clock::now();
        const double utc_ms =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        // Adding the offset moves the UTC count onto the local wall clock: at UTC+2 the offset is
        // 7,200 s, which adds 7,200,000 ms.
        const double offset_s = static_cast<double>(local.tm_gmtoff);  // seconds east of UTC
        return utc_ms + offset_s * 1000.0;
    };
}

// A day is 86,400,000 ms and 25569 is the 1900-system serial of 1970-01-01, so 0 ms maps to
// 25569.0 and noon of a day adds 0.5. The date1904 flag is not consulted here.
double serial_from_local_ms(double local_ms) { return local_ms / 86400000.0 + 25569.0; }

// ---- Life ----

SheetBook::SheetBook() : SheetBook(system_clock()) {}

// calc_ is built from the builtin function table before the body runs. read_clock must come before
// recalc so that volatile functions see this clock's time.
SheetBook::SheetBook(LocalClock clock) : clock_(std::move(clock)), calc_(funcs::builtin_table()) {
    read_clock();
    reset(xlsx::blank_workbook());
    recalc();
}

SheetBook::SheetBook(model::Workbook book, LocalClock clock)
    : clock_(std::move(clock)), calc_(funcs::builtin_table()) {
    read_clock();
    reset(std::move(book));
    recalc();
}

// Every undo step is dropped because it describes the previous workbook. styles_version_ is
// incremented rather than reset, so a caller holding the old table's number sees a different one.
void SheetBook::reset(model::Workbook book) {
    book_ = std::move(book);
    history_.clear();
    modified_ = false;
    edits_ = 0;
    ++styles_version_;  // a new table altogether
}

// Without a clock, now_ stays at serial 0.
void SheetBook::read_clock() { now_ = clock_ ? serial_from_local_ms(clock_()) : 0; }

Status SheetBook::open(std::span<const std::uint8_t> bytes) {
    auto read = xlsx::read_xlsx(bytes);
    // A read failure returns before reset, so the current workbook, its history and its modified
    // flag stay exactly as they were.
    if (!read) return read.error();
    read_clock();
    reset(std::move(read.value()));
    recalc();
    return vaxo_core::ok();
}

Result<Bytes> SheetBook::save() {
    auto bytes = xlsx::write_xlsx(book_);
    // Only a successful write clears the flag; a failed write leaves it set.
    if (bytes) modified_ = false;
    return bytes;
}

Result<Bytes> SheetBook::snapshot() const { return xlsx::write_xlsx(book_); }

// recalc never reads the clock itself, so callers wanting a fresh "now" call read_clock first, as
// every edit path does.
void SheetBook::recalc() {
    calc_.set_now(now_);
    calc_.recalc(book_);
}

// The step's changes are already applied to book_ when this runs; history keeps the step for undo.
// styles_changed bumps styles_version_ so readers of styles() can tell that the table grew.
void SheetBook::commit(model::Step step, bool styles_changed) {
    history_.commit(std::move(step));
    modified_ = true;
    ++edits_;
    if (styles_changed) ++styles_version_;
    recalc();
}

// An out-of-range index, a kind other than Sheet and a protected sheet all get the same
// one-sentence refusal.
Status SheetBook::editable(std::uint32_t sheet) const {
    if (sheet >= book_.sheets.size() || book_.sheets[sheet].kind != model::SheetKind::Sheet ||
        book_.sheets[sheet].is_protected)
        return vaxo_core::fail("This sheet can't be edited.");
    return vaxo_core::ok();
}

// ---- Info ----

std::string SheetBook::info() const {
    json sheets = json::array();
    for (const model::Sheet& s : book_.sheets) {
        // Skipping external sheets shifts positions, so JSON index i matches book_.sheets[i] only
        // while no external sheet comes before it.
        if (s.kind == model::SheetKind::External) continue;
        json one = {{"name", s.name},
                    {"state", std::string(model::sheet_state_text(s.state))},
                    {"kind", s.kind == model::SheetKind::Sheet ? "sheet" : "other"}};
        if (!s.tab_color.empty()) one["tab"] = s.tab_color;
        sheets.push_back(std::move(one));
    }
    const std::uint32_t own = book_.own_sheet_count();
    // The macro part is looked for in the workbook part's folder: for xl/workbook.xml the folder
    // is "xl/", and a part name without a slash gives the package root.
    const std::size_t slash = book_.workbook_part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : book_.workbook_part.substr(0, slash + 1);
    const bool macros = book_.package.has(folder + "vbaProject.bin") || book_.package.has("vaxo/vba.json");
    // active is clamped to own-1, and is 0 when there are no own sheets.
    json out = {
        {"sheets", std::move(sheets)},
        {"active", own == 0 ? 0u : std::min(book_.active_tab, own - 1)},
        {"styles", styles_version_},
        {"macros", macros},
        {"modified", modified_},
        {"undo", history_.can_undo()},
        {"redo", history_.can_redo()},
    };
    return out.dump();
}

// ---- Cells ----

Status SheetBook::set_cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, std::string_view text) {
    if (auto ok = editable(sheet); !ok) return ok;
    read_clock();
    // Validation sees the raw typed text before anything is written, so a refusal leaves no step
    // and no modified flag.
    if (auto allowed = check_validation(book_, calc_, sheet, row, col, text); !allowed) return allowed;
    // A size change in the xfs table detects a format the input added, such as a date format for a
    // typed date.
    const std::size_t xfs_before = book_.styles.xfs.size();
    model::Step step;
    if (auto written = model::write_input(book_, sheet, row, col, text, step); !written) return written;
    calc_.note_edit(sheet, row, col);
    commit(std::move(step), book_.styles.xfs.size() != xfs_before);
    return vaxo_core::ok();
}

Status SheetBook::clear(std::uint32_t sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                        std::uint32_t c1) {
    if (auto ok = editable(sheet); !ok) return ok;
    // An inverted range is a successful no-op, not an error.
    if (r0 > r1 || c0 > c1) return vaxo_core::ok();
    read_clock();
    // Only stored cells can hold anything; collect them first, clearing
    // one may drop cells it spilled into.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> targets;
    const model::Sheet& s = book_.sheets[sheet];
    // Loops only over stored rows and cells, so a range as wide as a whole row costs only what is
    // stored.
    for (std::uint32_t r = r0; r < s.rows.size() && r <= r1; ++r)
        for (const auto& [col, cell] : s.rows[r].cells)
            if (col >= c0 && col <= c1 && (cell.has_formula() || !cell.value.is_empty())) targets.emplace_back(r, col);
    // Nothing to clear means no undo step and no change to the modified flag.
    if (targets.empty()) return vaxo_core::ok();
    model::Step step;
    // All targets write into the same step, so a single undo restores the whole range.
    for (const auto& [r, c] : targets) {
        if (auto done = model::write_input(book_, sheet, r, c, "", step); !done) return done;
        calc_.note_edit(sheet, r, c);
    }
    commit(std::move(step), false);
    return vaxo_core::ok();
}

std::string SheetBook::cell_input(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    return model::cell_input(book_, sheet, row, col);
}

std::string SheetBook::explain(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    // An unknown sheet, an absent cell and a non-error value all give "".
    if (sheet >= book_.sheets.size()) return "";
    const model::Cell* c = book_.sheets[sheet].cell(row, col);
    if (!c || !c->value.is_error()) return "";
    return std::string(error_explain(c->value.err()));
}

std::string SheetBook::format_code(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    if (sheet >= book_.sheets.size()) return "General";
    // style_at gives the position's format even for an absent cell, so an empty cell in a
    // formatted column reports that column's code.
    return book_.styles.format_code(book_.sheets[sheet].style_at(row, col));
}

std::string SheetBook::display(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    if (sheet >= book_.sheets.size()) return "";
    const model::Cell* c = book_.sheets[sheet].cell(row, col);
    if (!c) return "";
    // Only stored cells display anything. date1904 decides how serial numbers become dates.
    return format::format(c->value, book_.styles.format_code(c->style), book_.date1904).text;
}

// ---- History ----

namespace {

// Compares by position, so a reorder of sheets also counts as a change.
bool same_sheet_names(const model::Workbook& book, const std::vector<std::string>& names) {
    if (names.size() != book.sheets.size()) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != book.sheets[i].name) return false;
    return true;
}

std::vector<std::string> sheet_names(const model::Workbook& book) {
    std::vector<std::string> names;
    for (const model::Sheet& s : book.sheets) names.push_back(s.name);
    return names;
}

}  // namespace

bool SheetBook::step_history(bool forward) {
    // Names are captured first because history_ mutates book_ in place.
    const std::vector<std::string> names_before = sheet_names(book_);
    if (!(forward ? history_.redo(book_) : history_.undo(book_))) return false;
    // Formula texts name sheets; a step that renamed one needs them again.
    if (!same_sheet_names(book_, names_before)) book_.refresh_formula_texts();
    // An undo or redo counts as an edit and marks the book modified, even when it returns to the
    // saved state.
    modified_ = true;
    ++edits_;
    read_clock();
    recalc();
    return true;
}

bool SheetBook::undo() { return step_history(false); }

bool SheetBook::redo() { return step_history(true); }

}  // namespace vaxo_sheets::book
