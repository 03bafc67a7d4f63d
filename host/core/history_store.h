// The file-history store: per key, a folder named by the key's FNV-1a hash
// holding the key, the interface's index text and one file per version.
// The host never reads the index; every decision is the interface's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/outcome.h"

namespace host {

inline constexpr const char* kBadVersionId = "bad version id";

class HistoryStore {
 public:
  explicit HistoryStore(std::string root);

  // The 16-hex-digit folder name of a key.
  static std::string folder_name(const std::string& key);
  static bool is_valid_version_id(const std::string& id);

  std::string folder_of(const std::string& key) const;

  // Read-only commands: they never create a folder.
  std::optional<std::string> index(const std::string& key) const;
  Outcome<std::string> get(const std::string& key, const std::string& id) const;
  std::vector<std::pair<std::string, std::string>> all() const;

  Status write_index(const std::string& key, const std::string& json);
  Status put(const std::string& key, const std::string& id, const std::string& bytes);
  Status remove(const std::string& key, const std::string& id);
  Status drop(const std::string& key);

 private:
  // Creates the key's folder and writes key.txt the first time.
  Outcome<std::string> reach(const std::string& key);

  std::string root_;
};

}  // namespace host
