// A precedence-climbing parser over Unicode code points: `prefix` reads one
// operand with its unary operators, `expr` folds binary and postfix
// operators by binding power. Recursion is bounded by the nesting limit.
#include "vaxo_sheets/formula/parser.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vaxo_sheets/formula/text_util.h"

namespace vaxo_sheets::formula {
namespace {

using vaxo_core::Error;
using vaxo_core::Result;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ASCII takes a fast path limited to A-Z and a-z. Above that, any Unicode letter category (upper,
// lower, title, modifier, other) counts, so accented or CJK letters can start names but a currency
// symbol such as '€' cannot and is reported as unexpected.
bool is_letter(char32_t c) {
    if (c < 0x80) return is_ascii_letter(c);
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

// Characters allowed after the first in names, sheet prefixes and function names; '.' is included
// so '_xlfn.CONCAT' and 'Data.2' scan as one word, while ':', '!', '(' and '[' end a word.
bool is_name_char(char32_t c) {
    return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '\\' || c == '?';
}

// One binary operator at the cursor: power is its binding strength, where higher binds tighter,
// and length is how many code points its text takes, which is 2 for '<=', '<>' and '>='.
struct Bin {
    BinOp op;
    int power;
    int length;
};

// Single-use parsing state. s_ holds the whole formula as code points and pos_ is the only cursor;
// each reader advances it past what it consumed. Failure travels upward as nullptr, and error_
// holds the message.
class Parser {
public:
    Parser(std::u32string text, const ParseContext& ctx) : s_(std::move(text)), ctx_(ctx) {}

    // Parses one expression and then requires that only whitespace remains, so '1 2' fails with
    // unexpected '2' rather than dropping the tail.
    ExprPtr parse_all() {
        ExprPtr e = expr(0);
        if (!e) return nullptr;
        skip_ws();
        if (pos_ < s_.size()) return fail(unexpected(s_[pos_]));
        return e;
    }

    const std::string& error() const { return error_; }

private:
    std::u32string s_;
    std::size_t pos_ = 0;
    // Number of expr calls currently on the stack, checked against kMaxNesting.
    int depth_ = 0;
    // Held by reference; parse_formula keeps the context alive for the whole parse.
    const ParseContext& ctx_;
    std::string error_;

    // Reading past the end yields 0, which matches none of the characters the readers test for, so
    // lookahead such as at(pos_ + 1) needs no bounds check of its own.
    char32_t at(std::size_t i) const { return i < s_.size() ? s_[i] : 0; }
    char32_t cur() const { return at(pos_); }
    bool eof() const { return pos_ >= s_.size(); }

    // Only the first message is kept, so the innermost failure, recorded first, is the one
    // reported; later fail calls from outer readers do not overwrite it.
    ExprPtr fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return nullptr;
    }

    static std::string unexpected(char32_t c) { return "unexpected '" + utf8_of(c) + "'"; }

    void skip_ws() {
        while (!eof() && is_space(cur())) ++pos_;
    }

    // Two-character operators are checked before their one-character prefixes, so '<=' is never
    // read as '<' followed by '='. Binding powers: comparisons 10, '&' 20, '+' and '-' 30, '*' and
    // '/' 35, '^' 40.
    std::optional<Bin> binary_at() const {
        switch (cur()) {
            case '+': return Bin{BinOp::Add, 30, 1};
            case '-': return Bin{BinOp::Sub, 30, 1};
            case '*': return Bin{BinOp::Mul, 35, 1};
            case '/': return Bin{BinOp::Div, 35, 1};
            case '^': return Bin{BinOp::Pow, 40, 1};
            case '&': return Bin{BinOp::Concat, 20, 1};
            case '=': return Bin{BinOp::Eq, 10, 1};
            case '<':
                if (at(pos_ + 1) == '=') return Bin{BinOp::Le, 10, 2};
                if (at(pos_ + 1) == '>') return Bin{BinOp::Ne, 10, 2};
                return Bin{BinOp::Lt, 10, 1};
            case '>':
                if (at(pos_ + 1) == '=') return Bin{BinOp::Ge, 10, 2};
                return Bin{BinOp::Gt, 10, 1};
            default: return std::nullopt;
        }
    }

    // Precedence climbing: a binary operator is taken only when its power is strictly above
    // min_power, and its right side is parsed with that power as the new floor. Equal powers
    // therefore fold to the left: 1-2-3 becomes (1-2)-3 and 2^3^2 becomes (2^3)^2. ':' and '%' are
    // taken whatever min_power is, so they bind tighter than any binary operator.
    ExprPtr expr(int min_power) {
        // Every nested expr call adds one level, including one for each parenthesis and one for
        // each unary sign.
        if (++depth_ > kMaxNesting) return fail("formula is nested too deeply");
        ExprPtr left = prefix();
        if (!left) return nullptr;
        for (;;) {
            skip_ws();
            if (cur() == ':') {
                ++pos_;
                // The right side of ':' is a single operand from prefix, not a full expression, so
                // A1:B2+1 becomes (A1:B2)+1.
                ExprPtr right = prefix();
                if (!right) return nullptr;
                left = make_range(std::move(left), std::move(right));
            } else if (cur() == '%') {
                ++pos_;
                left = make_unary(Expr::Kind::Percent, std::move(left));
            } else if (auto b = binary_at(); b && b->power > min_power) {
                pos_ += b->length;
                ExprPtr right = expr(b->power);
                if (!right) return nullptr;
                left = make_binary(b->op, std::move(left), std::move(right));
            } else {
                break;
            }
        }
        --depth_;
        return left;
    }

    // Two single cells on the same sheet joined by ":" with spaces around
    // it are still one area.
    static ExprPtr make_range(ExprPtr left, ExprPtr right) {
        // "a : c" and "1 : 3" are columns and rows once the spaces go.
        auto column_of = [](const Expr& e) -> std::optional<std::uint32_t> {
            // Only a bare name of one to three ASCII letters with no sheet part can be a column,
            // such as 'a' and 'c' in 'a : c'. corners cannot read these as columns because a
            // space, not ':', follows the letter.
            if (e.kind != Expr::Kind::Name || e.sheet.kind != SheetPart::Kind::Own || e.name.size() > 3)
                return std::nullopt;
            for (char c : e.name)
                if (!is_ascii_letter(static_cast<unsigned char>(c))) return std::nullopt;
            return col_index(e.name);
        };
        auto row_of = [](const Expr& e) -> std::optional<std::uint32_t> {
            if (e.kind != Expr::Kind::Number) return std::nullopt;
            double n = e.value.num();
            // Only a whole number from 1 to kMaxRows is a row: 3 becomes row index 2. Values such
            // as 0, 2.5 or a number past the last row fall through to the later cases.
            if (n < 1 || n > kMaxRows || n != std::floor(n)) return std::nullopt;
            return static_cast<std::uint32_t>(n) - 1;
        };
        auto a_col = column_of(*left), b_col = column_of(*right);
        auto a_row = row_of(*left), b_row = row_of(*right);
        // Both sides must be the same kind; a column beside a row, as in 'a : 3', falls through to
        // the later cases.
        if ((a_col && b_col) || (a_row && b_row)) {
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Kind::Reference;
            Corner a, b;
            if (a_col) {
                e->whole_cols = true;
                // The unused span is first filled with the full height (or, for rows, the full
                // width) so that set_corners only has to sort the written parts. The reset after
                // set_corners then pins the span to the whole grid.
                a.col = *a_col, b.col = *b_col, b.row = kMaxRows - 1;
            } else {
                e->whole_rows = true;
                a.row = *a_row, b.row = *b_row, b.col = kMaxCols - 1;
            }
            set_corners(*e, a, b);
            if (a_col) e->first.row = 0, e->last.row = kMaxRows - 1;
            else e->first.col = 0, e->last.col = kMaxCols - 1;
            return e;
        }
        // Spaced single cells such as 'A1 : B2' merge into one area that keeps the left side's
        // sheet. The right side may repeat that sheet or name none, so 'Sheet2!A1 : B2' stays on
        // Sheet2, while a right side on another sheet yields a Range node.
        if (left->is_single_cell() && right->is_single_cell() &&
            (right->sheet.kind == SheetPart::Kind::Own || right->sheet == left->sheet)) {
            // Copying the left node keeps its sheet part; only the corners change.
            auto e = std::make_shared<Expr>(*left);
            set_corners(*e, left->first, right->first);
            return e;
        }
        // Anything else, such as INDEX(A1:B2,1,1):C5, stays a Range node with both operands as
        // written.
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Range;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return e;
    }

    // Sorts rows and columns independently, carrying each absolute flag with its number. Example:
    // '$B2:A$1' gives first A$1 and last $B2, since column A and row 1 come first.
    static void set_corners(Expr& e, Corner a, Corner b) {
        Corner first = a, last = b;
        if (b.row < a.row) {
            first.row = b.row, first.row_abs = b.row_abs;
            last.row = a.row, last.row_abs = a.row_abs;
        }
        if (b.col < a.col) {
            first.col = b.col, first.col_abs = b.col_abs;
            last.col = a.col, last.col_abs = a.col_abs;
        }
        e.first = first;
        e.last = last;
    }

    // Reads one operand together with any leading signs; operators after it are left to expr.
    ExprPtr prefix() {
        skip_ws();
        while (cur() == '@') {  // implicit-intersection mark: no effect
            ++pos_;
            skip_ws();
        }
        if (eof()) return fail("formula ends early");
        char32_t c = cur();
        if (c == '"') return text_literal();
        if (c == '#') return error_literal();
        if (c == '\'') return quoted_sheet();
        // A parenthesised expression restarts at power 0 and is kept as a Paren node rather than
        // discarded.
        if (c == '(') {
            ++pos_;
            ExprPtr inner = expr(0);
            if (!inner) return nullptr;
            skip_ws();
            if (cur() != ')') return fail("missing )");
            ++pos_;
            return make_unary(Expr::Kind::Paren, std::move(inner));
        }
        if (c == '+' || c == '-') {
            ++pos_;
            // The operand is parsed at power 50, above every binary operator, so -2^2 becomes
            // (-2)^2 and -1+2 becomes (-1)+2. '%' and ':' still attach inside, so -A1% becomes
            // -(A1%). Each sign recurses, so a long run of signs hits the nesting limit.
            ExprPtr operand = expr(50);
            if (!operand) return nullptr;
            return make_unary(c == '-' ? Expr::Kind::Negate : Expr::Kind::Plus, std::move(operand));
        }
        if (c == '[') return external_ref();
        if (c == '{') return array_constant();
        // whole_rows either reads a form such as '3:5' or restores the position without setting an
        // error; only in the second case is the text read as a number.
        if (is_digit(c) || c == '.') {
            if (ExprPtr rows = whole_rows(SheetPart{})) return rows;
            if (!error_.empty()) return nullptr;
            return number_literal();
        }
        // '$', '_' and '\' can open a reference or a name, so they go to identifier along with
        // letters.
        if (is_letter(c) || c == '$' || c == '_' || c == '\\') return identifier();
        return fail(unexpected(c));
    }

    // Inside the quotes a doubled quote stands for one quote, so the text "a""b" yields a"b. Every
    // other code point, whitespace included, is kept as it is.
    ExprPtr text_literal() {
        ++pos_;
        std::u32string out;
        for (;;) {
            if (eof()) return fail("text is missing its closing quote");
            char32_t c = s_[pos_++];
            if (c == '"') {
                if (cur() == '"') {
                    out += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            out += c;
        }
        return make_literal(Value::text(utf8_of(out)));
    }

    // "#DIV/0!" and friends; nullopt with error_ set on failure.
    std::optional<ErrKind> read_error() {
        // Saved so that a failed read puts the cursor back on '#'.
        std::size_t start = pos_;
        std::u32string t;
        // #N/A is matched on its own, in any case, and exactly four characters are taken. The
        // general scan below stops only at '!' or '?', and #N/A has neither, so without this it
        // would run on into following letters or digits.
        if (s_.size() - pos_ >= 4) {
            std::u32string four = s_.substr(pos_, 4);
            if (four[0] == '#' && (four[1] == 'N' || four[1] == 'n') && four[2] == '/' &&
                (four[3] == 'A' || four[3] == 'a')) {
                pos_ += 4;
                return ErrKind::NA;
            }
        }
        // Takes '#' and then letters, digits, '/', '!' and '?', stopping right after the first '!'
        // or '?'. So '#DIV/0!+1' reads '#DIV/0!' and leaves '+1'.
        t += s_[pos_++];
        while (!eof()) {
            char32_t c = cur();
            if (!(is_letter(c) || is_digit(c) || c == '/' || c == '!' || c == '?')) break;
            t += c;
            ++pos_;
            if (c == '!' || c == '?') break;
        }
        std::string text = utf8_of(t);
        // parse_error decides whether the collected text is a known error; otherwise the message
        // quotes it, as in 'unknown error #BOGUS!'.
        if (auto k = parse_error(text)) return k;
        pos_ = start;
        fail("unknown error " + text);
        return std::nullopt;
    }

    ExprPtr error_literal() {
        auto k = read_error();
        if (!k) return nullptr;
        return make_literal(Value::error(*k));
    }

    // The name runs to the closing apostrophe, with a doubled apostrophe standing for one
    // ('O''Brien' is O'Brien). It must be followed directly by '!'.
    ExprPtr quoted_sheet() {
        ++pos_;
        std::u32string name;
        for (;;) {
            if (eof()) return fail("sheet name is missing its closing quote");
            char32_t c = s_[pos_++];
            if (c == '\'') {
                if (cur() == '\'') {
                    name += '\'';
                    ++pos_;
                    continue;
                }
                break;
            }
            name += c;
        }
        if (cur() != '!') return fail("expected ! after sheet name");
        ++pos_;
        return reference(resolve_sheet(utf8_of(name)));
    }

    // Everything from '[' up to the first '!' is the sheet text, so '[1]Sheet1!A1' looks up the
    // whole string '[1]Sheet1'.
    ExprPtr external_ref() {
        std::size_t bang = s_.find(U'!', pos_);
        if (bang == std::u32string::npos) return fail("bad reference to another workbook");
        std::string text = utf8_of(s_.substr(pos_, bang - pos_));
        pos_ = bang + 1;
        return reference(resolve_sheet(text));
    }

    // A name the resolver knows becomes its index. With no resolver, or one that returns nullopt,
    // the name is kept verbatim as Unresolved text, so 'Nowhere!A1' still parses.
    SheetPart resolve_sheet(const std::string& name) const {
        SheetPart part;
        if (ctx_.sheets) {
            if (auto idx = ctx_.sheets(name)) {
                part.kind = SheetPart::Kind::Index;
                part.index = *idx;
                return part;
            }
        }
        part.kind = SheetPart::Kind::Unresolved;
        part.text = name;
        return part;
    }

    // After a sheet part: an error literal, whole rows, an area or a name.
    ExprPtr reference(SheetPart sheet) {
        // An error literal after a sheet prefix drops the prefix: 'Sheet1!#REF!' parses to just
        // #REF!.
        if (cur() == '#') return error_literal();
        // After a sheet prefix, a leading digit can only start whole rows such as 'Sheet2!1:3'; a
        // lone row number there fails as a bad reference.
        if ((cur() == '$' && is_digit(at(pos_ + 1))) || is_digit(cur())) {
            if (ExprPtr rows = whole_rows(sheet)) return rows;
            if (!error_.empty()) return nullptr;
            return fail("bad reference");
        }
        if (ExprPtr area = corners(sheet)) return area;
        if (!error_.empty()) return nullptr;
        // When no cell or area is found, the rest is taken as a name scoped to the sheet, as in
        // 'Sheet2!Total'. An empty name, as in a trailing 'Sheet1!', fails.
        std::size_t start = pos_;
        while (!eof() && is_name_char(cur())) ++pos_;
        if (pos_ == start) return fail("bad reference");
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Name;
        e->name = utf8_of(s_.substr(start, pos_ - start));
        e->sheet = std::move(sheet);
        return e;
    }

    // [$]digits ":" [$]digits. Leaves the position alone when it is not one.
    ExprPtr whole_rows(SheetPart sheet) {
        // Every failure path resets pos_ to save and returns nullptr without setting error_, so
        // callers can try another reading.
        std::size_t save = pos_;
        auto row_part = [&](std::uint32_t& row, bool& abs) {
            abs = cur() == '$';
            if (abs) ++pos_;
            std::size_t start = pos_;
            std::uint64_t n = 0;
            while (is_digit(cur()) && pos_ - start < 8) n = n * 10 + (cur() - '0'), ++pos_;
            // Accepts a row from 1 to kMaxRows and stores it 0-based: '3' becomes 2.
            if (pos_ == start || is_digit(cur()) || n < 1 || n > kMaxRows) return false;
            row = static_cast<std::uint32_t>(n - 1);
            return true;
        };
        Corner a, b;
        if (!row_part(a.row, a.row_abs) || cur() != ':') {
            pos_ = save;
            return nullptr;
        }
        ++pos_;
        // The second row must end the token; if a name character or '(' follows, the text is not
        // read as whole rows.
        if (!row_part(b.row, b.row_abs) || is_name_char(cur()) || cur() == '(') {
            pos_ = save;
            return nullptr;
        }
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Reference;
        e->sheet = std::move(sheet);
        e->whole_rows = true;
        // Whole rows span every column. set_corners only has rows to order here, and the column
        // corners are set to the full width again after it.
        a.col = 0, a.col_abs = false;
        b.col = kMaxCols - 1, b.col_abs = false;
        set_corners(*e, a, b);
        e->first.col = 0;
        e->last.col = kMaxCols - 1;
        return e;
    }

    // Result of corner_at: the corner read, whether it had letters only, and the index just past
    // it, which callers move pos_ to once they accept it.
    struct CornerRead {
        Corner corner;
        bool col_only = false;
        std::size_t end = 0;
    };

    // A cell corner at `p`; a column-only corner only when ":" follows.
    std::optional<CornerRead> corner_at(std::size_t p, bool second_of_columns = false) const {
        CornerRead r;
        if (at(p) == '$') r.corner.col_abs = true, ++p;
        std::size_t start = p;
        std::uint32_t col = 0;
        // Reads letters as a bijective base-26 number, made case-insensitive by & ~0x20: 'A' is 1,
        // 'Z' is 26 and 'AB' is 1*26+2 = 28, stored as column index 27. A fourth letter is read
        // only so that the length check can reject it.
        while (is_ascii_letter(at(p)) && p - start < 4) {
            char32_t c = at(p) & ~0x20u;
            col = col * 26 + (c - 'A' + 1);
            ++p;
        }
        std::size_t letters = p - start;
        // Four or more letters, or a column past kMaxCols, is not a cell, so 'XFE1' falls through
        // to be read as a name.
        if (letters < 1 || letters > 3 || col > kMaxCols) return std::nullopt;
        r.corner.col = col - 1;
        // A column-only corner needs ':' after it. When it is the second of a column pair, any
        // character that cannot continue a name, a '$' or a call also ends it, so 'A:C' can end at
        // the end of the text or before ')'. In 'A:C3', C is not read as a column.
        if (at(p) == ':' || (second_of_columns && !is_name_char(at(p)) && at(p) != '$' && at(p) != '(')) {
            r.col_only = true;
            r.end = p;
            return r;
        }
        if (at(p) == '$') r.corner.row_abs = true, ++p;
        std::size_t dstart = p;
        std::uint64_t row = 0;
        while (is_digit(at(p)) && p - dstart < 9) row = row * 10 + (at(p) - '0'), ++p;
        if (p == dstart || is_digit(at(p)) || row < 1 || row > kMaxRows) return std::nullopt;
        char32_t next = at(p);
        // A cell must end its token: a following letter, '(', '.', '_' or '!' makes the text a
        // name, function or sheet prefix instead. So 'A1B' and 'LOG10(' are not cells.
        if (is_letter(next) || next == '(' || next == '.' || next == '_' || next == '!') return std::nullopt;
        r.corner.row = static_cast<std::uint32_t>(row - 1);
        r.end = p;
        return r;
    }

    // A corner, optionally ":" and a second corner. nullptr (no error) when
    // no corner starts here.
    ExprPtr corners(SheetPart sheet) {
        // corner_at only looks ahead from pos_; the cursor moves only once a reading is accepted.
        auto a = corner_at(pos_);
        if (!a) return nullptr;
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Reference;
        e->sheet = std::move(sheet);
        std::optional<CornerRead> b;
        // The second corner is read in column mode exactly when the first was a column. A
        // mismatched pair such as 'A:B2' drops the second corner.
        if (at(a->end) == ':') b = corner_at(a->end + 1, a->col_only);
        if (b && b->col_only != a->col_only) b.reset();
        if (a->col_only && !b) return nullptr;  // "A:" not followed by a column
        // A single cell. If ':' follows but no second corner was read, pos_ stays on the ':' and
        // expr's loop treats it as a range operator.
        if (!b) {
            pos_ = a->end;
            e->first = e->last = a->corner;
            return e;
        }
        pos_ = b->end;
        // Whole columns span every row; the row parts are set before set_corners so that the
        // sorted corners run from row 0 to the last row.
        if (a->col_only) {
            e->whole_cols = true;
            a->corner.row = 0, a->corner.row_abs = false;
            b->corner.row = kMaxRows - 1, b->corner.row_abs = false;
        }
        set_corners(*e, a->corner, b->corner);
        return e;
    }

    // Digits and dots are taken greedily, then an optional exponent. strtod must consume the whole
    // run, so '1.2.3' fails, and a result that is not finite, such as 1e999, is rejected too.
    ExprPtr number_literal() {
        std::size_t start = pos_;
        while (is_digit(cur()) || cur() == '.') ++pos_;
        if (cur() == 'E' || cur() == 'e') {
            ++pos_;
            if (cur() == '+' || cur() == '-') ++pos_;
            while (is_digit(cur())) ++pos_;
        }
        std::string text = utf8_of(s_.substr(start, pos_ - start));
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
            return fail("bad number " + text);
        return make_literal(Value::number(v));
    }

    // Tries these readings in order: whole rows after '$', then a cell or area, then a word that
    // ends as a sheet prefix, a table reference, a function call, TRUE or FALSE, or a defined
    // name.
    ExprPtr identifier() {
        std::size_t start = pos_;
        // '$' followed by a digit can only be whole rows such as '$3:$5', so a failed read is an
        // error here.
        if (cur() == '$' && is_digit(at(pos_ + 1))) {
            if (ExprPtr rows = whole_rows(SheetPart{})) return rows;
            return fail("bad reference");
        }
        if (ExprPtr area = corners(SheetPart{})) return area;
        if (!error_.empty()) return nullptr;
        // A '$' that starts no reference cannot start a name.
        if (cur() == '$') return fail(unexpected('$'));
        while (!eof() && is_name_char(cur())) ++pos_;
        if (pos_ == start) return fail(unexpected(cur()));
        std::u32string name = s_.substr(start, pos_ - start);
        char32_t next = cur();
        if (next == '!') {
            ++pos_;
            return reference(resolve_sheet(utf8_of(name)));
        }
        if (next == '[') return fail("table references are not supported yet");
        // Function names are upper-cased before lookup, so 'concat(' and 'CONCAT(' find the same
        // function.
        if (next == '(') return function_call(upper_utf8(name));
        std::string text = utf8_of(name);
        std::string upper = upper_utf8(name);
        // TRUE and FALSE in any case become booleans; other names keep the case they were typed
        // in.
        if (upper == "TRUE" || upper == "FALSE") return make_literal(Value::boolean(upper == "TRUE"));
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Name;
        e->name = std::move(text);
        return e;
    }

    // Called with the cursor on '('. '()' gives no arguments. An empty slot before ',' or ')'
    // becomes the shared missing node, so 'IF(A1,,0)' has three arguments with the middle one
    // missing.
    ExprPtr function_call(std::string name) {
        ++pos_;  // "("
        std::vector<ExprPtr> args;
        skip_ws();
        if (cur() == ')') {
            ++pos_;
        } else {
            for (;;) {
                skip_ws();
                if (cur() == ',' || cur() == ')') {
                    args.push_back(make_missing());
                } else {
                    ExprPtr a = expr(0);
                    if (!a) return nullptr;
                    args.push_back(std::move(a));
                    skip_ws();
                }
                if (cur() == ',') {
                    ++pos_;
                    continue;
                }
                if (cur() == ')') {
                    ++pos_;
                    break;
                }
                return fail("missing ) after function arguments");
            }
        }
        std::string bare = name;
        // The prefixes are tried in order on the same string, so '_XLFN._XLWS.FILTER' loses
        // '_XLFN.' and then '_XLWS.' to become 'FILTER'. The strict size comparison never strips a
        // name down to nothing.
        for (std::string_view prefix : {"_XLFN.", "_XLWS.", "_XLFN._XLWS."}) {
            if (bare.size() > prefix.size() && bare.compare(0, prefix.size(), prefix) == 0)
                bare.erase(0, prefix.size());
        }
        auto e = std::make_shared<Expr>();
        e->args = std::move(args);
        // An unknown name keeps its prefix so that it is saved as it came.
        if (auto id = find_function(bare)) {
            e->kind = Expr::Kind::Function;
            e->func = *id;
        } else {
            e->kind = Expr::Kind::UnknownFunction;
            e->name = std::move(name);
        }
        return e;
    }

    // Called on '{'. Each element is text, an error, a number with an optional sign (whitespace
    // may follow the sign), or TRUE/FALSE. ',' separates elements, ';' ends a row and '}' ends the
    // last row. An empty element, including in '{}', fails as a bad array.
    ExprPtr array_constant() {
        ++pos_;  // "{"
        std::vector<Value> elems;
        // in_row counts the elements of the current row; cols is fixed when the first row closes,
        // and each later row must match it, so '{1,2;3}' fails.
        std::uint32_t cols = 0, rows = 0, in_row = 0;
        for (;;) {
            skip_ws();
            if (eof()) return fail("bad array");
            char32_t c = cur();
            Value v;
            if (c == ',' || c == ';' || c == '}') return fail("bad array");
            if (c == '"') {
                ExprPtr t = text_literal();
                if (!t) return nullptr;
                v = t->value;
            } else if (c == '#') {
                auto k = read_error();
                if (!k) return nullptr;
                v = Value::error(*k);
            } else if (c == '-' || c == '+' || is_digit(c) || c == '.') {
                // '+' is dropped and '-' negates the parsed number, so '{-1}' holds the value -1
                // rather than a Negate node.
                bool negative = c == '-';
                if (c == '-' || c == '+') {
                    ++pos_;
                    skip_ws();
                    if (!(is_digit(cur()) || cur() == '.')) return fail("only values are allowed in { }");
                }
                ExprPtr n = number_literal();
                if (!n) return nullptr;
                v = Value::number(negative ? -n->value.num() : n->value.num());
            } else if (is_ascii_letter(c)) {
                std::size_t start = pos_;
                while (is_name_char(cur())) ++pos_;
                std::string word = upper_utf8(s_.substr(start, pos_ - start));
                if (word != "TRUE" && word != "FALSE") return fail("only values are allowed in { }");
                v = Value::boolean(word == "TRUE");
            } else {
                return fail("only values are allowed in { }");
            }
            elems.push_back(std::move(v));
            ++in_row;
            skip_ws();
            c = cur();
            if (c == ',') {
                ++pos_;
            } else if (c == ';' || c == '}') {
                ++pos_;
                if (rows == 0) cols = in_row;
                else if (in_row != cols) return fail("array rows differ in length");
                ++rows;
                in_row = 0;
                if (c == '}') break;
            } else if (eof()) {
                return fail("bad array");
            } else {
                return fail("only values are allowed in { }");
            }
        }
        auto e = std::make_shared<Expr>();
        e->kind = Expr::Kind::Array;
        e->rows = rows;
        e->cols = cols;
        e->elems = std::move(elems);
        return e;
    }
};

}  // namespace

// Length is checked twice: in bytes before decoding, then in code points after. So 8193 one-byte
// characters pass the first check and fail the second.
Result<ExprPtr> parse_formula(std::string_view text, const ParseContext& context) {
    if (text.size() > kMaxFormulaBytes) return Error{"formula is too long"};
    std::u32string chars = decode_utf8(text);
    if (chars.size() > kMaxFormulaChars) return Error{"formula is too long"};
    std::size_t start = 0;
    while (start < chars.size() && is_space(chars[start])) ++start;
    // Only leading whitespace followed by '=' is stripped, and the erase removes both together: '
    // =A1' becomes 'A1'. Without an '=', the whitespace stays for the parser to skip.
    if (start < chars.size() && chars[start] == '=') chars.erase(0, start + 1);
    Parser parser(std::move(chars), context);
    ExprPtr e = parser.parse_all();
    // A null tree with no recorded message is reported as 'bad reference'.
    if (!e) return Error{parser.error().empty() ? std::string("bad reference") : parser.error()};
    return e;
}

}  // namespace vaxo_sheets::formula
