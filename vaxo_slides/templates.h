// The ready-made decks offered when a presentation is started from a
// template: "project", "pitch" and "lesson". Each is built from the built-in
// presentation with the deck's own editing calls, so it is exactly what a
// user could have made by hand.
#pragma once

#include <string_view>

#include "vaxo_slides/deck.h"

namespace vaxo_slides {

// A fresh deck (no undo history, not modified); "No such template." otherwise.
Result<Deck> template_deck(std::string_view name);
// The same deck as PPTX bytes.
Result<Bytes> template_bytes(std::string_view name);

}  // namespace vaxo_slides
