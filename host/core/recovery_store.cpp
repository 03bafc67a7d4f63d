/*
 * Keeps one recovery copy of an unsaved document and its display name as two files, recovery.docx
 * and name.txt, in a private folder. save writes the copy before the name, info reports whether a
 * copy exists and under what name, load returns the copy's bytes, and clear removes both files.
 */
#include "host/core/recovery_store.h"

#include <unistd.h>

#include "host/core/safe_file.h"

namespace host {

namespace {
// Upper bound for name.txt; a larger file counts as unreadable and info falls back on the default
// name.
constexpr std::size_t kMaxNameBytes = 64u << 10;
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

Status RecoveryStore::save(const std::string& bytes, const std::string& name) {
  // Runs on each save, so an existing folder is tightened to 0700 too.
  if (int e = make_private_folder(folder_)) return Status::failure(system_error_text(e));
  ReplaceResult copy = replace_file(folder_ + "/recovery.docx", bytes, FileMode::owner_only);
  if (!copy.ok()) return Status::failure(system_error_text(copy.error));
  std::string name_file = folder_ + "/name.txt";
  // The old name belongs to the old copy: it goes before the new one is written.
  unlink(name_file.c_str());
  ReplaceResult named = replace_file(name_file, name, FileMode::owner_only);
  if (!named.ok()) return Status::failure(system_error_text(named.error));
  return Status::success();
}

std::optional<std::string> RecoveryStore::info() const {
  if (access((folder_ + "/recovery.docx").c_str(), F_OK) != 0) return std::nullopt;
  std::string name;
  // Any read error on name.txt, such as a missing, oversized or folder entry, gives the default
  // name while the copy exists.
  if (read_whole_file(folder_ + "/name.txt", name, kMaxNameBytes) != 0) return std::string("Document1.docx");
  return name;
}

Outcome<std::string> RecoveryStore::load() const {
  std::string path = folder_ + "/recovery.docx";
  std::string bytes;
  if (int e = read_whole_file(path, bytes)) return Outcome<std::string>::failure(path + ": " + system_error_text(e));
  return Outcome<std::string>::success(std::move(bytes));
}

void RecoveryStore::clear() {
  // Failures are ignored, so clearing an empty store does nothing.
  unlink((folder_ + "/recovery.docx").c_str());
  unlink((folder_ + "/name.txt").c_str());
}

}  // namespace host
