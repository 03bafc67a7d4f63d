// Whole-file reads and crash-safe replacement of files.
//
// Replacement writes a fresh temporary file beside the target (created
// exclusively, never through a symbolic link, mode 0600, with a random name
// so two writers never share it), flushes it, renames it over the target and
// flushes the folder. Whatever fails, the old target stays as it was and the
// temporary file is removed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What the replaced file's permission bits become.
enum class FileMode {
  owner_only,   // 0600: the per-user stores
  like_target,  // the old target's bits, or 0666 less the umask for a new file
};

struct ReplaceResult {
  int error = 0;           // errno of the failed step, 0 on success
  bool in_rename = false;  // the failure was the final rename

  bool ok() const { return error == 0; }
};

ReplaceResult replace_file(const std::string& target, std::string_view bytes, FileMode mode);

// Reads a whole file into `out`. Returns 0 or an errno value; a file larger
// than `limit` gives EFBIG and nothing is read.
int read_whole_file(const std::string& path, std::string& out, std::size_t limit = std::size_t(1) << 32);

// Creates `path` and any missing parents; the last folder gets mode 0700
// (also when it already existed and belongs to us). Returns 0 or an errno value.
int make_private_folder(const std::string& path);

// Creates `path` and any missing parents with mode 0700. Returns 0 or an errno value.
int make_folders(const std::string& path);

// Whether `path` names an existing regular file (following links).
bool is_regular_file(const std::string& path);

bool is_symbolic_link(const std::string& path);

// The path with every link and "." or ".." resolved; nothing (errno set)
// when some part is missing.
std::optional<std::string> resolved_path(const std::string& path);

}  // namespace host
