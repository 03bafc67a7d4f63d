// Shaping: the Text and Mark pieces of a paragraph become glyph runs, each
// in one face, with advances in points. A character the run's face lacks
// is drawn from the east-Asian font, as the Unicode equivalent of a
// symbol-font code point, or from a fallback face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/pieces.h"
#include "vaxo_core/fonts/font_match.h"
#include "vaxo_core/fonts/font_store.h"

namespace engine::layout {

struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t offset = 0;  // model offset of its cluster
    float advance = 0;         // points, scale applied
    float dx = 0;              // points
};

struct ShapedRun {
    std::size_t glyph_begin = 0, glyph_end = 0;  // into Shaped::glyphs
    std::optional<std::size_t> face;             // none when no face is loaded at all
    bool synthetic_bold = false, synthetic_italic = false;
    float size = 0;   // after superscript and subscript scaling
    float shift = 0;  // baseline shift, positive up
    std::uint32_t props = 0;
    std::size_t first = 0, last = 0;  // model offsets, inclusive
    bool inserted = false, deleted = false;
    bool rtl = false;
    bool mark = false;  // a note mark or field value: one offset
};

struct Shaped {
    std::vector<ShapedGlyph> glyphs;
    std::vector<ShapedRun> runs;
    // Bidirectional level of every offset of the paragraph (shape only):
    // odd runs right to left.
    std::vector<std::uint8_t> levels;
};

// A glyph's advance in points on the grid text is measured on: 8640 dpi,
// six steps to the twip, each glyph rounded to the nearest step. Word
// processors lay text out on this grid; a line summed from unrounded
// advances differs from theirs by a few hundredths of a point, enough to
// move a break that falls that close to the margin.
float snap_advance(float points);

// The Unicode character a symbol-font private-use code point stands for;
// the character itself when there is none.
char32_t symbol_equivalent(char32_t ch);

// Size and baseline shift of a run after superscript, subscript and
// raised or lowered position.
void run_size(const styles::CharProps& props, float& size, float& shift);

// Appends the runs of every Text and Mark piece to `out`. Complex-script
// text (by its characters, or in runs marked w:rtl or w:cs) is set with the
// run's complex-script font, size, bold and italic; right-to-left text is
// shaped right to left, its glyphs in visual order (left to right on the
// page). Text without a direction of its own follows `rtl_paragraph`.
void shape(vaxo_core::fonts::FontStore& store, const Pieces& pieces, Shaped& out, bool rtl_paragraph = false);

// Shapes a text that is not part of the paragraph's offsets (a numbering
// label, a pilcrow): every glyph gets `offset`.
void shape_text(vaxo_core::fonts::FontStore& store, std::u32string_view text, const styles::CharProps& props,
                std::uint32_t props_index, std::size_t offset, Shaped& out);

}  // namespace engine::layout
