// Small text helpers shared by the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Decodes %XX escapes (as encodeURIComponent writes them); nothing when an
// escape is broken.
std::optional<std::string> percent_decode(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// FNV-1a, 64 bits, over the bytes of `text`.
std::uint64_t fnv1a_64(std::string_view text);

// 16 lower-case hexadecimal digits, zero-padded.
std::string hex64(std::uint64_t value);

}  // namespace host
