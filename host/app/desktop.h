// The window, its web view and the pendra:// scheme that serves the page
// and carries the commands.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/commands.h"

namespace host {

struct DesktopSettings {
  std::string app_id;
  std::string version;
  std::string data_folder;
  std::string cache_folder;
  std::string interface_folder;
  std::string working_folder;
  std::vector<std::string> arguments;
  std::string update_endpoint;
  std::string update_public_key;
  bool developer_tools = false;
  // End-to-end runs: a script injected into the page, which reports through
  // the test_finish command, and where to store the window's picture.
  std::string test_script;
  std::string test_screenshot;
};

class Desktop {
 public:
  explicit Desktop(DesktopSettings settings);

  void show();
  int exit_status() const { return exit_status_; }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_page_stopped(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_open_box_response(GtkNativeDialog* dialog, gint response, gpointer pending);
  static void on_save_box_response(GtkNativeDialog* dialog, gint response, gpointer pending);

  // An Open or Save box waiting for the user.
  struct PendingBox {
    Desktop* self;
    WebKitURISchemeRequest* request;
    SaveBox box;
  };

  void serve_file(WebKitURISchemeRequest* request, const std::string& path);
  void serve_command(WebKitURISchemeRequest* request, const std::string& name);
  bool from_packaged_page(WebKitURISchemeRequest* request) const;

  // Commands that need the window.
  void run_open_box(WebKitURISchemeRequest* request, const std::string& arguments);
  void run_save_box(WebKitURISchemeRequest* request, const std::string& arguments);
  bool run_window_command(WebKitURISchemeRequest* request, const CommandCall& call);
  void finish_test(bool passed, const std::string& message);
  void take_view_picture();

  DesktopSettings settings_;
  std::shared_ptr<CommandHost> commands_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool guard_close_ = false;   // the page asked to decide about closing
  bool closing_ = false;
  int exit_status_ = 0;
  gint64 last_reload_ = 0;
  int reloads_ = 0;
  gint64 started_ = 0;  // for the start-up time the tests report
};

// Sends a reply to a pendra:// request and releases it.
void finish_request(WebKitURISchemeRequest* request, const CommandReply& reply);

}  // namespace host
