#include "host/core/links.h"

#include <cstdint>

#include "host/core/text.h"

namespace host {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool is_refused_code_point(std::uint32_t cp) {
  return cp <= 0x1F || cp == '"' || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

}  // namespace

bool link_is_openable(std::string_view url) {
  if (url.size() > 2000) return false;
  if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://") &&
      !starts_with_ignoring_case(url, "mailto:")) {
    return false;
  }
  // Broken UTF-8 could hide a refused character from the scan below.
  if (!is_valid_utf8(url)) return false;
  for (std::size_t i = 0; i < url.size();) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    std::uint32_t cp;
    std::size_t length;
    // Decoding relies on the UTF-8 check above, which ensures every lead byte has its continuation
    // bytes. Example: E2 80 AE gives 0x2, then 0x80, then 0x202E, which is refused.
    if (c < 0x80) cp = c, length = 1;
    else if (c < 0xE0) cp = c & 0x1F, length = 2;
    else if (c < 0xF0) cp = c & 0x0F, length = 3;
    else cp = c & 0x07, length = 4;
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(url[i + k]) & 0x3F);
    if (is_refused_code_point(cp)) return false;
    i += length;
  }
  return true;
}

}  // namespace host
