// UTF-8 helpers for the formula text: code points in and out, Unicode
// white space and upper-casing.
#pragma once

#include <string>
#include <string_view>

namespace vaxo_sheets::formula {

// Invalid bytes become U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string utf8_of(char32_t c);
std::string utf8_of(const std::u32string& s);
bool is_space(char32_t c);
std::string upper_utf8(const std::u32string& s);

}  // namespace vaxo_sheets::formula
