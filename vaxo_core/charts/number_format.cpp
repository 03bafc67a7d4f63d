// Category and label numbers as a chart shows them. Only what chart caches
// use in practice is understood: General, fixed decimals with grouping,
// percentages, currency signs and simple date codes; anything else falls
// back to General.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vaxo_core/charts/chart.h"

namespace vaxo_core::charts {

namespace {

std::string general(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// The first section of a format code with quoted text, escapes and
// bracketed parts ([Red], [$-409]) turned into plain literal text.
std::string first_section(std::string_view code) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                out += c;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            break;
        } else if (c == '\\' && i + 1 < code.size()) {
            out += code[++i];
        } else if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos) break;
            // [$€-407] carries a currency sign; keep it, drop the locale.
            std::string_view inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty() && inner[0] == '$') {
                inner.remove_prefix(1);
                out += std::string(inner.substr(0, inner.find('-')));
            }
            i = close;
        } else if (c == '_' || c == '*') {
            ++i;  // spacing and fill characters take the next character
        } else {
            out += c;
        }
    }
    return out;
}

bool is_date_code(std::string_view section) {
    for (char c : section) {
        const char l = static_cast<char>(c | 0x20);
        if (l == 'y' || l == 'd') return true;
    }
    // "mmm" alone (month names) is a date; "m" next to "h" or "s" is minutes.
    return section.find("mmm") != std::string_view::npos;
}

// Civil date from days since 1970-01-01.
void civil(long long days, int& y, int& m, int& d) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string date_text(double serial, std::string_view section) {
    if (!(serial >= 0 && serial < 2958466)) return general(serial);  // up to 9999-12-31
    long long whole = static_cast<long long>(std::floor(serial));
    int y = 1900, m = 2, d = 29;  // serial 60 is the 1900 leap day spreadsheets count
    if (whole != 60) civil(whole - 25569 + (whole < 60 ? 1 : 0), y, m, d);
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::string out;
    for (std::size_t i = 0; i < section.size();) {
        const char l = static_cast<char>(section[i] | 0x20);
        std::size_t run = 1;
        while (i + run < section.size() && static_cast<char>(section[i + run] | 0x20) == l) ++run;
        char buf[16];
        if (l == 'y') {
            std::snprintf(buf, sizeof buf, run <= 2 ? "%02d" : "%04d", run <= 2 ? y % 100 : y);
            out += buf;
        } else if (l == 'm') {
            if (run >= 4)
                out += kMonths[m - 1];
            else if (run == 3)
                out += std::string(kMonths[m - 1]).substr(0, 3);
            else {
                std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", m);
                out += buf;
            }
        } else if (l == 'd') {
            std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", d);
            if (run <= 2) out += buf;  // day names are left out
        } else {
            out.append(section.substr(i, run));
        }
        i += run;
    }
    return out;
}

std::string grouped(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string format_number(double value, std::string_view format_code) {
    if (!std::isfinite(value)) return "0";
    const std::string section = first_section(format_code);
    if (section.empty() || section == "General" || section == "general" || section == "@") return general(value);
    if (is_date_code(section)) return date_text(value, section);

    const std::size_t first = section.find_first_of("0#?");
    if (first == std::string::npos) return general(value);
    const std::size_t last = section.find_last_of("0#?");
    std::string prefix = section.substr(0, first);
    std::string suffix = section.substr(last + 1);
    const std::string body = section.substr(first, last - first + 1);
    const bool percent = section.find('%') != std::string::npos;
    if (percent) {
        value *= 100;
        std::erase(prefix, '%');
        std::erase(suffix, '%');
        suffix += '%';
    }
    int decimals = 0;
    if (const std::size_t dot = body.find('.'); dot != std::string::npos)
        for (std::size_t i = dot + 1; i < body.size() && (body[i] == '0' || body[i] == '#' || body[i] == '?'); ++i) ++decimals;
    const bool grouping = body.find(',') != std::string::npos;

    char buf[400];
    // Halves round away from zero, as spreadsheets show them (printf rounds to even).
    const double scale = std::pow(10.0, decimals);
    double magnitude = std::fabs(value);
    if (magnitude * scale < 1e15) magnitude = std::round(magnitude * scale) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, magnitude);
    std::string digits = buf;
    std::string fraction;
    if (const std::size_t dot = digits.find('.'); dot != std::string::npos) {
        fraction = digits.substr(dot);
        digits.resize(dot);
    }
    if (grouping) digits = grouped(digits);
    const bool negative = value < 0 && std::strtod(buf, nullptr) != 0;
    return (negative ? "-" : "") + prefix + digits + fraction + suffix;
}

}  // namespace vaxo_core::charts
