// Expression tree back to normalised formula text, and the questions asked
// of a finished tree (does it spill).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vaxo_sheets/formula/parser.h"
#include "vaxo_sheets/formula/text_util.h"

namespace vaxo_sheets::formula {
namespace {

// Shortest decimal text that reads back as the same double; exponent form
// with a lower-case "e" when the plain form is longer than 21 characters.
std::string number_text(double x) {
    // Both +0 and -0 compare equal to 0, so "-0" is never printed, and infinities and NaN come out
    // as the #NUM! error text.
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "#NUM!";
    std::string sign = x < 0 ? "-" : "";
    double a = std::fabs(x);
    char buf[64];
    int precision = 1;
    // Tries 1 to 16 significant digits and stops at the first that strtod reads back as exactly
    // `a`; for 0.1 the first try "1e-01" already matches. If none matches, precision ends at 17
    // without being tested.
    for (; precision < 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
        if (std::strtod(buf, nullptr) == a) break;
    }
    // Formats again because, when the loop runs out, buf holds the 16-digit attempt rather than
    // the 17-digit one.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
    std::string digits;
    const char* p = buf;
    // Collects the mantissa digits without the point, so "1.25e+03" gives "125". atoi reads the
    // signed exponent after 'e', here 3. Trailing zeros are then dropped, keeping at least one
    // digit.
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    std::string plain;
    if (exponent < 0) {
        // A negative exponent puts -exponent-1 zeros after "0.", so digits "125" with exponent -3
        // give "0.00125".
        plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (exponent >= n - 1) {
        // All digits lie before the point, padded with zeros, so digits "125" with exponent 4 give
        // "12500".
        plain = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
    } else {
        // The point falls inside the digits, so "125" with exponent 1 gives "12.5".
        plain = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    // The limit counts the unsigned text only. 1e20 is 21 characters and stays plain, while 1e21
    // is 22 characters and becomes "1e21".
    if (plain.size() <= 21) return sign + plain;
    std::string out = sign + digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    // The exponent has no plus sign and no padding, as in "1.5e22" or "1.2345678901234567e-10".
    return out + "e" + std::to_string(exponent);
}

std::string quoted_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Each double quote inside the text is doubled, so a"b prints as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string literal_text(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Number: return number_text(v.num());
        case Value::Kind::Text: return quoted_text(v.txt());
        case Value::Kind::Bool: return v.logical() ? "TRUE" : "FALSE";
        case Value::Kind::Error: return std::string(error_text(v.err()));
        // Empty values print as nothing, and so does any kind not listed in the switch.
        case Value::Kind::Empty: return "";
    }
    return "";
}

// Decides whether a sheet name may appear without single quotes. It must be non-empty and must not
// start with a digit. Each code point must be an ASCII letter, an ASCII digit, '.', '_', or a
// non-ASCII point that is neither Unicode space nor the one excluded point.
bool bare_sheet_name(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] >= '0' && name[0] <= '9') return false;
    std::u32string chars = decode_utf8(name);
    for (char32_t c : chars) {
        bool ok = (c >= '0' && c <= '9') || c == '.' || c == '_' || (c >= 'A' && c <= 'Z') ||
                  (c >= 'a' && c <= 'z') || (c >= 0x80 && !is_space(c) && c != 0x2019);
        if (!ok) return false;
    }
    // A name that parse_cell accepts, such as "A1", would read back as a reference, so it is
    // quoted.
    if (parse_cell(name)) return false;
    std::string upper = upper_utf8(chars);
    // The comparison is made after upper-casing, so "true" and "False" are quoted as well.
    return upper != "TRUE" && upper != "FALSE";
}

// Holds only a reference to the options, so a Printer must not outlive them. to_text uses it as a
// temporary.
class Printer {
public:
    explicit Printer(const TextOptions& o) : o_(o) {}

    // Appends to `out` so that the recursion builds one string. Parentheses come only from Paren
    // nodes; no brackets are added for precedence, so the text follows the tree as parsed.
    void print(const Expr& e, std::string& out) const {
        switch (e.kind) {
            case Expr::Kind::Number:
            case Expr::Kind::Text:
            case Expr::Kind::Bool:
            case Expr::Kind::Error:
                out += literal_text(e.value);
                return;
            case Expr::Kind::Reference: reference(e, out); return;
            case Expr::Kind::Name:
                sheet_part(e.sheet, out);
                out += e.name;
                return;
            case Expr::Kind::Negate:
                out += '-';
                print(*e.args[0], out);
                return;
            case Expr::Kind::Plus:
                out += '+';
                print(*e.args[0], out);
                return;
            case Expr::Kind::Percent:
                print(*e.args[0], out);
                out += '%';
                return;
            case Expr::Kind::Paren:
                out += '(';
                print(*e.args[0], out);
                out += ')';
                return;
            case Expr::Kind::Binary:
                print(*e.args[0], out);
                out += op_text(e.op);
                print(*e.args[1], out);
                return;
            case Expr::Kind::Range:
                print(*e.args[0], out);
                out += ':';
                print(*e.args[1], out);
                return;
            case Expr::Kind::Function:
                if (o_.file_form) out += file_prefix(e.func);
                out += function_info(e.func).name;
                call_args(e, out);
                return;
            case Expr::Kind::UnknownFunction:
                unknown_name(e.name, out);
                call_args(e, out);
                return;
            // An omitted argument prints nothing, so it shows as an empty slot between commas, as
            // in "IF(A1,,2)".
            case Expr::Kind::Missing: return;
            case Expr::Kind::Array:
                out += '{';
                // Elements are stored row by row at r*cols+c. Rows are separated by ';' and
                // columns by ',', so a 2x2 array 1,2,3,4 prints as {1,2;3,4}.
                for (std::uint32_t r = 0; r < e.rows; ++r) {
                    if (r) out += ';';
                    for (std::uint32_t c = 0; c < e.cols; ++c) {
                        if (c) out += ',';
                        out += literal_text(e.elems[std::size_t(r) * e.cols + c]);
                    }
                }
                out += '}';
                return;
        }
    }

private:
    const TextOptions& o_;

    // A name kept with its file prefix ("_XLFN.AGGREGATE") is written with
    // the prefix in the file's lower case so other programs know it.
    static void unknown_name(const std::string& name, std::string& out) {
        // `dot` stays 0 when no prefix matches, and the whole name is then copied unchanged. The
        // combined prefix is checked first so that both of its parts are lower-cased, and the name
        // must be longer than the prefix.
        std::size_t dot = 0;
        for (std::string_view prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLWS."}) {
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
                dot = prefix.size();
                break;
            }
        }
        // Only ASCII capitals in the prefix are shifted by 32, so "_XLFN.AGGREGATE" becomes
        // "_xlfn.AGGREGATE".
        for (std::size_t i = 0; i < dot; ++i) out += static_cast<char>(name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]);
        out.append(name, dot, std::string::npos);
    }

    void call_args(const Expr& e, std::string& out) const {
        out += '(';
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            if (i) out += ',';
            print(*e.args[i], out);
        }
        out += ')';
    }

    // An Own sheet prints no prefix. An Index sheet is named by the namer or, when none is set,
    // "Sheet" plus index+1, so index 0 gives "Sheet1". Text sheets use the stored text, and every
    // name passes through quote_sheet.
    void sheet_part(const SheetPart& s, std::string& out) const {
        if (s.kind == SheetPart::Kind::Own) return;
        std::string name = s.kind == SheetPart::Kind::Index
                               ? (o_.namer ? o_.namer(s.index) : "Sheet" + std::to_string(s.index + 1))
                               : s.text;
        out += quote_sheet(name);
        out += '!';
    }

    // Moves a relative part; false when it leaves the sheet.
    static bool move(std::uint32_t pos, bool abs, std::int64_t shift, std::uint32_t limit, std::uint32_t& out) {
        // An absolute part is kept as it is without any limit check. A relative part adds the
        // shift and must land in [0, limit), so row 0 shifted by -1 gives -1 and fails.
        std::int64_t p = abs ? pos : std::int64_t(pos) + shift;
        if (p < 0 || p >= limit) return false;
        out = static_cast<std::uint32_t>(p);
        return true;
    }

    void reference(const Expr& e, std::string& out) const {
        // Whole-row references skip the column moves and whole-column references skip the row
        // moves, so the unused coordinates stay 0 and are never printed.
        std::uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        bool ok = true;
        if (!e.whole_rows) {
            ok = ok && move(e.first.col, e.first.col_abs, o_.col_shift, kMaxCols, c0);
            ok = ok && move(e.last.col, e.last.col_abs, o_.col_shift, kMaxCols, c1);
        }
        if (!e.whole_cols) {
            ok = ok && move(e.first.row, e.first.row_abs, o_.row_shift, kMaxRows, r0);
            ok = ok && move(e.last.row, e.last.row_abs, o_.row_shift, kMaxRows, r1);
        }
        // A single part leaving the sheet replaces the whole reference, sheet prefix included,
        // with #REF!.
        if (!ok) {
            out += "#REF!";
            return;
        }
        sheet_part(e.sheet, out);
        auto col = [&](std::uint32_t c, bool abs) {
            if (abs) out += '$';
            out += col_name(c);
        };
        auto row = [&](std::uint32_t r, bool abs) {
            if (abs) out += '$';
            // Rows are stored from zero and printed from one.
            out += std::to_string(r + 1);
        };
        if (e.whole_cols) {
            col(c0, e.first.col_abs);
            out += ':';
            col(c1, e.last.col_abs);
        } else if (e.whole_rows) {
            row(r0, e.first.row_abs);
            out += ':';
            row(r1, e.last.row_abs);
        } else {
            col(c0, e.first.col_abs);
            row(r0, e.first.row_abs);
            // A one-cell reference prints a single corner, "B2", not "B2:B2".
            if (!(e.first == e.last)) {
                out += ':';
                col(c1, e.last.col_abs);
                row(r1, e.last.row_abs);
            }
        }
    }
};

// Declared ahead because produces_array and range_like call each other.
bool range_like(const Expr& e);

// Decides whether an expression yields an array. A function does so when always_array says it
// does; otherwise, unless it is Raw, it does when any argument is range-like. A binary operation
// does so when either side is range-like or yields an array, so "A1:A3*2" needs one.
bool produces_array(const Expr& e) {
    switch (e.kind) {
        case Expr::Kind::Function: {
            if (always_array(e.func)) return true;
            if (function_info(e.func).kind == CallKind::Raw) return false;
            for (const auto& a : e.args)
                if (range_like(*a)) return true;
            return false;
        }
        case Expr::Kind::Binary:
            return range_like(*e.args[0]) || range_like(*e.args[1]) || produces_array(*e.args[0]) ||
                   produces_array(*e.args[1]);
        case Expr::Kind::Negate:
        case Expr::Kind::Plus:
        case Expr::Kind::Percent:
        case Expr::Kind::Paren:
            return produces_array(*e.args[0]);
        case Expr::Kind::Array: return true;
        default: return false;
    }
}

// Multi-cell references, Range nodes and array literals count as range-like. Function calls count
// when they produce an array, and parentheses are looked through.
bool range_like(const Expr& e) {
    switch (e.kind) {
        case Expr::Kind::Reference: return !e.is_single_cell();
        case Expr::Kind::Range:
        case Expr::Kind::Array: return true;
        case Expr::Kind::Function: return produces_array(e);
        case Expr::Kind::Paren: return range_like(*e.args[0]);
        default: return false;
    }
}

// Reports whether any Reference or Name node in the tree names its sheet by index. Null arguments
// are skipped.
bool mentions_index(const Expr& e) {
    if ((e.kind == Expr::Kind::Reference || e.kind == Expr::Kind::Name) && e.sheet.kind == SheetPart::Kind::Index)
        return true;
    for (const auto& a : e.args)
        if (a && mentions_index(*a)) return true;
    return false;
}

}  // namespace

std::string to_text(const Expr& expr, const TextOptions& options) {
    std::string out;
    // The printed text has no leading '='.
    Printer(options).print(expr, out);
    return out;
}

bool needs_array(const Expr& expr) { return produces_array(expr); }

std::string quote_sheet(std::string_view name) {
    if (bare_sheet_name(name)) return std::string(name);
    // A sheet of another workbook, "[1]Sheet1", stays bare when its own
    // name would.
    if (name.size() > 2 && name[0] == '[') {
        // Only a bracket holding at least one digit, and nothing but digits, followed by a name
        // that is bare on its own, is returned unquoted.
        std::size_t close = name.find(']');
        if (close != std::string_view::npos && close > 1 && bare_sheet_name(name.substr(close + 1))) {
            bool digits = true;
            for (std::size_t i = 1; i < close; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
            if (digits) return std::string(name);
        }
    }
    // Every other name is wrapped in single quotes, with inner quotes doubled, so O'Neil becomes
    // 'O''Neil'.
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string rename_sheet_in_formula(std::string_view text, std::string_view old_name,
                                    std::string_view new_name) {
    // The lookup maps only the old name, compared in lower case, to index 0. That makes the old
    // sheet the only one that can print through the namer.
    std::string old_lower = lower_text(old_name);
    ParseContext ctx;
    ctx.sheets = [&](std::string_view name) -> std::optional<std::uint32_t> {
        if (lower_text(name) == old_lower) return 0u;
        return std::nullopt;
    };
    auto parsed = parse_formula(text, ctx);
    // A formula that fails to parse, or never mentions the old sheet, is returned exactly as
    // given, spacing and case included.
    if (!parsed.ok() || !mentions_index(**parsed)) return std::string(text);
    TextOptions o;
    std::string renamed(new_name);
    // The namer answers the new name for any index. `renamed` is captured by reference and lives
    // until to_text returns.
    o.namer = [&](std::uint32_t) { return renamed; };
    std::string out = to_text(**parsed, o);
    // The printer drops '=', so it is put back when the first non-blank character of the input was
    // '='. Leading blanks are not kept.
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '=') out.insert(0, "=");
    return out;
}

}  // namespace vaxo_sheets::formula
