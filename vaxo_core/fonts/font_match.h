// Choosing faces: a family with its bold and italic asked for, with
// substitutes when the family is missing (Windows families reach the
// metric-compatible free fonts a Linux machine has), and fallback faces for
// characters the chosen face cannot show. Missing families are requested
// from the store so the interface can supply them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vaxo_core/fonts/font_store.h"

namespace vaxo_core::fonts {

struct FaceChoice {
    std::size_t face = 0;
    bool synthetic_bold = false;
    bool synthetic_italic = false;
};

// The families tried, in order, when `family` is not loaded (lower-cased
// lookup); empty for a family we know nothing about.
std::span<const std::string_view> substitutes(std::string_view family);

// The best face of a loaded family: 2 points for matching boldness, 1 for
// matching italics, a later face winning ties. None when the family has no
// face.
std::optional<std::size_t> pick(const FontStore& store, std::string_view family, bool bold, bool italic);

// The face for a run's family: the family itself, else its first loaded
// substitute, else the best face at hand. Missing families on the way are
// requested. None only when the store has no face at all. Answers go
// through the store's resolve cache.
std::optional<FaceChoice> resolve(FontStore& store, std::string_view family, bool bold, bool italic);

// Whether `family` or one of its substitutes is loaded: false when
// resolve would fall back to an unrelated face at hand.
bool available(const FontStore& store, std::string_view family);

// A face that has `ch`: the fallback families in order (requesting the
// missing ones), then every loaded face in load order. None when no face
// has it.
std::optional<FaceChoice> fallback_for(FontStore& store, char32_t ch, bool bold, bool italic);

}  // namespace vaxo_core::fonts
