/*
 * Reads a worksheet part in two stages. split_sheet finds the <sheetData> child of the root,
 * parses everything else into the kept tree and returns the cell markup between its tags.
 * scan_cells then tokenizes that markup and reports to a SheetSink each <row> at its start tag and
 * each <c> once it is complete, reusing one RawRow and one RawCell for every call. Rows and
 * columns follow the file's r attributes where present and otherwise count on from the previous
 * one. A tokenizer error, an out-of-range row or an element left open fails the whole sheet.
 */
#include "vaxo_sheets/xlsx/sheet_scan.h"

#include "vaxo_core/xml/text_codec.h"
#include "vaxo_core/xml/tokenizer.h"
#include "vaxo_sheets/xlsx/cell_text.h"

namespace vaxo_sheets::xlsx {

namespace xml = vaxo_core::xml;

namespace {

constexpr const char* kUnreadableSheet = "A worksheet of this workbook could not be read.";

// Attribute values and character data usually hold no references: copy them
// straight, decode only when needed.
void decode_value(std::string_view raw, std::string& out, xml::DecodeMode mode) {
    if (raw.find_first_of("&\r\t\n") == std::string_view::npos) {
        out.append(raw);
        return;
    }
    xml::decode_into(raw, out, mode);
}

// Reads decimal digits into 32 bits. Empty text, a non-digit or a value past 2^32 - 1 sets ok to
// false and returns 0.
std::uint32_t parse_uint(std::string_view text, bool& ok) {
    std::uint64_t n = 0;
    ok = !text.empty();
    for (char c : text) {
        // Checking n before each step keeps the 64-bit arithmetic from overflowing: n is at most
        // 2^32 - 1 there, so n * 10 + 9 still fits.
        if (c < '0' || c > '9' || n > 0xFFFFFFFFull) {
            ok = false;
            return 0;
        }
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // The last digit can still cross the limit: "4294967296" reaches 2^32 and is refused here.
    if (n > 0xFFFFFFFFull) {
        ok = false;
        return 0;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace

vaxo_core::Result<SplitSheet> split_sheet(std::string_view part) {
    // Find <sheetData ...> and its end at depth one below the root.
    xml::Tokenizer tokens(part);
    xml::Token token;
    // depth counts open elements, so the root's children start at depth 1.
    int depth = 0;
    std::size_t data_start = std::string_view::npos, inner_start = 0, inner_end = 0, data_end = 0;
    int data_depth = -1;
    while (tokens.next(token) && token.kind != xml::TokenKind::end) {
        if (token.kind == xml::TokenKind::start_tag) {
            // Only the first sheetData that is a direct child of the root counts.
            if (data_start == std::string_view::npos && depth == 1 && xml::local_name(token.name) == "sheetData") {
                // data_start is where <sheetData begins, and inner_start is just past its '>',
                // where the cell markup starts.
                data_start = part.rfind('<', tokens.offset() - 1);
                inner_start = tokens.offset();
                if (token.self_closing) {
                    inner_end = inner_start;
                    data_end = inner_start;
                    break;
                }
                // The end tag that brings depth back to this value is the one that closes
                // sheetData.
                data_depth = depth;
            }
            if (!token.self_closing) ++depth;
        } else if (token.kind == xml::TokenKind::end_tag) {
            --depth;
            if (data_depth >= 0 && depth == data_depth) {
                // inner_end is the '<' of </sheetData>, and data_end is just past its '>'.
                inner_end = part.rfind('<', tokens.offset() - 1);
                data_end = tokens.offset();
                break;
            }
        }
    }
    if (!tokens.error().empty()) return vaxo_core::fail(kUnreadableSheet);

    SplitSheet split;
    // A sheet without sheetData is parsed whole and yields no cells.
    if (data_start == std::string_view::npos) {
        auto tree = xml::parse(part);
        if (!tree) return vaxo_core::fail(kUnreadableSheet);
        split.tree = std::move(*tree);
        return split;
    }
    if (data_end == 0) return vaxo_core::fail(kUnreadableSheet);  // never closed
    // The tree is parsed from the text with the cells cut out; the start tag
    // is kept so its attributes and prefix survive.
    std::string rest;
    rest.reserve(part.size() - (inner_end - inner_start) + 16);
    rest.append(part.substr(0, inner_start));
    // An empty body with '/' just before the final '>' is a self-closed <sheetData .../>, already
    // whole in the copied prefix, so no end tag is added.
    if (inner_end != inner_start || part[inner_start - 2] != '/') {
        // A written-out <sheetData ...></sheetData> stays that way.
        rest.append(part.substr(inner_end, data_end - inner_end));
    }
    rest.append(part.substr(data_end));
    auto tree = xml::parse(std::string_view(rest));
    if (!tree) return vaxo_core::fail(kUnreadableSheet);
    split.tree = std::move(*tree);
    // The cells are the text strictly between the sheetData tags, which is empty for a self-closed
    // or empty element.
    split.cells = part.substr(inner_start, inner_end - inner_start);
    return split;
}

vaxo_core::Status scan_cells(std::string_view cells, SheetSink& sink) {
    xml::Tokenizer tokens(cells);
    xml::Token token;
    RawRow row;
    RawCell cell;
    // Starts at -1 before the first row, so a first row without r gets index 0.
    std::int64_t row_index = -1;  // the row being read
    // The column a cell without r gets: 0 at the start of a row, then one past the previous cell.
    std::int64_t next_col = 0;
    bool in_row = false, in_cell = false;
    // Tells which child of the cell the text belongs to: <v> and <t> inside <is> feed the value,
    // <f> feeds the formula.
    enum class Field { none, v, f, is_t } field = Field::none;
    int is_depth = 0;  // depth inside <is>, to skip phonetic runs
    bool in_phonetic = false;

    auto fail = [] { return vaxo_core::Status(vaxo_core::fail(kUnreadableSheet)); };

    while (tokens.next(token) && token.kind != xml::TokenKind::end) {
        switch (token.kind) {
            case xml::TokenKind::start_tag: {
                std::string_view name = xml::local_name(token.name);
                if (!in_row) {
                    if (name != "row") break;  // stray markup between rows is ignored
                    // The same row object serves every <row>, so the previous row's attributes are
                    // cleared first.
                    row.attrs.clear();
                    std::int64_t number = row_index + 1;
                    for (const auto& [key, raw] : tokens.attributes()) {
                        if (key == "r") {
                            bool ok = false;
                            std::uint32_t r = parse_uint(raw, ok);
                            // r is 1-based in the file and 0-based here. 0, a non-number or a row
                            // past kMaxRows fails the whole sheet.
                            if (!ok || r == 0 || r > kMaxRows) return fail();
                            number = static_cast<std::int64_t>(r) - 1;
                        } else if (key != "spans") {
                            std::string value;
                            decode_value(raw, value, xml::DecodeMode::attribute);
                            row.attrs.emplace_back(std::string(key), std::move(value));
                        }
                    }
                    // Checked again for rows without r, whose number is one past the previous row.
                    if (number >= kMaxRows) return fail();
                    row_index = number;
                    row.row = static_cast<std::uint32_t>(number);
                    next_col = 0;
                    // Each row is reported at its start tag, before any of its cells.
                    sink.row(row);
                    // A self-closing <row/> opens nothing, so the next start tag is again checked
                    // as a row.
                    in_row = !token.self_closing;
                    break;
                }
                if (!in_cell) {
                    if (name != "c") break;
                    // Every field is reset because the same cell object serves every <c>.
                    cell.row = static_cast<std::uint32_t>(row_index);
                    cell.col = static_cast<std::uint32_t>(next_col);
                    cell.style = 0;
                    cell.type.clear();
                    cell.value.clear();
                    cell.has_value = false;
                    cell.has_formula = false;
                    cell.formula.clear();
                    cell.formula_attrs.clear();
                    cell.cell_meta.clear();
                    cell.bad_position = false;
                    for (const auto& [key, raw] : tokens.attributes()) {
                        if (key == "r") {
                            auto pos = parse_a1(raw);
                            // A reference that does not parse, or that names another row, keeps
                            // the counted column and is flagged rather than fatal.
                            if (!pos || pos->row != row.row) {
                                cell.bad_position = true;  // the caller drops it
                            } else {
                                cell.col = pos->col;
                            }
                        } else if (key == "s") {
                            bool ok = false;
                            cell.style = parse_uint(raw, ok);
                            if (!ok) cell.style = 0;
                        } else if (key == "t") {
                            cell.type.assign(raw);
                        } else if (key == "cm") {
                            cell.cell_meta.assign(raw);
                        }
                    }
                    // A column past the limit is flagged the same way and passed on for the caller
                    // to drop.
                    if (cell.col >= kMaxCols) cell.bad_position = true;
                    // Counting on from this cell, even a flagged one, gives the next cell without
                    // r its column.
                    next_col = static_cast<std::int64_t>(cell.col) + 1;
                    if (token.self_closing) {
                        sink.cell(cell);
                    } else {
                        in_cell = true;
                        field = Field::none;
                        is_depth = 0;
                        in_phonetic = false;
                    }
                    break;
                }
                // Inside a cell.
                if (is_depth > 0) {
                    if (!token.self_closing) ++is_depth;
                    if (name == "rPh" && !token.self_closing) in_phonetic = true;
                    if (name == "t" && !in_phonetic && !token.self_closing) field = Field::is_t;
                    break;
                }
                if (name == "v") {
                    cell.has_value = true;
                    // A self-closing <v/> still marks the cell as having a value, just an empty
                    // one.
                    if (!token.self_closing) field = Field::v;
                } else if (name == "f") {
                    cell.has_formula = true;
                    for (const auto& [key, raw] : tokens.attributes()) {
                        std::string value;
                        decode_value(raw, value, xml::DecodeMode::attribute);
                        cell.formula_attrs.emplace_back(std::string(key), std::move(value));
                    }
                    if (!token.self_closing) field = Field::f;
                } else if (name == "is") {
                    cell.has_value = true;
                    // An inline string counts as a value; its text arrives through its <t>
                    // children.
                    if (!token.self_closing) is_depth = 1;
                }
                break;
            }
            case xml::TokenKind::end_tag: {
                std::string_view name = xml::local_name(token.name);
                if (in_cell) {
                    if (is_depth > 0) {
                        // The end tag of <is> itself brings is_depth back to 0, which ends the
                        // inline string.
                        --is_depth;
                        if (name == "rPh") in_phonetic = false;
                        if (name == "t") field = Field::none;
                        break;
                    }
                    if (name == "c") {
                        in_cell = false;
                        sink.cell(cell);
                    }
                    // Any other end tag in the cell, such as </v> or </f>, only stops text
                    // collection.
                    field = Field::none;
                } else if (in_row && name == "row") {
                    in_row = false;
                }
                break;
            }
            case xml::TokenKind::text:
            case xml::TokenKind::cdata: {
                // Whitespace or text outside a cell's <v>, <f> and inline <t> is ignored.
                if (!in_cell || field == Field::none) break;
                auto mode = token.kind == xml::TokenKind::cdata ? xml::DecodeMode::cdata : xml::DecodeMode::text;
                // Text is appended to the target, so several runs or chunks build one value.
                std::string& target = field == Field::f ? cell.formula : cell.value;
                if (mode == xml::DecodeMode::cdata)
                    xml::decode_into(token.text, target, mode);
                else
                    decode_value(token.text, target, mode);
                break;
            }
            default:
                break;
        }
    }
    // Ending inside a row or a cell means the markup was cut short.
    if (!tokens.error().empty() || in_row || in_cell) return fail();
    return vaxo_core::ok();
}

}  // namespace vaxo_sheets::xlsx
