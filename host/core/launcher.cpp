/*
 * Starts a program from an argument list with posix_spawnp and reaps it on a detached thread; also
 * finds the running program's own file.
 */
#include "host/core/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

extern char** environ;

namespace host {

bool launch_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than setting errno; nonzero means nothing started.
  int failure = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (failure != 0) return false;
  // Reap the child when it ends so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string own_executable() {
  char buffer[PATH_MAX];
  // readlink adds no NUL, so its length sizes the string.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace host
