// The Slides engine as the interface sees it: class SlideDeck, one per open
// presentation. Every method answers a value, and a failure an Error object
// that errors.js throws once C++ has returned (see marshal.h for why).
//
// Arguments arrive as plain JavaScript values and are checked here, so a
// wrong type or a fractional index is refused with a sentence instead of
// being coerced into some other slide's number.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <climits>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "bindings/marshal.h"
#include "vaxo_slides/slide_deck.h"

using namespace bindings;
using emscripten::val;
using vaxo_slides::SlideDeck;

namespace {

// ------------------------------------------------------------ construction

// A constructor cannot answer an Error value, so these throw from
// JavaScript, but only once every C++ object of theirs is gone.
const char* kNoMemory = "There is not enough memory to start the presentation engine.";
// Both sentences are static, as throw_js_error requires, and both constructors share them.
const char* kInternal = "The presentation engine could not start because of an internal error.";

SlideDeck* make_deck() {
    // As in make_book, failure is only recorded in the catch blocks. The throw comes after them,
    // once the caught C++ exception is already destroyed.
    const char* failure = nullptr;
    try {
        return new SlideDeck();
    } catch (const std::bad_alloc&) {
        failure = kNoMemory;
    } catch (...) {
        failure = kInternal;
    }
    throw_js_error(failure);
    return nullptr;
}

// `theme` is taken by value and moved into this frame: the caller's copy
// would otherwise keep its handle (and the JavaScript value) for good when
// the throw below skips its destructor.
SlideDeck* make_themed_deck(val theme) {
    // This default sentence is the answer for a theme that is not a string. The catch blocks
    // replace it when making the deck fails instead.
    const char* failure = "The call SlideDeck needs the theme name as text.";
    {
        // The inner block closes before the throw, so name's destructor runs and releases the
        // JavaScript value before JavaScript unwinds this frame.
        const val name = std::move(theme);
        if (name.isString()) {
            try {
                return new SlideDeck(name.as<std::string>());
            } catch (const std::bad_alloc&) {
                failure = kNoMemory;
            } catch (...) {
                failure = kInternal;
            }
        }
    }
    // This is reached either for a non-string theme or for a SlideDeck that could not be made.
    throw_js_error(failure);
    return nullptr;
}

// ---------------------------------------------------------------- helpers

// An index or position as the engine's int. Out-of-range values within int
// are the engine's to refuse, with its own sentence.
Result<int> index_in(const val& arg, const char* call, const char* what) {
    // Unlike the sheet bindings' index_in, negative values pass this check. For example, -1
    // reaches the engine as int -1, while 2.5 or 2147483648 are refused here.
    auto v = whole_in(arg, INT_MIN, INT_MAX, call, what);
    if (!v) return v.error();
    return static_cast<int>(*v);
}

// This answers undefined on success and an Error with the engine's sentence on failure. It is used
// by every editing call that answers a Status.
val done_or_error(const vaxo_core::Status& status) {
    return status ? val::undefined() : js_error(status.message());
}

// For add_slide, duplicate_slide and add_table, success answers the engine's int as a JavaScript
// number.
val number_or_error(const Result<int>& result) {
    return result ? val(*result) : js_error(result.message());
}

// ------------------------------------------------------------ the methods

val deck_open(SlideDeck& d, const val& bytes) {
    return guarded([&] {
        // The bytes are copied into module memory first. The span handed to open points into that
        // copy, which lives until this lambda returns.
        auto in = bytes_in(bytes, "open");
        if (!in) return js_error(in.message());
        return done_or_error(d.open(std::span<const std::uint8_t>(*in)));
    });
}

val deck_info(SlideDeck& d) {
    return guarded([&] { return val(d.info()); });
}

val deck_slide(SlideDeck& d, const val& index, const val& edit) {
    return guarded([&] {
        // The index is checked before the flag, so when both are wrong the index's sentence is the
        // one answered.
        auto i = index_in(index, "slide", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        auto e = flag_in(edit, "slide", "the editing view as true or false");
        if (!e) return js_error(e.message());
        // slide answers a plain value that val converts. Only a thrown exception becomes an Error,
        // through guarded.
        return val(d.slide(*i, *e));
    });
}

val deck_save(SlideDeck& d) {
    return guarded([&] { return bytes_or_error(d.save()); });
}

val deck_snapshot(SlideDeck& d) {
    return guarded([&] { return bytes_or_error(d.snapshot()); });
}

val deck_add_slide(SlideDeck& d, const val& position, const val& layout) {
    return guarded([&] {
        // position and layout have separate sentences, so a refusal names the wrong one. Their
        // ranges within int are left to add_slide.
        auto at = index_in(position, "add_slide", "the position as a whole number");
        if (!at) return js_error(at.message());
        auto look = index_in(layout, "add_slide", "the layout's index as a whole number");
        if (!look) return js_error(look.message());
        return number_or_error(d.add_slide(*at, *look));
    });
}

val deck_duplicate_slide(SlideDeck& d, const val& index) {
    return guarded([&] {
        auto i = index_in(index, "duplicate_slide", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        return number_or_error(d.duplicate_slide(*i));
    });
}

val deck_delete_slide(SlideDeck& d, const val& index) {
    return guarded([&] {
        auto i = index_in(index, "delete_slide", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        return done_or_error(d.delete_slide(*i));
    });
}

val deck_move_slide(SlideDeck& d, const val& from, const val& to) {
    return guarded([&] {
        // a and b are the two checked arguments here, the slide's current index and its target
        // index. The deck itself is d.
        auto a = index_in(from, "move_slide", "the slide's index as a whole number");
        if (!a) return js_error(a.message());
        auto b = index_in(to, "move_slide", "the new index as a whole number");
        if (!b) return js_error(b.message());
        return done_or_error(d.move_slide(*a, *b));
    });
}

val deck_notes(SlideDeck& d, const val& index) {
    return guarded([&] {
        auto i = index_in(index, "notes", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        // notes answers a Result. Its text becomes a JavaScript string, and a failure keeps the
        // engine's sentence.
        auto text = d.notes(*i);
        return text ? val(*text) : js_error(text.message());
    });
}

val deck_set_notes(SlideDeck& d, const val& index, const val& text) {
    return guarded([&] {
        auto i = index_in(index, "set_notes", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        auto t = text_in(text, "set_notes", "the notes as text");
        if (!t) return js_error(t.message());
        return done_or_error(d.set_notes(*i, *t));
    });
}

val deck_undo(SlideDeck& d) {
    // The engine's undo result is passed back unchanged. redo below works the same way.
    return guarded([&] { return val(d.undo()); });
}

val deck_redo(SlideDeck& d) {
    return guarded([&] { return val(d.redo()); });
}

val deck_touch(SlideDeck& d) {
    // touch answers nothing, so undefined is answered after it.
    return guarded([&] { d.touch(); return val::undefined(); });
}

// null, not an Error, for a name that is no picture in the package: a
// missing picture is an ordinary answer, drawn as a gap.
val deck_media(SlideDeck& d, const val& name) {
    // A name that is not a string is still an Error. Only a string name for which media finds no
    // bytes answers null.
    return guarded([&] {
        auto n = text_in(name, "media", "the picture's part name as text");
        if (!n) return js_error(n.message());
        auto bytes = d.media(*n);
        // bytes_out copies the picture into a fresh array, so the answer stays valid after the
        // engine's buffer is freed.
        return bytes ? bytes_out(*bytes) : val::null();
    });
}

// ---------------------------------------------------------- slide editing

val deck_text(SlideDeck& d, const val& slide, const val& shape) {
    return guarded([&] {
        auto i = index_in(slide, "text", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        // The shape's id goes through the same int check as an index, so a negative id is passed
        // on to the engine.
        auto id = index_in(shape, "text", "the shape's id as a whole number");
        if (!id) return js_error(id.message());
        // A failure from text keeps the engine's sentence rather than a binding one.
        auto text = d.text(*i, *id);
        return text ? val(*text) : js_error(text.message());
    });
}

val deck_set_text(SlideDeck& d, const val& slide, const val& shape, const val& text) {
    return guarded([&] {
        auto i = index_in(slide, "set_text", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        auto id = index_in(shape, "set_text", "the shape's id as a whole number");
        if (!id) return js_error(id.message());
        // The text is checked last, after both numbers, so wrong numbers are reported ahead of
        // wrong text.
        auto t = text_in(text, "set_text", "the text as text");
        if (!t) return js_error(t.message());
        return done_or_error(d.set_text(*i, *id, *t));
    });
}

val deck_add_table(SlideDeck& d, const val& slide, const val& rows, const val& columns, const val& x, const val& y,
                   const val& w, const val& h) {
    return guarded([&] {
        auto i = index_in(slide, "add_table", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        // The row and column counts share index_in, so 0 or a negative count is not refused here
        // and is left to add_table.
        auto r = index_in(rows, "add_table", "the number of rows as a whole number");
        if (!r) return js_error(r.message());
        auto c = index_in(columns, "add_table", "the number of columns as a whole number");
        if (!c) return js_error(c.message());
        // x, y, w and h share one sentence and may be any finite number, negatives included. NaN
        // or Infinity in any of them is refused.
        double f[4];
        const val* args[4] = {&x, &y, &w, &h};
        for (int k = 0; k < 4; ++k) {
            auto v = number_in(*args[k], "add_table", "the position and size in points as numbers");
            if (!v) return js_error(v.message());
            f[k] = *v;
        }
        // Success answers the engine's int through number_or_error.
        return number_or_error(d.add_table(*i, *r, *c, f[0], f[1], f[2], f[3]));
    });
}

val deck_cell_text(SlideDeck& d, const val& slide, const val& table, const val& row, const val& column) {
    return guarded([&] {
        // The four numbers are checked in order (slide, table, row, column), and the first refusal
        // is the one answered.
        auto i = index_in(slide, "cell_text", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        auto id = index_in(table, "cell_text", "the table's id as a whole number");
        if (!id) return js_error(id.message());
        auto r = index_in(row, "cell_text", "the row as a whole number");
        if (!r) return js_error(r.message());
        auto c = index_in(column, "cell_text", "the column as a whole number");
        if (!c) return js_error(c.message());
        // A failure from cell_text keeps the engine's sentence, and success answers the cell's
        // text as a JavaScript string.
        auto text = d.cell_text(*i, *id, *r, *c);
        return text ? val(*text) : js_error(text.message());
    });
}

val deck_set_cell_text(SlideDeck& d, const val& slide, const val& table, const val& row, const val& column,
                       const val& text) {
    return guarded([&] {
        auto i = index_in(slide, "set_cell_text", "the slide's index as a whole number");
        if (!i) return js_error(i.message());
        auto id = index_in(table, "set_cell_text", "the table's id as a whole number");
        if (!id) return js_error(id.message());
        auto r = index_in(row, "set_cell_text", "the row as a whole number");
        if (!r) return js_error(r.message());
        auto c = index_in(column, "set_cell_text", "the column as a whole number");
        if (!c) return js_error(c.message());
        // The text is checked only after all four numbers have passed.
        auto t = text_in(text, "set_cell_text", "the text as text");
        if (!t) return js_error(t.message());
        return done_or_error(d.set_cell_text(*i, *id, *r, *c, *t));
    });
}

// Replaces the deck with a template deck ("project", "pitch", "lesson").
val deck_template(SlideDeck& d, const val& name) {
    return guarded([&] {
        // Any string passes here. Whether it names a known template is left to use_template, whose
        // Status decides the answer.
        auto n = text_in(name, "template", "the template's name as text");
        if (!n) return js_error(n.message());
        return done_or_error(d.use_template(*n));
    });
}

}  // namespace

EMSCRIPTEN_BINDINGS(pendra_slides) {
    // There are two constructors, new SlideDeck() and new SlideDeck(theme), and embind picks
    // between them by argument count. A single argument that is not a string therefore reaches
    // make_themed_deck and is refused there.
    emscripten::class_<SlideDeck>("SlideDeck")
        .constructor(&make_deck, emscripten::allow_raw_pointers())
        .constructor(&make_themed_deck, emscripten::allow_raw_pointers())
        .function("open", &deck_open)
        .function("info", &deck_info)
        .function("slide", &deck_slide)
        .function("save", &deck_save)
        .function("snapshot", &deck_snapshot)
        .function("add_slide", &deck_add_slide)
        .function("duplicate_slide", &deck_duplicate_slide)
        .function("delete_slide", &deck_delete_slide)
        .function("move_slide", &deck_move_slide)
        .function("notes", &deck_notes)
        .function("set_notes", &deck_set_notes)
        .function("undo", &deck_undo)
        .function("redo", &deck_redo)
        .function("touch", &deck_touch)
        .function("media", &deck_media)
        .function("text", &deck_text)
        .function("set_text", &deck_set_text)
        .function("add_table", &deck_add_table)
        .function("cell_text", &deck_cell_text)
        .function("set_cell_text", &deck_set_cell_text)
        .function("template", &deck_template);
}
