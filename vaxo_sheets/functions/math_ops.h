// The arithmetic behind the mathematics functions, on plain numbers. Each
// routine answers a Value: the number, or the error the function gives for
// arguments outside its domain. The adapters in the function table only
// coerce arguments and call these.
#pragma once

#include <cstdint>
#include <span>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

// A finite number as a value; infinities and NaN become #NUM!.
Value num_or_error(double x);

Value fn_sqrt(double x);
Value fn_ln(double x);
Value fn_log10(double x);
Value fn_log(double x, double base);
Value fn_asin(double x);
Value fn_acos(double x);
Value fn_atan2(double x, double y);
// Power with the spreadsheet's rules: 0^0 #NUM!, 0^-n #DIV/0!, odd roots
// of negative numbers allowed.
Value fn_power(double base, double exponent);

Value fn_round(double x, double digits);
Value fn_roundup(double x, double digits);
Value fn_rounddown(double x, double digits);
Value fn_trunc(double x, double digits);
Value fn_int(double x);
Value fn_mod(double a, double b);
Value fn_quotient(double a, double b);
Value fn_ceiling(double x, double significance);
Value fn_floor(double x, double significance);
Value fn_ceiling_math(double x, double significance, double mode);
Value fn_floor_math(double x, double significance, double mode);
Value fn_mround(double x, double multiple);
Value fn_even(double x);
Value fn_odd(double x);
Value fn_fact(double n);
Value fn_combin(double n, double k);
Value fn_permut(double n, double k);
Value fn_gcd(std::span<const double> values);
Value fn_lcm(std::span<const double> values);

// A random integer between low and high (both included) from a draw in
// [0, 1).
Value fn_randbetween(double low, double high, double draw);

// A numeric option (a type, mode or code) as a small integer: truncated and
// clamped to +-1e9 so that no cast can overflow; NaN gives the lowest.
int small_int(double x);

// x / step with round15 applied, so that 0.3 / 0.1 counts as 3 steps and
// not 2.9999999999999996.
double steps_of(double x, double step);

}  // namespace vaxo_sheets::funcs
