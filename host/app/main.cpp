// Pendra Office on the Linux desktop: one window whose web view shows the
// packaged interface from the pendra:// scheme and answers its commands.
//
// Files are served from pendra://app/…; commands are POSTed by the page to
// pendra://app/__cmd/<name> with JSON arguments, or with the raw bytes as
// the body (Content-Type application/octet-stream) and the other arguments
// in percent-encoded headers. Answers: 200 with JSON or bytes, or 400 with
// the plain message text.
#include <gtk/gtk.h>
#include <pwd.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/app/desktop.h"
#include "host/core/packaged_page.h"
#include "host/core/safe_file.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string home_folder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  struct passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "/tmp";
}

// XDG base folders must be absolute; a relative value is ignored.
std::string xdg_folder(const char* variable, const char* fallback) {
  std::string value = environment(variable);
  if (!value.empty() && value[0] == '/') return value;
  return home_folder() + "/" + fallback;
}

std::string packaged_interface_folder() {
  std::string chosen = environment("PENDRA_UI_DIR");
  if (!chosen.empty()) return chosen;
  std::string exe = host::own_executable();
  std::string installed = exe.substr(0, exe.rfind('/')) + "/../share/pendra-desktop/ui";
  if (host::is_regular_file(installed + "/index.html")) return installed;
  return PENDRA_UI_DIST;
}

}  // namespace

int main(int argc, char** argv) {
  // Keep our own arguments away from GTK's option parser: a document named
  // "--display" must stay a document.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int gtk_argc = 1;
  char** gtk_argv = argv;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    std::fprintf(stderr, "Pendra Office needs a display to open its window.\n");
    return 1;
  }

  host::DesktopSettings settings;
  settings.app_id = PENDRA_APP_ID;
  settings.data_folder = xdg_folder("XDG_DATA_HOME", ".local/share") + "/" + PENDRA_APP_ID;
  settings.cache_folder = xdg_folder("XDG_CACHE_HOME", ".cache") + "/" + PENDRA_APP_ID;
  settings.interface_folder = packaged_interface_folder();
  settings.arguments = std::move(arguments);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) settings.working_folder = cwd;
  settings.update_endpoint = PENDRA_UPDATE_ENDPOINT;
  settings.update_public_key = PENDRA_UPDATE_PUBLIC_KEY;
  settings.version = PENDRA_VERSION;
  settings.test_script = environment("PENDRA_TEST_SCRIPT");
  settings.test_screenshot = environment("PENDRA_TEST_SCREENSHOT");
  settings.developer_tools = environment("PENDRA_DEVTOOLS") == "1";

  if (host::make_private_folder(settings.data_folder) != 0) {
    std::fprintf(stderr, "Pendra couldn't create its data folder %s.\n", settings.data_folder.c_str());
  }
  // The window and everything it owns live until the process ends.
  auto* desktop = new host::Desktop(std::move(settings));
  desktop->show();
  gtk_main();
  return desktop->exit_status();
}
