// Moving values across the JavaScript boundary, shared by every binding.
//
// Failures cross into JavaScript as Error objects carrying the engine's
// sentence. They are not thrown from C++: a JavaScript exception unwinding
// through C++ frames skips their destructors, which would leak whatever the
// call held (a whole file's bytes, for one). Instead every bound call
// answers a JavaScript value, and a failure answers an Error object;
// errors.js wraps the calls and throws it once C++ has returned. C++
// exceptions (out of memory, mostly) are caught the same way by guarded().
#pragma once

#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "vaxo_core/base/result.h"

namespace bindings {

using emscripten::val;
using vaxo_core::Bytes;
using vaxo_core::Result;

// A new JavaScript Error with `message`, to be answered, not thrown.
val js_error(const std::string& message);

// Throws from JavaScript. Only for places where no C++ object is alive
// between here and the caller in JavaScript, and with a static message.
void throw_js_error(const char* message);

// Runs one engine call and turns anything it throws into an Error value.
template <class F>
val guarded(F&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return js_error("There is not enough memory to finish this operation.");
    } catch (const std::length_error&) {
        return js_error("There is not enough memory to finish this operation.");
    } catch (...) {
        return js_error("The operation failed because of an internal error.");
    }
}

// A byte argument: a Uint8Array (or an ArrayBuffer), copied into the
// module's memory. Anything else is the caller's mistake, reported as such.
Result<Bytes> bytes_in(const val& arg, const char* call);

// Bytes out: a fresh Uint8Array that owns its copy, so it stays valid when
// the module's memory grows or the engine frees its buffer.
val bytes_out(const Bytes& bytes);
val bytes_or_error(const Result<Bytes>& result);

// A text argument, which must be a JavaScript string; `what` names it in
// the sentence ("the password").
Result<std::string> text_in(const val& arg, const char* call, const char* what);

// A yes-or-no argument, which must be true or false.
Result<bool> flag_in(const val& arg, const char* call, const char* what);

// A number argument: any finite number.
Result<double> number_in(const val& arg, const char* call, const char* what);

// A whole number within lo..hi; anything else (a fraction, NaN, a string)
// is refused rather than truncated into some other object's number.
Result<double> whole_in(const val& arg, double lo, double hi, const char* call, const char* what);

// An array (or typed array) of exactly `count` finite numbers.
Result<std::vector<double>> numbers_in(const val& arg, std::size_t count, const char* call, const char* what);

}  // namespace bindings
