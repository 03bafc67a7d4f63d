/*
 * Turns JavaScript arguments into checked C++ values, and engine results back into JavaScript
 * values. Each check answers a Result, and a failed check carries a sentence that needs builds
 * from the call's name and from what the call expected. Bytes are copied into a module-owned
 * vector on the way in and into a fresh array on the way out. Failures become Error objects that
 * are returned, not thrown.
 */
#include "bindings/marshal.h"

#include <emscripten/emscripten.h>

#include <cmath>

// Outside any namespace: EM_JS names a JavaScript import.
EM_JS(void, pendra_throw_js_error, (const char* message), {
    throw new Error(UTF8ToString(message));
});

namespace bindings {

namespace {

// For example, needs("open", "the bytes as a Uint8Array") gives "The call open needs the bytes as
// a Uint8Array."
std::string needs(const char* call, const char* what) {
    return std::string("The call ") + call + " needs " + what + ".";
}

}  // namespace

val js_error(const std::string& message) {
    return val::global("Error").new_(message);
}

void throw_js_error(const char* message) {
    pendra_throw_js_error(message);
}

Result<Bytes> bytes_in(const val& arg, const char* call) {
    val data = arg;
    // An ArrayBuffer is viewed whole as a Uint8Array, so the one check below covers both kinds.
    if (data.instanceof(val::global("ArrayBuffer")))
        data = val::global("Uint8Array").new_(arg);
    if (!data.instanceof(val::global("Uint8Array")))
        return vaxo_core::fail(needs(call, "the bytes as a Uint8Array"));
    const auto length = data["length"].as<double>();
    // The length is compared as a double before the cast, so a size past max_size cannot wrap into
    // a smaller one.
    if (length > static_cast<double>(Bytes().max_size()))
        return vaxo_core::fail("This file is too large to be opened.");
    Bytes bytes(static_cast<std::size_t>(length));
    // set copies every byte of data into a view over the vector's own storage. An empty vector is
    // skipped, since its data() need not point anywhere.
    if (!bytes.empty())
        val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", data);
    return bytes;
}

val bytes_out(const Bytes& bytes) {
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

val bytes_or_error(const Result<Bytes>& result) {
    return result ? bytes_out(*result) : js_error(result.message());
}

Result<std::string> text_in(const val& arg, const char* call, const char* what) {
    if (!arg.isString()) return vaxo_core::fail(needs(call, what));
    return arg.as<std::string>();
}

Result<bool> flag_in(const val& arg, const char* call, const char* what) {
    if (arg.isTrue()) return true;
    if (arg.isFalse()) return false;
    return vaxo_core::fail(needs(call, what));
}

Result<double> number_in(const val& arg, const char* call, const char* what) {
    if (!arg.isNumber()) return vaxo_core::fail(needs(call, what));
    const double v = arg.as<double>();
    if (!std::isfinite(v)) return vaxo_core::fail(needs(call, what));
    return v;
}

Result<double> whole_in(const val& arg, double lo, double hi, const char* call, const char* what) {
    Result<double> v = number_in(arg, call, what);
    // A failed number_in is replaced by this same sentence. For example, 2.5 fails the floor test
    // and -1 fails a lower bound of 0.
    if (!v || *v != std::floor(*v) || *v < lo || *v > hi) return vaxo_core::fail(needs(call, what));
    return v;
}

Result<std::vector<double>> numbers_in(const val& arg, std::size_t count, const char* call, const char* what) {
    const bool listlike = arg.isArray() ||
                          (val::global("ArrayBuffer").call<bool>("isView", arg) && !arg.instanceof(val::global("DataView")));
    // A DataView has no indexed items, so it is refused. The length must equal count exactly, so 7
    // numbers where 8 are needed are refused.
    if (!listlike || arg["length"].as<double>() != static_cast<double>(count))
        return vaxo_core::fail(needs(call, what));
    std::vector<double> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // BigInt64Array items are not numbers and are refused here.
        Result<double> v = number_in(arg[i], call, what);
        // The first bad item ends the loop, and its failure is answered unchanged.
        if (!v) return v.error();
        out.push_back(*v);
    }
    return out;
}

}  // namespace bindings
