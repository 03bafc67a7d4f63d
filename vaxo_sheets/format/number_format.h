// Number format codes: parsing a code into sections and showing a cell value
// through it. Codes never fail: unknown characters are literals, unknown
// bracket items are ignored, dates out of range show "########".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vaxo_sheets/format/value.h"

namespace vaxo_sheets::format {

enum class TokenKind {
    Literal,     // text: quoted, escaped, "_x" blanks, currency items
    Digit,       // '0', '#' or '?' placeholder; `role` says where it sits
    Point,       // the decimal point of a number
    Percent,     // '%': also scales by 100
    Exponent,    // "E+" / "E-": text holds the marker as written
    Slash,       // fraction bar
    TextAt,      // '@'
    General,     // "General" inside a section
    Date,        // a date or time part; text holds the normalised part
};

enum class DigitRole { Integer, Fraction, ExponentDigit, Numerator, Denominator };

struct Token {
    TokenKind kind = TokenKind::Literal;
    std::string text;     // literal text, or the date part ("yyyy", "mm", "min2", "ampm"...)
    char digit = 0;       // '0', '#' or '?'
    DigitRole role = DigitRole::Integer;
    int count = 0;        // digits of a width (fraction of seconds, elapsed parts)
    std::string raw;      // AM/PM marker as written
};

struct Section {
    std::vector<Token> tokens;
    std::string color;          // "red", "color12"; empty for none
    std::string cond_op;        // "<", "<=", ">", ">=", "=", "<>"; empty for none
    double cond_value = 0;
    bool is_date = false;       // holds a date or time part
    bool has_text_at = false;
    bool has_exponent = false;
    bool has_fraction = false;
    bool has_ampm = false;
    bool grouping = false;
    int percent = 0;            // number of '%'
    int scale_commas = 0;       // trailing commas dividing by 1,000 each
    int fixed_denominator = 0;  // fraction with a written denominator
    int second_digits = 0;      // fraction-of-second digits (0..3)
};

// Splits a code into its sections and tokens.
std::vector<Section> parse(std::string_view code);

// Whether the section's condition holds; true without one.
bool cond_ok(const Section& section, double number);

struct Formatted {
    std::string text;
    std::string color;     // lower-case colour name of the section used, or empty
    bool overflow = false; // "########": a date or time that cannot be shown
};

// The displayed text of a value under a code. `date1904` selects the
// workbook's date system for serial numbers.
Formatted format(const Value& value, std::string_view code, bool date1904 = false);

// The code behind a built-in numeric format id ("General" for unknown ids).
std::string_view builtin_code(int id);

// One more (`more`) or one fewer decimal in every numeric section of a code.
// Quoted text, escaped characters, bracket items and date or time sections
// are left as they are.
std::string step_decimals(std::string_view code, bool more);

}  // namespace vaxo_sheets::format
