// The Sheets engine as the interface sees it: class SheetBook, one per open
// workbook. Every method answers a value, and a failure an Error object
// that errors.js throws once C++ has returned (see marshal.h for why).
//
// Sheets, rows and columns are 0-based whole numbers; anything else (a
// fraction, a negative number, a string) is refused with a sentence rather
// than coerced into some other cell's position.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "bindings/marshal.h"
#include "vaxo_sheets/book/sheet_book.h"

using namespace bindings;
using emscripten::val;
using vaxo_sheets::book::SheetBook;

namespace {

// ------------------------------------------------------------ construction

SheetBook* make_book() {
    // failure is only recorded inside the catch blocks and thrown after them. By then the caught
    // C++ exception has been destroyed, so nothing of this frame is alive when JavaScript unwinds
    // through it.
    const char* failure = nullptr;
    try {
        return new SheetBook();
    } catch (const std::bad_alloc&) {
        failure = "There is not enough memory to start the spreadsheet engine.";
    } catch (...) {
        failure = "The spreadsheet engine could not start because of an internal error.";
    }
    throw_js_error(failure);
    // This line is not reached when throw_js_error throws. It only satisfies the return type.
    return nullptr;
}

// ---------------------------------------------------------------- helpers

Result<std::uint32_t> index_in(const val& arg, const char* call, const char* what) {
    // Indexes outside 0..4294967295 are refused, so the cast below never wraps. For example, -1,
    // 4294967296 and 1.5 all get the sentence named by what.
    auto v = whole_in(arg, 0, 4294967295.0, call, what);
    if (!v) return v.error();
    return static_cast<std::uint32_t>(*v);
}

// The checked, 0-based position of one cell.
struct CellArgs {
    std::uint32_t sheet = 0, row = 0, col = 0;
};

// Sheet, row and column of a cell call, or the sentence for the first
// one that is not a whole number.
Result<CellArgs> cell_in(const val& sheet, const val& row, const val& col, const char* call) {
    // The checks run sheet, then row, then column, and stop at the first refusal. A call with both
    // a bad row and a bad column therefore reports only the row.
    auto s = index_in(sheet, call, "the sheet's index as a whole number");
    if (!s) return s.error();
    auto r = index_in(row, call, "the row as a whole number");
    if (!r) return r.error();
    auto c = index_in(col, call, "the column as a whole number");
    if (!c) return c.error();
    return CellArgs{*s, *r, *c};
}

// On success this answers undefined, so the JavaScript caller gets no value. A failed Status
// answers an Error carrying the engine's sentence.
val done_or_error(const vaxo_core::Status& status) {
    return status ? val::undefined() : js_error(status.message());
}

// ------------------------------------------------------------ the methods

val book_open(SheetBook& b, const val& bytes) {
    return guarded([&] {
        // The bytes are copied into module memory first. The span given to open points into that
        // copy, which lives until this lambda returns.
        auto in = bytes_in(bytes, "open");
        if (!in) return js_error(in.message());
        return done_or_error(b.open(std::span<const std::uint8_t>(*in)));
    });
}

val book_save(SheetBook& b) {
    return guarded([&] { return bytes_or_error(b.save()); });
}

val book_snapshot(SheetBook& b) {
    return guarded([&] { return bytes_or_error(b.snapshot()); });
}

val book_touch(SheetBook& b) {
    return guarded([&] {
        // touch answers nothing, so undefined is answered after it.
        b.touch();
        return val::undefined();
    });
}

val book_info(SheetBook& b) {
    // The engine's result is converted by val directly. Only an exception thrown from it becomes
    // an Error, through guarded.
    return guarded([&] { return val(b.info()); });
}

val book_styles(SheetBook& b) {
    return guarded([&] { return val(b.styles()); });
}

// The position is checked before the text, so when both are wrong the position's sentence is the
// one answered.
val book_set_cell(SheetBook& b, const val& sheet, const val& row, const val& col, const val& text) {
    return guarded([&] {
        auto at = cell_in(sheet, row, col, "set_cell");
        if (!at) return js_error(at.message());
        auto t = text_in(text, "set_cell", "the cell's text as text");
        if (!t) return js_error(t.message());
        return done_or_error(b.set_cell(at->sheet, at->row, at->col, *t));
    });
}

val book_cell_input(SheetBook& b, const val& sheet, const val& row, const val& col) {
    return guarded([&] {
        auto at = cell_in(sheet, row, col, "cell_input");
        if (!at) return js_error(at.message());
        // cell_input answers a plain value, not a Result, so nothing here can refuse once the
        // position is checked.
        return val(b.cell_input(at->sheet, at->row, at->col));
    });
}

val book_explain(SheetBook& b, const val& sheet, const val& row, const val& col) {
    return guarded([&] {
        auto at = cell_in(sheet, row, col, "explain");
        if (!at) return js_error(at.message());
        return val(b.explain(at->sheet, at->row, at->col));
    });
}

val book_rename_sheet(SheetBook& b, const val& sheet, const val& name) {
    return guarded([&] {
        auto s = index_in(sheet, "rename_sheet", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        auto n = text_in(name, "rename_sheet", "the new name as text");
        if (!n) return js_error(n.message());
        return done_or_error(b.rename_sheet(*s, *n));
    });
}

// Sheet, r0, c0, r1, c1 of a range call.
struct RangeArgs {
    // r0 and c0 give one corner and r1 and c1 the other. They go to the engine as given, and no
    // order between the corners is checked here.
    std::uint32_t sheet = 0, r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

Result<RangeArgs> range_in(const val& sheet, const val& r0, const val& c0, const val& r1, const val& c1,
                           const char* call) {
    auto s = index_in(sheet, call, "the sheet's index as a whole number");
    if (!s) return s.error();
    // All four corners share one sentence, so a refused c1 reads the same as a refused r0.
    const val* corners[4] = {&r0, &c0, &r1, &c1};
    std::uint32_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto n = index_in(*corners[i], call, "the range's rows and columns as whole numbers");
        if (!n) return n.error();
        v[i] = *n;
    }
    // v was filled in the order r0, c0, r1, c1, which matches the field order of RangeArgs.
    return RangeArgs{*s, v[0], v[1], v[2], v[3]};
}

val book_cells(SheetBook& b, const val& sheet, const val& r0, const val& c0, const val& r1, const val& c1) {
    return guarded([&] {
        auto r = range_in(sheet, r0, c0, r1, c1, "cells");
        if (!r) return js_error(r.message());
        return val(b.cells(r->sheet, r->r0, r->c0, r->r1, r->c1));
    });
}

val book_clear(SheetBook& b, const val& sheet, const val& r0, const val& c0, const val& r1, const val& c1) {
    return guarded([&] {
        auto r = range_in(sheet, r0, c0, r1, c1, "clear");
        if (!r) return js_error(r.message());
        // clear answers undefined, or an Error built from its Status.
        return done_or_error(b.clear(r->sheet, r->r0, r->c0, r->r1, r->c1));
    });
}

val book_layout(SheetBook& b, const val& sheet) {
    return guarded([&] {
        auto s = index_in(sheet, "layout", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        return val(b.layout(*s));
    });
}

// For a Result holding an index, success answers that index as a JavaScript number, and failure
// answers an Error with the engine's sentence.
val index_or_error(const Result<std::uint32_t>& result) {
    return result ? val(*result) : js_error(result.message());
}

val book_add_sheet(SheetBook& b, const val& after) {
    return guarded([&] {
        // Only the range of after is checked here. Whether it names an existing sheet is left to
        // add_sheet.
        auto s = index_in(after, "add_sheet", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        return index_or_error(b.add_sheet(*s));
    });
}

val book_duplicate_sheet(SheetBook& b, const val& sheet) {
    return guarded([&] {
        auto s = index_in(sheet, "duplicate_sheet", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        return index_or_error(b.duplicate_sheet(*s));
    });
}

val book_delete_sheet(SheetBook& b, const val& sheet) {
    return guarded([&] {
        auto s = index_in(sheet, "delete_sheet", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        return done_or_error(b.delete_sheet(*s));
    });
}

val book_move_sheet(SheetBook& b, const val& sheet, const val& to) {
    return guarded([&] {
        auto s = index_in(sheet, "move_sheet", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        // The target position has its own sentence, so a refusal says which of the two arguments
        // was wrong.
        auto t = index_in(to, "move_sheet", "the new position as a whole number");
        if (!t) return js_error(t.message());
        return done_or_error(b.move_sheet(*s, *t));
    });
}

val book_set_sheet_hidden(SheetBook& b, const val& sheet, const val& hidden) {
    return guarded([&] {
        auto s = index_in(sheet, "set_sheet_hidden", "the sheet's index as a whole number");
        if (!s) return js_error(s.message());
        // hidden must be true or false. Values such as 0, 1 or "yes" are refused rather than
        // coerced.
        auto h = flag_in(hidden, "set_sheet_hidden", "hidden as true or false");
        if (!h) return js_error(h.message());
        return done_or_error(b.set_sheet_hidden(*s, *h));
    });
}

val book_undo(SheetBook& b) {
    // The engine's undo result is passed back unchanged. redo below works the same way.
    return guarded([&] { return val(b.undo()); });
}

val book_redo(SheetBook& b) {
    return guarded([&] { return val(b.redo()); });
}

}  // namespace

EMSCRIPTEN_BINDINGS(pendra_sheets) {
    // The constructor goes through make_book, so a failed start throws from JavaScript. Each
    // method is a free function whose first parameter is the book, and embind binds it as a method
    // of the instance.
    emscripten::class_<SheetBook>("SheetBook")
        .constructor(&make_book, emscripten::allow_raw_pointers())
        .function("open", &book_open)
        .function("save", &book_save)
        .function("snapshot", &book_snapshot)
        .function("touch", &book_touch)
        .function("info", &book_info)
        .function("styles", &book_styles)
        .function("set_cell", &book_set_cell)
        .function("cell_input", &book_cell_input)
        .function("explain", &book_explain)
        .function("cells", &book_cells)
        .function("layout", &book_layout)
        .function("clear", &book_clear)
        .function("add_sheet", &book_add_sheet)
        .function("duplicate_sheet", &book_duplicate_sheet)
        .function("delete_sheet", &book_delete_sheet)
        .function("move_sheet", &book_move_sheet)
        .function("set_sheet_hidden", &book_set_sheet_hidden)
        .function("rename_sheet", &book_rename_sheet)
        .function("undo", &book_undo)
        .function("redo", &book_redo);
}
