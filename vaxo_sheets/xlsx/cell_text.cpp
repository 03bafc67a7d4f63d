/*
 * Converts between A1 text and 0-based positions, and between doubles and the decimal text of a
 * cell's value. parse_a1 and append_a1 are inverse for every in-range position. append_number
 * picks the shortest decimal that strtod, as used by parse_number_text, reads back to the same
 * double.
 */
#include "vaxo_sheets/xlsx/cell_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vaxo_sheets::xlsx {

// Trace of "$C$3": the dollar is skipped and C gives col 3 (1-based); the second dollar is skipped
// and 3 gives row 3; the result is (2, 2). XFD gives col 24·676 + 6·26 + 4 = 16384 = kMaxCols, so
// the check is > rather than >=.
std::optional<CellPos> parse_a1(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    std::uint32_t col = 0;
    std::size_t letters = 0;
    // The loop stops at a fourth letter, so "AAAA1" is refused. Four letters at most also keep col
    // far below the uint32 limit.
    for (; i < text.size() && letters < 4; ++i, ++letters) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    if (letters == 0 || letters > 3 || col > kMaxCols) return std::nullopt;
    // At most one dollar sign is skipped before the letters and one before the digits.
    if (i < text.size() && text[i] == '$') ++i;
    std::uint32_t row = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        char c = text[i];
        // Every remaining character must be a digit, so trailing text such as "A1x" fails. The
        // seven-digit cap stops overflow before the row limit is checked, which makes
        // "A99999999999" fail at its eighth digit. Leading zeros pass: "A007" gives row 6.
        if (c < '0' || c > '9' || digits >= 7) return std::nullopt;
        row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // A1 rows are 1-based, so 0 is refused.
    if (digits == 0 || row == 0 || row > kMaxRows) return std::nullopt;
    return CellPos{row - 1, col - 1};
}

// Bijective base 26. For col 26, c starts at 27: (27−1)%26 = 0 gives 'A' and c becomes 1, then 'A'
// again and c becomes 0, giving "AA". Letters come out lowest first and are appended in reverse. A
// uint32 needs at most seven letters, so buf is large enough.
void append_col_name(std::string& out, std::uint32_t col) {
    char buf[8];
    int n = 0;
    std::uint32_t c = col + 1;
    while (c > 0 && n < 8) {
        std::uint32_t rem = (c - 1) % 26;
        buf[n++] = static_cast<char>('A' + rem);
        c = (c - 1) / 26;
    }
    while (n > 0) out += buf[--n];
}

void append_a1(std::string& out, std::uint32_t row, std::uint32_t col) {
    append_col_name(out, col);
    char buf[16];
    // Rows are printed 1-based.
    int n = std::snprintf(buf, sizeof buf, "%u", row + 1);
    out.append(buf, static_cast<std::size_t>(n));
}

void append_number(std::string& out, double value) {
    // -0.0 compares equal to 0, so it also gives "0".
    if (!std::isfinite(value) || value == 0) {
        out += '0';
        return;
    }
    // Whole numbers, the common case, print without a search.
    const double magnitude = std::fabs(value);
    // Whole values below 1e15 fit a long long exactly, so 42 prints as "42". Larger whole values
    // such as 1e17 go through the digit search and may take the exponent form.
    if (value == std::trunc(value) && magnitude < 1e15) {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    // The fewest significant digits that read back as the same double; the
    // C library's %e is exact and exists in every build, unlike to_chars.
    char buf[40];
    int precision = 15;
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    // When 15 digits read back, no shorter form exists beyond dropping
    // trailing zeros: the value lies far closer to that text than to any
    // other 15-digit decimal.
    if (std::strtod(buf, nullptr) != value) {
        // Seventeen significant digits always identify a double. For 0.1 + 0.2, the 15- and
        // 16-digit texts still read as 0.3, and only 17 digits give "3.0000000000000004e-01",
        // which reads back exactly.
        for (precision = 16; precision <= 17; ++precision) {
            std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
            if (std::strtod(buf, nullptr) == value) break;
        }
    }
    // buf is "-d.ddde+XX": split into sign, digits and exponent.
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    int n = 0;
    // Collects the significant digits without the point; there are at most 17.
    for (; *p && *p != 'e' && n < 20; ++p)
        if (*p != '.') digits[n++] = *p;
    // atoi reads the signed exponent, such as "+20" or "-06".
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (n > 1 && digits[n - 1] == '0') --n;
    // The exponent form has no '+' and no padding, so -2.5e20 prints as "-2.5e20" and 1e-6 as
    // "1e-6".
    if (magnitude < 1e-5 || magnitude >= 1e17) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(n - 1));
        }
        out += 'e';
        if (exponent < 0) out += '-';
        char exp[8];
        int len = std::snprintf(exp, sizeof exp, "%d", exponent < 0 ? -exponent : exponent);
        out.append(exp, static_cast<std::size_t>(len));
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (exponent >= n - 1) {
        out.append(digits, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    } else {
        out.append(digits, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
    }
}

// Trims blanks and refuses empty text or text over 64 characters. The character check keeps out
// strtod's extra forms, and strtod must then consume everything. A misplaced sign, as in "1-2",
// stops strtod early and fails the end check. An overflow such as "1e999" gives infinity and is
// refused.
std::optional<double> parse_number_text(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty() || text.size() > 64) return std::nullopt;
    // Only the characters of a decimal literal: strtod would also take
    // "inf", "nan" and hexadecimal forms.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    // string_view has no terminator, so the text is copied into a NUL-terminated buffer; 64
    // characters plus the NUL fit in 72.
    char buf[72];
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    char* end = nullptr;
    double value = std::strtod(buf, &end);
    if (end != buf + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace vaxo_sheets::xlsx
