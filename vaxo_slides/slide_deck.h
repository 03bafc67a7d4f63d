// The object the interface holds for one open presentation: always a deck
// (a new one at first), replaced only by a successful open. Every call takes
// and answers plain values, so the bindings only translate types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vaxo_slides/deck.h"
#include "vaxo_slides/slide_edit.h"

namespace vaxo_slides {

class SlideDeck {
public:
    explicit SlideDeck(std::string_view theme = "clean");

    // Opens PPTX, PPTM, PPSX (and POTX read as a presentation); keeps the current deck on failure.
    vaxo_core::Status open(std::span<const std::uint8_t> bytes);
    std::string info() const { return deck_.info(); }
    Result<Bytes> save() { return deck_.save(); }
    Result<Bytes> snapshot() const { return deck_.snapshot(); }
    std::string slide(int index, bool edit) const;

    Result<int> add_slide(int position, int layout_index) { return deck_.add_slide(position, layout_index); }
    Result<int> duplicate_slide(int index) { return deck_.duplicate_slide(index); }
    vaxo_core::Status delete_slide(int index) { return deck_.delete_slide(index); }
    vaxo_core::Status move_slide(int from, int to) { return deck_.move_slide(from, to); }
    Result<std::string> notes(int index) const { return deck_.notes(index); }
    vaxo_core::Status set_notes(int index, std::string_view text) { return deck_.set_notes(index, text); }
    bool undo() { return deck_.undo(); }
    bool redo() { return deck_.redo(); }
    void touch() { deck_.touch(); }
    std::optional<Bytes> media(std::string_view name) const { return deck_.media(name); }

    // Replaces the deck with a template deck; keeps the current deck on failure.
    vaxo_core::Status use_template(std::string_view name);

    Result<std::string> text(int slide, int shape_id) const { return shape_text(deck_, slide, shape_id); }
    vaxo_core::Status set_text(int slide, int shape_id, std::string_view text) {
        return vaxo_slides::set_text(deck_, slide, shape_id, text);
    }
    Result<int> add_table(int slide, int rows, int columns, double x, double y, double w, double h) {
        return vaxo_slides::add_table(deck_, slide, rows, columns, x, y, w, h);
    }
    Result<std::string> cell_text(int slide, int table_id, int row, int column) const {
        return vaxo_slides::cell_text(deck_, slide, table_id, row, column);
    }
    vaxo_core::Status set_cell_text(int slide, int table_id, int row, int column, std::string_view text) {
        return vaxo_slides::set_cell_text(deck_, slide, table_id, row, column, text);
    }

    const Deck& deck() const { return deck_; }

private:
    Deck deck_;
};

}  // namespace vaxo_slides
