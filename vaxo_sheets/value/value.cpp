/*
 * Implements the shared cell-value operations: the Value factories and coercions, the General
 * rendering of numbers, text readers for numbers, fractions, dates and times, serial-date
 * conversion, ordering of values and A1 addressing. The readers build on one another: parse_number
 * tries parse_plain_number, parse_mixed_fraction, parse_date and parse_time in that order, and
 * parse_date hands the part after a colon to parse_time. Serial dates go through days_from_civil
 * and civil_from_days relative to kEpoch1900, with serial_of inserting the phantom day. Text
 * ordering and lower-casing decode UTF-8 with utf8proc and fold case one code point at a time.
 */
#include "vaxo_sheets/value/value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <utf8proc.h>

namespace vaxo_sheets {

namespace {

// A function-local static, so txt() can return a reference for values of every kind.
const std::string& empty_string() {
    static const std::string kEmpty;
    return kEmpty;
}

// ASCII-only classifiers that take a plain char, so bytes above 0x7F, such as UTF-8 continuation
// bytes, are never letters, digits or space here.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Subtracting 32 maps 'a'..'z' onto 'A'..'Z'; every other byte passes unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// An empty view does not count as all digits, so callers that need at least one digit need no
// separate check.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// A strict decimal literal read by strtod; the caller has checked the
// characters, so no hex, "inf" or "nan" can get through.
std::optional<double> read_decimal(std::string_view s) {
    // The 400-character cap bounds the copy, which is needed because strtod reads a NUL-terminated
    // string and a string_view need not end in one.
    if (s.empty() || s.size() > 400) return std::nullopt;
    std::string copy(s);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // Rejects text that strtod stopped short of, such as "1.5x" ending at 'x', and results that
    // overflow to infinity, such as "1e999".
    if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Digits with at most one point ("12", "1.5", ".5").
std::optional<double> read_unsigned_decimal(std::string_view s) {
    // A second point, a sign or any other character rejects the text, and "." alone fails for lack
    // of a digit.
    bool digit = false, point = false;
    for (char c : s) {
        if (is_digit(c)) digit = true;
        else if (c == '.' && !point) point = true;
        else return std::nullopt;
    }
    if (!digit) return std::nullopt;
    return read_decimal(s);
}

// An unsigned integer with an optional leading "+".
std::optional<double> read_unsigned_integer(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // At most 15 digits, so the value stays exact in a double; "" and a lone "+" fail in
    // all_digits.
    if (!all_digits(s) || s.size() > 15) return std::nullopt;
    return read_decimal(s);
}

// 15 significant digits of a finite non-zero |x|: digits (trailing zeros
// dropped, at least one) and the decimal exponent.
void sig_digits(double a, std::string& digits, int& exponent) {
    char buf[48];
    // %.14e prints one digit before the point and 14 after, 15 significant in all and rounded;
    // 1234.5 gives "1.23450000000000e+03", collected as 15 digits with exponent 3 and then trimmed
    // to "12345".
    std::snprintf(buf, sizeof buf, "%.14e", a);
    digits.clear();
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (is_digit(*p)) digits += *p;
    exponent = *p ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // January and February count as months 13 and 14 of the year before, so the leap day falls at
    // the end of the counted year.
    y -= m <= 2;
    // Floor division for negative years, so each era is a whole 400-year cycle of 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March; (153 * month + 2) / 5 gives the starts 0, 31, 61 and
    // so on of the March-based months.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves the origin from the March-based day 0 to 1970-01-01, so days_from_civil(1970, 1, 1) is
    // 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of days_from_civil: shifts back to the March-based origin, splits off the 400-year
// era, then recovers the year, day of year and month within it.
void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year of the era, correcting for the leap days that fall every 4, 100 and 400 years of the
    // cycle.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the civil year after the March-based one.
    y = static_cast<int>(yy + (m <= 2));
}

// Day count of 1899-12-31, the 1900 system's day 0; every serial in this file is an offset from
// it.
const long long kEpoch1900 = days_from_civil(1899, 12, 31);

// The 1900 serial of a real Gregorian date, with the phantom 29 February.
long long serial_of(long long y, unsigned m, unsigned d) {
    const long long g = days_from_civil(y, m, d) - kEpoch1900;
    // Real dates from day 60 on move up one so serial 60 stays free for the phantom 29 February:
    // 1900-02-28 is day 59 and keeps serial 59, while 1900-03-01 is day 60 and gets serial 61.
    return g >= 60 ? g + 1 : g;
}

// Gregorian rule, so 1900 is not a leap year and days_in_month gives February 1900 only 28 days.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// ---- Errors ----

std::string_view error_text(ErrKind kind) {
    switch (kind) {
        case ErrKind::Null: return "#NULL!";
        case ErrKind::Div0: return "#DIV/0!";
        case ErrKind::Value: return "#VALUE!";
        case ErrKind::Ref: return "#REF!";
        case ErrKind::Name: return "#NAME?";
        case ErrKind::Num: return "#NUM!";
        case ErrKind::NA: return "#N/A";
        case ErrKind::Spill: return "#SPILL!";
        case ErrKind::Calc: return "#CALC!";
    }
    // Reached only when kind holds a byte outside the nine enumerators.
    return "#VALUE!";
}

std::string_view error_explain(ErrKind kind) {
    switch (kind) {
        case ErrKind::Null:
            return "Two ranges were joined with a space but don't cross. A comma or colon is probably missing.";
        case ErrKind::Div0:
            return "Dividing by zero or by an empty cell. Check the cell the formula divides by, or wrap it: "
                   "=IFERROR(\xE2\x80\xA6, 0).";
        case ErrKind::Value:
            return "The formula got text where it needs a number (or the other way round). Look for a cell that "
                   "holds words, or a number stored as text.";
        case ErrKind::Ref:
            return "The formula points at a cell that is no longer there, usually because a row, column or sheet "
                   "was deleted.";
        case ErrKind::Name:
            return "There is a name in the formula that isn't known: a misspelt function, a missing quote around "
                   "text, or a name that was never defined.";
        case ErrKind::Num:
            return "The number is impossible or too large to work out, such as the square root of a negative "
                   "number.";
        case ErrKind::NA:
            return "A lookup found nothing that matches. Check the value being looked up for spelling or stray "
                   "spaces, or give a fallback: =IFNA(\xE2\x80\xA6, \"\").";
        case ErrKind::Spill:
            return "The result needs several cells and something is in the way. Clear the cells below and to the "
                   "right.";
        case ErrKind::Calc:
            return "The formula gave an empty list, such as a FILTER that matched nothing.";
    }
    return "The formula could not be worked out.";
}

// Tries each kind in enum order against its text, ignoring ASCII case, so "#n/a" gives NA;
// surrounding spaces are not trimmed and make it fail.
std::optional<ErrKind> parse_error(std::string_view text) {
    for (int i = 0; i < kErrKinds; ++i) {
        const auto kind = static_cast<ErrKind>(i);
        if (iequals(text, error_text(kind))) return kind;
    }
    return std::nullopt;
}

// ---- Value ----

Value Value::number(double n) {
    // Each factory starts from a default Empty value and then sets kind and payload; here the
    // union's double is the active member.
    Value v;
    v.kind_ = Kind::Number;
    v.number_ = n;
    return v;
}

Value Value::text(std::string s) {
    Value v;
    v.kind_ = Kind::Text;
    // A new shared rep with a count of 1, owned by this value; copies raise the count and release
    // deletes the rep when the last owner goes.
    v.text_ = new TextRep{1, std::move(s)};
    return v;
}

Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    // Bools keep 0 or 1 in flag_, which operator== compares directly.
    v.flag_ = b ? 1 : 0;
    return v;
}

Value Value::error(ErrKind e) {
    Value v;
    v.kind_ = Kind::Error;
    // The error kind is stored as its underlying byte and read back by err().
    v.flag_ = static_cast<std::uint8_t>(e);
    return v;
}

// Non-texts get the shared empty string, so the reference stays valid whatever the value's kind.
const std::string& Value::txt() const { return kind_ == Kind::Text ? text_->chars : empty_string(); }

// Empty gives ok with empty text; only the Error kind sets error, and then text stays empty.
TextOrError Value::str() const {
    TextOrError r;
    switch (kind_) {
        case Kind::Empty: break;
        // Numbers go through general, so 0.1 + 0.2 shows as "0.3" at 15 significant digits.
        case Kind::Number: r.text = general(number_); break;
        case Kind::Text: r.text = txt(); break;
        case Kind::Bool: r.text = flag_ ? "TRUE" : "FALSE"; break;
        case Kind::Error: r.error = err(); break;
    }
    return r;
}

std::string Value::display() const {
    // Errors show their # text here, where str would leave the text empty.
    if (kind_ == Kind::Error) return std::string(error_text(err()));
    return str().text;
}

BoolOrError Value::truthy() const {
    // The default of false with no error is the result for an Empty value.
    BoolOrError r;
    switch (kind_) {
        case Kind::Empty: break;
        case Kind::Number: r.value = number_ != 0; break;
        case Kind::Bool: r.value = flag_ != 0; break;
        case Kind::Text:
            // The text is not trimmed, so " true" with a leading space gives #VALUE!.
            if (iequals(txt(), "TRUE")) r.value = true;
            else if (!iequals(txt(), "FALSE")) r.error = ErrKind::Value;
            break;
        case Kind::Error: r.error = err(); break;
    }
    return r;
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Value::Kind::Empty: return true;
        // Plain == here, so NaN is unequal to itself and 0 equals -0; compare, by contrast, allows
        // a relative tolerance.
        case Value::Kind::Number: return a.number_ == b.number_;
        // Copies sharing one rep match by pointer before any characters are compared.
        case Value::Kind::Text: return a.text_ == b.text_ || a.text_->chars == b.text_->chars;
        case Value::Kind::Bool:
        case Value::Kind::Error: return a.flag_ == b.flag_;
    }
    return false;
}

// ---- Numbers as text ----

std::string general(double x) {
    // Both zeros return here, before sig_digits, which needs a non-zero value.
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "#NUM!";
    std::string digits;
    int e = 0;
    sig_digits(std::fabs(x), digits, e);
    const int n = static_cast<int>(digits.size());
    std::string out = x < 0 ? "-" : "";
    // Plain notation for exponents 0..19, the first e + 1 digits going before the point: 1234.5
    // has digits "12345" and e 3, giving "1234.5"; 1e5 has digits "1" and e 5, padded with five
    // zeros to "100000".
    if (e >= 0 && e <= 19) {
        if (n > e + 1) {
            out.append(digits, 0, static_cast<std::size_t>(e + 1));
            out += '.';
            out.append(digits, static_cast<std::size_t>(e + 1));
        } else {
            out += digits;
            out.append(static_cast<std::size_t>(e + 1 - n), '0');
        }
        return out;
    }
    // Small magnitudes stay plain while leading zeros and digits fit in 20 places: 0.00123 has
    // digits "123" and e -3, so n - e is 6 and the text is "0." plus two zeros plus "123".
    if (e < 0 && n - e <= 20) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += digits;
        return out;
    }
    // Scientific otherwise: one digit, the rest after a point, and a signed exponent of at least
    // two digits, so 1e20 gives "1E+20" and 1.5e-25 gives "1.5E-25".
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return out + buf;
}

double round15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    char buf[48];
    // Printing 15 significant digits and reading them back yields the double nearest the 15-digit
    // decimal.
    std::snprintf(buf, sizeof buf, "%.14e", x);
    return std::strtod(buf, nullptr);
}

double round_half_up(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // Clamping keeps the power of ten finite, since 10^300 is still within double range.
    decimals = std::clamp(decimals, -300, 300);
    const double scale = std::pow(10.0, std::abs(decimals));
    double y = decimals >= 0 ? x * scale : x / scale;
    if (!std::isfinite(y)) return x;  // already far finer than the step
    // Removes the binary error before rounding: 2.675 * 100 is 267.49999999999997 as a double,
    // round15 makes it 267.5, and the floor of 268.0 gives 2.68 after scaling back.
    y = round15(y);
    // Half away from zero: 2.5 becomes 3 and -2.5 becomes ceil(-3.0), that is -3.
    y = y >= 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    return decimals >= 0 ? y / scale : y * scale;
}

// ---- Reading text ----

std::optional<double> parse_plain_number(std::string_view text) {
    std::string_view s = trim(text);
    if (s.empty()) return std::nullopt;
    bool negative = false, percent = false;
    // Prefixes come off in a fixed order: outer parentheses, a trailing '%', one sign, then '$'.
    // "(-$5%)" ends as 0.05 because the minus cancels the parentheses.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        s = trim(s.substr(1, s.size() - 2));
        negative = true;
    }
    if (!s.empty() && s.back() == '%') {
        s = trim(s.substr(0, s.size() - 1));
        percent = true;
    }
    if (!s.empty() && s.front() == '+') {
        s = trim(s.substr(1));
    } else if (!s.empty() && s.front() == '-') {
        s = trim(s.substr(1));
        negative = !negative;
    }
    if (!s.empty() && s.front() == '$') s = trim(s.substr(1));
    // After the prefixes the body must start with a digit or a point, so "-+5" and "$-5" fail.
    if (s.empty() || !(is_digit(s.front()) || s.front() == '.')) return std::nullopt;

    std::string body;
    // With any comma, the whole part before the first '.', 'E' or 'e' must be a first group of one
    // to three characters followed by groups of exactly three: "1,234,567.8" becomes "1234567.8",
    // while "12,34" and ",123" fail.
    if (s.find(',') != std::string_view::npos) {
        const std::size_t cut = std::min({s.find('.'), s.find('E'), s.find('e'), s.size()});
        const std::string_view whole = s.substr(0, cut);
        std::size_t start = 0;
        bool first = true;
        while (true) {
            const std::size_t comma = whole.find(',', start);
            const std::string_view group =
                whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (first ? (group.empty() || group.size() > 3) : group.size() != 3) return std::nullopt;
            body += group;
            first = false;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        body += s.substr(cut);
    } else {
        body = s;
    }
    // Only digits, signs, points and exponent letters may remain, so no hex, "inf" or "nan"
    // reaches strtod, and read_decimal rejects what strtod stops short of, such as "1.2.3" or
    // "5e".
    for (char c : body)
        if (!(is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')) return std::nullopt;
    auto v = read_decimal(body);
    if (!v) return std::nullopt;
    double r = *v;
    // The percent divides after parsing, so "50%" gives 0.5.
    if (percent) r /= 100;
    return negative ? -r : r;
}

std::optional<double> parse_mixed_fraction(std::string_view text) {
    const std::string_view s = trim(text);
    // Only the first space splits whole from fraction; the whole may carry a decimal point but no
    // sign, and the fraction needs integers of at most 15 digits, so "1 1/2" gives 1.5 and "2 3/0"
    // fails on the zero denominator.
    const std::size_t space = s.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto whole = read_unsigned_decimal(s.substr(0, space));
    if (!whole) return std::nullopt;
    const std::string_view rest = trim(s.substr(space + 1));
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto num = read_unsigned_integer(rest.substr(0, slash));
    const auto den = read_unsigned_integer(rest.substr(slash + 1));
    if (!num || !den || *den == 0) return std::nullopt;
    return *whole + *num / *den;
}

// The first reader that accepts the text wins; "1/2" is taken by none of them, since a two-token
// date needs a month name and a time needs a colon or an AM/PM marker.
std::optional<double> parse_number(std::string_view text) {
    if (auto v = parse_plain_number(text)) return v;
    if (auto v = parse_mixed_fraction(text)) return v;
    if (auto v = parse_date(text)) return v;
    return parse_time(text);
}

std::optional<int> month_from_name(std::string_view text) {
    static const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    // Needs at least three letters that start one of the names, taken in calendar order: "jun"
    // gives 6, "Sept" and "SEPTEMBER" give 9, and "ju" fails.
    if (text.size() < 3) return std::nullopt;
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = kMonths[m];
        if (text.size() > name.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < text.size() && match; ++i)
            match = (text[i] | 0x20) == name[i] && is_alpha(text[i]);
        if (match) return m + 1;
    }
    return std::nullopt;
}

std::optional<double> parse_time(std::string_view text) {
    std::string s(trim(text));
    for (char& c : s) c = upper(c);
    int marker = 0;  // 1 morning, 2 afternoon
    auto ends_with = [&](std::string_view tail) {
        return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
    };
    // Suffixes are checked after upper-casing: "PM" or "AM" with or without a space before it, or
    // a lone "P" or "A" after a space; "5 PM" leaves "5 ", which trims to "5".
    if (ends_with("PM")) {
        marker = 2;
        s.resize(s.size() - 2);
    } else if (ends_with(" P")) {
        marker = 2;
        s.resize(s.size() - 1);
    } else if (ends_with("AM")) {
        marker = 1;
        s.resize(s.size() - 2);
    } else if (ends_with(" A")) {
        marker = 1;
        s.resize(s.size() - 1);
    }
    const std::string_view body = trim(s);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = body.find(':', start);
        parts.push_back(body.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // A marker allows a bare hour such as "5 PM"; without one at least one colon is needed, and
    // more than three fields fail.
    if (parts.size() > 3 || (parts.size() < 2 && marker == 0)) return std::nullopt;
    double hms[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Hours and minutes are whole; seconds may carry a fraction.
        const auto v = i == 2 ? read_unsigned_decimal(parts[i])
                              : (all_digits(parts[i]) ? read_decimal(parts[i]) : std::nullopt);
        if (!v) return std::nullopt;
        hms[i] = *v;
    }
    // Minutes and seconds stay below 60 but hours have no limit of 24, so "25:00" is 25/24 of a
    // day.
    if (hms[1] >= 60 || hms[2] >= 60) return std::nullopt;
    if (marker) {
        if (hms[0] > 12) return std::nullopt;
        // 12 AM is hour 0 and 12 PM hour 12; "5 PM" gives 17 * 3600 / 86400, about 0.7083.
        if (hms[0] == 12) hms[0] = 0;
        if (marker == 2) hms[0] += 12;
    }
    // Caps the hour count so the day fraction stays a moderate number.
    if (hms[0] > 1e9) return std::nullopt;
    return (hms[0] * 3600 + hms[1] * 60 + hms[2]) / 86400;
}

std::optional<double> parse_date(std::string_view text) {
    const std::string_view s = trim(text);
    // The 200-character cap bounds the token scan.
    if (s.empty() || s.size() > 200) return std::nullopt;
    const std::size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
        // With a colon, the date part ends at the last space before the first colon, so "m/d/yyyy
        // h:mm PM" splits into the date and "h:mm PM", and the day fraction is added to the
        // serial.
        const std::size_t space = s.substr(0, colon).rfind(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view left = s.substr(0, space);
        if (left.find(':') != std::string_view::npos) return std::nullopt;
        // left lies wholly before the first colon, so the recursive call takes the no-colon path
        // and recurses no further.
        const auto day = parse_date(left);
        const auto time = parse_time(s.substr(space + 1));
        if (!day || !time) return std::nullopt;
        return *day + *time;
    }
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    // Splits on space, comma, '-', '.', '/' and other white space; runs of separators make no
    // empty tokens, and a fourth token stops the scan.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        const bool sep = i == s.size() || s[i] == ' ' || s[i] == ',' || s[i] == '-' || s[i] == '.' || s[i] == '/' ||
                         is_space(s[i]);
        if (!sep) continue;
        if (i > start) tokens.push_back(s.substr(start, i - start));
        if (tokens.size() > 3) return std::nullopt;
        start = i + 1;
    }
    if (tokens.size() < 2 || tokens.size() > 3) return std::nullopt;

    // Six digits at most, so atoi cannot overflow.
    auto number = [](std::string_view t) -> std::optional<int> {
        if (!all_digits(t) || t.size() > 6) return std::nullopt;
        return std::atoi(std::string(t).c_str());
    };
    int year = 0, month = 0, day = 1;
    std::string_view year_token;
    // Three numbers read as year, month, day when the first has four digits, else as month, day,
    // year; then day, month name, year; then month name, day, year.
    if (tokens.size() == 3) {
        const auto a = number(tokens[0]), b = number(tokens[1]), c = number(tokens[2]);
        if (a && b && c) {
            if (tokens[0].size() == 4) {
                year = *a, month = *b, day = *c, year_token = tokens[0];
            } else {
                month = *a, day = *b, year = *c, year_token = tokens[2];
            }
        } else if (a && c && month_from_name(tokens[1])) {
            day = *a, month = *month_from_name(tokens[1]), year = *c, year_token = tokens[2];
        } else if (b && c && month_from_name(tokens[0])) {
            month = *month_from_name(tokens[0]), day = *b, year = *c, year_token = tokens[2];
        } else {
            return std::nullopt;
        }
    } else {
        // Two tokens must be a month name and a four-digit year, with the day left at 1.
        const auto m = month_from_name(tokens[0]);
        const auto y = number(tokens[1]);
        if (!m || !y || tokens[1].size() != 4) return std::nullopt;
        month = *m, year = *y, year_token = tokens[1];
    }
    // A one- or two-digit year token maps 0..29 to 2000..2029 and 30..99 to 1930..1999.
    if (year_token.size() <= 2) year += year < 30 ? 2000 : 1900;
    if (month < 1 || month > 12) return std::nullopt;
    // Years below 1900 are checked as date() will shift them, so the leap rule is applied to the
    // shifted year.
    const int check_year = year < 1900 ? year + 1900 : year;
    // days_in_month gives February 1900 only 28 days, so 29 February 1900 typed as text is
    // rejected.
    if (day < 1 || day > days_in_month(check_year, month)) return std::nullopt;
    return date(year, month, day);
}

// ---- Serial dates ----

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Out-of-range months give 0, which makes every day check fail.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap(year)) return 29;
    return kDays[month - 1];
}

std::optional<double> date(double year, double month, double day, bool date1904) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)) return std::nullopt;
    // Fractions are truncated toward zero.
    year = std::trunc(year), month = std::trunc(month), day = std::trunc(day);
    // Bounds that keep the long long arithmetic below from overflowing; the final serial range is
    // checked afterwards.
    if (std::fabs(month) > 1e6 || std::fabs(day) > 1e8) return std::nullopt;
    // Years 0..1899 count from 1900, so 99 becomes 1999.
    if (year < 1900) year += 1900;
    if (year < 1900 || year > 9999) return std::nullopt;
    // Months run over by folding into a count of months since year 0: year 2000 and month 14 give
    // 24013, that is year 2001, month 2; month 0 gives December of the year before.
    const long long total = static_cast<long long>(year) * 12 + static_cast<long long>(month) - 1;
    // Floor division keeps the month in 1..12 when the total is negative.
    const long long y = total >= 0 ? total / 12 : (total - 11) / 12;
    const unsigned m = static_cast<unsigned>(total - y * 12) + 1;
    // The day is added to the serial of the month's first day, so day 0 is the last day of the
    // month before and day 32 runs into the next month.
    const double serial = static_cast<double>(serial_of(y, m, 1)) + day - 1;
    const double result = serial_to_system(serial, date1904);
    // Range check in the target system: a negative serial or one past 9999-12-31 gives nothing.
    if (result < 0 || result > serial_to_system(kMaxSerial1900, date1904)) return std::nullopt;
    return result;
}

std::optional<YearMonthDay> serial_to_date(double serial, bool date1904) {
    if (!std::isfinite(serial)) return std::nullopt;
    // Converts to the 1900 system, then the floor drops the time of day.
    const double s = std::floor(serial_from_system(serial, date1904));
    if (s < 0 || s > kMaxSerial1900) return std::nullopt;
    const long long n = static_cast<long long>(s);
    YearMonthDay r;
    // Serial 1 counts as Sunday, hence n - 1 modulo 7, kept non-negative: serial 0 gives 6,
    // Saturday.
    r.weekday = static_cast<int>(((n - 1) % 7 + 7) % 7);
    if (n == 0) {
        r.year = 1900, r.month = 1, r.day = 0;
    } else if (n == 60) {
        r.year = 1900, r.month = 2, r.day = 29;
    } else {
        // After the phantom day, serials run one ahead of real day counts: serial 61 is day 60,
        // 1900-03-01.
        civil_from_days(kEpoch1900 + (n > 60 ? n - 1 : n), r.year, r.month, r.day);
    }
    return r;
}

// ---- Ordering ----

namespace {

// Next code point of a UTF-8 text; an invalid byte stands for itself.
std::int32_t next_code_point(std::string_view s, std::size_t& i) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // utf8proc_iterate returns the byte length of a valid sequence and a non-positive value
    // otherwise; a bad byte then stands for itself and the scan moves on by one byte.
    if (n <= 0) {
        cp = static_cast<unsigned char>(s[i]);
        i += 1;
        return cp;
    }
    i += static_cast<std::size_t>(n);
    return cp;
}

std::int32_t fold(std::int32_t cp) {
    // ASCII fast path; other code points go through utf8proc's one-to-one lower-case mapping.
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    return utf8proc_tolower(cp);
}

int kind_rank(Value::Kind k) {
    switch (k) {
        case Value::Kind::Number: return 0;
        case Value::Kind::Text: return 1;
        case Value::Kind::Bool: return 2;
        case Value::Kind::Error: return 3;
        // Empty is never ranked against another kind, since compare gives an Empty side the other
        // side's kind first.
        case Value::Kind::Empty: return -1;
    }
    return -1;
}

}  // namespace

// Orders by folded code point value, not by locale; when all shared code points match, the shorter
// text sorts first, so "ab" comes before "abc".
int cmp_text(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::int32_t x = fold(next_code_point(a, i));
        const std::int32_t y = fold(next_code_point(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                        static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            out += text[i++];
            continue;
        }
        i += static_cast<std::size_t>(n);
        const std::int32_t low = fold(cp);
        // Code points that do not change keep their original bytes; lowered ones are encoded anew,
        // possibly with a different byte length.
        if (low == cp) {
            out.append(text.substr(at, i - at));
        } else {
            utf8proc_uint8_t buf[4];
            const auto len = utf8proc_encode_char(low, buf);
            out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
        }
    }
    return out;
}

int compare(const Value& a, const Value& b) {
    Value::Kind ka = a.kind(), kb = b.kind();
    if (ka == Value::Kind::Empty && kb == Value::Kind::Empty) return 0;
    // The Empty side's accessors then give 0, "", FALSE or #VALUE!, so an empty cell equals 0, ""
    // and FALSE.
    if (ka == Value::Kind::Empty) ka = kb;
    if (kb == Value::Kind::Empty) kb = ka;
    if (ka != kb) return kind_rank(ka) < kind_rank(kb) ? -1 : 1;
    switch (ka) {
        case Value::Kind::Number: {
            const double x = a.num(), y = b.num();
            // Relative tolerance: 0.1 + 0.2 and 0.3 differ by about 5.6e-17, under 0.3 * 1e-15, so
            // they compare equal.
            if (x == y || std::fabs(x - y) <= std::max(std::fabs(x), std::fabs(y)) * 1e-15) return 0;
            return x < y ? -1 : 1;
        }
        case Value::Kind::Text: return cmp_text(a.txt(), b.txt());
        // FALSE sorts before TRUE.
        case Value::Kind::Bool: return a.logical() == b.logical() ? 0 : (a.logical() ? 1 : -1);
        case Value::Kind::Error: {
            const int x = static_cast<int>(a.err()), y = static_cast<int>(b.err());
            // Errors order by their enum position.
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        case Value::Kind::Empty: return 0;
    }
    return 0;
}

// ---- Cell addresses ----

std::string col_name(std::uint32_t col) {
    std::string out;
    // Bijective base 26 in 64 bits so col + 1 cannot wrap; col 26 gives n 27, (27 - 1) % 26 is 0
    // for 'A', n becomes 1, another 'A' follows, giving "AA".
    std::uint64_t n = static_cast<std::uint64_t>(col) + 1;
    while (n > 0) {
        const auto rem = static_cast<char>((n - 1) % 26);
        out.insert(out.begin(), static_cast<char>('A' + rem));
        n = (n - 1) / 26;
    }
    return out;
}

std::optional<std::uint32_t> col_index(std::string_view letters) {
    // Three letters cover every column: "XFD" is 24 * 676 + 6 * 26 + 4 = 16384, the last accepted,
    // and the result is one less.
    if (letters.empty() || letters.size() > 3) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : letters) {
        if (!is_alpha(c)) return std::nullopt;
        n = n * 26 + static_cast<std::uint32_t>(upper(c) - 'A' + 1);
    }
    if (n == 0 || n > kMaxCols) return std::nullopt;
    return n - 1;
}

std::optional<CellPos> parse_cell(std::string_view a1) {
    std::string s;
    // Dollar signs are dropped wherever they stand, so "$B7", "B$7" and "B7$" all parse as B7.
    for (char c : a1)
        if (c != '$') s += c;
    std::size_t i = 0;
    while (i < s.size() && is_alpha(s[i])) ++i;
    const auto col = col_index(std::string_view(s).substr(0, i));
    const std::string_view digits = std::string_view(s).substr(i);
    // The row needs one to seven digits with no leading zero, so "A0" and "A07" fail; an empty
    // digit part fails in all_digits before front() is read.
    if (!col || !all_digits(digits) || digits.size() > 7 || digits.front() == '0') return std::nullopt;
    const long row = std::atol(std::string(digits).c_str());
    if (row < 1 || row > static_cast<long>(kMaxRows)) return std::nullopt;
    return CellPos{static_cast<std::uint32_t>(row - 1), *col};
}

std::string cell_name(std::uint32_t row, std::uint32_t col) {
    // The row widens to 64 bits so adding one cannot wrap.
    return col_name(col) + std::to_string(static_cast<std::uint64_t>(row) + 1);
}

}  // namespace vaxo_sheets
