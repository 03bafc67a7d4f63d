/*
 * Hosts a GTK window holding a WebKitGTK view of a packaged page served from a custom URI scheme.
 * on_scheme_request sends each request either to serve_file or to serve_command. Window, file-box
 * and test commands run on the main thread; all other commands become a Job. A GTask runs each Job
 * on a worker thread, reading the body and calling CommandHost::run, and finish_job answers in the
 * task's main context. In test-script mode a script is injected and a 90-second timeout is armed.
 * finish_test then records the result, may take screenshots, and quits the main loop.
 */
#include "host/app/desktop.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/core/packaged_page.h"
#include "host/core/safe_file.h"
#include "host/core/save_name.h"
#include "host/core/updater.h"

namespace host {

namespace {

// Bodies past these sizes are refused before they are read in full.
constexpr gsize kMaxRawBody = gsize(2) << 30;
// serve_command picks one of these limits per request from raw_body, and run_job enforces it while
// reading the body.
constexpr gsize kMaxJsonBody = gsize(256) << 20;

// Commands handled by run_window_command on the main thread rather than by CommandHost.
const char* const kWindowCommands[] = {"set_title", "set_icon", "window_state", "window_minimize",
                                       "window_toggle_maximize", "window_close", "watch_close"};

bool is_window_command(const std::string& name) {
  for (const char* known : kWindowCommands) {
    if (name == known) return true;
  }
  return false;
}

// Every answer through respond, files and commands alike, gets these headers. The content type is
// set both as a header and on the response itself.
void add_policy_headers(WebKitURISchemeResponse* response, const char* content_type) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_response_set_content_type(response, content_type);
}

// The body moves into a heap string owned by the GBytes; its free function deletes the string when
// the last reference drops, so the data outlives this call. The unrefs at the end release only the
// references taken here.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, const char* content_type,
             std::string body) {
  auto* data = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(data->data(), data->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, data);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  add_policy_headers(response, content_type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// A pattern that matches an extension in any case: "*.[dD][oO][cC][xX]".
std::string any_case_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// One GtkFileFilter per entry, with one pattern per extension.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Returns an empty string when nothing is selected. The C string from GTK is released with g_free.
std::string chooser_path(GtkFileChooser* chooser) {
  char* file = gtk_file_chooser_get_filename(chooser);
  std::string path = file ? file : "";
  g_free(file);
  return path;
}

// A command running on a worker thread.
struct Job {
  // A shared_ptr copy, so the command host stays alive while the job runs.
  std::shared_ptr<CommandHost> commands;
  CommandCall call;
  // Body stream taken from the request, possibly null. The job holds it until finish_job unrefs
  // it.
  GInputStream* body = nullptr;
  gsize body_limit = 0;
  WebKitURISchemeRequest* request = nullptr;
  CommandReply reply;
};

// Runs on a worker thread and reads in 64 KiB chunks. A read error or an oversize body sets an
// error reply but still returns TRUE, so finish_job answers the request in every case.
void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  if (job->body) {
    std::string body;
    char buffer[1 << 16];
    for (;;) {
      gssize n = g_input_stream_read(job->body, buffer, sizeof buffer, nullptr, nullptr);
      if (n < 0) {
        job->reply = CommandReply::error("The command's data could not be read.");
        g_task_return_boolean(task, TRUE);
        return;
      }
      if (n == 0) break;
      // Checked before appending, so the buffered body never exceeds the limit; the chunk that
      // would cross it ends the read.
      if (body.size() + static_cast<gsize>(n) > job->body_limit) {
        job->reply = CommandReply::error("The data is too large for Pendra to handle.");
        g_task_return_boolean(task, TRUE);
        return;
      }
      body.append(buffer, static_cast<std::size_t>(n));
    }
    job->call.body = std::move(body);
  }
  // call.body is filled only when there was a stream; otherwise it stays as serve_command left it.
  job->reply = job->commands->run(job->call);
  g_task_return_boolean(task, TRUE);
}

// Runs in the main context where the task was created, after run_job returned.
void finish_job(GObject*, GAsyncResult*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  finish_request(job->request, job->reply);
  if (job->body) g_object_unref(job->body);
  delete job;
}

}  // namespace

// Maps the reply kind to a status and content type, then drops the reference the caller took on
// the request. Each referenced request must reach this exactly once.
void finish_request(WebKitURISchemeRequest* request, const CommandReply& reply) {
  switch (reply.kind) {
    case CommandReply::Kind::json:
      respond(request, 200, "OK", "application/json", reply.payload);
      break;
    case CommandReply::Kind::bytes:
      respond(request, 200, "OK", "application/octet-stream", reply.payload);
      break;
    case CommandReply::Kind::error:
      respond(request, 400, "Bad Request", "text/plain; charset=utf-8", reply.payload);
      break;
  }
  g_object_unref(request);
}

Desktop::Desktop(DesktopSettings settings) : settings_(std::move(settings)), started_(g_get_monotonic_time()) {
  HostConfig config;
  config.data_folder = settings_.data_folder;
  config.arguments = settings_.arguments;
  config.working_folder = settings_.working_folder;
  // The updater is created only when both an endpoint and a public key are set.
  if (!settings_.update_endpoint.empty() && !settings_.update_public_key.empty()) {
    config.updates = std::make_shared<Updater>(settings_.update_endpoint, settings_.update_public_key,
                                               settings_.version, settings_.cache_folder + "/updates");
  }
  commands_ = std::make_shared<CommandHost>(std::move(config));

  // The web view keeps its storage (local storage, IndexedDB) in the data
  // folder so that it survives restarts.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (settings_.data_folder + "/webview").c_str(), "base-cache-directory",
      (settings_.cache_folder + "/webview").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Every request for kPageScheme reaches on_scheme_request with this Desktop as data, so the
  // Desktop must outlive the context.
  webkit_web_context_register_uri_scheme(context, kPageScheme, &Desktop::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: local storage, IndexedDB, Web Locks and crypto.subtle need it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!settings_.test_script.empty()) {
    std::string source;
    // A script that cannot be read sets exit status 2, which finish_test keeps because it only
    // overwrites 0.
    if (read_whole_file(settings_.test_script, source, 16 << 20) == 0) {
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    } else {
      std::fprintf(stderr, "The test script %s could not be read.\n", settings_.test_script.c_str());
      exit_status_ = 2;
    }
  }

  // The view gets the context and content manager; the content manager is unref'd right after, but
  // the context reference is kept.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  g_object_unref(content);
  WebKitSettings* web = webkit_web_view_get_settings(view_);
  // The page cannot open windows itself or reach file URLs.
  webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(web, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(web, FALSE);
  webkit_settings_set_enable_developer_extras(web, settings_.developer_tools);
  // Console messages go to stdout only when a test script runs.
  webkit_settings_set_enable_write_console_messages_to_stdout(web, !settings_.test_script.empty());
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Desktop::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&Desktop::on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&Desktop::on_page_stopped), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "main");
  gtk_window_set_title(GTK_WINDOW(window_), "Pendra Office");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 900);
  GdkGeometry limits{};
  limits.min_width = 720;
  limits.min_height = 480;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Desktop::on_delete), this);
  // Destroying the window ends the GTK main loop.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  if (!settings_.test_script.empty()) {
    // If the test already finished, finish_test ignores this late call.
    g_timeout_add_seconds(90, +[](gpointer self) -> gboolean {
      static_cast<Desktop*>(self)->finish_test(false, "the test script did not finish within 90 seconds");
      return G_SOURCE_REMOVE;
    }, this);
  }
}

void Desktop::show() {
  // Loads the packaged index page before the window is shown.
  webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + "/index.html").c_str());
  gtk_widget_show_all(window_);
}

// Navigation stays on the packaged page; nothing opens a second web window.
gboolean Desktop::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
  // New-window requests are always refused. Navigations are refused when page_path rejects the
  // URI, and other decisions keep WebKit's default handling by returning FALSE.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !page_path(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// A page that stopped (crashed or ran out of memory) is loaded again, but
// not without end when it keeps stopping.
void Desktop::on_page_stopped(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<Desktop*>(data);
  gint64 now = g_get_monotonic_time();
  // The count resets when the previous stop was over 60 s ago. Reloads at counts 1, 2 and 3; the
  // fourth stop within a minute of the one before gives up. The time is recorded even then.
  if (now - self->last_reload_ > 60 * G_USEC_PER_SEC) self->reloads_ = 0;
  self->last_reload_ = now;
  if (++self->reloads_ > 3) {
    std::fprintf(stderr, "The page keeps stopping; Pendra gives up loading it.\n");
    return;
  }
  std::fprintf(stderr, "The page stopped; loading it again.\n");
  webkit_web_view_load_uri(view, (std::string(kPageOrigin) + "/index.html").c_str());
}

// Returning null creates no new web view.
GtkWidget* Desktop::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean Desktop::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<Desktop*>(data);
  // FALSE lets the window close: before watch_close, after window_close set closing_, or when the
  // page is unresponsive and cannot answer.
  if (!self->guard_close_ || self->closing_ || !webkit_web_view_get_is_web_process_responsive(self->view_)) {
    return FALSE;
  }
  // The page decides (it may ask about unsaved work) and answers with window_close.
  webkit_web_view_evaluate_javascript(self->view_, "window.dispatchEvent(new Event('pendra-close-requested'))", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  // TRUE holds the window open until the page sends window_close.
  return TRUE;
}

bool Desktop::from_packaged_page(WebKitURISchemeRequest* request) const {
  // Three checks: the request comes from this view, the view is showing a packaged page, and the
  // Origin header is absent or exactly kPageOrigin.
  if (webkit_uri_scheme_request_get_web_view(request) != view_) return false;
  const char* current = webkit_web_view_get_uri(view_);
  if (!current || !page_path(current)) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return !origin || std::strcmp(origin, kPageOrigin) == 0;
}

void Desktop::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Desktop*>(data);
  auto path = page_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) {
    // Holds its own reference across respond, as serve_file does.
    g_object_ref(request);
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found");
    g_object_unref(request);
    return;
  }
  std::string prefix = kCommandPrefix;
  // A path starting with the command prefix is a command, and the rest of the path is its name.
  if (path->compare(0, prefix.size(), prefix) == 0) {
    self->serve_command(request, path->substr(prefix.size()));
  } else {
    self->serve_file(request, *path);
  }
}

void Desktop::serve_file(WebKitURISchemeRequest* request, const std::string& path) {
  g_object_ref(request);
  // A path that packaged_file does not resolve in the interface folder, or a file that cannot be
  // read, gets a 404.
  auto file = packaged_file(settings_.interface_folder, path);
  std::string bytes;
  if (!file || read_whole_file(*file, bytes, std::size_t(1) << 30) != 0) {
    respond(request, 404, "Not Found", "text/plain; charset=utf-8", "not found");
  } else {
    respond(request, 200, "OK", media_type_of(*file).c_str(), std::move(bytes));
  }
  g_object_unref(request);
}

void Desktop::serve_command(WebKitURISchemeRequest* request, const std::string& name) {
  g_object_ref(request);  // released by finish_request
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Checked before the name, so a foreign page learns nothing about which commands exist.
  if (!from_packaged_page(request) || !method || std::strcmp(method, "POST") != 0) {
    finish_request(request, CommandReply::error("Only Pendra's own page can use its commands."));
    return;
  }
  // The test commands exist only while a test script is running.
  bool test_command = (name == "test_finish" || name == "test_request_close") && !settings_.test_script.empty();
  if (!CommandHost::is_known(name) && !is_window_command(name) && !test_command) {
    finish_request(request, CommandReply::error(kUnknownCommand));
    return;
  }

  CommandCall call;
  call.name = name;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers) {
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    // An octet-stream Content-Type, in any case, marks the body as raw. That selects the larger
    // size limit and stops run_window_command from parsing it as JSON.
    call.raw_body = type && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
    soup_message_headers_foreach(
        headers,
        +[](const char* header, const char* value, gpointer out) {
          // Header names are lower-cased, and a repeated header keeps its last value.
          std::string lower = header;
          for (char& c : lower) c = g_ascii_tolower(c);
          (*static_cast<std::map<std::string, std::string>*>(out))[lower] = value;
        },
        &call.headers);
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);

  // These commands need GTK, so they stay on the main thread instead of becoming a Job.
  bool needs_main_thread = CommandHost::needs_window(name) || is_window_command(name) || test_command;
  if (needs_main_thread) {
    // Small JSON arguments (or a small icon): read here.
    if (body) {
      std::string text;
      char buffer[1 << 16];
      gssize n;
      // The 16 MiB limit is checked before each append, so the text can pass it by up to one
      // chunk. A read error ends the loop quietly, and the stream is released here.
      while ((n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0 &&
             text.size() < (16u << 20)) {
        text.append(buffer, static_cast<std::size_t>(n));
      }
      g_object_unref(body);
      call.body = std::move(text);
    }
    // The file boxes answer later, from their response handlers.
    if (name == "pick_open") return run_open_box(request, call.body);
    if (name == "pick_save") return run_save_box(request, call.body);
    if (name == "test_request_close") {
      // As if the user clicked the window's close button.
      finish_request(request, CommandReply::json(nullptr));
      gtk_window_close(GTK_WINDOW(window_));
      return;
    }
    if (test_command) {
      // Parsed without exceptions. A body that is not an object counts as a failure with an empty
      // message.
      nlohmann::json args = nlohmann::json::parse(call.body, nullptr, false);
      bool passed = args.is_object() && args.value("passed", false);
      std::string message = args.is_object() ? args.value("message", std::string()) : std::string();
      finish_request(request, CommandReply::json(nullptr));
      finish_test(passed, message);
      return;
    }
    run_window_command(request, call);
    return;
  }

  // The job takes over the body stream and the request reference. GTask is given no destroy
  // function for the data because finish_job deletes the job.
  auto* job = new Job;
  job->commands = commands_;
  job->call = std::move(call);
  job->body = body;
  job->body_limit = job->call.raw_body ? kMaxRawBody : kMaxJsonBody;
  job->request = request;
  GTask* task = g_task_new(nullptr, nullptr, finish_job, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, run_job);
  // Drops only this function's reference; the running task keeps itself alive until finish_job.
  g_object_unref(task);
}

bool Desktop::run_window_command(WebKitURISchemeRequest* request, const CommandCall& call) {
  // A raw body is never parsed and gives an empty object. A malformed body leaves args a
  // non-object, which only set_title reports; the other commands ignore args.
  nlohmann::json args = call.raw_body ? nlohmann::json::object() : nlohmann::json::parse(call.body, nullptr, false);
  if (args.is_null() && call.body.empty()) args = nlohmann::json::object();
  GtkWindow* window = GTK_WINDOW(window_);
  if (call.name == "set_title") {
    if (!args.is_object() || !args.contains("title") || !args["title"].is_string()) {
      finish_request(request, CommandReply::error("The command's \"title\" argument is missing or has the wrong type."));
      return true;
    }
    gtk_window_set_title(window, args["title"].get<std::string>().c_str());
  } else if (call.name == "set_icon") {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The body holds the icon's image bytes. An image that does not load leaves the icon unchanged
    // and still gets a null reply.
    gboolean ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(call.body.data()),
                                          call.body.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
    if (ok && gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    // The loader is closed again only when writing or closing failed, before it is released.
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  } else if (call.name == "window_state") {
    // Replies {"maximized": true|false} instead of the shared null reply.
    finish_request(request, CommandReply::json({{"maximized", static_cast<bool>(gtk_window_is_maximized(window))}}));
    return true;
  } else if (call.name == "window_minimize") {
    gtk_window_iconify(window);
  } else if (call.name == "window_toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  } else if (call.name == "watch_close") {
    // From now on on_delete passes close requests to the page.
    guard_close_ = true;
  } else if (call.name == "window_close") {
    // Set before closing, so on_delete lets this close through instead of asking the page again.
    closing_ = true;
    finish_request(request, CommandReply::json(nullptr));
    gtk_window_close(window);
    return true;
  }
  finish_request(request, CommandReply::json(nullptr));
  return true;
}

void Desktop::run_open_box(WebKitURISchemeRequest* request, const std::string& arguments) {
  // Bad arguments get an error reply straight away, before any box is made.
  Outcome<std::vector<FileFilter>> filters = parse_open_box(arguments);
  if (!filters.ok()) return finish_request(request, CommandReply::error(filters.error));
  GtkFileChooserNative* box = gtk_file_chooser_native_new("Open", GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                          "_Open", "_Cancel");
  add_filters(GTK_FILE_CHOOSER(box), *filters.value);
  // Carries the Desktop and the request to the response handler, which deletes it and unrefs the
  // dialog; an open box needs no save settings.
  auto* pending = new PendingBox{this, request, {}};
  g_signal_connect(box, "response", G_CALLBACK(&Desktop::on_open_box_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(box), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(box));
}

void Desktop::run_save_box(WebKitURISchemeRequest* request, const std::string& arguments) {
  Outcome<SaveBox> parsed = parse_save_box(arguments);
  if (!parsed.ok()) return finish_request(request, CommandReply::error(parsed.error));
  GtkFileChooserNative* box = gtk_file_chooser_native_new("Save", GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                          "_Save", "_Cancel");
  // Overwrite confirmation covers only the name typed in the box.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(box), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(box), parsed.value->name.c_str());
  add_filters(GTK_FILE_CHOOSER(box), parsed.value->filters);
  auto* pending = new PendingBox{this, request, std::move(*parsed.value)};
  g_signal_connect(box, "response", G_CALLBACK(&Desktop::on_save_box_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(box), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(box));
}

void Desktop::on_open_box_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingBox*>(data);
  std::string path = response == GTK_RESPONSE_ACCEPT ? chooser_path(GTK_FILE_CHOOSER(dialog)) : std::string();
  // An accepted path is passed to allow before the page hears of it; a cancel replies null.
  if (!path.empty()) pending->self->commands_->allow(path);
  finish_request(pending->request, path.empty() ? CommandReply::json(nullptr) : CommandReply::json(path));
  delete pending;
  g_object_unref(dialog);
}

void Desktop::on_save_box_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingBox*>(data);
  std::string chosen = response == GTK_RESPONSE_ACCEPT ? chooser_path(GTK_FILE_CHOOSER(dialog)) : std::string();
  std::string path;
  if (!chosen.empty()) {
    // apply_save_extension may change the chosen name using the box's known and fallback
    // extensions.
    path = apply_save_extension(chosen, pending->box.known, pending->box.fallback);
    // The box asked about replacing the typed name only; ask again when the
    // extension made it the name of another existing file.
    if (path != chosen && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
      // The name after the last '/'; without a slash rfind gives npos, and npos + 1 is 0, so the
      // whole path is used.
      std::string base = path.substr(path.rfind('/') + 1);
      GtkWidget* ask = gtk_message_dialog_new(GTK_WINDOW(pending->self->window_), GTK_DIALOG_MODAL,
                                              GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL,
                                              "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. Replace it?",
                                              base.c_str());
      // gtk_dialog_run blocks in a nested main loop until the question is answered.
      gint answer = gtk_dialog_run(GTK_DIALOG(ask));
      gtk_widget_destroy(ask);
      if (answer != GTK_RESPONSE_OK) path.clear();
    }
  }
  // A refused replacement clears the path, so the page gets null as if the box had been cancelled.
  if (!path.empty()) pending->self->commands_->allow(path);
  finish_request(pending->request, path.empty() ? CommandReply::json(nullptr) : CommandReply::json(path));
  delete pending;
  g_object_unref(dialog);
}

void Desktop::finish_test(bool passed, const std::string& message) {
  // A function-level static, so only the first call in the process counts, whether it comes from
  // the page, the timeout or a failure.
  static bool finished = false;
  if (finished) return;
  finished = true;
  std::fprintf(stderr, "%s: %s (%lld ms after start)\n", passed ? "PASS" : "FAIL", message.c_str(),
               static_cast<long long>((g_get_monotonic_time() - started_) / 1000));
  // A status already set, such as 2 for an unreadable script, is kept.
  if (exit_status_ == 0) exit_status_ = passed ? 0 : 1;
  // Without a screenshot path the main loop quits at once.
  if (settings_.test_screenshot.empty()) {
    gtk_main_quit();
    return;
  }
  // The whole screen as the X server shows it, a moment later so that the
  // page's last frame is on screen, then the web view's own picture.
  g_timeout_add(700, +[](gpointer data) -> gboolean {
    // Runs 700 ms later, so the page's last frame has reached the screen.
    auto* self = static_cast<Desktop*>(data);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (screen) {
      std::string file = self->settings_.test_screenshot;
      std::size_t dot = file.rfind('.');
      // Inserts "-screen" before the last dot, so "shot.png" becomes "shot-screen.png"; without a
      // dot it is appended.
      file.insert(dot == std::string::npos ? file.size() : dot, "-screen");
      gdk_pixbuf_save(screen, file.c_str(), "png", nullptr, nullptr);
      g_object_unref(screen);
    }
    self->take_view_picture();
    return G_SOURCE_REMOVE;
  }, this);
}

void Desktop::take_view_picture() {
  // An asynchronous snapshot of the visible region. The callback writes it to test_screenshot as
  // PNG, sets exit status 1 on failure, and quits the main loop either way.
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Desktop*>(data);
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (!surface || cairo_surface_write_to_png(surface, self->settings_.test_screenshot.c_str()) !=
                            CAIRO_STATUS_SUCCESS) {
          std::fprintf(stderr, "FAIL: the window's picture could not be taken\n");
          self->exit_status_ = 1;
        }
        if (surface) cairo_surface_destroy(surface);
        gtk_main_quit();
      },
      this);
}

}  // namespace host
