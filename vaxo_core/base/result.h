// Failures inside the engines are values, not exceptions: a Result holds
// either the answer or an Error whose message is the sentence the user sees.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vaxo_core {

using Bytes = std::vector<std::uint8_t>;

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(v_); }
    const std::string& message() const { return error().message; }

private:
    std::variant<T, Error> v_;
};

// The answer of a call that has nothing to return but may fail.
struct Done {};
using Status = Result<Done>;
inline Status ok() { return Done{}; }

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace vaxo_core
