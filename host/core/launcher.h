// Starting other programs: always with an argument list, never through a
// shell, and without waiting for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// Starts argv[0] (looked up in PATH when it holds no "/") with `argv`.
// Returns whether the program started.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

// The real thing: posix_spawn, the child reaped in the background.
bool launch_detached(const std::vector<std::string>& argv);

// The running program's own file, for a second window.
std::string own_executable();

}  // namespace host
