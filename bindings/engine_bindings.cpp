// The Write engine as the interface sees it: class Engine and version().
// Every method answers a value, and a failure an Error object that
// errors.js throws once C++ has returned (see marshal.h for why).

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "bindings/marshal.h"
#include "engine/document/engine.h"

using namespace bindings;
using emscripten::val;
using engine::document::Engine;

namespace {

// ---------------------------------------------------------------- Engine

// A constructor cannot answer an Error value, but nothing needs cleaning up
// here once the C++ exception is caught, so it can throw directly.
Engine* make_engine() {
    const char* failure = nullptr;
    try {
        return new Engine();
    } catch (const std::bad_alloc&) {
        failure = "There is not enough memory to start the document engine.";
    } catch (...) {
        failure = "The document engine could not start because of an internal error.";
    }
    throw_js_error(failure);
    return nullptr;
}

val engine_open(Engine& e, const val& bytes, const std::string& name) {
    return guarded([&] {
        auto in = bytes_in(bytes, "open");
        if (!in) return js_error(in.message());
        auto status = e.open(std::span<const std::uint8_t>(*in), name);
        return status ? val::undefined() : js_error(status.message());
    });
}

val engine_new_document(Engine& e) {
    return guarded([&] { e.new_document(); return val::undefined(); });
}

val engine_save(Engine& e) {
    return guarded([&] { return bytes_or_error(e.save()); });
}

val engine_save_as(Engine& e, const std::string& format, const std::string& base_name) {
    return guarded([&] { return bytes_or_error(e.save_as(format, base_name)); });
}

val engine_snapshot(Engine& e) {
    return guarded([&] { return bytes_or_error(e.snapshot()); });
}

val engine_is_modified(Engine& e) {
    return guarded([&] { return val(e.is_modified()); });
}

val engine_set_modified(Engine& e, bool modified) {
    return guarded([&] { e.set_modified(modified); return val::undefined(); });
}

val engine_relayout(Engine& e) {
    return guarded([&] { e.relayout(); return val::undefined(); });
}

val engine_page_count(Engine& e) {
    return guarded([&] { return val(e.page_count()); });
}

val engine_state(Engine& e) {
    return guarded([&] { return val(e.state()); });
}

val engine_end_typing(Engine& e) {
    return guarded([&] { e.end_typing(); return val::undefined(); });
}

val engine_set_author(Engine& e, const std::string& name) {
    return guarded([&] { e.set_author(name); return val::undefined(); });
}

val engine_image(Engine& e, const std::string& part_name) {
    return guarded([&] { return bytes_out(e.image(part_name)); });
}

val engine_add_font(Engine& e, const val& bytes) {
    return guarded([&] {
        auto in = bytes_in(bytes, "add_font");
        if (!in) return js_error(in.message());
        return val(e.add_font(std::span<const std::uint8_t>(*in)));
    });
}

val engine_font_unavailable(Engine& e, const std::string& family) {
    return guarded([&] { e.font_unavailable(family); return val::undefined(); });
}

val engine_wanted_fonts(Engine& e) {
    return guarded([&] { return val(e.wanted_fonts()); });
}

val engine_has_font(Engine& e, const std::string& family) {
    return guarded([&] { return val(e.has_font(family)); });
}

val engine_font_families(Engine& e) {
    return guarded([&] { return val(e.font_families()); });
}

// Face indexes and glyph ids are whole numbers; anything else names no face
// (so units per em is the 1000 of an unknown face) and no outline.
bool whole_in_range(double v, double hi) {
    return std::isfinite(v) && v >= 0 && v <= hi && v == std::floor(v);
}

val engine_units_per_em(Engine& e, double face) {
    return guarded([&] { return val(e.units_per_em(whole_in_range(face, INT_MAX) ? static_cast<int>(face) : -1)); });
}

val engine_glyph_path(Engine& e, double face, double glyph) {
    return guarded([&] {
        if (!whole_in_range(face, INT_MAX) || !whole_in_range(glyph, 0xFFFF)) return val(std::string());
        return val(e.glyph_path(static_cast<int>(face), static_cast<int>(glyph)));
    });
}

// ---------------------------------------------------------------- pages

// Page indexes, offsets and points come from arithmetic in the interface.
// A NaN, an infinity or a fraction there is a slip of the moment, not a
// request: like other bad input to these calls it is ignored, never turned
// into some other page or offset by truncation.

// A page index as the engine takes it; anything but a whole number in range
// becomes -1, which names no page.
int page_index(double page) {
    return whole_in_range(page, INT_MAX) ? static_cast<int>(page) : -1;
}

// Points further out than any page could reach are as meaningless as NaN.
bool usable_point(double x, double y) {
    constexpr double kFar = 1e7;
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < kFar && std::fabs(y) < kFar;
}

bool usable_offset(double offset) {
    return whole_in_range(offset, INT_MAX);
}

val engine_page(Engine& e, double page) {
    return guarded([&] { return val(e.page(page_index(page))); });
}

val engine_table_boxes(Engine& e, double page) {
    return guarded([&] { return val(e.table_boxes(page_index(page))); });
}

val engine_click(Engine& e, double page, double x, double y, bool extend) {
    return guarded([&] {
        if (usable_point(x, y)) e.click(page_index(page), static_cast<float>(x), static_cast<float>(y), extend);
        return val::undefined();
    });
}

val engine_select_word(Engine& e, double page, double x, double y) {
    return guarded([&] {
        if (usable_point(x, y)) e.select_word(page_index(page), static_cast<float>(x), static_cast<float>(y));
        return val::undefined();
    });
}

val engine_select_paragraph(Engine& e, double page, double x, double y) {
    return guarded([&] {
        if (usable_point(x, y)) e.select_paragraph(page_index(page), static_cast<float>(x), static_cast<float>(y));
        return val::undefined();
    });
}

val engine_select_range(Engine& e, const std::string& path_json, double start, double end) {
    return guarded([&] {
        if (usable_offset(start) && usable_offset(end)) e.select_range(path_json, static_cast<int>(start), static_cast<int>(end));
        return val::undefined();
    });
}

val engine_move_caret(Engine& e, const std::string& unit, bool extend, double view_height) {
    return guarded([&] {
        // A view of unknown height pages by nothing rather than by NaN.
        const float height = std::isfinite(view_height) && view_height > 0 && view_height < 1e7 ? static_cast<float>(view_height) : 0.0f;
        e.move_caret(unit, extend, height);
        return val::undefined();
    });
}

val engine_go_to(Engine& e, const std::string& path_json) {
    return guarded([&] { e.go_to(path_json); return val::undefined(); });
}

val engine_story_at(Engine& e, double page, double x, double y) {
    return guarded([&] {
        return val(usable_point(x, y) ? e.story_at(page_index(page), static_cast<float>(x), static_cast<float>(y)) : std::string());
    });
}

val engine_enter_story(Engine& e, const std::string& key, double page) {
    return guarded([&] { return val(e.enter_story(key, page_index(page))); });
}

val engine_leave_story(Engine& e) {
    return guarded([&] { e.leave_story(); return val::undefined(); });
}

val engine_object_at(Engine& e, double page, double x, double y) {
    return guarded([&] {
        return val(usable_point(x, y) ? e.object_at(page_index(page), static_cast<float>(x), static_cast<float>(y)) : std::string("null"));
    });
}

// The information calls all answer JSON text and cannot fail.
template <std::string (Engine::*Info)() const>
val engine_info(Engine& e) {
    return guarded([&] { return val((e.*Info)()); });
}

std::string version() {
    return PENDRA_VERSION;
}

}  // namespace

EMSCRIPTEN_BINDINGS(pendra_engine) {
    using emscripten::function;

    emscripten::class_<Engine>("Engine")
        .constructor(&make_engine, emscripten::allow_raw_pointers())
        .function("open", &engine_open)
        .function("new_document", &engine_new_document)
        .function("save", &engine_save)
        .function("save_as", &engine_save_as)
        .function("snapshot", &engine_snapshot)
        .function("is_modified", &engine_is_modified)
        .function("set_modified", &engine_set_modified)
        .function("relayout", &engine_relayout)
        .function("page_count", &engine_page_count)
        .function("state", &engine_state)
        .function("end_typing", &engine_end_typing)
        .function("set_author", &engine_set_author)
        .function("image", &engine_image)
        .function("page", &engine_page)
        .function("table_boxes", &engine_table_boxes)
        .function("click", &engine_click)
        .function("select_word", &engine_select_word)
        .function("select_paragraph", &engine_select_paragraph)
        .function("select_range", &engine_select_range)
        .function("move_caret", &engine_move_caret)
        .function("go_to", &engine_go_to)
        .function("story_at", &engine_story_at)
        .function("enter_story", &engine_enter_story)
        .function("leave_story", &engine_leave_story)
        .function("object_at", &engine_object_at)
        .function("add_font", &engine_add_font)
        .function("font_unavailable", &engine_font_unavailable)
        .function("wanted_fonts", &engine_wanted_fonts)
        .function("has_font", &engine_has_font)
        .function("font_families", &engine_font_families)
        .function("units_per_em", &engine_units_per_em)
        .function("glyph_path", &engine_glyph_path)
        .function("page_setup", &engine_info<&Engine::page_setup>)
        .function("page_sizes", &engine_info<&Engine::page_sizes>)
        .function("styles", &engine_info<&Engine::styles>)
        .function("outline", &engine_info<&Engine::outline>)
        .function("compat_notes", &engine_info<&Engine::compat_notes>)
        .function("reading", &engine_info<&Engine::reading>);

    function("version", &version);
}
