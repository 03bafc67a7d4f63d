// Typed input: what the text a person types into a cell becomes, how it is
// written into the cell, and the text the cell is edited from afterwards.
#include <cmath>

#include <utf8proc.h>

#include "vaxo_sheets/format/number_format.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::model {

namespace {

// Treats only ASCII whitespace as space, so trim leaves other space characters, such as a no-break
// space, in place.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only ASCII letters; used for TRUE, FALSE and General.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

bool has_digit(std::string_view s) {
    for (char c : s)
        if (is_digit(c)) return true;
    return false;
}

bool has_letter(std::string_view s) {
    for (char c : s)
        if (is_ascii_letter(c)) return true;
    return false;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// The first code point after position `at` (blanks skipped) is a letter
// of any script, or "(".
bool letter_or_paren_follows(std::string_view s, std::size_t at) {
    while (at < s.size() && is_space(s[at])) ++at;
    if (at >= s.size()) return false;
    // A "(" after "+" opens a formula such as "+(1+2)", while a digit, as in "+5", leaves the text
    // to the number rules.
    if (s[at] == '(') return true;
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at),
                                    static_cast<utf8proc_ssize_t>(s.size() - at), &cp);
    // A byte sequence that fails to decode counts as no letter.
    if (n <= 0) return false;
    // Any of the five Unicode letter categories counts, so letters of any script start a formula.
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO: return true;
        default: return false;
    }
}

// An empty format means no suggested number format for the cell.
Input value_input(Value v, std::string format = {}) {
    Input in;
    in.kind = Input::Kind::Value;
    in.value = std::move(v);
    in.format = std::move(format);
    return in;
}

bool has_fraction(double x) { return x != std::floor(x); }

// Step 6 of the input rules: dates and times, with their suggested codes.
std::optional<Input> date_or_time(std::string_view t, bool date1904) {
    // Four leading digits in a text of at least 8 characters mark a year-first entry, which keeps
    // a year-first display code.
    const bool year_first = t.size() >= 8 && all_digits(t.substr(0, 4));
    // Only the last character is upper-cased, which is enough to spot an "AM" or "PM" ending by
    // its final "M".
    char last = t.empty() ? 0 : t.back();
    if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 32);
    auto d = parse_date(t);
    if (d && date1904) {
        // The workbook counts days from 1904; earlier dates have no serial.
        d = serial_to_system(*d, true);
        if (*d < 0) d.reset();
    }
    if (d) {
        const bool timed = has_fraction(*d);
        if (year_first) return value_input(Value::number(*d), timed ? "yyyy-mm-dd h:mm" : "yyyy-mm-dd");
        // An entry with no letters, with a time part, or ending in AM/PM gets the numeric
        // month/day/year code. One that spells the month and has no time gets "d-mmm-yy".
        if (!has_letter(t) || timed || last == 'M')
            return value_input(Value::number(*d), timed ? "m/d/yyyy h:mm" : "m/d/yyyy");
        return value_input(Value::number(*d), "d-mmm-yy");
    }
    if (contains(t, ':')) {
        if (const auto time = parse_time(t)) {
            // More than one colon means seconds were typed: "9:30:15" gets "h:mm:ss", while "9:30
            // pm" gets "h:mm AM/PM".
            const bool seconds = t.find(':') != t.rfind(':');
            std::string code = seconds ? "h:mm:ss" : "h:mm";
            if (last == 'M') code += " AM/PM";
            return value_input(Value::number(*time), code);
        }
    }
    return std::nullopt;
}

}  // namespace

// "General" in any case, or a blank code, never counts as a date. Otherwise only the first section
// of the parsed code decides.
bool is_date_code(std::string_view code) {
    if (iequals(trim(code), "general") || trim(code).empty()) return false;
    const auto sections = format::parse(code);
    return !sections.empty() && sections.front().is_date;
}

// The checks run in a fixed order and the earliest match wins: apostrophe, formula, boolean,
// error, fraction/date/time, digit strings kept as text, then plain numbers. Text results keep the
// original untrimmed text.
Input read_input(std::string_view text, const formula::ParseContext& context, bool date1904) {
    const std::string_view t = trim(text);
    // A blank or all-space entry yields a default-constructed Input.
    if (t.empty()) return Input{};
    // The apostrophe is tested on the untrimmed text, so it forces text only in the very first
    // position. The rest is kept as typed, spaces included, and a lone apostrophe gives empty
    // text.
    if (text.front() == '\'') return value_input(Value::text(std::string(text.substr(1))));

    // A lone "=" or "+" is not a formula. For "+", the whole text, sign included, goes to the
    // parser; for "=", only what follows it.
    if (t.size() > 1 && (t.front() == '=' || (t.front() == '+' && letter_or_paren_follows(t, 1)))) {
        auto parsed = formula::parse_formula(t.front() == '=' ? t.substr(1) : t, context);
        Input in;
        if (!parsed) {
            in.kind = Input::Kind::Refused;
            in.message = "That formula can't be read: " + parsed.message() + ".";
            return in;
        }
        in.kind = Input::Kind::Formula;
        in.expr = std::move(parsed.value());
        return in;
    }

    if (iequals(t, "TRUE")) return value_input(Value::boolean(true));
    if (iequals(t, "FALSE")) return value_input(Value::boolean(false));
    if (const auto e = parse_error(t)) return value_input(Value::error(*e));

    // Only entries holding a digit and a dash, slash, colon or space try the fraction, date and
    // time readings here.
    if (has_digit(t) && (contains(t, '-') || contains(t, '/') || contains(t, ':') || contains(t, ' '))) {
        // "1 1/2" would also read as a date (1 January 2002): a mixed
        // fraction is a number first.
        if (const auto f = parse_mixed_fraction(t)) return value_input(Value::number(*f), "# ?/?");
        if (auto in = date_or_time(t, date1904)) return std::move(*in);
    }

    if (all_digits(t)) {
        // A single digit needs no parsing.
        if (t.size() == 1) return value_input(Value::number(t[0] - '0'));
        // Leading zeros would be lost as a number, and more than 15 digits cannot be relied on to
        // survive as a double, so such digit strings stay text; "007" stays "007".
        if (t.front() == '0' || t.size() > 15) return value_input(Value::text(std::string(text)));
    }

    // Digits, an E, then digits, with at least two digits before the E, stay text. "12E34" is kept
    // as text, while "1E5" goes on to the number rules.
    const std::size_t e = t.find_first_of("Ee");
    if (e != std::string_view::npos && e >= 2 && all_digits(t.substr(0, e)) && all_digits(t.substr(e + 1)))
        return value_input(Value::text(std::string(text)));

    // Fallback chain without the separator condition above; a 1904 workbook again drops dates
    // before its start.
    std::optional<double> n = parse_plain_number(t);
    if (!n) n = parse_mixed_fraction(t);
    if (!n) {
        n = parse_date(t);
        if (n && date1904) {
            n = serial_to_system(*n, true);
            if (*n < 0) n.reset();
        }
    }
    if (!n) n = parse_time(t);
    // The suggested code follows how the number was typed. A trailing "%" gives a percent code, a
    // "$" a currency code and a comma a grouped code, each with two decimals when a point was
    // typed. A slash gives a fraction code; otherwise there is none.
    if (n) {
        const bool point = contains(t, '.');
        std::string code;
        if (t.back() == '%') code = point ? "0.00%" : "0%";
        else if (contains(t, '$')) code = point ? "$#,##0.00" : "$#,##0";
        else if (contains(t, ',')) code = point ? "#,##0.00" : "#,##0";
        else if (contains(t, '/')) code = "# ?/?";
        return value_input(Value::number(*n), code);
    }
    return value_input(Value::text(std::string(text)));
}

// Gives the text that, typed back through read_input, rebuilds the cell. Formulas come from their
// expression and booleans and errors as literals. Text gets an apostrophe prefix when needed.
// Numbers come out as general text, or in date, time or percent form under those codes.
std::string cell_input(const Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    if (sheet >= book.sheets.size()) return "";
    const Cell* c = book.sheets[sheet].cell(row, col);
    if (!c) return "";
    if (c->has_formula()) return book.formula_input(*c);
    const Value& v = c->value;
    switch (v.kind()) {
        case Value::Kind::Empty: return "";
        case Value::Kind::Bool: return v.logical() ? "TRUE" : "FALSE";
        case Value::Kind::Error: return std::string(error_text(v.err()));
        case Value::Kind::Text: {
            // Text that would re-read as something else, such as "123" or "TRUE", gets an
            // apostrophe so it stays text when typed back.
            const Input again = read_input(v.txt(), book.parse_context(), book.date1904);
            const bool same = again.kind == Input::Kind::Value && again.value.is_text() && again.value.txt() == v.txt();
            return same ? v.txt() : "'" + v.txt();
        }
        case Value::Kind::Number: break;
    }
    const double x = v.num();
    const std::string code = book.styles.format_code(c->style);
    // Dates and times come out in a fixed year-month-day and 24-hour form, not in the cell's own
    // format.
    if (is_date_code(code) && x >= 0 && x < 2958466) {
        double serial = std::floor(x);
        // Seconds are rounded to whole ones.
        double secs = std::round((x - serial) * 86400);
        if (secs >= 86400) serial += 1, secs = 0;  // 23:59:59.6 rounds into the next day
        char buf[64];
        const auto d = serial_to_date(serial, book.date1904);
        const long s = static_cast<long>(secs);
        // A value below 1 is a time of day only: 0.5 gives 43200 seconds, shown as "12:00:00".
        if (x < 1) {
            std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600 % 24, s / 60 % 60, s % 60);
            return buf;
        }
        // A serial that serial_to_date cannot convert falls through to the plain number text.
        if (d) {
            if (secs == 0) {
                // A date with no time part shows the date alone.
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
            } else {
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld:%02ld", d->year, d->month, d->day,
                              s / 3600 % 24, s / 60 % 60, s % 60);
            }
            return buf;
        }
    }
    const std::size_t pct = code.find('%');
    // A "%" in the first six characters of the code, not after a quote, shows the value times 100
    // with a "%" sign: 0.125 under "0.0%" gives "12.5%". When the code has no quote, find returns
    // npos, which is greater than any position.
    if (pct != std::string::npos && pct < 6 && code.find('"') > pct) return general(round15(x * 100)) + "%";
    return general(x);
}

// Records each cell it changes in `step` before changing it, so undoing the step restores them.
vaxo_core::Status write_input(Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col,
                              std::string_view text, Step& step) {
    // Only ordinary, unprotected sheets of the book accept input.
    if (sheet >= book.sheets.size() || book.sheets[sheet].kind != SheetKind::Sheet ||
        book.sheets[sheet].is_protected)
        return vaxo_core::fail("This sheet can't be edited.");
    if (row >= kMaxRows || col >= kMaxCols) return vaxo_core::fail("That cell is outside the sheet.");
    Sheet& s = book.sheets[sheet];
    const std::uint32_t style = s.style_at(row, col);
    const std::string code = book.styles.format_code(style);

    Input in;
    const std::string_view t = trim(text);
    // Under the text format "@", a non-blank entry is stored as typed. Entries starting with an
    // apostrophe or "=" still follow the usual rules.
    if (code == "@" && !t.empty() && text.front() != '\'' && text.front() != '=')
        in = value_input(Value::text(std::string(text)));
    else
        in = read_input(text, book.parse_context(), book.date1904);
    // A refused formula changes nothing and leaves step untouched.
    if (in.kind == Input::Kind::Refused) return vaxo_core::fail(in.message);

    // The results this cell spilled go with its old content.
    if (const Cell* old = s.cell(row, col)) {
        // Only a formula whose spill area is larger than one cell has results elsewhere. The area
        // is clamped to the sheet: at row 10 with 3 spill rows, rows 10 to 12 are visited. The
        // 64-bit sums keep the ends from wrapping.
        if (const FormulaEntry* f = book.formula_of(*old); f && (f->spill_rows > 1 || f->spill_cols > 1)) {
            const std::uint32_t r1 = std::min<std::uint64_t>(kMaxRows, std::uint64_t{row} + f->spill_rows) - 1;
            const std::uint32_t c1 = std::min<std::uint64_t>(kMaxCols, std::uint64_t{col} + f->spill_cols) - 1;
            for (std::uint32_t r = row; r <= r1 && r < s.rows.size(); ++r) {
                for (std::uint32_t c = col; c <= c1; ++c) {
                    if (r == row && c == col) continue;
                    Cell* spilled = s.cell(r, c);
                    // Cells with their own formula or no value are not spill results and are left
                    // alone.
                    if (!spilled || spilled->has_formula() || spilled->value.is_empty()) continue;
                    step.push_back(capture_cell(book, sheet, r, c));
                    spilled->value = Value();
                    // A cleared cell that adds nothing over its row or column style is removed.
                    s.drop_if_plain(r, c);
                }
            }
        }
    }

    // The cell's own record follows the spill records, so when undo restores the step backwards,
    // this cell comes back first.
    step.push_back(capture_cell(book, sheet, row, col));
    switch (in.kind) {
        case Input::Kind::Clear: {
            Cell* c = s.cell(row, col);
            // Clearing a cell that does not exist changes nothing.
            if (!c) break;
            c->value = Value();
            c->formula = 0;
            c->calc = CalcState::Done;
            // The cell survives if it carries its own style.
            s.drop_if_plain(row, col);
            break;
        }
        case Input::Kind::Value: {
            std::uint32_t new_style = style;
            // A suggested code applies only to a cell whose format is General. Typing "50%" into a
            // General cell sets a percent format, while a cell with its own format keeps it.
            if (!in.format.empty() && iequals(trim(code), "General"))
                new_style = book.styles.with_numfmt(style, in.format);
            Cell& c = s.put(row, col);
            c.value = std::move(in.value);
            c.formula = 0;
            c.style = new_style;
            c.calc = CalcState::Done;
            break;
        }
        case Input::Kind::Formula: {
            FormulaEntry entry;
            formula::TextOptions options;
            options.namer = book.sheet_namer();
            // The stored text is printed from the parsed expression using the current sheet names.
            entry.text = formula::to_text(*in.expr, options);
            entry.spills = formula::needs_array(*in.expr);
            entry.expr = std::move(in.expr);
            // The returned reference is the 1-based position in the formula table; 0 means no
            // formula.
            const std::uint32_t ref = book.add_formula(std::move(entry));
            Cell& c = s.put(row, col);
            c.value = Value();
            c.formula = ref;
            c.style = style;
            // The cell holds an empty value, marked Stale, until the next calculation.
            c.calc = CalcState::Stale;
            break;
        }
        case Input::Kind::Refused: break;
    }
    return vaxo_core::ok();
}

}  // namespace vaxo_sheets::model
