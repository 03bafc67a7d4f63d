// Decimal rounding and the General display of numbers. Everything that shows
// a number in the General format goes through general_display, so a cell, a
// "General" token inside a code and the built-in General ids agree.
#pragma once

#include <string>

namespace vaxo_sheets::format {

// x rounded to 15 significant digits; 0, infinities and NaN pass unchanged.
double round15(double x);

// x rounded half away from zero to `decimals` places (negative: tens,
// hundreds...), after round15 so that 2.675 gives 2.68.
double round_half_up(double x, int decimals);

// The General format: at most about eleven characters, scientific beyond.
std::string general_display(double x);

// |x| as decimal digits, rounded half up to `decimals` places and read from
// its 15 significant digits so no binary noise shows: the integer digits
// (no leading zeros, "" for zero) and exactly `decimals` fraction digits.
void fixed_digits(double x, int decimals, std::string& int_digits, std::string& frac_digits);

}  // namespace vaxo_sheets::format
