// Decimal digits of a rounded number for the fixed and fraction displays.
// Rounding and the General rendering are the workbook's own (value.h), so
// a cell, a "General" token inside a code and the built-in General ids all
// show a number exactly as formulas and CSV turn it into text.
#pragma once

#include <string>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::format {

using vaxo_sheets::general;
using vaxo_sheets::round15;
using vaxo_sheets::round_half_up;

// |x| as decimal digits, rounded half up to `decimals` places and read from
// its 15 significant digits so no binary noise shows: the integer digits
// (no leading zeros, "" for zero) and exactly `decimals` fraction digits.
void fixed_digits(double x, int decimals, std::string& int_digits, std::string& frac_digits);

}  // namespace vaxo_sheets::format
