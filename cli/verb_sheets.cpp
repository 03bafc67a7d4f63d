// The workbook verbs: `pendra new OUT.xlsx`, conversions of the XLSX family
// (and to CSV), `pendra recalc`, `pendra dump` and the workbook part of
// `pendra info`. Everything goes through SheetBook, as the Sheets window does.
#include <cmath>
#include <cstdint>
#include <string>

#include "cli/cli.h"
#include "vaxo_sheets/book/sheet_book.h"
#include "vaxo_sheets/value/value.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace cli {

using vaxo_sheets::Value;
using vaxo_sheets::book::SheetBook;

namespace {

// The cell's name as the recalc and dump keys show it: "Sheet1!A1".
std::string cell_key(const std::string& sheet, std::uint32_t row, std::uint32_t col) {
    return sheet + "!" + vaxo_sheets::cell_name(row, col);
}

// Numbers, text and booleans map to native JSON, an error to an object {"error": text}, and an
// empty value to null.
nlohmann::json value_json(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Number: {
            // Whole numbers print as integers ("3", not "3.0").
            const double n = v.num();
            // The 2^53 bound keeps the cast exact, since above it doubles no longer hold every
            // integer: 3.0 prints as 3, 2.5 stays 2.5, and 1e20 or infinity stays a double; NaN
            // fails the trunc test and stays a double.
            if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0) return static_cast<std::int64_t>(n);
            return n;
        }
        case Value::Kind::Text: return v.txt();
        case Value::Kind::Bool: return v.logical();
        case Value::Kind::Error: return {{"error", std::string(vaxo_sheets::error_text(v.err()))}};
        case Value::Kind::Empty: break;
    }
    return nullptr;
}

// Calls f(sheet index, row, col, cell) for every cell of the workbook's own
// worksheets, in sheet, row and column order.
template <class F>
void each_cell(const vaxo_sheets::model::Workbook& book, F&& f) {
    // Sheet and row indices are vector positions, so r is the row number as stored; cells come
    // from each row's cells map as column and cell pairs.
    for (std::uint32_t s = 0; s < book.sheets.size(); ++s) {
        const auto& sheet = book.sheets[s];
        if (sheet.kind != vaxo_sheets::model::SheetKind::Sheet) continue;
        for (std::uint32_t r = 0; r < sheet.rows.size(); ++r)
            for (const auto& [c, cell] : sheet.rows[r].cells) f(s, r, c, cell);
    }
}

vaxo_core::Status open_book(SheetBook& book, const std::string& path) {
    auto in = read_file(path);
    // A file that cannot be read returns its error before the SheetBook is touched.
    if (!in) return in.error();
    return book.open(*in);
}

// The displayed texts of the active sheet's used area, comma separated,
// quoted where needed, each row ended by CR LF.
std::string sheet_csv(const SheetBook& book) {
    const auto& wb = book.workbook();
    std::uint32_t index = wb.active_tab;
    // Falls back to the first worksheet when the active tab is out of range or is not a worksheet;
    // with no worksheet at all, index ends at sheets.size() and the text is empty.
    if (index >= wb.sheets.size() || wb.sheets[index].kind != vaxo_sheets::model::SheetKind::Sheet) {
        index = 0;
        while (index < wb.sheets.size() && wb.sheets[index].kind != vaxo_sheets::model::SheetKind::Sheet) ++index;
    }
    std::string out;
    if (index >= wb.sheets.size()) return out;
    const auto& sheet = wb.sheets[index];
    // Every cell inside the used size is written, so each row has exactly cols fields and empty
    // cells give empty fields.
    const std::uint32_t rows = sheet.used_rows(), cols = sheet.used_cols();
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            if (c) out += ',';
            std::string text = book.display(index, r, c);
            if (text.find_first_of(",\"\r\n") == std::string::npos) {
                out += text;
                continue;
            }
            // Quoting doubles each inner quote: a"b becomes "a""b".
            out += '"';
            for (char ch : text) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

int sheets_new(const std::string& out) {
    SheetBook book;
    // A default-constructed SheetBook is written in whatever format the output's extension names;
    // write_xlsx_as returns the error for extensions it rejects.
    auto bytes = vaxo_sheets::xlsx::write_xlsx_as(book.workbook(), extension_of(out));
    if (!bytes) return failed(bytes.message());
    auto written = write_file(out, *bytes);
    return written ? kOk : failed(written.message());
}

int sheets_convert(const std::string& in, const std::string& out) {
    std::string to = extension_of(out);
    // The target is checked before the input is read, so an unsupported extension fails without
    // opening anything.
    if (to != "xlsx" && to != "xlsm" && to != "xltx" && to != "csv")
        return failed("Workbooks can be converted to .xlsx, .xlsm, .xltx or .csv; ." + to + " is not supported.");
    SheetBook book;
    auto opened = open_book(book, in);
    if (!opened) return failed(opened.message());
    vaxo_core::Result<vaxo_core::Bytes> bytes = vaxo_core::Bytes();
    if (to == "csv") {
        // CSV holds only display texts from one sheet, so formulas, formats and other sheets are
        // not kept.
        std::string text = sheet_csv(book);
        bytes = vaxo_core::Bytes(text.begin(), text.end());
    } else {
        bytes = vaxo_sheets::xlsx::write_xlsx_as(book.workbook(), to);
    }
    if (!bytes) return failed(bytes.message());
    auto written = write_file(out, *bytes);
    return written ? kOk : failed(written.message());
}

int verb_recalc(const Args& args) {
    if (args.size() != 1) return usage("recalc");
    SheetBook book;  // opening recalculates every formula
    auto opened = open_book(book, args[0]);
    if (!opened) return failed(opened.message());
    const auto& wb = book.workbook();
    nlohmann::json out = nlohmann::json::object();
    each_cell(wb, [&](std::uint32_t s, std::uint32_t r, std::uint32_t c, const vaxo_sheets::model::Cell& cell) {
        // Only formula cells get an entry, keyed "Sheet!A1".
        if (!cell.has_formula()) return;
        out[cell_key(wb.sheets[s].name, r, c)] = {{"value", value_json(cell.value)}, {"text", book.display(s, r, c)}};
    });
    print_json(out);
    return kOk;
}

int sheets_dump(const std::string& in) {
    SheetBook book;
    auto opened = open_book(book, in);
    if (!opened) return failed(opened.message());
    const auto& wb = book.workbook();
    nlohmann::json out = nlohmann::json::array();
    each_cell(wb, [&](std::uint32_t s, std::uint32_t r, std::uint32_t c, const vaxo_sheets::model::Cell& cell) {
        // Cells with neither a value nor a formula are skipped; a formula whose value is empty is
        // still listed.
        if (cell.value.is_empty() && !cell.has_formula()) return;
        out.push_back({{"cell", cell_key(wb.sheets[s].name, r, c)},
                       {"input", book.cell_input(s, r, c)},
                       {"value", value_json(cell.value)},
                       {"format", book.format_code(s, r, c)},
                       {"text", book.display(s, r, c)}});
    });
    print_json(out);
    return kOk;
}

vaxo_core::Result<nlohmann::json> sheets_info(const vaxo_core::Bytes& bytes) {
    SheetBook book;
    auto opened = book.open(bytes);
    if (!opened) return opened.error();
    // The workbook is read from bytes already in memory, and info() gives JSON text that is parsed
    // into a value here.
    return nlohmann::json::parse(book.info());
}

}  // namespace cli
