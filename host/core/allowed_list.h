// The file-access list: the paths the user picked in an Open or Save box or
// passed on the command line. Only these may be read or written.
//
// Paths are compared byte for byte. The file system is case-sensitive, so
// folding case would grant a file the user never picked. The list is kept in
// files.json in the data folder, oldest first, and survives restarts.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class AllowedList {
 public:
  static constexpr std::size_t kMaxEntries = 300;

  explicit AllowedList(std::string data_folder);

  bool contains(const std::string& path);

  // Moves `path` to the newest end, drops the oldest beyond the limit and
  // writes the list through. A failed write is ignored: the list in memory
  // stays updated.
  void add(const std::string& path);

  std::vector<std::string> entries();

 private:
  std::vector<std::string> read_saved() const;
  void save(const std::vector<std::string>& list) const;

  std::string data_folder_;
  std::string file_;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> list_;
};

}  // namespace host
