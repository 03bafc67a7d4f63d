// The object the interface holds for one open presentation: always a deck
// (a new one at first), replaced only by a successful open. Every call takes
// and answers plain values, so the bindings only translate types.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vaxo_slides/deck.h"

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

    const Deck& deck() const { return deck_; }

private:
    Deck deck_;
};

}  // namespace vaxo_slides
