/*
 * Parses spreadsheet number format codes and renders values with them. A code is split at
 * semicolons that lie outside quotes, brackets and escapes. parse_section tokenises each section,
 * then finish_date_section or finish_number_section settles what placeholders, commas and "m" runs
 * mean, depending on whether any date part appeared. format picks a section by sign, zero or
 * bracket condition and hands it to render_date, render_number or render_fraction, which walk the
 * tokens in order and append text. step_decimals reuses the splitting and parsing to edit the code
 * text.
 */
#include "vaxo_sheets/format/number_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vaxo_sheets/format/number_text.h"

namespace vaxo_sheets::format {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// the C library leaves undefined.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool istarts(std::string_view s, std::size_t at, std::string_view prefix) {
    // The length test runs first so that substr is never asked for more than remains after at.
    return s.size() - at >= prefix.size() && iequals(s.substr(at, prefix.size()), prefix);
}

// Length of the UTF-8 sequence starting at s[at] (1 for stray bytes).
std::size_t char_len(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    // The lead byte sets the length: below 0xC0 (ASCII or a stray continuation byte) is 1, then 2,
    // 3 or 4. The min trims a sequence cut short by the end of the string.
    std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - at);
}

// Index just past the character that escapes, skips or quotes at s[i], so
// callers scanning a code never look inside quoted or escaped text.
std::size_t skip_unit(std::string_view s, std::size_t i) {
    const char c = s[i];
    if (c == '"') {
        const std::size_t end = s.find('"', i + 1);
        // An unclosed quote runs to the end of the code.
        return end == std::string_view::npos ? s.size() : end + 1;
    }
    // Escape, pad and fill characters take the next character with them, so in "\;" or "*;" the
    // semicolon never splits a section; at the very end they fall through and stand alone.
    if ((c == '\\' || c == '_' || c == '*') && i + 1 < s.size()) return i + 1 + char_len(s, i + 1);
    if (c == '[') {
        const std::size_t end = s.find(']', i + 1);
        // An unclosed bracket skips only itself, so later characters are still scanned.
        return end == std::string_view::npos ? i + 1 : end + 1;
    }
    return i + char_len(s, i);
}

// Semicolons are seen only between units, so quoted or escaped ones stay inside a section. A code
// with two splitting semicolons gives three sections, empty ones included, and an empty code gives
// one empty section.
std::vector<std::string_view> split_sections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size();) {
        if (code[i] == ';') {
            out.push_back(code.substr(start, i - start));
            start = ++i;
        } else {
            i = skip_unit(code, i);
        }
    }
    out.push_back(code.substr(start));
    return out;
}

Token literal(std::string text) {
    Token t;
    t.text = std::move(text);
    return t;
}

Token date_part(std::string part, int count = 0) {
    Token t;
    t.kind = TokenKind::Date;
    t.text = std::move(part);
    t.count = count;
    return t;
}

bool is_op_char(char c) { return c == '<' || c == '>' || c == '='; }

// Bracket text is compared in lower case: a named colour or colorN sets the colour, an operator
// with a number sets the condition, a run of one of h, m or s becomes an elapsed-time part, and a
// "$" tag contributes text.
void parse_bracket(std::string_view item, Section& sec) {
    std::string low;
    for (char c : item) low += lower(c);
    static const char* const colors[] = {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};
    for (const char* name : colors) {
        if (low == name) {
            sec.color = low;
            return;
        }
    }
    // "[Color12]" is stored as "color12"; the size test rejects a bare "color", and any non-digit
    // after it also fails.
    if (low.size() > 5 && low.compare(0, 5, "color") == 0 &&
        std::all_of(low.begin() + 5, low.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        sec.color = low;
        return;
    }
    if (!low.empty() && is_op_char(low[0])) {
        std::size_t n = 1;
        // Two-character operators are tried first, so "[<=5]" is not read as "<" followed by "=5".
        if (low.size() > 1 && (low.substr(0, 2) == "<=" || low.substr(0, 2) == ">=" || low.substr(0, 2) == "<>")) n = 2;
        std::string number = low.substr(n);
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        // strtod must consume at least one character; "[>abc]" sets no condition yet is still
        // swallowed by the return below.
        if (end != number.c_str()) {
            sec.cond_op = low.substr(0, n);
            sec.cond_value = v;
        }
        return;
    }
    if (!low.empty() && (low[0] == 'h' || low[0] == 'm' || low[0] == 's') &&
        low.find_first_not_of(low[0]) == std::string::npos) {
        // "[mm]" becomes the part "[m]" with count 2, which later pads the elapsed total to at
        // least two digits.
        sec.tokens.push_back(date_part(std::string("[") + low[0] + "]", static_cast<int>(low.size())));
        return;
    }
    if (!item.empty() && item[0] == '$') {
        const std::size_t dash = item.find('-');
        // The original item is used, not low, so the text keeps its case; "[$abc-1]" adds the
        // literal "abc", and "[$-1]" adds nothing.
        std::string_view text = item.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
        if (!text.empty()) sec.tokens.push_back(literal(std::string(text)));
    }
    // Anything else (locale, calendar, DBNum...) has no effect.
}

// Advances i past a case-insensitive run of letter and returns the run in lower case, so "YYYY"
// and "yyyy" give the same part.
std::string run_of(std::string_view s, std::size_t& i, char letter) {
    std::size_t n = 0;
    while (i < s.size() && lower(s[i]) == letter) {
        ++i;
        ++n;
    }
    return std::string(n, letter);
}

bool is_hour(const Token& t) { return t.kind == TokenKind::Date && (t.text == "h" || t.text == "hh" || t.text == "[h]"); }
bool is_second(const Token& t) { return t.kind == TokenKind::Date && (t.text == "s" || t.text == "ss" || t.text == "[s]"); }
bool is_month(const Token& t) { return t.kind == TokenKind::Date && (t.text == "m" || t.text == "mm"); }

// A token that lost its meaning (a digit placeholder in a date section...)
// shows as the character it was written as.
void to_literal(Token& t) {
    switch (t.kind) {
        case TokenKind::Digit: t.text = std::string(1, t.digit); break;
        case TokenKind::Point: t.text = "."; break;
        case TokenKind::Percent: t.text = "%"; break;
        case TokenKind::Slash: t.text = "/"; break;
        case TokenKind::Exponent: break;  // text holds the marker already
        case TokenKind::General: t.text = "General"; break;
        // Date, literal and text-at tokens keep their kind.
        default: return;
    }
    t.kind = TokenKind::Literal;
}

// Runs only for sections holding a date part: it resolves m as minutes, folds second fractions,
// flags AM/PM, turns leftover number tokens into text and clears the number-only settings.
void finish_date_section(Section& sec) {
    auto& toks = sec.tokens;
    // "m" means minutes right after an hour part or right before seconds.
    for (std::size_t i = 0; i < toks.size(); ++i) {
        if (!is_month(toks[i])) continue;
        const Token* prev = nullptr;
        const Token* next = nullptr;
        // j-- > 0 walks back from i - 1 to 0 without wrapping the unsigned index.
        for (std::size_t j = i; j-- > 0;)
            if (toks[j].kind == TokenKind::Date) { prev = &toks[j]; break; }
        for (std::size_t j = i + 1; j < toks.size(); ++j)
            if (toks[j].kind == TokenKind::Date) { next = &toks[j]; break; }
        // In "h:mm" and in "mm:ss" the m run becomes minutes, while in "yyyy-mm-dd" its nearest
        // date neighbours are year and day, so it stays a month.
        if ((prev && is_hour(*prev)) || (next && is_second(*next)))
            toks[i].text = toks[i].text == "m" ? "min" : "min2";
    }
    // ".0", ".00", ".000" after seconds: fractions of a second.
    std::vector<Token> out;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        Token& t = toks[i];
        // "ss.00" folds into one frac part with count 2. At most three zeros are taken, so in
        // "ss.0000" the fourth zero stays a digit and becomes a literal "0".
        if (t.kind == TokenKind::Point && !out.empty() && is_second(out.back()) && i + 1 < toks.size() &&
            toks[i + 1].kind == TokenKind::Digit && toks[i + 1].digit == '0') {
            int n = 0;
            while (i + 1 < toks.size() && toks[i + 1].kind == TokenKind::Digit && toks[i + 1].digit == '0' && n < 3) {
                ++i;
                ++n;
            }
            out.push_back(date_part("frac", n));
            // second_digits keeps the finest precision in the section, and render_date rounds the
            // whole value to it.
            sec.second_digits = std::max(sec.second_digits, n);
            continue;
        }
        // One AM/PM marker switches every hour part of the section to the 12-hour clock.
        if (t.kind == TokenKind::Date && (t.text == "ampm" || t.text == "ap")) sec.has_ampm = true;
        to_literal(t);
        out.push_back(std::move(t));
    }
    toks = std::move(out);
    // Clearing these stops a date section from scaling, grouping or being drawn as a fraction;
    // percent signs remain only as literal "%" text.
    sec.percent = 0;
    sec.scale_commas = 0;
    sec.grouping = false;
    sec.has_exponent = sec.has_fraction = false;
    sec.fixed_denominator = 0;
}

// Without a date part, this assigns each digit placeholder a role and resolves each comma as
// grouping, scaling or text.
void finish_number_section(Section& sec) {
    auto& toks = sec.tokens;
    // Roles of the digit placeholders.
    std::size_t slash = toks.size();
    for (std::size_t i = 0; i < toks.size(); ++i)
        if (toks[i].kind == TokenKind::Slash) { slash = i; break; }
    if (slash < toks.size()) {
        // Extra bars, points and exponents in a fraction are plain text.
        for (std::size_t i = 0; i < toks.size(); ++i)
            if (i != slash && (toks[i].kind == TokenKind::Slash || toks[i].kind == TokenKind::Point ||
                               toks[i].kind == TokenKind::Exponent))
                to_literal(toks[i]);
        std::size_t i = slash;
        while (i > 0 && (toks[i - 1].kind == TokenKind::Digit || toks[i - 1].digit == ',')) {
            --i;
            if (toks[i].kind == TokenKind::Digit) toks[i].role = DigitRole::Numerator;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (toks[j].kind == TokenKind::Digit) toks[j].role = DigitRole::Integer;
        bool in_den = true;
        for (std::size_t j = slash + 1; j < toks.size(); ++j) {
            // Only the run right after the bar is the denominator. With a fixed denominator such
            // as "/8" there is none, and any placeholder after the bar shows as its own character.
            if (toks[j].kind == TokenKind::Digit && in_den && sec.fixed_denominator == 0) {
                toks[j].role = DigitRole::Denominator;
            } else {
                in_den = false;
                if (toks[j].kind == TokenKind::Digit) to_literal(toks[j]);
            }
        }
        sec.has_fraction = true;
        sec.has_exponent = false;
    } else {
        // Placeholders are integer until the first point, fraction until the first exponent, then
        // exponent digits; a second point or exponent becomes text.
        DigitRole role = DigitRole::Integer;
        bool seen_point = false, seen_exp = false;
        for (auto& t : toks) {
            if (t.kind == TokenKind::Point) {
                if (seen_point || seen_exp) to_literal(t);
                else { seen_point = true; role = DigitRole::Fraction; }
            } else if (t.kind == TokenKind::Exponent) {
                if (seen_exp) to_literal(t);
                else { seen_exp = true; role = DigitRole::ExponentDigit; }
            } else if (t.kind == TokenKind::Digit) {
                t.role = role;
            }
        }
        sec.has_exponent = seen_exp;
    }
    // Commas: grouping between integer placeholders, scaling after the last
    // placeholder, plain text elsewhere.
    std::vector<Token> out;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        Token& t = toks[i];
        // Only tokens still marked as unresolved commas are examined; everything else passes
        // through unchanged.
        if (t.kind != TokenKind::Literal || t.digit != ',') {
            out.push_back(std::move(t));
            continue;
        }
        std::size_t j = i;
        while (j < toks.size() && toks[j].kind == TokenKind::Literal && toks[j].digit == ',') ++j;
        const bool after_digit = !out.empty() && out.back().kind == TokenKind::Digit;
        const bool before_int = j < toks.size() && toks[j].kind == TokenKind::Digit && toks[j].role == DigitRole::Integer;
        const bool after_int = after_digit && out.back().role == DigitRole::Integer;
        // A comma between integer placeholders, as in "#,##0", turns on grouping and is itself
        // dropped.
        if (after_int && before_int) {
            sec.grouping = true;
        } else if (after_digit && !(j < toks.size() && toks[j].kind == TokenKind::Digit)) {
            // A run after a placeholder with no placeholder following divides by 1000 per comma:
            // "0.0,," divides by a million.
            sec.scale_commas += static_cast<int>(j - i);
        } else {
            // Commas in any other position, such as leading ones, print literally.
            for (std::size_t k = i; k < j; ++k) out.push_back(literal(","));
        }
        // Setting i to j - 1 lets the loop's increment land on the token after the comma run.
        i = j - 1;
    }
    toks = std::move(out);
}

// Scans left to right, with each branch consuming its characters and pushing at most one token.
// Brackets, "%", "@" and fixed denominators also set section fields.
Section parse_section(std::string_view s) {
    Section sec;
    auto& toks = sec.tokens;
    auto prev_is_digit = [&] { return !toks.empty() && toks.back().kind == TokenKind::Digit; };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const char lc = lower(c);
        if (c == '"') {
            const std::size_t end = s.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? s.size() : end;
            toks.push_back(literal(std::string(s.substr(i + 1, stop - i - 1))));
            // An unclosed quote takes the rest of the section as text.
            i = stop == s.size() ? stop : stop + 1;
        } else if (c == '\\') {
            if (i + 1 < s.size()) {
                const std::size_t n = char_len(s, i + 1);
                toks.push_back(literal(std::string(s.substr(i + 1, n))));
                i += 1 + n;
            } else {
                // A trailing backslash with nothing to escape is dropped.
                ++i;
            }
        } else if (c == '_') {
            // "_x" reserves room as a single space, whatever x is.
            toks.push_back(literal(" "));
            i = i + 1 < s.size() ? i + 1 + char_len(s, i + 1) : i + 1;
        } else if (c == '*') {
            // A fill "*x" is dropped together with its character; nothing is repeated.
            i = i + 1 < s.size() ? i + 1 + char_len(s, i + 1) : i + 1;
        } else if (c == '[') {
            const std::size_t end = s.find(']', i + 1);
            if (end == std::string_view::npos) {
                // An unclosed bracket is kept as a literal "[" and scanning continues after it.
                toks.push_back(literal("["));
                ++i;
            } else {
                parse_bracket(s.substr(i + 1, end - i - 1), sec);
                i = end + 1;
            }
        } else if (istarts(s, i, "general")) {
            Token t;
            t.kind = TokenKind::General;
            toks.push_back(t);
            i += 7;
        } else if (c == '0' || c == '#' || c == '?') {
            Token t;
            t.kind = TokenKind::Digit;
            t.digit = c;
            toks.push_back(t);
            ++i;
        } else if (c == '.') {
            Token t;
            t.kind = TokenKind::Point;
            toks.push_back(t);
            ++i;
        } else if (c == ',') {
            Token t = literal(",");
            t.digit = ',';  // resolved once the placeholders are known
            toks.push_back(t);
            ++i;
        } else if (c == '%') {
            Token t;
            t.kind = TokenKind::Percent;
            toks.push_back(t);
            ++sec.percent;
            ++i;
        } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') && prev_is_digit()) {
            // The exponent branch needs "E+" or "e-" right after a placeholder; any other "e"
            // falls through to plain text.
            Token t;
            t.kind = TokenKind::Exponent;
            t.text = std::string(s.substr(i, 2));
            toks.push_back(t);
            i += 2;
        } else if (c == '/' && prev_is_digit()) {
            // The bar branch needs a placeholder just before it, so the "/" in "m/d/yyyy" follows
            // a date part and stays literal.
            Token t;
            t.kind = TokenKind::Slash;
            toks.push_back(t);
            ++i;
            // Digits 1 to 9 right after the bar fix the denominator, as in "# ?/8". Accumulation
            // stops once d reaches 100000000, so d never exceeds 999999999, while the remaining
            // digits are still consumed.
            if (i < s.size() && s[i] >= '1' && s[i] <= '9') {
                int d = 0;
                std::string text;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    if (d < 100000000) d = d * 10 + (s[i] - '0');
                    text += s[i++];
                }
                sec.fixed_denominator = d;
            }
        } else if (c == '@') {
            Token t;
            t.kind = TokenKind::TextAt;
            toks.push_back(t);
            sec.has_text_at = true;
            ++i;
        } else if (istarts(s, i, "am/pm")) {
            // raw keeps the written case, so "am/pm" later prints "am" or "pm" and "AM/PM" prints
            // "AM" or "PM".
            Token t = date_part("ampm");
            t.raw = std::string(s.substr(i, 5));
            toks.push_back(t);
            i += 5;
        } else if (istarts(s, i, "a/p")) {
            Token t = date_part("ap");
            t.raw = std::string(s.substr(i, 3));
            toks.push_back(t);
            i += 3;
        } else if (lc == 'y') {
            const std::string r = run_of(s, i, 'y');
            // One or two y's give a two-digit year, and three or more give four digits.
            toks.push_back(date_part(r.size() <= 2 ? "yy" : "yyyy"));
        } else if (lc == 'm') {
            const std::string r = run_of(s, i, 'm');
            // Runs up to five m's are kept as written and longer ones become "mmmm"; month versus
            // minute is settled later.
            toks.push_back(date_part(r.size() <= 5 ? r : "mmmm"));
        } else if (lc == 'd') {
            const std::string r = run_of(s, i, 'd');
            toks.push_back(date_part(r.size() <= 4 ? r : "dddd"));
        } else if (lc == 'h') {
            const std::string r = run_of(s, i, 'h');
            // A single h means an unpadded hour, and any longer run means two digits.
            toks.push_back(date_part(r.size() == 1 ? "h" : "hh"));
        } else if (lc == 's') {
            const std::string r = run_of(s, i, 's');
            toks.push_back(date_part(r.size() == 1 ? "s" : "ss"));
        } else {
            // Any other character becomes a literal one UTF-8 character at a time, so a multi-byte
            // character is never split.
            const std::size_t n = char_len(s, i);
            toks.push_back(literal(std::string(s.substr(i, n))));
            i += n;
        }
    }
    // A single date part makes the whole section a date section, and its digit placeholders later
    // print as their own characters.
    sec.is_date = std::any_of(toks.begin(), toks.end(), [](const Token& t) { return t.kind == TokenKind::Date; });
    if (sec.is_date) {
        // Clearing the comma mark leaves commas as plain literal text in date sections.
        for (auto& t : toks)
            if (t.kind == TokenKind::Literal && t.digit == ',') t.digit = 0;
        finish_date_section(sec);
    } else {
        finish_number_section(sec);
    }
    return sec;
}

// ---- numbers ---------------------------------------------------------------

// What an integer placeholder shows where the number has no digit.
void pad_for(char placeholder, std::string& out) {
    // "#" adds nothing where the number has no digit.
    if (placeholder == '0') out += '0';
    else if (placeholder == '?') out += ' ';
}

// Writes the digits of `digits` (no leading zeros) into `count` integer
// placeholders; `index` is this placeholder's place counted from the left.
void emit_int_placeholder(const std::string& digits, int count, int index, char placeholder, bool grouping,
                          std::string& out) {
    // pos is the place this placeholder owns, with 0 as units. The leftmost placeholder also
    // prints any higher digits: "12345" in "#,##0" gives places 4 and 3, "12,", from index 0, then
    // "3", "4", "5", giving "12,345".
    const int len = static_cast<int>(digits.size());
    const int pos = count - 1 - index;
    const int top = index == 0 ? std::max(len - 1, pos) : pos;  // surplus goes to the leftmost
    for (int q = top; q >= pos; --q) {
        bool shown = true;
        // len - 1 - q picks the digit q places from the right.
        if (q < len) out += digits[static_cast<std::size_t>(len - 1 - q)];
        else if (q == pos) {
            pad_for(placeholder, out);
            // A pad counts as shown only for "0", so a "?" space or an empty "#" never gets a
            // group comma after it.
            shown = placeholder == '0';
        } else shown = false;
        // A comma follows every third place above the units: places 3, 6 and 9.
        if (grouping && shown && q > 0 && q % 3 == 0) out += ',';
    }
}

double pow10i(int e) { return std::pow(10.0, e); }


// Continued-fraction expansion keeping the last convergent whose denominator fits. For 0.333 with
// max_den 9, the terms 0 and 3 give 1/3, and the next term, 333, would need denominator 1000, so
// it stops at 1/3.
void best_fraction(double f, int max_den, long long& num, long long& den) {
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double y = f;
    for (int step = 0; step < 40; ++step) {
        const double a = std::floor(y);
        // Partial terms above 1e15 stop the expansion before the long long arithmetic can
        // overflow.
        if (a > 1e15) break;
        const long long ai = static_cast<long long>(a);
        const long long p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        if (q2 > max_den) break;
        p0 = p1; q0 = q1; p1 = p2; q1 = q2;
        const double rem = y - a;
        // A remainder below 1e-10 is treated as exact, which also avoids dividing by almost zero.
        if (rem < 1e-10) break;
        y = 1 / rem;
    }
    // q1 is still 0 only when the very first term exceeds 1e15; then f is rounded to the nearest
    // whole number over 1.
    if (q1 == 0) {
        num = static_cast<long long>(std::floor(f + 0.5));
        den = 1;
    } else {
        num = p1;
        den = q1;
    }
}

// Without integer placeholders the whole value goes into the fraction: 1.5 with "?/?" gives 3/2.
// With them, only the part after the floor does.
std::string render_fraction(const Section& sec, double x) {
    int n_int = 0, n_num = 0, n_den = 0;
    std::string num_ph, den_ph;
    for (const auto& t : sec.tokens) {
        if (t.kind != TokenKind::Digit) continue;
        if (t.role == DigitRole::Integer) ++n_int;
        else if (t.role == DigitRole::Numerator) { ++n_num; num_ph += t.digit; }
        else if (t.role == DigitRole::Denominator) { ++n_den; den_ph += t.digit; }
    }
    double ip = 0, f = x;
    if (n_int > 0) {
        ip = std::floor(x);
        f = x - ip;
    }
    long long num = 0, den = 1;
    if (sec.fixed_denominator > 0) {
        den = sec.fixed_denominator;
        const double v = std::floor(f * static_cast<double>(den) + 0.5);
        // Products above 9e15 give a numerator of 0 rather than an out-of-range conversion.
        num = v > 9e15 ? 0 : static_cast<long long>(v);
    } else if (f < 1e15) {
        const int k = std::clamp(n_den, 1, 7);
        best_fraction(f, static_cast<int>(pow10i(k)) - 1, num, den);
    }
    // A fraction rounding to a whole carries into the integer: 0.9999 with "# ?/?" becomes 1/1,
    // then integer 1 with a blank fraction.
    if (n_int > 0 && num == den) {
        ip += 1;
        num = 0;
    }
    std::string int_digits, unused;
    fixed_digits(ip, 0, int_digits, unused);
    const std::string num_text = std::to_string(num), den_text = std::to_string(den);
    // A blank fraction is used only when integer placeholders exist and the numerator is 0.
    const bool blank_fraction = n_int > 0 && num == 0;

    std::string out;
    std::size_t int_start = std::string::npos, int_end = 0;
    int int_index = 0;
    bool numerator_done = false, denominator_done = false;
    for (const auto& t : sec.tokens) {
        switch (t.kind) {
            case TokenKind::Literal: out += t.text; break;
            case TokenKind::Percent: out += '%'; break;
            case TokenKind::General: out += general(x); break;
            case TokenKind::Digit:
                if (t.role == DigitRole::Integer) {
                    if (int_start == std::string::npos) int_start = out.size();
                    emit_int_placeholder(int_digits, n_int, int_index++, t.digit, sec.grouping, out);
                    int_end = out.size();
                } else if (t.role == DigitRole::Numerator && !numerator_done) {
                    numerator_done = true;
                    if (blank_fraction) {
                        const int den_width = sec.fixed_denominator > 0
                                                  ? static_cast<int>(std::to_string(sec.fixed_denominator).size())
                                                  : n_den;
                        // Spaces as wide as numerator, bar and denominator keep columns aligned:
                        // "# ?/?" gives three spaces after the integer.
                        out.append(static_cast<std::size_t>(n_num + den_width + 1), ' ');
                    } else {
                        // The numerator is padded on the left according to its leading
                        // placeholders, where "#" adds nothing.
                        for (int p = 0; p + static_cast<int>(num_text.size()) < n_num; ++p)
                            pad_for(num_ph[static_cast<std::size_t>(p)], out);
                        out += num_text;
                    }
                } else if (t.role == DigitRole::Denominator && !denominator_done) {
                    denominator_done = true;
                    if (!blank_fraction) {
                        out += den_text;
                        // The denominator is padded on the right by a space for each "?" or "0"
                        // beyond its digits.
                        for (int p = static_cast<int>(den_text.size()); p < n_den; ++p)
                            if (den_ph[static_cast<std::size_t>(p)] != '#') out += ' ';
                    }
                }
                break;
            case TokenKind::Slash:
                if (!blank_fraction) {
                    out += '/';
                    // A fixed denominator has no placeholders, so it is printed straight after the
                    // bar.
                    if (sec.fixed_denominator > 0) out += den_text;
                }
                break;
            default: break;
        }
    }
    // When both integer and fraction are zero, the integer text loses its spaces and becomes "0"
    // if nothing remains, so 0 in "# ?/?" still shows a digit.
    if (ip == 0 && num == 0 && int_start != std::string::npos) {
        std::string shown = out.substr(int_start, int_end - int_start);
        shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
        if (shown.empty()) shown = "0";
        out.replace(int_start, int_end - int_start, shown);
    }
    return out;
}

// Scales for percent and commas, rounds with round15, then lays out digits per role; fraction
// sections are handed to render_fraction.
std::string render_number(const Section& sec, double x) {
    // Multiplication stops once x overflows, and the finite test below then reports it.
    for (int i = 0; i < sec.percent && std::isfinite(x); ++i) x *= 100;
    for (int i = 0; i < sec.scale_commas; ++i) x /= 1000;
    x = round15(x);
    // An overflow from scaling shows as the literal text "#NUM!".
    if (!std::isfinite(x)) return "#NUM!";
    if (sec.has_fraction) return render_fraction(sec, x);

    int n_int = 0, n_frac = 0, n_exp = 0;
    for (const auto& t : sec.tokens) {
        if (t.kind != TokenKind::Digit) continue;
        if (t.role == DigitRole::Integer) ++n_int;
        else if (t.role == DigitRole::Fraction) ++n_frac;
        else if (t.role == DigitRole::ExponentDigit) ++n_exp;
    }
    std::string int_digits, frac_digits, exp_digits;
    int exponent = 0;
    if (sec.has_exponent) {
        // The exponent is a multiple of the number of integer placeholders: "##0.0E+0" gives
        // engineering notation in steps of three.
        const int step = std::max(n_int, 1);
        if (x != 0) {
            // Work from the 15-digit mantissa so that tiny and huge values
            // never pass through an overflowing power of ten.
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.14e", x);
            char* mark = std::strchr(buf, 'e');
            const int e = mark ? std::atoi(mark + 1) : 0;
            if (mark) *mark = 0;
            const double lead = std::strtod(buf, nullptr);
            // For a negative e the division rounds toward minus infinity: e = -4 with step 3 gives
            // -6, so 0.00012345 shows as 123.45E-6.
            exponent = (e >= 0 ? e / step : -((-e + step - 1) / step)) * step;
            double m = round_half_up(lead * pow10i(e - exponent), n_frac);
            // Rounding can reach the next power: 9.99 with "0.0E+0" rounds to 10.0, so the
            // exponent rises to 1 and the mantissa is recomputed as 1.0.
            if (m >= pow10i(step)) {
                exponent += step;
                m = round_half_up(lead * pow10i(e - exponent), n_frac);
            }
            fixed_digits(m, n_frac, int_digits, frac_digits);
        } else {
            // Zero keeps exponent 0 and fills every fraction placeholder with "0".
            frac_digits.assign(static_cast<std::size_t>(n_frac), '0');
        }
        exp_digits = std::to_string(std::abs(exponent));
    } else {
        fixed_digits(x, n_frac, int_digits, frac_digits);
    }
    if (n_int == 0 && int_digits.empty() && n_frac == 0 && !sec.has_exponent) {
        // No placeholders at all: only the literals show.
    }
    // last_sig lets trailing zeros fall to pad_for: 1.5 with "0.0#" shows "1.5", while "0.00"
    // shows "1.50".
    int last_sig = -1;
    for (int j = 0; j < static_cast<int>(frac_digits.size()); ++j)
        if (frac_digits[static_cast<std::size_t>(j)] != '0') last_sig = j;

    std::string out;
    int int_index = 0, frac_index = 0, exp_index = 0;
    // This is set only when there are no integer placeholders but the value has integer digits,
    // which are then written just before the point.
    bool surplus_pending = n_int == 0 && !int_digits.empty();
    for (const auto& t : sec.tokens) {
        switch (t.kind) {
            case TokenKind::Literal: out += t.text; break;
            case TokenKind::Percent: out += '%'; break;
            case TokenKind::General: out += general(x); break;
            case TokenKind::TextAt: break;
            case TokenKind::Point:
                if (surplus_pending) {  // ".00" still shows the integer part
                    out += int_digits;
                    surplus_pending = false;
                }
                out += '.';
                break;
            case TokenKind::Exponent:
                out += t.text[0];
                // "E+" always shows a sign and "E-" only a minus: 1200 with "0E-0" shows "1E3".
                if (t.text[1] == '+') out += exponent < 0 ? '-' : '+';
                else if (exponent < 0) out += '-';
                break;
            case TokenKind::Digit:
                if (t.role == DigitRole::Integer) {
                    emit_int_placeholder(int_digits, n_int, int_index++, t.digit, sec.grouping, out);
                } else if (t.role == DigitRole::Fraction) {
                    const int j = frac_index++;
                    if (j <= last_sig) out += frac_digits[static_cast<std::size_t>(j)];
                    else pad_for(t.digit, out);
                } else {
                    // Exponent digits fill like integer placeholders without grouping, so
                    // "0.0E+00" pads 5 to "05".
                    emit_int_placeholder(exp_digits, n_exp, exp_index++, t.digit, false, out);
                }
                break;
            default: break;
        }
    }
    return out;
}

// ---- dates -------------------------------------------------------------------

struct Civil {
    int year, month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(long long z) {
    // The epoch shifts so that years start in March and a leap day ends its year. Eras are
    // 400-year cycles of 146097 days, and subtracting 146096 makes the division floor for negative
    // days.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months are counted from March: mp 0 to 9 are March to December and 10 to 11 are January and
    // February, which the next line moves into the following year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2);
    return {static_cast<int>(y), m, d};
}

// A serial day to a date, with the 1900 leap-year day kept at serial 60.
Civil serial_to_civil(long long serial) {
    constexpr long long day0 = -25568;  // 1899-12-31 counted from 1970-01-01
    // Serials below 1 show as January 0, 1900.
    if (serial < 1) return {1900, 1, 0};
    if (serial == 60) return {1900, 2, 29};
    // Serials after 60 move down a day because of the kept leap day: serial 61 becomes day0 + 60,
    // which is 1900-03-01.
    return civil_from_days(day0 + (serial > 60 ? serial - 1 : serial));
}

std::string two(long long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

std::string padded(long long v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width - static_cast<int>(s.size())), '0');
    return s;
}

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Rounds the value to the section's finest second precision, splits it into days and time of day,
// and offsets 1904 serials by 1462 before calendar lookup.
Formatted render_date(const Section& sec, double x, bool date1904) {
    Formatted r;
    r.color = sec.color;
    // The last day is 9999-12-31 in either system.
    const double limit = date1904 ? 2958466 - 1462 : 2958466;
    // !(x >= 0) also catches NaN, so negative and unreadable values show as hashes with overflow
    // set.
    if (!(x >= 0) || x >= limit) {
        r.text = "########";
        r.overflow = true;
        return r;
    }
    long long k = 1;
    for (int i = 0; i < sec.second_digits; ++i) k *= 10;
    const long long per_day = 86400 * k;
    // Rounding to whole units before splitting makes 0.99999999 roll into the next day, since
    // 86399.999 + 0.5 floors to 86400, which never shows 24:00:00.
    const long long t = static_cast<long long>(std::floor(x * static_cast<double>(per_day) + 0.5));
    const long long days = t / per_day;
    const long long rest = t % per_day;
    const long long fraction = rest % k;
    const long long secs = rest / k;
    const long long hour = secs / 3600, minute = secs / 60 % 60, second = secs % 60;
    const long long serial = days + (date1904 ? 1462 : 0);
    const Civil c = serial_to_civil(serial);
    // (serial + 6) % 7 maps serial 1 to index 0, which is Sunday in kDays.
    const int weekday = static_cast<int>((serial + 6) % 7);
    const bool pm = hour >= 12;
    long long shown_hour = hour;
    if (sec.has_ampm) {
        // With AM/PM, hour 0 shows as 12 and hour 13 as 1.
        shown_hour = hour % 12;
        if (shown_hour == 0) shown_hour = 12;
    }
    std::string& out = r.text;
    for (const auto& tok : sec.tokens) {
        if (tok.kind == TokenKind::Literal) {
            out += tok.text;
            continue;
        }
        if (tok.kind != TokenKind::Date) continue;
        const std::string& p = tok.text;
        if (p == "yy") out += two(c.year % 100);
        else if (p == "yyyy") out += padded(c.year, 4);
        else if (p == "m") out += std::to_string(c.month);
        else if (p == "mm") out += two(c.month);
        else if (p == "mmm") out += std::string(kMonths[c.month - 1], 3);
        else if (p == "mmmm") out += kMonths[c.month - 1];
        else if (p == "mmmmm") out += kMonths[c.month - 1][0];
        else if (p == "d") out += std::to_string(c.day);
        else if (p == "dd") out += two(c.day);
        else if (p == "ddd") out += std::string(kDays[weekday], 3);
        else if (p == "dddd") out += kDays[weekday];
        else if (p == "h") out += std::to_string(shown_hour);
        else if (p == "hh") out += two(shown_hour);
        else if (p == "min") out += std::to_string(minute);
        else if (p == "min2") out += two(minute);
        else if (p == "s") out += std::to_string(second);
        else if (p == "ss") out += two(second);
        else if (p == "[h]") out += padded(days * 24 + hour, tok.count);
        else if (p == "[m]") out += padded((days * 24 + hour) * 60 + minute, tok.count);
        else if (p == "[s]") out += padded(((days * 24 + hour) * 60 + minute) * 60 + second, tok.count);
        else if (p == "frac") {
            // The section's finest precision may exceed this part's.
            long long v = fraction;
            // A part coarser than the section's finest precision drops digits: with second_digits
            // 3, a "ss.0" part turns fraction 456 into 4.
            for (int i = tok.count; i < sec.second_digits; ++i) v /= 10;
            out += '.';
            out += padded(v, tok.count);
        } else if (p == "ampm") out += pm ? tok.raw.substr(3, 2) : tok.raw.substr(0, 2);
        else if (p == "ap") out += pm ? tok.raw.substr(2, 1) : tok.raw.substr(0, 1);
    }
    return r;
}

bool has_nonzero_digit(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '9'; });
}

Formatted render_section(const Section& sec, double value, bool minus, bool date1904) {
    // Date sections receive the value with its sign back, so negative dates reach the hash check;
    // number sections render the magnitude and prefix "-" only when minus is set.
    if (sec.is_date) return render_date(sec, minus ? -std::fabs(value) : std::fabs(value), date1904);
    Formatted r;
    r.color = sec.color;
    r.text = render_number(sec, std::fabs(value));
    if (minus) r.text.insert(0, "-");
    return r;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

std::vector<Section> parse(std::string_view code) {
    std::vector<Section> out;
    for (std::string_view part : split_sections(code)) out.push_back(parse_section(part));
    return out;
}

// A section without a condition matches any number.
bool cond_ok(const Section& s, double n) {
    const std::string& op = s.cond_op;
    const double v = s.cond_value;
    if (op == "<") return n < v;
    if (op == "<=") return n <= v;
    if (op == ">") return n > v;
    if (op == ">=") return n >= v;
    if (op == "=") return n == v;
    if (op == "<>") return n != v;
    return true;
}

// Booleans, errors and empty values ignore the code entirely; text uses an "@" section, and
// numbers go through section selection.
Formatted format(const Value& value, std::string_view code, bool date1904) {
    Formatted r;
    switch (value.kind()) {
        // An empty value formats as empty text, whatever the code.
        case Value::Kind::Empty: return r;
        case Value::Kind::Bool: r.text = value.logical() ? "TRUE" : "FALSE"; return r;
        case Value::Kind::Error: r.text = std::string(error_text(value.err())); return r;
        case Value::Kind::Text: {
            const auto sections = parse(code);
            const Section* use = nullptr;
            // With four or more sections only the fourth formats text, and only if it has "@".
            // With fewer, the first section containing "@" is used; otherwise the text shows as
            // is.
            if (sections.size() >= 4) {
                if (sections[3].has_text_at) use = &sections[3];
            } else {
                for (const auto& s : sections)
                    if (s.has_text_at) { use = &s; break; }
            }
            if (!use) {
                r.text = value.txt();
                return r;
            }
            r.color = use->color;
            for (const auto& t : use->tokens) {
                // Only literals and "@" print for text; digit placeholders and date parts are
                // ignored.
                if (t.kind == TokenKind::Literal) r.text += t.text;
                else if (t.kind == TokenKind::TextAt) r.text += value.txt();
            }
            return r;
        }
        case Value::Kind::Number: break;
    }
    const double x = value.num();
    const std::string whole = trimmed(code);
    // An empty or "General" code never reaches the parser.
    if (whole.empty() || iequals(whole, "general")) {
        r.text = general(x);
        return r;
    }
    const auto sections = parse(code);
    // Numbers choose among at most the first three sections.
    const std::size_t n = std::min<std::size_t>(sections.size(), 3);
    bool any_cond = false;
    for (std::size_t i = 0; i < n; ++i) any_cond = any_cond || !sections[i].cond_op.empty();
    std::size_t pick = 0;
    bool minus = x < 0;
    if (!any_cond) {
        // Without conditions, a negative number goes to the second section, which carries no sign
        // of its own: "0;(0)" shows -5 as "(5)". Zero goes to the third section.
        if (x < 0 && n >= 2) {
            pick = 1;
            minus = false;
        } else if (x == 0 && n >= 3) {
            pick = 2;
        }
    } else {
        // With conditions, the first section whose test holds wins, and the last of the three is
        // the fallback; a section without a condition always holds.
        pick = n - 1;
        for (std::size_t i = 0; i < n; ++i)
            if (cond_ok(sections[i], x)) { pick = i; break; }
        // Reaching the second section means the first failed, so it renders like a negative
        // section without "-": "[>=0]0;0" shows -3 as "3".
        if (pick == 1 && !cond_ok(sections[0], x)) minus = false;
        // A section written for negatives ("[<0]", "[<=-1]") is their
        // negative section: it brings its own sign if it wants one.
        const Section& c = sections[pick];
        if ((c.cond_op == "<" || c.cond_op == "<=") && c.cond_value <= 0) minus = false;
    }
    const Section& chosen = sections[pick];
    if (chosen.has_text_at && !chosen.is_date &&
        std::none_of(chosen.tokens.begin(), chosen.tokens.end(),
                     [](const Token& t) { return t.kind == TokenKind::Digit; })) {
        // A text section ("@") shows numbers as General.
        r.text = general(x);
        r.color = chosen.color;
        return r;
    }
    // With a single "0.00" section, -0.001 renders first as "-0.00", which the check below
    // replaces with the rendering of 0.
    r = render_section(chosen, x, minus, date1904);
    // A negative number rounded away to nothing shows without "-".
    if (minus && n == 1 && !sections[pick].is_date && !has_nonzero_digit(r.text))
        r = render_section(sections[pick], 0, false, date1904);
    return r;
}

// Maps built-in format ids to their codes; any id not listed falls back to "General".
std::string_view builtin_code(int id) {
    switch (id) {
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 5: return "$#,##0_);($#,##0)";
        case 6: return "$#,##0_);[Red]($#,##0)";
        case 7: return "$#,##0.00_);($#,##0.00)";
        case 8: return "$#,##0.00_);[Red]($#,##0.00)";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 12: return "# ?/?";
        case 13: return "# ?\?/?\?";
        case 14: return "m/d/yyyy";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "m/d/yyyy h:mm";
        case 37: return "#,##0_);(#,##0)";
        case 38: return "#,##0_);[Red](#,##0)";
        case 39: return "#,##0.00_);(#,##0.00)";
        case 40: return "#,##0.00_);[Red](#,##0.00)";
        case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
        case 42: return "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)";
        case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)";
        case 44: return "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        default: return "General";
    }
}

// Date and fraction sections are copied unchanged, and "General" becomes "0.0" or "0"; other
// sections gain or lose one decimal place in their text.
std::string step_decimals(std::string_view code, bool more) {
    if (iequals(trimmed(code), "general")) return more ? "0.0" : "0";
    std::string out;
    bool first = true;
    for (std::string_view part : split_sections(code)) {
        if (!first) out += ';';
        first = false;
        std::string sec(part);
        const Section parsed = parse_section(part);
        if (parsed.is_date || parsed.has_fraction) {
            out += sec;
            continue;
        }
        // Places of the unquoted, unescaped point and of the last digit
        // placeholder of the mantissa (not of an exponent).
        std::size_t point = std::string::npos, last_digit = std::string::npos;
        bool in_exponent = false;
        for (std::size_t i = 0; i < sec.size();) {
            const char c = sec[i];
            // Once "E+" or "E-" appears, later points and placeholders belong to the exponent and
            // are ignored.
            if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-'))
                in_exponent = true;
            // Each unquoted point overwrites the last, so the final one counts; "?" placeholders
            // are not tracked as the last digit.
            if (c == '.' && !in_exponent) point = i;
            if ((c == '0' || c == '#') && !in_exponent) last_digit = i;
            // Stepping by skip_unit keeps points and digits in quotes, brackets or escapes, such
            // as "\"0.5\"", from being edited.
            i = skip_unit(sec, i);
        }
        if (point != std::string::npos) {
            if (more) {
                // "0.00" becomes "0.000".
                sec.insert(point + 1, "0");
            } else {
                std::size_t zeros = 0;
                while (point + 1 + zeros < sec.size() && sec[point + 1 + zeros] == '0') ++zeros;
                // "0.00" becomes "0.0" and "0.0" becomes "0" with the point removed; a point not
                // followed by "0", as in "0.#", is left alone.
                if (zeros >= 2) sec.erase(point + 1, 1);
                else if (zeros == 1) sec.erase(point, 2);
            }
        } else if (more && last_digit != std::string::npos) {
            // Without a point, ".0" goes after the last mantissa placeholder: "#,##0" becomes
            // "#,##0.0", and "0E+00" becomes "0.0E+00".
            sec.insert(last_digit + 1, ".0");
        }
        out += sec;
    }
    return out;
}

}  // namespace vaxo_sheets::format
