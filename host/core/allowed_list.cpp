#include "host/core/allowed_list.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "host/core/safe_file.h"

namespace host {

namespace {
// 300 paths of at most PATH_MAX bytes, with room for escaping.
constexpr std::size_t kMaxFileBytes = 8u << 20;
}  // namespace

AllowedList::AllowedList(std::string data_folder)
    : data_folder_(std::move(data_folder)), file_(data_folder_ + "/files.json") {}

std::vector<std::string> AllowedList::read_saved() const {
  std::string text;
  if (read_whole_file(file_, text, kMaxFileBytes) != 0) return {};
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> list;
  for (const auto& item : parsed) {
    if (!item.is_string()) return {};
    list.push_back(item.get<std::string>());
  }
  if (list.size() > kMaxEntries) list.erase(list.begin(), list.end() - kMaxEntries);
  return list;
}

void AllowedList::save(const std::vector<std::string>& list) const {
  if (make_private_folder(data_folder_) != 0) return;
  nlohmann::json array = list;
  replace_file(file_, array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), FileMode::owner_only);
}

bool AllowedList::contains(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!list_) list_ = read_saved();
  if (std::find(list_->begin(), list_->end(), path) != list_->end()) return true;
  // Another window of the program may have added it since.
  list_ = read_saved();
  return std::find(list_->begin(), list_->end(), path) != list_->end();
}

void AllowedList::add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Start from the saved list so that additions made by other windows are
  // kept; fall back on memory when it cannot be read.
  std::vector<std::string> saved = read_saved();
  if (!saved.empty() || !list_) list_ = std::move(saved);
  auto& list = *list_;
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.push_back(path);
  if (list.size() > kMaxEntries) list.erase(list.begin(), list.end() - kMaxEntries);
  save(list);
}

std::vector<std::string> AllowedList::entries() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!list_) list_ = read_saved();
  return *list_;
}

}  // namespace host
