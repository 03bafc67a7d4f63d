/*
 * Splits a number's magnitude into integer and fraction digit strings. It rounds half up first,
 * then reads the digits from a 15-significant-digit scientific rendering.
 */
#include "vaxo_sheets/format/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vaxo_sheets::format {

void fixed_digits(double x, int decimals, std::string& int_digits, std::string& frac_digits) {
    int_digits.clear();
    // The zeros are preset, so a zero or non-finite value still returns exactly `decimals`
    // fraction digits.
    frac_digits.assign(static_cast<std::size_t>(std::max(decimals, 0)), '0');
    double r = std::fabs(round_half_up(std::fabs(x), decimals));
    if (!std::isfinite(r) || r == 0) return;
    // 15 significant digits d1..d15 with the point after digit e + 1.
    char buf[40];
    // "%.14e" gives 15 significant digits. For example, 0.13 gives digits "130000000000000" with e
    // = -1.
    std::snprintf(buf, sizeof buf, "%.14e", r);
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    const int e = *p ? std::atoi(p + 1) : 0;
    const int n = static_cast<int>(digits.size());
    // Positions outside the 15 digits read '0'; this pads 1e23 (e = 23) out to 24 integer digits.
    auto digit_at = [&](int pos) {  // pos 0 is the units digit, -1 tenths...
        const int i = e - pos;
        return i >= 0 && i < n ? digits[static_cast<std::size_t>(i)] : '0';
    };
    // When e < 0 the loop does not run, so any value below 1 has an empty integer string.
    for (int pos = e; pos >= 0; --pos) int_digits += digit_at(pos);
    for (int j = 0; j < decimals; ++j) frac_digits[static_cast<std::size_t>(j)] = digit_at(-1 - j);
}

}  // namespace vaxo_sheets::format
