// The built-in new presentation in one of the looks "clean" (also any
// unknown name), "dark", "paper" and "bold".
#pragma once

#include <string_view>

#include "vaxo_slides/deck.h"

namespace vaxo_slides {

Bytes blank_package(std::string_view theme);
Result<Deck> blank_deck(std::string_view theme);

}  // namespace vaxo_slides
