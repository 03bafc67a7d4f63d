// The slide description the painter draws: a slide flattened together with
// its layout, master and theme into items with absolute positions in points,
// resolved colours and resolved text properties.
#pragma once

#include <string>

#include "vaxo_slides/deck.h"

namespace vaxo_slides {

// JSON text of one slide; "null" when the index names no slide. `edit`
// shows placeholder prompts and empty footers (the editor view).
std::string slide_json(const Deck& deck, int index, bool edit);

}  // namespace vaxo_slides
