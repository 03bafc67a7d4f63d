// A fresh folder under /tmp for one test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/safe_file.h"

namespace host::testing {

// Owns one folder made by mkdtemp and removes it with everything inside when destroyed; copying is
// deleted so only one object removes it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/pendra-host-XXXXXX";
    // mkdtemp fills in the X characters of pattern in place; on failure path_ is empty.
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Names in a folder (default: this one), sorted.
  std::vector<std::string> names(const std::string& folder = "") const {
    std::vector<std::string> out;
    std::error_code ignored;
    // With the error_code overload a missing folder yields an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? path_ : folder, ignored)) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string read(const std::string& path) {
    std::string text;
    // The result is ignored; read_whole_file clears text first, so a failed read returns "".
    read_whole_file(path, text);
    return text;
  }

 private:
  std::string path_;
};

}  // namespace host::testing
