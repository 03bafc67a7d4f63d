// Font files from anywhere: adding one must never crash, hang or read out
// of bounds, whatever its directory, tables or collection header claim.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vaxo_core/fonts/font_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vaxo_core::fonts::FontStore store;
    store.add(std::span<const std::uint8_t>(data, size));
    for (std::size_t i = 0; i < store.face_count(); ++i) {
        const vaxo_core::fonts::Face& face = *store.face(i);
        for (char32_t ch : {U'a', U'o', U'\u2022', U'\uF0B7'}) {
            if (auto glyph = face.glyph(ch)) {
                (void)face.advance(*glyph);
                (void)face.glyph_path(*glyph);
            }
        }
        (void)face.glyph_path(0);
    }
    return 0;
}
