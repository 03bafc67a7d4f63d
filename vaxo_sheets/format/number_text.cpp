#include "vaxo_sheets/format/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vaxo_sheets::format {

double round15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    return std::strtod(buf, nullptr);
}

double round_half_up(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    decimals = std::clamp(decimals, -300, 300);
    const double scale = std::pow(10.0, std::abs(decimals));
    double y = decimals >= 0 ? x * scale : x / scale;
    if (!std::isfinite(y)) return x;  // already far finer than the step
    y = round15(y);
    y = y >= 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    return decimals >= 0 ? y / scale : y * scale;
}

namespace {

// Decimal exponent of a finite non-zero |x|, immune to log10 rounding at
// exact powers of ten.
int decimal_exponent(double a) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", a);
    const char* e = buf;
    while (*e && *e != 'e') ++e;
    return *e ? std::atoi(e + 1) : 0;
}

void trim_zeros(std::string& s) {
    if (s.find('.') == std::string::npos) return;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

std::string general_display(double x) {
    if (!std::isfinite(x)) return "#NUM!";
    if (x == 0) return "0";
    const double a = std::fabs(x);
    int e = decimal_exponent(a);
    std::string out = x < 0 ? "-" : "";
    char buf[64];
    if (e >= -9 && e <= 10) {
        const int d = e < 0 ? 9 : std::max(9 - e, 0);
        const double r = round_half_up(a, d);
        const bool close = e >= -4 || std::fabs(r - a) <= a * 1e-9;
        if (r < 1e11 && close) {
            std::snprintf(buf, sizeof buf, "%.*f", d, r);
            std::string s = buf;
            trim_zeros(s);
            return out + s;
        }
    }
    double m = round_half_up(a / std::pow(10.0, e), 5);
    if (m >= 10) {
        m /= 10;
        ++e;
    }
    std::snprintf(buf, sizeof buf, "%.5f", m);
    std::string s = buf;
    trim_zeros(s);
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return out + s + buf;
}

void fixed_digits(double x, int decimals, std::string& int_digits, std::string& frac_digits) {
    int_digits.clear();
    frac_digits.assign(static_cast<std::size_t>(std::max(decimals, 0)), '0');
    double r = std::fabs(round_half_up(std::fabs(x), decimals));
    if (!std::isfinite(r) || r == 0) return;
    // 15 significant digits d1..d15 with the point after digit e + 1.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", r);
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    const int e = *p ? std::atoi(p + 1) : 0;
    const int n = static_cast<int>(digits.size());
    auto digit_at = [&](int pos) {  // pos 0 is the units digit, -1 tenths...
        const int i = e - pos;
        return i >= 0 && i < n ? digits[static_cast<std::size_t>(i)] : '0';
    };
    for (int pos = e; pos >= 0; --pos) int_digits += digit_at(pos);
    for (int j = 0; j < decimals; ++j) frac_digits[static_cast<std::size_t>(j)] = digit_at(-1 - j);
}

}  // namespace vaxo_sheets::format
