/*
 * Keeps per-key document history on disk. Under the root each key gets a folder named by a
 * 16-hex-digit FNV-1a hash of its bytes, holding key.txt, the interface's index.json and one .docx
 * per version id. Writing methods go through reach, which creates the folder and writes key.txt
 * only when missing; reading and removing methods build paths with folder_of and create nothing.
 * Version ids are checked before any path is built from them.
 */
#include "host/core/history_store.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/core/safe_file.h"
#include "host/core/text.h"

namespace host {

namespace {
// Index texts are small; versions are whole documents.
constexpr std::size_t kMaxIndexBytes = 64u << 20;
// Caps key.txt when all() reads it: 1u << 20 is 1 MiB, as 64u << 20 above is 64 MiB.
constexpr std::size_t kMaxKeyBytes = 1u << 20;
constexpr std::size_t kMaxVersionIdBytes = 128;
}  // namespace

HistoryStore::HistoryStore(std::string root) : root_(std::move(root)) {}

// The name depends only on the key's bytes, so one key always reaches one folder; the hash can't
// be turned back into the key, which is why key.txt keeps it.
std::string HistoryStore::folder_name(const std::string& key) { return hex64(fnv1a_64(key)); }

bool HistoryStore::is_valid_version_id(const std::string& id) {
  // Only ASCII letters, digits and '-' pass, so an id holds no '/' or '.' and id + ".docx" stays
  // inside the key's folder.
  if (id.empty() || id.size() > kMaxVersionIdBytes) return false;
  for (char c : id) {
    if (!is_ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

std::string HistoryStore::folder_of(const std::string& key) const { return root_ + "/" + folder_name(key); }

Outcome<std::string> HistoryStore::reach(const std::string& key) {
  std::string folder = folder_of(key);
  if (int e = make_private_folder(folder)) return Outcome<std::string>::failure(system_error_text(e));
  std::string key_file = folder + "/key.txt";
  // An existing key.txt is never rewritten.
  if (access(key_file.c_str(), F_OK) != 0) {
    ReplaceResult written = replace_file(key_file, key, FileMode::owner_only);
    if (!written.ok()) return Outcome<std::string>::failure(system_error_text(written.error));
  }
  return Outcome<std::string>::success(folder);
}

std::optional<std::string> HistoryStore::index(const std::string& key) const {
  std::string text;
  if (read_whole_file(folder_of(key) + "/index.json", text, kMaxIndexBytes) != 0) return std::nullopt;
  return text;
}

Outcome<std::string> HistoryStore::get(const std::string& key, const std::string& id) const {
  if (!is_valid_version_id(id)) return Outcome<std::string>::failure(kBadVersionId);
  std::string bytes;
  if (int e = read_whole_file(folder_of(key) + "/" + id + ".docx", bytes)) {
    return Outcome<std::string>::failure(system_error_text(e));
  }
  return Outcome<std::string>::success(std::move(bytes));
}

// Entries come in readdir order, which is unspecified; a missing root gives an empty list.
std::vector<std::pair<std::string, std::string>> HistoryStore::all() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  DIR* listing = opendir(root_.c_str());
  if (!listing) return pairs;
  while (struct dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string folder = root_ + "/" + name;
    std::string key, index_text;
    // A folder lacking either file is skipped, so a key with versions but no index is not listed.
    if (read_whole_file(folder + "/key.txt", key, kMaxKeyBytes) != 0) continue;
    if (read_whole_file(folder + "/index.json", index_text, kMaxIndexBytes) != 0) continue;
    pairs.emplace_back(std::move(key), std::move(index_text));
  }
  closedir(listing);
  return pairs;
}

Status HistoryStore::write_index(const std::string& key, const std::string& json) {
  Outcome<std::string> folder = reach(key);
  if (!folder.ok()) return Status::failure(folder.error);
  ReplaceResult written = replace_file(*folder.value + "/index.json", json, FileMode::owner_only);
  if (!written.ok()) return Status::failure(system_error_text(written.error));
  return Status::success();
}

Status HistoryStore::put(const std::string& key, const std::string& id, const std::string& bytes) {
  if (!is_valid_version_id(id)) return Status::failure(kBadVersionId);
  Outcome<std::string> folder = reach(key);
  if (!folder.ok()) return Status::failure(folder.error);
  ReplaceResult written = replace_file(*folder.value + "/" + id + ".docx", bytes, FileMode::owner_only);
  if (!written.ok()) return Status::failure(system_error_text(written.error));
  return Status::success();
}

Status HistoryStore::remove(const std::string& key, const std::string& id) {
  if (!is_valid_version_id(id)) return Status::failure(kBadVersionId);
  // Succeeds even when the key's folder is absent, and creates nothing.
  unlink((folder_of(key) + "/" + id + ".docx").c_str());  // a missing version is fine
  return Status::success();
}

Status HistoryStore::drop(const std::string& key) {
  std::error_code failure;
  // remove_all treats a missing folder as no error, so dropping an unknown key succeeds.
  std::filesystem::remove_all(folder_of(key), failure);
  if (failure) return Status::failure(failure.message());
  return Status::success();
}

}  // namespace host
