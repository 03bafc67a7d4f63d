// The command surface the interface calls: named commands with JSON
// arguments, or raw bytes with the other arguments in percent-encoded
// headers; answers are JSON, bytes or a plain message string.
//
// The Open and Save boxes need the window system, so the program runs those
// two itself and uses the helpers below for their arguments and results.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/allowed_list.h"
#include "host/core/font_index.h"
#include "host/core/history_store.h"
#include "host/core/launcher.h"
#include "host/core/outcome.h"
#include "host/core/recovery_store.h"

namespace host {

inline constexpr const char* kNotAllowed = "Pendra can only use files you chose in an Open or Save box.";
inline constexpr const char* kExpectedRawBytes = "expected raw bytes";
inline constexpr const char* kUnknownCommand = "Pendra doesn't know that command.";

struct CommandCall {
  std::string name;
  std::string body;
  bool raw_body = false;                       // the body is bytes, not JSON arguments
  std::map<std::string, std::string> headers;  // lower-case names, values as sent (percent-encoded)
};

struct CommandReply {
  enum class Kind { json, bytes, error };
  Kind kind = Kind::json;
  std::string payload;  // JSON text, the bytes, or the message

  static CommandReply json(const nlohmann::json& value);
  static CommandReply bytes(std::string data);
  static CommandReply error(std::string message);
};

// The update service as the commands see it (see updater.h).
class UpdateService {
 public:
  virtual ~UpdateService() = default;
  virtual CommandReply check() = 0;
  virtual CommandReply download() = 0;
};

struct HostConfig {
  std::string data_folder;             // $XDG_DATA_HOME/<application id>
  std::vector<std::string> arguments;  // the command line after the program name
  std::string working_folder;          // for relative command-line paths
  Launcher launch = launch_detached;
  std::string own_executable;         // default /proc/self/exe
  FontIndex::FolderSource font_folders = fontconfig_font_folders;
  std::shared_ptr<UpdateService> updates;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // "*" for every file
};

struct SaveBox {
  std::string name;
  std::vector<FileFilter> filters;
  std::vector<std::string> known;
  std::string fallback;
};

Outcome<std::vector<FileFilter>> parse_open_box(const std::string& json_arguments);
Outcome<SaveBox> parse_save_box(const std::string& json_arguments);

class CommandHost {
 public:
  explicit CommandHost(HostConfig config);

  static bool is_known(const std::string& name);
  // pick_open and pick_save: run by the program, which owns the window.
  static bool needs_window(const std::string& name);

  // Runs a command other than the two boxes. Safe to call from any thread.
  CommandReply run(const CommandCall& call);

  // A path the user chose in a box.
  void allow(const std::string& path) { allowed_.add(path); }

  AllowedList& allowed() { return allowed_; }
  FontIndex& fonts() { return fonts_; }
  HistoryStore& history() { return history_; }
  RecoveryStore& recovery() { return recovery_; }

 private:
  using Handler = CommandReply (CommandHost::*)(const CommandCall&, const nlohmann::json&);
  static const std::map<std::string, Handler>& table();
  static bool takes_raw_body(const std::string& name);

  CommandReply read_file(const CommandCall&, const nlohmann::json&);
  CommandReply write_file(const CommandCall&, const nlohmann::json&);
  CommandReply open_link(const CommandCall&, const nlohmann::json&);
  CommandReply font_index(const CommandCall&, const nlohmann::json&);
  CommandReply font_file(const CommandCall&, const nlohmann::json&);
  CommandReply startup_file(const CommandCall&, const nlohmann::json&);
  CommandReply open_window(const CommandCall&, const nlohmann::json&);
  CommandReply save_recovery(const CommandCall&, const nlohmann::json&);
  CommandReply load_recovery_info(const CommandCall&, const nlohmann::json&);
  CommandReply load_recovery(const CommandCall&, const nlohmann::json&);
  CommandReply clear_recovery(const CommandCall&, const nlohmann::json&);
  CommandReply history_index(const CommandCall&, const nlohmann::json&);
  CommandReply history_write_index(const CommandCall&, const nlohmann::json&);
  CommandReply history_put(const CommandCall&, const nlohmann::json&);
  CommandReply history_get(const CommandCall&, const nlohmann::json&);
  CommandReply history_delete(const CommandCall&, const nlohmann::json&);
  CommandReply history_all(const CommandCall&, const nlohmann::json&);
  CommandReply history_drop(const CommandCall&, const nlohmann::json&);
  CommandReply update_check(const CommandCall&, const nlohmann::json&);
  CommandReply update_download(const CommandCall&, const nlohmann::json&);

  HostConfig config_;
  AllowedList allowed_;
  FontIndex fonts_;
  HistoryStore history_;
  RecoveryStore recovery_;
};

}  // namespace host
