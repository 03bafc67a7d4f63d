// Opens arbitrary bytes as a workbook, then edits, recalculates and saves
// whatever opened. Nothing may crash, and a failed open must leave the
// previous workbook usable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vaxo_sheets/book/sheet_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vaxo_sheets::book::SheetBook;
    SheetBook book([] { return 1.7e12; });
    const auto opened = book.open(std::span<const std::uint8_t>(data, size));
    if (!opened.ok()) {
        if (opened.message().empty()) std::abort();
        // The blank workbook is still there and still works.
        if (!book.set_cell(0, 0, 0, "=1+1").ok() || book.display(0, 0, 0) != "2") std::abort();
        return 0;
    }
    (void)book.info();
    (void)book.styles();
    (void)book.set_cell(0, 0, 0, "=SUM(A2:A9)");
    (void)book.undo();
    (void)book.save();
    return 0;
}
