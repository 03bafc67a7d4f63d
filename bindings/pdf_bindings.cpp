// The PDF tools as free functions: the whole file's bytes in, the whole new
// file's bytes (a fresh Uint8Array), JSON text or a boolean out. A failure
// answers an Error object that errors.js throws (see marshal.h).
//
// Arguments arrive as plain JavaScript values and are checked here, so a
// wrong type or an out-of-range number is refused with a sentence instead
// of being coerced into some other page's number.

#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bindings/marshal.h"
#include "vaxo_pdf/pdf.h"
#include "vaxo_pdf/random.h"

// Fills out[0..size) from the platform's secure generator
// (crypto.getRandomValues, in browsers, workers and Node alike). Answers 0
// when there is none or it refuses: a JavaScript exception must not unwind
// through the C++ frames of the protect call.
EM_JS(int, pendra_secure_random, (uint8_t* out, size_t size), {
    try {
        var source = globalThis.crypto;
        var start = out >>> 0;
        var total = size >>> 0;
        for (var done = 0; done < total;) {
            // getRandomValues serves at most 65,536 bytes a call.
            var chunk = new Uint8Array(Math.min(total - done, 65536));
            source.getRandomValues(chunk);
            HEAPU8.set(chunk, start + done);
            chunk.fill(0);
            done += chunk.length;
        }
        return 1;
    } catch (e) {
        return 0;
    }
});

using namespace bindings;
using emscripten::val;

namespace {

// Protecting draws keys and salts first and then initialisation vectors in
// batches, one per string and stream, so how many bytes a file needs is known
// only while it is written: a pool gathered beforehand would run dry on a
// large file. Each request is answered straight from the platform's
// generator instead; nothing is ever derived from earlier output.
class SecureRandom : public vaxo_pdf::Random {
public:
    bool fill(std::span<std::uint8_t> out) override {
        return out.empty() || pendra_secure_random(out.data(), out.size()) != 0;
    }
};

constexpr double kMaxObject = 4294967295.0;  // object numbers are 32-bit here
constexpr double kMaxGeneration = 65535.0;

// Collects the checked arguments of one call; the first refusal is kept.
class Args {
public:
    explicit Args(const char* call) : call_(call) {}

    bool ok() const { return !failure_; }
    val error() const { return js_error(failure_->message); }

    vaxo_core::Bytes bytes(const val& v) { return take(bytes_in(v, call_), vaxo_core::Bytes()); }
    std::string text(const val& v, const char* what) { return take(text_in(v, call_, what), std::string()); }
    double number(const val& v, const char* what) { return take(number_in(v, call_, what), 0.0); }
    std::uint32_t object(const val& v, const char* what) {
        return static_cast<std::uint32_t>(take(whole_in(v, 0, kMaxObject, call_, what), 0.0));
    }
    std::uint16_t generation(const val& v, const char* what) {
        return static_cast<std::uint16_t>(take(whole_in(v, 0, kMaxGeneration, call_, what), 0.0));
    }
    int whole(const val& v, const char* what) {
        return static_cast<int>(take(whole_in(v, INT_MIN, INT_MAX, call_, what), 0.0));
    }
    template <std::size_t N>
    std::array<double, N> numbers(const val& v, const char* what) {
        std::array<double, N> out{};
        std::vector<double> got = take(numbers_in(v, N, call_, what), std::vector<double>());
        std::copy_n(got.begin(), std::min(N, got.size()), out.begin());
        return out;
    }

private:
    template <class T>
    T take(vaxo_core::Result<T> r, T fallback) {
        if (r) return std::move(*r);
        if (!failure_) failure_ = r.error();
        return fallback;
    }

    const char* call_;
    std::optional<vaxo_core::Error> failure_;
};

vaxo_pdf::Span span(const vaxo_core::Bytes& b) {
    return vaxo_pdf::Span(b.data(), b.size());
}

val pdf_locked(const val& bytes) {
    return guarded([&] {
        Args a("pdf_locked");
        auto in = a.bytes(bytes);
        if (!a.ok()) return a.error();
        return val(vaxo_pdf::pdf_locked(span(in)));
    });
}

val pdf_unlock(const val& bytes, const val& password) {
    return guarded([&] {
        Args a("pdf_unlock");
        auto in = a.bytes(bytes);
        auto pw = a.text(password, "the password as text");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_unlock(span(in), pw));
    });
}

val pdf_protect(const val& bytes, const val& password) {
    return guarded([&] {
        Args a("pdf_protect");
        auto in = a.bytes(bytes);
        auto pw = a.text(password, "the password as text");
        if (!a.ok()) return a.error();
        SecureRandom random;
        return bytes_or_error(vaxo_pdf::pdf_protect(span(in), pw, random));
    });
}

val pdf_add_note(const val& bytes, const val& page_num, const val& page_gen, const val& x, const val& y,
                 const val& text, const val& author, const val& date) {
    return guarded([&] {
        Args a("pdf_add_note");
        auto in = a.bytes(bytes);
        auto num = a.object(page_num, "the page's object number");
        auto gen = a.generation(page_gen, "the page's generation");
        auto px = a.number(x, "x as a number");
        auto py = a.number(y, "y as a number");
        auto t = a.text(text, "the note's text");
        auto who = a.text(author, "the author as text");
        auto when = a.text(date, "the date as text");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_add_note(span(in), num, gen, px, py, t, who, when));
    });
}

val pdf_edit_note(const val& bytes, const val& note_num, const val& note_gen, const val& text, const val& date) {
    return guarded([&] {
        Args a("pdf_edit_note");
        auto in = a.bytes(bytes);
        auto num = a.object(note_num, "the note's object number");
        auto gen = a.generation(note_gen, "the note's generation");
        auto t = a.text(text, "the note's text");
        auto when = a.text(date, "the date as text");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_edit_note(span(in), num, gen, t, when));
    });
}

val pdf_remove_note(const val& bytes, const val& page_num, const val& page_gen, const val& note_num) {
    return guarded([&] {
        Args a("pdf_remove_note");
        auto in = a.bytes(bytes);
        auto page = a.object(page_num, "the page's object number");
        auto gen = a.generation(page_gen, "the page's generation");
        auto note = a.object(note_num, "the note's object number");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_remove_note(span(in), page, gen, note));
    });
}

val pdf_rotate(const val& bytes, const val& page_num, const val& page_gen, const val& degrees) {
    return guarded([&] {
        Args a("pdf_rotate");
        auto in = a.bytes(bytes);
        auto num = a.object(page_num, "the page's object number");
        auto gen = a.generation(page_gen, "the page's generation");
        auto turn = a.whole(degrees, "the degrees as a whole number");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_rotate(span(in), num, gen, turn));
    });
}

val pdf_replace_text(const val& bytes, const val& page_num, const val& page_gen, const val& cover,
                     const val& cover_colour, const val& text_colour, const val& matrix, const val& font,
                     const val& text) {
    return guarded([&] {
        Args a("pdf_replace_text");
        auto in = a.bytes(bytes);
        auto num = a.object(page_num, "the page's object number");
        auto gen = a.generation(page_gen, "the page's generation");
        vaxo_pdf::TextFix fix;
        fix.cover = a.numbers<8>(cover, "the cover's corners as 8 numbers");
        fix.cover_colour = a.numbers<3>(cover_colour, "the cover colour as 3 numbers");
        fix.text_colour = a.numbers<3>(text_colour, "the text colour as 3 numbers");
        fix.matrix = a.numbers<6>(matrix, "the text matrix as 6 numbers");
        fix.font = a.text(font, "the font name as text");
        fix.text = a.text(text, "the new text");
        if (!a.ok()) return a.error();
        return bytes_or_error(vaxo_pdf::pdf_replace_text(span(in), num, gen, fix));
    });
}

val pdf_info(const val& bytes, const val& password) {
    return guarded([&] {
        Args a("pdf_info");
        auto in = a.bytes(bytes);
        auto pw = a.text(password, "the password as text");
        if (!a.ok()) return a.error();
        auto info = vaxo_pdf::pdf_info(span(in), pw);
        return info ? val(*info) : js_error(info.message());
    });
}

}  // namespace

EMSCRIPTEN_BINDINGS(pendra_pdf) {
    using emscripten::function;
    function("pdf_locked", &pdf_locked);
    function("pdf_unlock", &pdf_unlock);
    function("pdf_protect", &pdf_protect);
    function("pdf_add_note", &pdf_add_note);
    function("pdf_edit_note", &pdf_edit_note);
    function("pdf_remove_note", &pdf_remove_note);
    function("pdf_rotate", &pdf_rotate);
    function("pdf_replace_text", &pdf_replace_text);
    function("pdf_info", &pdf_info);
}
