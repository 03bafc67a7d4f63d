// Serving the packaged interface: which file an address names, its media
// type, and the content policy every answer carries.
#pragma once

#include <optional>
#include <string>

namespace host {

// The scheme and origin of the packaged page.
inline constexpr const char* kPageScheme = "pendra";
inline constexpr const char* kPageOrigin = "pendra://app";
// Commands are posted to kPageOrigin + kCommandPrefix + name.
inline constexpr const char* kCommandPrefix = "/__cmd/";

// The page's content policy; kept equal to the one the interface's build
// writes into the page (ui/build-tools/csp.ts), since both apply.
extern const char* const kContentPolicy;

// The path part of an address on the page's origin ("/index.html"), or
// nothing for another origin. Query and fragment are dropped.
std::optional<std::string> page_path(const std::string& uri);

// The file under `root` that a path names: percent-escapes decoded, "/"
// meaning index.html. Nothing when it would leave `root` (by "..", links or
// a NUL) or is not a regular file.
std::optional<std::string> packaged_file(const std::string& root, const std::string& path);

std::string media_type_of(const std::string& file);

}  // namespace host
