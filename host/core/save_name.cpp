/*
 * Decides the final Save name: extension_of takes the extension of the last path component, and
 * apply_save_extension appends the fallback extension unless that extension is one of the known
 * ones.
 */
#include "host/core/save_name.h"

#include "host/core/text.h"

namespace host {

std::string extension_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return "";
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "";
  return name.substr(dot + 1);
}

std::string apply_save_extension(const std::string& chosen, const std::vector<std::string>& known,
                                 const std::string& fallback) {
  // A fallback must be 1 to 8 ASCII letters or digits; otherwise the chosen name is returned
  // unchanged.
  bool usable = !fallback.empty() && fallback.size() <= 8;
  for (char c : fallback) usable = usable && is_ascii_alnum(c);
  if (!usable) return chosen;
  std::string extension = extension_of(chosen);
  for (const auto& k : known) {
    // Case-insensitive, so "Report.ODT" matches "odt"; with an empty known list the fallback is
    // always appended.
    if (equal_ignoring_ascii_case(extension, k)) return chosen;
  }
  return chosen + "." + fallback;
}

}  // namespace host
