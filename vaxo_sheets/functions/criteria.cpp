/*
 * Turns a criterion argument into a Criterion once, then tests cells against it. parse_criterion
 * splits an operator prefix off a text criterion. It sorts what is left into a number, a logical,
 * an error, a wildcard or plain text, or an empty operand. criterion_matches then compares each
 * cell by that kind. A cell of another kind mostly matches only a not-equal criterion; the
 * exception is a text cell against =number or <>number, which is read as a number. Ordering
 * operators only ever hold between values of the same kind.
 */
#include "vaxo_sheets/functions/criteria.h"

#include "vaxo_sheets/functions/text_ops.h"

namespace vaxo_sheets::funcs {
namespace {

using Op = Criterion::Op;
using Kind = Criterion::Kind;

// Maps a three-way order (negative, zero, positive) to the operator's truth, so each comparison
// below comes down to one sign.
bool holds(Op op, int order) {
    switch (op) {
        case Op::Eq: return order == 0;
        case Op::Ne: return order != 0;
        case Op::Lt: return order < 0;
        case Op::Le: return order <= 0;
        case Op::Gt: return order > 0;
        case Op::Ge: return order >= 0;
    }
    return false;
}

int sign_of(int x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

}  // namespace

Criterion parse_criterion(const Value& v, bool date1904) {
    Criterion c;
    c.date1904 = date1904;
    switch (v.kind()) {
        case Value::Kind::Empty:
            c.kind = Kind::Number;  // an empty criterion is "=0"
            return c;
        case Value::Kind::Number:
            c.number = v.num();
            return c;
        case Value::Kind::Bool:
            c.kind = Kind::Bool;
            c.logical = v.logical();
            return c;
        case Value::Kind::Error:
            c.kind = Kind::Error;
            c.error = v.err();
            return c;
        case Value::Kind::Text:
            break;
    }
    std::string_view t = v.txt();
    // Only a wholly empty text sets blank_text. Texts such as "=" or "<>" with nothing after them
    // reach Kind::Empty further down without it, and that changes how empty texts in cells match.
    if (t.empty()) {
        c.kind = Kind::Empty;
        c.blank_text = true;
        return c;
    }
    // Two-character operators are tried before their one-character prefixes; otherwise "<>5" would
    // read as < with the operand ">5".
    if (t.starts_with("<>")) {
        c.op = Op::Ne;
        t.remove_prefix(2);
    } else if (t.starts_with("<=")) {
        c.op = Op::Le;
        t.remove_prefix(2);
    } else if (t.starts_with(">=")) {
        c.op = Op::Ge;
        t.remove_prefix(2);
    } else if (t.starts_with("<")) {
        c.op = Op::Lt;
        t.remove_prefix(1);
    } else if (t.starts_with(">")) {
        c.op = Op::Gt;
        t.remove_prefix(1);
    } else if (t.starts_with("=")) {
        c.op = Op::Eq;
        t.remove_prefix(1);
    }
    if (t.empty()) {
        c.kind = Kind::Empty;
        return c;
    }
    // Number texts, including date texts in the workbook's date system, become numeric criteria,
    // so ">4" compares numbers and not texts.
    if (auto n = number_from_text(t, date1904)) {
        c.kind = Kind::Number;
        c.number = *n;
        return c;
    }
    std::string upper = lower_text(t);
    if (upper == "true" || upper == "false") {
        c.kind = Kind::Bool;
        c.logical = upper == "true";
        return c;
    }
    // Error texts such as "#N/A" become error criteria; anything still unrecognised falls through
    // to plain text.
    if (auto e = parse_error(t)) {
        c.kind = Kind::Error;
        c.error = *e;
        return c;
    }
    c.kind = Kind::Text;
    c.text = std::string(t);
    // Wildcards only count with = and <>. With an ordering operator the text is compared exactly
    // as written.
    c.pattern = (c.op == Op::Eq || c.op == Op::Ne) && has_wildcards(c.text);
    return c;
}

bool criterion_matches(const Criterion& c, const Value& cell) {
    switch (c.kind) {
        case Kind::Empty:
            // The blank criterion matches truly empty cells and empty texts. "=" matches only
            // truly empty cells, and "<>" matches any cell that is not empty, an empty text
            // included. An ordering against an empty operand never matches.
            if (c.blank_text) return cell.is_empty() || (cell.is_text() && cell.txt().empty());
            if (c.op == Op::Eq) return cell.is_empty();
            if (c.op == Op::Ne) return !cell.is_empty();
            return false;
        case Kind::Number:
            if (cell.is_number()) return holds(c.op, compare(cell, Value::number(c.number)));
            if (cell.is_text()) {
                // A text cell never meets an ordering against a number: ">4" does not match the
                // text "5", but =5 does once the text is read as a number.
                if (c.op != Op::Eq && c.op != Op::Ne) return false;
                auto n = number_from_text(cell.txt(), c.date1904);
                bool equal = n && compare(Value::number(*n), Value::number(c.number)) == 0;
                return c.op == Op::Eq ? equal : !equal;
            }
            // Logicals, errors and empty cells are never equal to a number, so they match only <>.
            return c.op == Op::Ne;
        case Kind::Text: {
            if (!cell.is_text()) return c.op == Op::Ne;
            if (c.pattern) {
                bool m = wildcard_match(c.text, cell.txt());
                return c.op == Op::Eq ? m : !m;
            }
            // Compared through cmp_text, which the tests show ignores case: "banana" matches
            // "BANANA".
            return holds(c.op, sign_of(cmp_text(cell.txt(), c.text)));
        }
        case Kind::Bool:
            if (!cell.is_bool()) return c.op == Op::Ne;
            // false orders below true. Errors are ordered by their ErrKind values in the same way.
            return holds(c.op, static_cast<int>(cell.logical()) - static_cast<int>(c.logical));
        case Kind::Error:
            if (!cell.is_error()) return c.op == Op::Ne;
            return holds(c.op, static_cast<int>(cell.err()) - static_cast<int>(c.error));
    }
    return false;
}

}  // namespace vaxo_sheets::funcs
