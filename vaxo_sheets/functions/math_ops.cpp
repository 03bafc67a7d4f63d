/*
 * Implements the spreadsheet math functions on doubles, each checking its argument domain and
 * returning either a number or an error Value. Results pass through num_or_error, which turns
 * infinities and NaN into #NUM! and negative zero into 0. Stepping and modulo share steps_of, and
 * ROUNDUP and ROUNDDOWN share round15, so that quotients like 0.3 / 0.1 count as whole steps. GCD
 * and LCM accept only values below 2^53, where doubles still hold every integer exactly.
 */
#include "vaxo_sheets/functions/math_ops.h"

#include <algorithm>
#include <cmath>

namespace vaxo_sheets::funcs {
namespace {

// Integers above 2^53 lose their last digits; GCD and friends refuse them.
const double kMaxExact = 9007199254740992.0;

// Truncates a fractional digit count and keeps it within +-300, so that 10^digits stays a finite
// double.
double clamp_digits(double digits) {
    digits = std::trunc(digits);
    return std::clamp(digits, -300.0, 300.0);
}

// Negative digits divide by a positive power of ten instead of multiplying by a fraction such as
// 0.01, which a double cannot hold exactly.
double scale_by(double x, int digits) {
    return digits >= 0 ? x * std::pow(10.0, digits) : x / std::pow(10.0, -digits);
}

double unscale_by(double x, int digits) {
    return digits >= 0 ? x / std::pow(10.0, digits) : x * std::pow(10.0, -digits);
}

}  // namespace

Value num_or_error(double x) {
    if (!std::isfinite(x)) return Value::error(ErrKind::Num);
    return Value::number(x == 0 ? 0.0 : x);  // no negative zero in cells
}

double steps_of(double x, double step) { return round15(x / step); }

// The negated test also catches NaN, which fails every comparison, and sends it to the lowest
// value.
int small_int(double x) {
    if (!(x >= -1e9)) return -1000000000;
    if (x > 1e9) return 1000000000;
    return static_cast<int>(std::trunc(x));
}

Value fn_sqrt(double x) {
    if (x < 0) return Value::error(ErrKind::Num);
    return num_or_error(std::sqrt(x));
}

Value fn_ln(double x) {
    if (x <= 0) return Value::error(ErrKind::Num);
    return num_or_error(std::log(x));
}

Value fn_log10(double x) {
    if (x <= 0) return Value::error(ErrKind::Num);
    return num_or_error(std::log10(x));
}

Value fn_log(double x, double base) {
    if (x <= 0 || base <= 0) return Value::error(ErrKind::Num);
    // log(1) is 0, so a logarithm to base 1 would divide by zero.
    if (base == 1) return Value::error(ErrKind::Div0);
    // log10 keeps LOG(1000) at exactly 3 where log/log would not.
    if (base == 10) return num_or_error(std::log10(x));
    return num_or_error(std::log(x) / std::log(base));
}

Value fn_asin(double x) {
    if (x < -1 || x > 1) return Value::error(ErrKind::Num);
    return num_or_error(std::asin(x));
}

Value fn_acos(double x) {
    if (x < -1 || x > 1) return Value::error(ErrKind::Num);
    return num_or_error(std::acos(x));
}

// Arguments come x first, then y, the reverse of std::atan2, so fn_atan2(1, 0) gives 0.
Value fn_atan2(double x, double y) {
    if (x == 0 && y == 0) return Value::error(ErrKind::Div0);
    return num_or_error(std::atan2(y, x));
}

Value fn_power(double base, double exponent) {
    if (base == 0) {
        if (exponent == 0) return Value::error(ErrKind::Num);
        if (exponent < 0) return Value::error(ErrKind::Div0);
        return Value::number(0);
    }
    // For a negative base, 1 / exponent must lie within 1e-9 of an odd integer: 1/3 gives degree
    // 3, and -8 yields -(8^(1/3)) = -2, while 0.5 gives degree 2 and 2/3 gives 1.5, both #NUM!.
    if (base < 0 && exponent != std::trunc(exponent)) {
        // Only a root of odd degree has a negative real result.
        double degree = 1.0 / exponent;
        double odd = std::round(degree);
        if (std::fabs(degree - odd) <= 1e-9 && std::fmod(std::fabs(odd), 2.0) == 1.0) {
            return num_or_error(-std::pow(-base, exponent));
        }
        return Value::error(ErrKind::Num);
    }
    return num_or_error(std::pow(base, exponent));
}

Value fn_round(double x, double digits) {
    return num_or_error(round_half_up(x, static_cast<int>(clamp_digits(digits))));
}

Value fn_roundup(double x, double digits) {
    int d = static_cast<int>(clamp_digits(digits));
    // Working on |x| makes the ceiling round away from zero, and round15 drops noise first: 0.1 +
    // 0.2 scaled by 10 is just above 3, which ceil alone would take to 4.
    double y = round15(scale_by(std::fabs(x), d));
    double r = unscale_by(std::ceil(y), d);
    return num_or_error(x < 0 ? -r : r);
}

Value fn_rounddown(double x, double digits) {
    int d = static_cast<int>(clamp_digits(digits));
    // Like ROUNDUP but with floor, so the result moves towards zero; round15 stops a scaled value
    // that lands a hair below a whole number from flooring to the one beneath.
    double y = round15(scale_by(std::fabs(x), d));
    double r = unscale_by(std::floor(y), d);
    return num_or_error(x < 0 ? -r : r);
}

Value fn_trunc(double x, double digits) {
    int d = static_cast<int>(clamp_digits(digits));
    // Unlike ROUNDDOWN, this scales without round15 before flooring.
    double y = scale_by(std::fabs(x), d);
    double r = unscale_by(std::floor(y), d);
    return num_or_error(x < 0 ? -r : r);
}

Value fn_int(double x) { return num_or_error(std::floor(x)); }

Value fn_mod(double a, double b) {
    if (b == 0) return Value::error(ErrKind::Div0);
    // For -3 mod 2, -1.5 floors to -2 and r = -3 + 4 = 1; for 0.3 mod 0.1, 3 steps leave only
    // about 5.6e-17, which the tolerance below zeroes.
    double q = std::floor(steps_of(a, b));
    double r = a - b * q;
    // Noise left by a quotient that round15 made whole is no remainder.
    if (std::fabs(r) <= std::max(std::fabs(a), std::fabs(b)) * 1e-14) return Value::number(0);
    // Keep the result's sign with the divisor even after rounding noise.
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    if (std::fabs(r) >= std::fabs(b)) r = 0;
    return num_or_error(r);
}

Value fn_quotient(double a, double b) {
    if (b == 0) return Value::error(ErrKind::Div0);
    // Truncation rounds the quotient towards zero: -7 / 2 is -3.5, giving -3.
    return num_or_error(std::trunc(steps_of(a, b)));
}

Value fn_ceiling(double x, double significance) {
    // A zero step gives 0 here, where FLOOR gives #DIV/0!; -2.5 by -2 is 1.25 steps, which ceil
    // takes to 2, giving -4.
    if (x == 0 || significance == 0) return Value::number(0);
    if (x > 0 && significance < 0) return Value::error(ErrKind::Num);
    // A negative number with a negative step rounds away from zero; with a
    // positive step towards zero: both are ceil() of the quotient.
    return num_or_error(std::ceil(steps_of(x, significance)) * significance);
}

Value fn_floor(double x, double significance) {
    if (x == 0) return Value::number(0);
    if (significance == 0) return Value::error(ErrKind::Div0);
    if (x > 0 && significance < 0) return Value::error(ErrKind::Num);
    // The step count is floored: -2.5 by 2 is -1.25 steps, floored to -2, which times 2 gives -4.
    return num_or_error(std::floor(steps_of(x, significance)) * significance);
}

Value fn_ceiling_math(double x, double significance, double mode) {
    // The step's sign is ignored; a nonzero mode makes a negative number round on its magnitude,
    // so -2.5 gives -3 here and -2 in FLOOR.MATH.
    double s = std::fabs(significance);
    if (s == 0 || x == 0) return Value::number(0);
    if (x < 0 && mode != 0) return num_or_error(-std::ceil(steps_of(-x, s)) * s);
    return num_or_error(std::ceil(steps_of(x, s)) * s);
}

Value fn_floor_math(double x, double significance, double mode) {
    double s = std::fabs(significance);
    if (s == 0 || x == 0) return Value::number(0);
    if (x < 0 && mode != 0) return num_or_error(-std::floor(steps_of(-x, s)) * s);
    return num_or_error(std::floor(steps_of(x, s)) * s);
}

Value fn_mround(double x, double multiple) {
    if (multiple == 0 || x == 0) return Value::number(0);
    if ((x < 0) != (multiple < 0)) return Value::error(ErrKind::Num);
    // round_half_up on the step count rounds half-steps up: 10 by 3 is 3.33 steps, giving 9.
    return num_or_error(round_half_up(x / multiple, 0) * multiple);
}

Value fn_even(double x) {
    // Rounds |x| up to a whole number, then on to an even one, and restores the sign, so -1
    // becomes -2 and 0 stays 0.
    double m = std::ceil(round15(std::fabs(x)));
    if (std::fmod(m, 2.0) != 0) m += 1;
    return num_or_error(x < 0 ? -m : m);
}

Value fn_odd(double x) {
    double m = std::ceil(round15(std::fabs(x)));
    // Zero counts as even here, so ODD(0) is 1.
    if (std::fmod(m, 2.0) == 0) m += 1;
    return num_or_error(x < 0 ? -m : m);
}

Value fn_fact(double n) {
    if (n < 0) return Value::error(ErrKind::Num);
    n = std::floor(n);
    // 170! is the largest factorial a double holds; 171! would be infinite.
    if (n > 170) return Value::error(ErrKind::Num);
    double r = 1;
    for (int i = 2; i <= static_cast<int>(n); ++i) r *= i;
    return num_or_error(r);
}

Value fn_combin(double n, double k) {
    n = std::trunc(n);
    k = std::trunc(k);
    if (n < 0 || k < 0 || k > n) return Value::error(ErrKind::Num);
    // C(n, k) equals C(n, n - k), so the loop runs over the smaller of the two.
    k = std::min(k, n - k);
    double r = 1;
    for (double i = 1; i <= k; ++i) {
        // After step i, r equals C(n - k + i, i), a whole number, so each division by i comes out
        // whole up to rounding; 8,2 gives 7, then 7 * 8 / 2 = 28.
        r = r * (n - k + i) / i;
        if (!std::isfinite(r)) return Value::error(ErrKind::Num);
    }
    return num_or_error(std::round(r));
}

Value fn_permut(double n, double k) {
    n = std::trunc(n);
    k = std::trunc(k);
    // n must be positive, so PERMUT(0, 0) is #NUM!.
    if (n <= 0 || k < 0 || k > n) return Value::error(ErrKind::Num);
    double r = 1;
    for (double i = 0; i < k; ++i) {
        r *= n - i;
        if (!std::isfinite(r)) return Value::error(ErrKind::Num);
    }
    return num_or_error(r);
}

Value fn_gcd(std::span<const double> values) {
    // Starting from 0 works because gcd(0, a) is a; an empty list gives 0, and 2.9 is floored to 2
    // after the range check.
    double g = 0;
    for (double v : values) {
        if (v < 0 || v >= kMaxExact) return Value::error(ErrKind::Num);
        double a = std::floor(v);
        double b = g;
        while (b != 0) {
            double t = std::fmod(a, b);
            a = b;
            b = t;
        }
        g = a;
    }
    return Value::number(g);
}

Value fn_lcm(std::span<const double> values) {
    double l = 1;
    for (double v : values) {
        if (v < 0 || v >= kMaxExact) return Value::error(ErrKind::Num);
        double n = std::floor(v);
        // A zero makes the whole LCM 0 at once, before later values are checked.
        if (n == 0) return Value::number(0);
        double a = l, b = n;
        while (b != 0) {
            double t = std::fmod(a, b);
            a = b;
            b = t;
        }
        // Dividing by the gcd before multiplying keeps the intermediate no larger than the result.
        l = l / a * n;
        if (!std::isfinite(l) || l >= kMaxExact) return Value::error(ErrKind::Num);
    }
    return Value::number(l);
}

Value fn_randbetween(double low, double high, double draw) {
    double lo = std::ceil(low);
    double hi = std::floor(high);
    if (lo > hi) return Value::error(ErrKind::Num);
    // The draw is spread over hi - lo + 1 whole slots: 1 to 6 with 0.9999 gives floor(5.9994) = 5,
    // so 6.
    return num_or_error(lo + std::floor(draw * (hi - lo + 1)));
}

}  // namespace vaxo_sheets::funcs
