// The installed-font index: family name -> the font files that hold a face
// of that family. Built once per process on first use; only paths are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/outcome.h"

namespace host {

class FontIndex {
 public:
  using FolderSource = std::function<std::vector<std::string>()>;

  explicit FontIndex(FolderSource folders);

  // Family name -> number of files, in byte order of the names.
  std::map<std::string, std::size_t> counts();

  // The whole bytes of the n-th file of `family` (looked up ignoring ASCII
  // case); "no such file" when there is no such entry.
  Outcome<std::string> file(const std::string& family, std::int64_t n);

  // The files of a family, for tests and diagnostics.
  std::vector<std::string> files_of(const std::string& family);

 private:
  void build_locked();

  FolderSource folders_;
  std::mutex mutex_;
  bool built_ = false;
  std::map<std::string, std::vector<std::string>> families_;
};

// The family name of each face of a font file, in face order; "" for a face
// that does not parse or has no family name.
std::vector<std::string> font_file_families(const std::string& path);

// The number of faces a font file's bytes declare, bounded by what the file
// can hold (a collection needs four bytes per face offset).
std::uint32_t font_face_count(const unsigned char* data, std::size_t size);

// Font files under `folders`, recursively, in a stable order; each folder is
// visited once even when reached through links or listed twice.
std::vector<std::string> list_font_files(const std::vector<std::string>& folders);

// The font folders fontconfig is configured with.
std::vector<std::string> fontconfig_font_folders();

}  // namespace host
