/*
 * Implements the text functions on UTF-8 strings by decoding them into vectors of code points,
 * working on character indices there, and encoding slices back. Wildcard patterns are lowercased
 * and compiled into PatChar lists. One backtracking matcher then serves both whole-text matching
 * and searching. Functions that take counts or positions as doubles truncate them and answer Value
 * errors for out-of-range input. Results that can grow are checked against kMaxTextChars, and CHAR
 * and CODE map the codes 128 to 159 through the kCp1252High table.
 */
#include "vaxo_sheets/functions/text_ops.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vaxo_sheets::funcs {
namespace {

// Windows-1252 bytes 128..159; 0 marks a byte the code page leaves unused
// (it then stands for the Unicode character of the same number).
const char32_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// A compiled wildcard pattern: Any = '?', Star = '*', otherwise a literal.
struct PatChar {
    // Kind of compiled element; c is read only for literals.
    enum Kind : std::uint8_t { Lit, Any, Star } kind;
    char32_t c;
};

// Lowercases before decoding, so literals compare against text lowercased the same way. A tilde
// makes the next character literal, and a tilde at the very end stays a literal tilde: "a~*"
// compiles to a literal a and a literal star.
std::vector<PatChar> compile(std::string_view pattern) {
    std::vector<char32_t> cs = decode_utf8(lower_text(pattern));
    std::vector<PatChar> out;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i] == '~' && i + 1 < cs.size()) {
            out.push_back({PatChar::Lit, cs[++i]});
        } else if (cs[i] == '*') {
            out.push_back({PatChar::Star, 0});
        } else if (cs[i] == '?') {
            out.push_back({PatChar::Any, 0});
        } else {
            out.push_back({PatChar::Lit, cs[i]});
        }
    }
    return out;
}

// Classic greedy matching with one backtrack point per star: linear in
// practice, never exponential. `prefix` accepts a match of a leading part.
bool match_at(const std::vector<PatChar>& p, const std::vector<char32_t>& t, std::size_t ti, bool prefix) {
    // star_p remembers the last star seen and star_t how far into the text that star currently
    // reaches. On a mismatch, matching restarts just after that star with one more text character
    // absorbed, so only the latest star is ever retried.
    std::size_t pi = 0;
    std::size_t star_p = std::string::npos, star_t = 0;
    while (true) {
        // Succeeds once the pattern is used up, anywhere in prefix mode, otherwise only at the end
        // of the text.
        if (pi == p.size() && (prefix || ti == t.size())) return true;
        if (pi < p.size() && p[pi].kind == PatChar::Star) {
            star_p = pi++;
            star_t = ti;
            continue;
        }
        if (ti < t.size() && pi < p.size() &&
            (p[pi].kind == PatChar::Any || p[pi].c == t[ti])) {
            ++pi;
            ++ti;
            continue;
        }
        // Fails when there is no star to fall back on or the star already covers the rest of the
        // text. Example: for a*c against "abd" the star absorbs b, then d, then the match fails.
        if (star_p == std::string::npos || star_t >= t.size()) return false;
        pi = star_p + 1;
        ti = ++star_t;
    }
}

// The five Unicode letter categories count as letters, and this decides where PROPER starts a new
// word.
bool is_letter(char32_t c) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

char32_t upper_of(char32_t c) { return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))); }
char32_t lower_of(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }

// Final length check for results that can grow: more than kMaxTextChars characters becomes a Value
// error.
Value text_value(std::string s) {
    if (char_count(s) > kMaxTextChars) return Value::error(ErrKind::Value);
    return Value::text(std::move(s));
}

// Positions (in characters) of every occurrence of needle, left to right,
// non-overlapping.
std::vector<std::size_t> occurrences(const std::vector<char32_t>& hay, const std::vector<char32_t>& needle) {
    // An empty needle yields no positions, which callers treat as nothing found.
    std::vector<std::size_t> at;
    if (needle.empty()) return at;
    auto it = hay.begin();
    while (true) {
        it = std::search(it, hay.end(), needle.begin(), needle.end());
        if (it == hay.end()) break;
        at.push_back(static_cast<std::size_t>(it - hay.begin()));
        // Skipping past the whole needle keeps matches from overlapping: "aa" in "aaaa" is found
        // at 0 and 2, never at 1.
        it += static_cast<std::ptrdiff_t>(needle.size());
    }
    return at;
}

// TEXTBEFORE / TEXTAFTER: the character range of the chosen delimiter, or
// an error.
struct DelimHit {
    std::size_t begin = 0, end = 0;
    std::optional<ErrKind> error;
};

DelimHit find_delimiter(const std::vector<char32_t>& t, std::string_view delimiter, double instance) {
    DelimHit hit;
    // The instance is truncated. 0 is invalid, and a magnitude beyond length + 1 cannot name any
    // delimiter.
    double n = std::trunc(instance);
    if (n == 0 || std::fabs(n) > static_cast<double>(t.size()) + 1) {
        hit.error = ErrKind::Value;
        return hit;
    }
    std::vector<char32_t> d = decode_utf8(delimiter);
    if (d.empty()) {
        // An empty delimiter sits at the very start (or, counting from the
        // end, at the very end).
        hit.begin = hit.end = n > 0 ? 0 : t.size();
        return hit;
    }
    std::vector<std::size_t> at = occurrences(t, d);
    // Negative instances count from the end, so -1 picks the last occurrence. Fewer occurrences
    // than requested gives an NA error.
    std::size_t k = static_cast<std::size_t>(std::fabs(n));
    if (k > at.size()) {
        hit.error = ErrKind::NA;
        return hit;
    }
    std::size_t pos = n > 0 ? at[k - 1] : at[at.size() - k];
    hit.begin = pos;
    // end points just past the delimiter so TEXTAFTER starts there. For "a-b-c" with "-" and
    // instance 2, begin is 3 and end is 4.
    hit.end = pos + d.size();
    return hit;
}

}  // namespace

// An undecodable byte becomes one code point equal to its byte value, and decoding resumes at the
// next byte, so bad input is kept rather than dropped.
std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n <= 0) {
            out.push_back(static_cast<char32_t>(*p));
            n = 1;
        } else {
            out.push_back(static_cast<char32_t>(c));
        }
        p += n;
        left -= n;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    // When encoding yields no bytes, only the value's low byte is written.
    if (n <= 0) {
        out += static_cast<char>(c & 0xFF);
        return;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string encode_utf8(const std::vector<char32_t>& chars, std::size_t from, std::size_t count) {
    std::string out;
    // Clamps both ends: a start past the end gives an empty text, and an oversized count, npos by
    // default, runs to the end.
    if (from >= chars.size()) return out;
    std::size_t end = count > chars.size() - from ? chars.size() : from + count;
    for (std::size_t i = from; i < end; ++i) append_utf8(out, chars[i]);
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte of the form 10xxxxxx.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::optional<double> number_from_text(std::string_view text, bool date1904) {
    // Tries a plain number, then a mixed fraction, then a date converted to the workbook's date
    // system, then a time.
    if (auto n = parse_plain_number(text)) return n;
    if (auto n = parse_mixed_fraction(text)) return n;
    if (auto d = parse_date(text)) return serial_to_system(*d, date1904);
    return parse_time(text);
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?~") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
    return match_at(compile(pattern), decode_utf8(lower_text(text)), 0, false);
}

std::optional<std::size_t> wildcard_search(std::string_view pattern, std::string_view text, std::size_t from) {
    std::vector<PatChar> p = compile(pattern);
    std::vector<char32_t> t = decode_utf8(lower_text(text));
    // Tries each start, including one past the end, so a pattern that can match nothing, such as
    // "*", still finds a position. Prefix mode lets a match end before the end of the text.
    for (std::size_t i = from; i <= t.size(); ++i) {
        if (match_at(p, t, i, true)) return i;
    }
    return std::nullopt;
}

std::string text_upper(std::string_view text) {
    std::string out;
    for (char32_t c : decode_utf8(text)) append_utf8(out, upper_of(c));
    return out;
}

std::string text_lower(std::string_view text) {
    std::string out;
    for (char32_t c : decode_utf8(text)) append_utf8(out, lower_of(c));
    return out;
}

std::string text_proper(std::string_view text) {
    std::string out;
    bool after_letter = false;
    for (char32_t c : decode_utf8(text)) {
        bool letter = is_letter(c);
        // Capitalises a letter that follows a non-letter and lowercases one that follows a letter:
        // "hello wORLD 2x" becomes "Hello World 2X".
        append_utf8(out, letter ? (after_letter ? lower_of(c) : upper_of(c)) : c);
        after_letter = letter;
    }
    return out;
}

std::string text_trim(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (char c : text) {
        if (c == ' ') {
            // A space becomes pending only once some text has been written, so leading spaces
            // vanish and trailing ones are never flushed. Only the space byte is handled, not
            // tabs.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

std::string text_clean(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Every byte of a multibyte UTF-8 character is 128 or more, so only ASCII control bytes
        // are removed.
        if (static_cast<unsigned char>(c) >= 32) out += c;
    }
    return out;
}

Value text_left(std::string_view text, double count) {
    if (count < 0) return Value::error(ErrKind::Value);
    auto cs = decode_utf8(text);
    // The count is truncated and capped at the length, so LEFT("abc", 5) is "abc".
    double n = std::min(std::trunc(count), static_cast<double>(cs.size()));
    return Value::text(encode_utf8(cs, 0, static_cast<std::size_t>(n)));
}

Value text_right(std::string_view text, double count) {
    if (count < 0) return Value::error(ErrKind::Value);
    auto cs = decode_utf8(text);
    double n = std::min(std::trunc(count), static_cast<double>(cs.size()));
    // Starts n characters before the end and runs to the end.
    return Value::text(encode_utf8(cs, cs.size() - static_cast<std::size_t>(n)));
}

Value text_mid(std::string_view text, double start, double count) {
    if (start < 1 || count < 0) return Value::error(ErrKind::Value);
    auto cs = decode_utf8(text);
    // Start 1 is index 0; a start past the end yields an empty text rather than an error.
    double s = std::trunc(start) - 1;
    if (s >= static_cast<double>(cs.size())) return Value::text(std::string());
    double n = std::min(std::trunc(count), static_cast<double>(cs.size()));
    return Value::text(encode_utf8(cs, static_cast<std::size_t>(s), static_cast<std::size_t>(n)));
}

Value text_find(std::string_view needle, std::string_view haystack, double start) {
    auto hay = decode_utf8(haystack);
    double s = std::trunc(start);
    // Start may be length + 1, where only an empty needle matches, and an empty needle returns
    // start itself. Characters compare exactly, so FIND is case-sensitive.
    if (s < 1 || s > static_cast<double>(hay.size()) + 1) return Value::error(ErrKind::Value);
    auto nd = decode_utf8(needle);
    if (nd.empty()) return Value::number(s);
    auto from = hay.begin() + static_cast<std::ptrdiff_t>(s - 1);
    auto it = std::search(from, hay.end(), nd.begin(), nd.end());
    if (it == hay.end()) return Value::error(ErrKind::Value);
    return Value::number(static_cast<double>(it - hay.begin() + 1));
}

Value text_search(std::string_view needle, std::string_view haystack, double start) {
    std::size_t len = char_count(haystack);
    double s = std::trunc(start);
    if (s < 1 || s > static_cast<double>(len) + 1) return Value::error(ErrKind::Value);
    if (needle.empty()) return Value::number(s);
    // Unlike FIND, this goes through the lowercased wildcard matcher, so case is ignored and * ? ~
    // act as wildcards.
    auto at = wildcard_search(needle, haystack, static_cast<std::size_t>(s - 1));
    if (!at) return Value::error(ErrKind::Value);
    return Value::number(static_cast<double>(*at + 1));
}

Value text_substitute(std::string_view text, std::string_view old_text, std::string_view new_text,
                      std::optional<double> instance) {
    // If given, the instance must be at least 1 after truncation. Only the occurrence with that
    // index is replaced, and the others are copied through.
    if (instance && std::trunc(*instance) < 1) return Value::error(ErrKind::Value);
    if (old_text.empty()) return Value::text(std::string(text));
    auto t = decode_utf8(text);
    auto o = decode_utf8(old_text);
    std::vector<std::size_t> at = occurrences(t, o);
    std::string out;
    std::size_t pos = 0;
    std::size_t index = 0;
    for (std::size_t p : at) {
        ++index;
        if (instance && static_cast<double>(index) != std::trunc(*instance)) continue;
        // Copies the text between the previous replacement and this occurrence.
        out += encode_utf8(t, pos, p - pos);
        out += new_text;
        pos = p + o.size();
        // Stop a runaway result long before it could exhaust memory.
        if (out.size() > kMaxTextChars * 4) return Value::error(ErrKind::Value);
    }
    // Adds the tail after the last replaced occurrence; text_value then applies the character
    // limit.
    out += encode_utf8(t, pos);
    return text_value(std::move(out));
}

Value text_replace(std::string_view text, double start, double count, std::string_view insert) {
    if (start < 1 || count < 0) return Value::error(ErrKind::Value);
    auto t = decode_utf8(text);
    // Start is clamped to the end, so a start beyond it appends insert. Count is capped at the
    // characters left after start.
    std::size_t s = static_cast<std::size_t>(std::min(std::trunc(start) - 1, static_cast<double>(t.size())));
    std::size_t n = static_cast<std::size_t>(std::min(std::trunc(count), static_cast<double>(t.size() - s)));
    std::string out = encode_utf8(t, 0, s);
    out += insert;
    out += encode_utf8(t, s + n);
    return text_value(std::move(out));
}

Value text_rept(std::string_view text, double times) {
    if (times < 0) return Value::error(ErrKind::Value);
    if (text.empty()) return Value::text(std::string());
    double n = std::trunc(times);
    // Checks the final length before allocating: REPT("ab", 20000) would need 40000 characters and
    // is refused.
    if (n * static_cast<double>(char_count(text)) > static_cast<double>(kMaxTextChars)) {
        return Value::error(ErrKind::Value);
    }
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (double i = 0; i < n; ++i) out += text;
    return Value::text(std::move(out));
}

Value text_before(std::string_view text, std::string_view delimiter, double instance) {
    auto t = decode_utf8(text);
    DelimHit hit = find_delimiter(t, delimiter, instance);
    if (hit.error) return Value::error(*hit.error);
    // Everything before the delimiter; an empty delimiter with a positive instance gives an empty
    // text.
    return Value::text(encode_utf8(t, 0, hit.begin));
}

Value text_after(std::string_view text, std::string_view delimiter, double instance) {
    auto t = decode_utf8(text);
    DelimHit hit = find_delimiter(t, delimiter, instance);
    if (hit.error) return Value::error(*hit.error);
    // Everything after the delimiter; an empty delimiter with a negative instance gives an empty
    // text.
    return Value::text(encode_utf8(t, hit.end));
}

Value text_char(double code) {
    double n = std::trunc(code);
    if (n < 1 || n > 255) return Value::error(ErrKind::Value);
    char32_t c = static_cast<char32_t>(n);
    // Codes 128 to 159 go through kCp1252High. Where the entry is zero, as for all other codes,
    // the code stays the Unicode character of the same number.
    if (c >= 128 && c < 160 && kCp1252High[c - 128] != 0) c = kCp1252High[c - 128];
    std::string out;
    append_utf8(out, c);
    return Value::text(std::move(out));
}

Value text_code(std::string_view text) {
    auto cs = decode_utf8(text);
    if (cs.empty()) return Value::error(ErrKind::Value);
    char32_t c = cs[0];
    // Below 128 and from 160 to 255 the code page and Unicode agree, so the code point is itself
    // the answer.
    if (c < 128 || (c >= 160 && c < 256)) return Value::number(c);
    for (int i = 0; i < 32; ++i) {
        // Otherwise the table is searched for the character, or the code itself is accepted where
        // the table entry is zero.
        if (kCp1252High[i] == c) return Value::number(128 + i);
        if (kCp1252High[i] == 0 && c == static_cast<char32_t>(128 + i)) return Value::number(c);
    }
    return Value::number('?');  // not in the code page
}

Value text_unichar(double code) {
    double n = std::trunc(code);
    // Surrogate code points 0xD800 to 0xDFFF cannot be encoded as UTF-8, so they are refused along
    // with out-of-range codes.
    if (n < 1 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return Value::error(ErrKind::Value);
    std::string out;
    append_utf8(out, static_cast<char32_t>(n));
    return Value::text(std::move(out));
}

Value text_unicode(std::string_view text) {
    auto cs = decode_utf8(text);
    if (cs.empty()) return Value::error(ErrKind::Value);
    // Only the first character counts; an invalid leading byte reports its byte value.
    return Value::number(cs[0]);
}

Value text_numbervalue(std::string_view text, std::string_view decimal, std::string_view group) {
    if (decimal.empty()) return Value::error(ErrKind::Value);
    char dec = decimal[0];
    char grp = group.empty() ? '\0' : group[0];
    // Only the first byte of each separator is used, and an empty group means no grouping. The two
    // separators must differ.
    if (dec == grp) return Value::error(ErrKind::Value);
    std::string clean;
    int percents = 0;
    bool seen_decimal = false;
    for (char c : text) {
        // Whitespace is dropped anywhere. Percent signs may only trail, and each divides by 100,
        // so "5%%" gives 0.0005.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '%') {
            ++percents;
            continue;
        }
        if (percents > 0) return Value::error(ErrKind::Value);  // "%" only at the end
        if (c == dec) {
            if (seen_decimal) return Value::error(ErrKind::Value);
            seen_decimal = true;
            clean += '.';
        } else if (c == grp && grp != '\0') {
            // Group separators are dropped, but only before the decimal separator.
            if (seen_decimal) return Value::error(ErrKind::Value);
        } else {
            clean += c;
        }
    }
    // A text of only whitespace or only percent signs counts as 0.
    if (clean.empty()) return Value::number(0);
    auto n = parse_plain_number(clean);
    // Besides failing to parse, a text is refused if it still holds a comma, dollar sign or
    // parenthesis, whatever parse_plain_number makes of them.
    if (!n || clean.find_first_of(",$()") != std::string::npos) return Value::error(ErrKind::Value);
    double x = *n;
    for (int i = 0; i < percents; ++i) x /= 100;
    return Value::number(x);
}

Value text_fixed(double x, double decimals, bool no_commas) {
    double d = std::trunc(decimals);
    if (d > 127) return Value::error(ErrKind::Value);
    // Negative decimals round to the left of the point, and printing then uses zero places.
    int places = static_cast<int>(std::max(d, -300.0));
    double r = round_half_up(x, places);
    // Non-finite or huge results are refused, which also keeps the %f output within buf.
    if (!std::isfinite(r) || std::fabs(r) >= 1e300) return Value::error(ErrKind::Value);
    char buf[512];
    // Prints the magnitude only; the sign goes back on after grouping.
    std::snprintf(buf, sizeof buf, "%.*f", std::max(places, 0), std::fabs(r));
    std::string digits = buf;
    std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string frac = point == std::string::npos ? "" : digits.substr(point);
    std::string out;
    if (!no_commas) {
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // A comma goes before each digit that has a multiple of three digits after it:
            // "1234567" becomes "1,234,567".
            if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
            out += whole[i];
        }
    } else {
        out = whole;
    }
    out += frac;
    // The sign test uses the rounded r, so a value that rounds to 0 prints without a sign.
    if (r < 0) out.insert(out.begin(), '-');
    return Value::text(std::move(out));
}

}  // namespace vaxo_sheets::funcs
