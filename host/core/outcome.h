// Results of host operations: a value, or the plain message the interface
// shows or logs unchanged.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace host {

// Success, or the message that says why not.
struct Status {
  std::string error;

  bool ok() const { return error.empty(); }
  static Status success() { return {}; }
  static Status failure(std::string message) { return {std::move(message)}; }
};

// A value, or the message that says why there is none.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  bool ok() const { return value.has_value(); }
  static Outcome success(T v) { return {std::move(v), {}}; }
  static Outcome failure(std::string message) { return {std::nullopt, std::move(message)}; }
};

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace host
