#include "host/core/packaged_page.h"

#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "host/core/safe_file.h"
#include "host/core/save_name.h"
#include "host/core/text.h"

namespace host {

const char* const kContentPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
    "font-src 'self' data: blob:; connect-src 'self'; worker-src 'self' blob:; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

std::optional<std::string> page_path(const std::string& uri) {
  std::string origin = kPageOrigin;
  if (uri.size() < origin.size() || !equal_ignoring_ascii_case(uri.substr(0, origin.size()), origin)) {
    return std::nullopt;
  }
  std::string rest = uri.substr(origin.size());
  if (rest.empty()) return std::string("/");
  if (rest[0] != '/') return std::nullopt;  // pendra://app.evil/ or pendra://app:1/
  std::size_t end = rest.find_first_of("?#");
  return end == std::string::npos ? rest : rest.substr(0, end);
}

std::optional<std::string> packaged_file(const std::string& root, const std::string& path) {
  auto decoded = percent_decode(path);
  if (!decoded || decoded->empty() || (*decoded)[0] != '/' || decoded->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  std::string relative = *decoded == "/" ? "/index.html" : *decoded;
  char root_real[PATH_MAX], file_real[PATH_MAX];
  // Both paths are resolved so '..', '%2e%2e' and symlinks are judged by where they really lead.
  if (!realpath(root.c_str(), root_real)) return std::nullopt;
  std::string candidate = std::string(root_real) + relative;
  if (!realpath(candidate.c_str(), file_real)) return std::nullopt;
  std::string inside = std::string(root_real) + "/";
  // The trailing '/' keeps a sibling such as root-other from passing the prefix test, and refuses
  // the root itself.
  if (std::strncmp(file_real, inside.c_str(), inside.size()) != 0) return std::nullopt;
  // Directories inside the root are refused.
  if (!is_regular_file(file_real)) return std::nullopt;
  return std::string(file_real);
}

std::string media_type_of(const std::string& file) {
  std::string ext = extension_of(file);
  // Extensions compare lowercased, so INDEX.HTML gets the html type; unknown ones fall back to
  // application/octet-stream.
  for (char& c : ext) c = ascii_lower(c);
  static const struct {
    const char* ext;
    const char* type;
  } types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},
      {"pdf", "application/pdf"},
      {"aff", "text/plain; charset=utf-8"},
      {"dic", "text/plain; charset=utf-8"},
  };
  for (const auto& t : types) {
    if (ext == t.ext) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace host
