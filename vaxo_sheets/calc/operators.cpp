// The arithmetic, comparison and joining operators on two scalar values.
#include <cmath>

#include "vaxo_sheets/calc/engine.h"

namespace vaxo_sheets::calc {

// Empty counts as 0 and TRUE as 1, errors pass through unchanged, and text is tried in a fixed
// order, so a string that reads as a plain number never gets parsed as a date.
Value to_number(const Value& v, bool date1904) {
    switch (v.kind()) {
        case Value::Kind::Empty: return Value::number(0);
        case Value::Kind::Number: return v;
        case Value::Kind::Bool: return Value::number(v.logical() ? 1 : 0);
        case Value::Kind::Error: return v;
        case Value::Kind::Text: {
            // The steps of parse_number, with dates moved into the
            // workbook's own date system.
            const std::string& t = v.txt();
            if (auto n = parse_plain_number(t)) return Value::number(*n);
            if (auto n = parse_mixed_fraction(t)) return Value::number(*n);
            if (auto d = parse_date(t)) return Value::number(serial_to_system(*d, date1904));
            if (auto n = parse_time(t)) return Value::number(*n);
            return Value::error(ErrKind::Value);
        }
    }
    // Reached only for a kind outside the five handled above.
    return Value::error(ErrKind::Value);
}

namespace {

Value finite(double x) { return std::isfinite(x) ? Value::number(x) : Value::error(ErrKind::Num); }

Value power(double base, double exp) {
    // A zero base is settled before pow: 0^0 gives #NUM!, 0^-1 gives #DIV/0!, and 0^2 gives 0.
    if (base == 0) {
        if (exp == 0) return Value::error(ErrKind::Num);
        if (exp < 0) return Value::error(ErrKind::Div0);
        return Value::number(0);
    }
    if (base < 0 && exp != std::trunc(exp)) {
        // Only odd roots of negative numbers are real: (-8)^(1/3) = -2.
        double inv = 1 / exp;
        // A counterexample to the case above: (-8)^0.5 has inv 2, which is even, so it gives
        // #NUM!. The 1e-9 tolerance lets an exponent such as 0.2, which is not exact in binary,
        // still match 5.
        double odd = std::round(inv);
        if (std::fabs(inv - odd) <= 1e-9 && std::fmod(std::fabs(odd), 2) == 1)
            return finite(-std::pow(-base, exp));
        return Value::error(ErrKind::Num);
    }
    return finite(std::pow(base, exp));
}

}  // namespace

Value binary(formula::BinOp op, const Value& a, const Value& b, bool top_level, bool date1904) {
    using formula::BinOp;
    // Errors propagate before any comparison or conversion; when both operands are errors, the
    // left one wins.
    if (a.is_error()) return a;
    if (b.is_error()) return b;
    switch (op) {
        case BinOp::Eq: return Value::boolean(compare(a, b) == 0);
        case BinOp::Ne: return Value::boolean(compare(a, b) != 0);
        case BinOp::Lt: return Value::boolean(compare(a, b) < 0);
        case BinOp::Gt: return Value::boolean(compare(a, b) > 0);
        case BinOp::Le: return Value::boolean(compare(a, b) <= 0);
        case BinOp::Ge: return Value::boolean(compare(a, b) >= 0);
        case BinOp::Concat: {
            auto l = a.str();
            auto r = b.str();
            return Value::text(l.text + r.text);
        }
        default: break;
    }
    // Arithmetic starts here; comparisons and concatenation above never convert text to numbers.
    Value na = to_number(a, date1904);
    if (na.is_error()) return na;
    Value nb = to_number(b, date1904);
    if (nb.is_error()) return nb;
    double x = na.num(), y = nb.num();
    switch (op) {
        case BinOp::Add:
        case BinOp::Sub: {
            double r = op == BinOp::Add ? x + y : x - y;
            // Only a top-level sum or difference is snapped to zero. With 0.3 - (0.1+0.2), r is
            // about -5.55e-17, below 1e-15 × 0.3, so the result is 0.
            if (top_level && r != 0 && std::fabs(r) < 1e-15 * std::max(std::fabs(x), std::fabs(y))) r = 0;
            return finite(r);
        }
        case BinOp::Mul: return finite(x * y);
        case BinOp::Div:
            // Checking the divisor first gives #DIV/0! instead of an infinity that finite would
            // turn into #NUM!.
            if (y == 0) return Value::error(ErrKind::Div0);
            return finite(x / y);
        case BinOp::Pow: return power(x, y);
        default: return Value::error(ErrKind::Value);
    }
}

}  // namespace vaxo_sheets::calc
