/*
 * Turns the page's named commands into replies. run looks the name up in a static table of member
 * handlers, parses the JSON body into an argument object (or leaves it empty for raw-byte
 * commands) and calls the handler. Handlers that touch user files first check the path against
 * allowed_, and other work goes to fonts_, history_, recovery_, config_.launch or config_.updates.
 * Each result becomes a CommandReply of JSON, bytes or error text. parse_open_box and
 * parse_save_box only validate arguments for the two window commands, which the table does not
 * hold.
 */
#include "host/core/commands.h"

#include <unistd.h>

#include <cerrno>

#include <optional>

#include "host/core/links.h"
#include "host/core/safe_file.h"
#include "host/core/save_name.h"
#include "host/core/text.h"

namespace host {

using nlohmann::json;

// With error_handler_t::replace, invalid UTF-8 in a string is written as U+FFFD instead of making
// dump throw.
CommandReply CommandReply::json(const nlohmann::json& value) {
  return {Kind::json, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}
CommandReply CommandReply::bytes(std::string data) { return {Kind::bytes, std::move(data)}; }
CommandReply CommandReply::error(std::string message) { return {Kind::error, std::move(message)}; }

namespace {

// One message covers both an absent argument and one of the wrong type.
std::string missing_argument(const char* name) {
  return std::string("The command's \"") + name + "\" argument is missing or has the wrong type.";
}

// A text argument from the JSON arguments or, for commands with a raw body,
// from a percent-encoded header.
std::optional<std::string> text_argument(const CommandCall& call, const json& args, const char* name) {
  // A key present in the JSON decides the result: if it is not a string the call fails and the
  // headers are not consulted. For raw-body commands args is always empty, so the header is the
  // only source.
  if (args.is_object()) {
    auto found = args.find(name);
    if (found != args.end()) {
      if (!found->is_string()) return std::nullopt;
      return found->get<std::string>();
    }
  }
  auto header = call.headers.find(name);
  if (header == call.headers.end()) return std::nullopt;
  return percent_decode(header->second);
}

// All or nothing: a single non-string item, as in ["docx", 3], rejects the whole list.
std::optional<std::vector<std::string>> text_list(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// An absent "filters" key succeeds with no filters. A present but malformed one fails. Each filter
// needs a string "name" and an "extensions" list of strings.
std::optional<std::vector<FileFilter>> filter_list(const json& args) {
  auto found = args.find("filters");
  if (found == args.end()) return std::vector<FileFilter>{};
  if (!found->is_array()) return std::nullopt;
  std::vector<FileFilter> filters;
  for (const auto& item : *found) {
    if (!item.is_object()) return std::nullopt;
    auto name = item.find("name");
    auto extensions = item.find("extensions");
    if (name == item.end() || !name->is_string() || extensions == item.end()) return std::nullopt;
    auto list = text_list(*extensions);
    if (!list) return std::nullopt;
    filters.push_back({name->get<std::string>(), std::move(*list)});
  }
  return filters;
}

// An empty body counts as {} so commands without arguments may send nothing. With exceptions off,
// bad JSON yields a discarded value that the callers' is_object checks reject.
json parse_arguments(const std::string& text) {
  if (text.empty()) return json::object();
  return json::parse(text, nullptr, false);
}

}  // namespace

Outcome<std::vector<FileFilter>> parse_open_box(const std::string& json_arguments) {
  json args = parse_arguments(json_arguments);
  // Every failure here, including a body that is not a JSON object, is reported against "filters".
  if (!args.is_object()) return Outcome<std::vector<FileFilter>>::failure(missing_argument("filters"));
  auto filters = filter_list(args);
  if (!filters) return Outcome<std::vector<FileFilter>>::failure(missing_argument("filters"));
  return Outcome<std::vector<FileFilter>>::success(std::move(*filters));
}

// Each field is optional and keeps SaveBox's own value when absent. A body that is not an object
// is reported against "name".
Outcome<SaveBox> parse_save_box(const std::string& json_arguments) {
  json args = parse_arguments(json_arguments);
  if (!args.is_object()) return Outcome<SaveBox>::failure(missing_argument("name"));
  SaveBox box;
  auto name = args.find("name");
  if (name != args.end()) {
    if (!name->is_string()) return Outcome<SaveBox>::failure(missing_argument("name"));
    box.name = name->get<std::string>();
  }
  auto filters = filter_list(args);
  if (!filters) return Outcome<SaveBox>::failure(missing_argument("filters"));
  box.filters = std::move(*filters);
  auto known = args.find("known");
  if (known != args.end()) {
    auto list = text_list(*known);
    if (!list) return Outcome<SaveBox>::failure(missing_argument("known"));
    box.known = std::move(*list);
  }
  auto fallback = args.find("fallback");
  if (fallback != args.end()) {
    if (!fallback->is_string()) return Outcome<SaveBox>::failure(missing_argument("fallback"));
    box.fallback = fallback->get<std::string>();
  }
  return Outcome<SaveBox>::success(std::move(box));
}

// These initializers read config_, not config, because config was already moved into it. This
// needs config_ to be declared before allowed_, fonts_, history_ and recovery_, since members are
// initialized in declaration order.
CommandHost::CommandHost(HostConfig config)
    : config_(std::move(config)),
      allowed_(config_.data_folder),
      fonts_(config_.font_folders),
      history_(config_.data_folder + "/history"),
      recovery_(config_.data_folder + "/recovery") {
  // The running image itself, even if its file was replaced since it started.
  if (config_.own_executable.empty()) config_.own_executable = "/proc/self/exe";
}

// Built once on first use. pick_open and pick_save are deliberately absent: run answers them with
// kUnknownCommand, so the window must handle them before calling run.
const std::map<std::string, CommandHost::Handler>& CommandHost::table() {
  static const std::map<std::string, Handler> handlers = {
      {"read_file", &CommandHost::read_file},
      {"write_file", &CommandHost::write_file},
      {"open_link", &CommandHost::open_link},
      {"font_index", &CommandHost::font_index},
      {"font_file", &CommandHost::font_file},
      {"startup_file", &CommandHost::startup_file},
      {"open_window", &CommandHost::open_window},
      {"save_recovery", &CommandHost::save_recovery},
      {"load_recovery_info", &CommandHost::load_recovery_info},
      {"load_recovery", &CommandHost::load_recovery},
      {"clear_recovery", &CommandHost::clear_recovery},
      {"history_index", &CommandHost::history_index},
      {"history_write_index", &CommandHost::history_write_index},
      {"history_put", &CommandHost::history_put},
      {"history_get", &CommandHost::history_get},
      {"history_delete", &CommandHost::history_delete},
      {"history_all", &CommandHost::history_all},
      {"history_drop", &CommandHost::history_drop},
      {"update_check", &CommandHost::update_check},
      {"update_download", &CommandHost::update_download},
  };
  return handlers;
}

// These three take the request body as raw bytes, and their text arguments come from
// percent-encoded headers.
bool CommandHost::takes_raw_body(const std::string& name) {
  return name == "write_file" || name == "save_recovery" || name == "history_put";
}

bool CommandHost::needs_window(const std::string& name) { return name == "pick_open" || name == "pick_save"; }

// True for the two window commands too, even though run itself does not handle them.
bool CommandHost::is_known(const std::string& name) { return needs_window(name) || table().count(name) > 0; }

CommandReply CommandHost::run(const CommandCall& call) {
  auto handler = table().find(call.name);
  if (handler == table().end()) return CommandReply::error(kUnknownCommand);
  json args = json::object();
  // A raw-body command sent as JSON is refused. A JSON command sent with raw bytes skips parsing
  // and keeps an empty object, so its text arguments can come only from headers.
  if (takes_raw_body(call.name)) {
    if (!call.raw_body) return CommandReply::error(kExpectedRawBytes);
  } else if (!call.raw_body) {
    args = parse_arguments(call.body);
    if (!args.is_object()) return CommandReply::error("The command's arguments are not a JSON object.");
  }
  return (this->*(handler->second))(call, args);
}

// Files the user chose.

CommandReply CommandHost::read_file(const CommandCall& call, const json& args) {
  // The path must match an allowed entry byte for byte. Read failures are reported with the path
  // in front of the system error text.
  auto path = text_argument(call, args, "path");
  if (!path) return CommandReply::error(missing_argument("path"));
  if (!allowed_.contains(*path)) return CommandReply::error(kNotAllowed);
  std::string bytes;
  if (int e = read_whole_file(*path, bytes)) return CommandReply::error(*path + ": " + system_error_text(e));
  return CommandReply::bytes(std::move(bytes));
}

CommandReply CommandHost::write_file(const CommandCall& call, const json& args) {
  auto path = text_argument(call, args, "path");
  if (!path) return CommandReply::error(missing_argument("path"));
  if (!allowed_.contains(*path)) return CommandReply::error(kNotAllowed);
  // Rejects a path with no slash or ending in one, e.g. "Report.docx" or "/home/u/", before any
  // file system call.
  std::size_t slash = path->rfind('/');
  if (slash == std::string::npos || slash + 1 == path->size()) return CommandReply::error("no folder");
  // Replace what a link points at rather than the link itself, and never a
  // file the user may not write (the rename alone would let us).
  std::string target = *path;
  if (is_symbolic_link(target)) {
    auto resolved = resolved_path(target);
    if (!resolved) return CommandReply::error(*path + ": " + system_error_text(errno));
    target = *resolved;
  }
  // An existing file without write permission is refused with the errno set by access. A file that
  // does not exist yet passes and is created.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
    return CommandReply::error(*path + ": " + system_error_text(errno));
  }
  ReplaceResult written = replace_file(target, call.body, FileMode::like_target);
  // A failure during the rename names the path. Other failures give only the system error text.
  if (written.in_rename) return CommandReply::error(*path + ": " + system_error_text(written.error));
  if (!written.ok()) return CommandReply::error(system_error_text(written.error));
  return CommandReply::json(nullptr);
}

CommandReply CommandHost::startup_file(const CommandCall&, const json&) {
  // Picks the first argument that is not empty, does not start with '-' and names a regular file.
  // For example, "notes.docx" with working folder /home/u becomes /home/u/notes.docx. It is added
  // to the allowed list so later read_file and write_file calls accept it. The reply is null when
  // no argument qualifies.
  for (const auto& argument : config_.arguments) {
    if (argument.empty() || argument[0] == '-') continue;
    std::string path = argument[0] == '/' || config_.working_folder.empty()
                           ? argument
                           : config_.working_folder + "/" + argument;
    if (!is_regular_file(path)) continue;
    allowed_.add(path);
    return CommandReply::json(path);
  }
  return CommandReply::json(nullptr);
}

CommandReply CommandHost::open_window(const CommandCall& call, const json& args) {
  auto path = text_argument(call, args, "path");
  if (!path) return CommandReply::error(missing_argument("path"));
  // Only an allowed path that still exists is passed on, and it becomes the sole argument of a new
  // run of the own executable.
  if (!allowed_.contains(*path)) return CommandReply::error(kNotAllowed);
  if (access(path->c_str(), F_OK) != 0) return CommandReply::error("no such file");
  if (!config_.launch({config_.own_executable, *path})) {
    return CommandReply::error("Pendra couldn't open another window.");
  }
  return CommandReply::json(nullptr);
}

CommandReply CommandHost::open_link(const CommandCall& call, const json& args) {
  auto url = text_argument(call, args, "url");
  // A refused link and a failed launch give the same error, so the page cannot tell them apart.
  if (!url || !link_is_openable(*url)) return CommandReply::error(kLinkRefused);
  if (!config_.launch({"xdg-open", *url})) return CommandReply::error(kLinkRefused);
  return CommandReply::json(nullptr);
}

// Fonts.

CommandReply CommandHost::font_index(const CommandCall&, const json&) {
  // Replies with an object that maps each family to its count, as fonts_.counts() reports them.
  json object = json::object();
  for (const auto& [family, count] : fonts_.counts()) object[family] = count;
  return CommandReply::json(object);
}

CommandReply CommandHost::font_file(const CommandCall& call, const json& args) {
  auto family = text_argument(call, args, "family");
  if (!family) return CommandReply::error(missing_argument("family"));
  auto n = args.find("n");
  // "n" is read only from the JSON arguments, never from a header, and must be an integer.
  if (n == args.end() || !n->is_number_integer()) return CommandReply::error(missing_argument("n"));
  Outcome<std::string> bytes = fonts_.file(*family, n->get<std::int64_t>());
  if (!bytes.ok()) return CommandReply::error(bytes.error);
  return CommandReply::bytes(std::move(*bytes.value));
}

// The recovery copy.

CommandReply CommandHost::save_recovery(const CommandCall& call, const json& args) {
  // As a raw-body command, "name" always comes from a header and the document bytes from the body.
  auto name = text_argument(call, args, "name");
  if (!name) return CommandReply::error(missing_argument("name"));
  Status saved = recovery_.save(call.body, *name);
  if (!saved.ok()) return CommandReply::error(saved.error);
  return CommandReply::json(nullptr);
}

CommandReply CommandHost::load_recovery_info(const CommandCall&, const json&) {
  // JSON null stands for no recovery copy information.
  auto name = recovery_.info();
  return name ? CommandReply::json(*name) : CommandReply::json(nullptr);
}

CommandReply CommandHost::load_recovery(const CommandCall&, const json&) {
  Outcome<std::string> bytes = recovery_.load();
  if (!bytes.ok()) return CommandReply::error(bytes.error);
  return CommandReply::bytes(std::move(*bytes.value));
}

CommandReply CommandHost::clear_recovery(const CommandCall&, const json&) {
  // Whatever clear does, the reply is always null.
  recovery_.clear();
  return CommandReply::json(nullptr);
}

// The file-history store.

CommandReply CommandHost::history_index(const CommandCall& call, const json& args) {
  // Every history command except history_all requires "key".
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  auto text = history_.index(*key);
  return text ? CommandReply::json(*text) : CommandReply::json(nullptr);
}

CommandReply CommandHost::history_write_index(const CommandCall& call, const json& args) {
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  auto text = text_argument(call, args, "json");
  if (!text) return CommandReply::error(missing_argument("json"));
  Status written = history_.write_index(*key, *text);
  return written.ok() ? CommandReply::json(nullptr) : CommandReply::error(written.error);
}

CommandReply CommandHost::history_put(const CommandCall& call, const json& args) {
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  auto id = text_argument(call, args, "id");
  // A missing id gets kBadVersionId instead of the generic missing-argument message, here and in
  // history_get and history_delete.
  if (!id) return CommandReply::error(kBadVersionId);
  Status written = history_.put(*key, *id, call.body);
  return written.ok() ? CommandReply::json(nullptr) : CommandReply::error(written.error);
}

CommandReply CommandHost::history_get(const CommandCall& call, const json& args) {
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  auto id = text_argument(call, args, "id");
  if (!id) return CommandReply::error(kBadVersionId);
  Outcome<std::string> bytes = history_.get(*key, *id);
  if (!bytes.ok()) return CommandReply::error(bytes.error);
  return CommandReply::bytes(std::move(*bytes.value));
}

CommandReply CommandHost::history_delete(const CommandCall& call, const json& args) {
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  auto id = text_argument(call, args, "id");
  if (!id) return CommandReply::error(kBadVersionId);
  Status removed = history_.remove(*key, *id);
  return removed.ok() ? CommandReply::json(nullptr) : CommandReply::error(removed.error);
}

CommandReply CommandHost::history_all(const CommandCall&, const json&) {
  json pairs = json::array();
  // Replies with a list of [key, index] pairs in the order history_.all() yields them.
  for (auto& [key, index] : history_.all()) pairs.push_back(json::array({key, index}));
  return CommandReply::json(pairs);
}

CommandReply CommandHost::history_drop(const CommandCall& call, const json& args) {
  auto key = text_argument(call, args, "key");
  if (!key) return CommandReply::error(missing_argument("key"));
  Status dropped = history_.drop(*key);
  return dropped.ok() ? CommandReply::json(nullptr) : CommandReply::error(dropped.error);
}

// Updates.

CommandReply CommandHost::update_check(const CommandCall&, const json&) {
  // config_.updates may be empty. Both update commands then fail with this message instead of
  // calling it.
  if (!config_.updates) return CommandReply::error("This build of Pendra has no update service.");
  return config_.updates->check();
}

CommandReply CommandHost::update_download(const CommandCall&, const json&) {
  if (!config_.updates) return CommandReply::error("This build of Pendra has no update service.");
  return config_.updates->download();
}

}  // namespace host
