// Text routines behind the text functions. Texts are UTF-8; positions and
// lengths count Unicode characters (code points), 1-based where a function
// takes a position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

// Code points of a UTF-8 text; an invalid byte stands for itself.
std::vector<char32_t> decode_utf8(std::string_view text);
std::string encode_utf8(const std::vector<char32_t>& chars, std::size_t from = 0,
                        std::size_t count = std::string::npos);
void append_utf8(std::string& out, char32_t c);
std::size_t char_count(std::string_view text);

// Text read as a number the way typed input is (sign, "$", "%", groups,
// fractions, dates, times), with dates as serials of the workbook's own
// date system.
std::optional<double> number_from_text(std::string_view text, bool date1904);

// Wildcard pattern of criteria, lookups and SEARCH: "*" any run, "?" one
// character, "~" takes the next character literally; no case.
bool has_wildcards(std::string_view pattern);
bool wildcard_match(std::string_view pattern, std::string_view text);
// First position (0-based, in characters) at or after `from` where the
// pattern matches a part of the text; nothing when it never does.
std::optional<std::size_t> wildcard_search(std::string_view pattern, std::string_view text, std::size_t from);

std::string text_upper(std::string_view text);
std::string text_lower(std::string_view text);
std::string text_proper(std::string_view text);
// Drops leading and trailing spaces and squeezes inner runs to one.
std::string text_trim(std::string_view text);
// Drops the control characters 0 to 31.
std::string text_clean(std::string_view text);

Value text_left(std::string_view text, double count);
Value text_right(std::string_view text, double count);
Value text_mid(std::string_view text, double start, double count);
Value text_find(std::string_view needle, std::string_view haystack, double start);
Value text_search(std::string_view needle, std::string_view haystack, double start);
Value text_substitute(std::string_view text, std::string_view old_text, std::string_view new_text,
                      std::optional<double> instance);
Value text_replace(std::string_view text, double start, double count, std::string_view insert);
Value text_rept(std::string_view text, double times);
Value text_before(std::string_view text, std::string_view delimiter, double instance);
Value text_after(std::string_view text, std::string_view delimiter, double instance);

// CHAR and CODE in the Windows-1252 code page; UNICHAR and UNICODE in
// Unicode scalar values.
Value text_char(double code);
Value text_code(std::string_view text);
Value text_unichar(double code);
Value text_unicode(std::string_view text);

// NUMBERVALUE with its own decimal and group separators.
Value text_numbervalue(std::string_view text, std::string_view decimal, std::string_view group);
// FIXED: rounded half up, with thousands separators unless `no_commas`.
Value text_fixed(double x, double decimals, bool no_commas);

// Longest result of REPT, CONCATENATE and friends.
inline constexpr std::size_t kMaxTextChars = 32767;

}  // namespace vaxo_sheets::funcs
