// The extension rule of the Save box: a name typed without a known
// extension gets the format's extension appended.
#pragma once

#include <string>
#include <vector>

namespace host {

// The text after the last "." of the final path component, or "" when it has
// none (no ".", a trailing ".", or the names "." and "..").
std::string extension_of(const std::string& path);

std::string apply_save_extension(const std::string& chosen, const std::vector<std::string>& known,
                                 const std::string& fallback);

}  // namespace host
