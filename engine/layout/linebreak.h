// Line break opportunities by the Unicode line breaking algorithm (UAX #14,
// Unicode 15.0, with the numeric tailoring that Unicode's own conformance
// test uses). Class tables are generated from the Unicode Character Database
// at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine::layout {

enum class BreakKind : std::uint8_t {
  Prohibited,  // the two characters stay on one line
  Allowed,     // a line may end here
  Mandatory,   // a line must end here (after a hard line break)
};

enum class LineBreakTailoring : std::uint8_t {
  // Paragraph layout: U+FFFC (which stands for an inline object) breaks
  // like a letter rather than as a contingent break, and a slash before
  // a letter allows no break.
  Layout,
  // The algorithm exactly as published, for conformance checks.
  None,
};

// Fills `out` with text.size() + 1 entries: entry i is the break before
// text[i]. Entry 0 is always Prohibited; entry text.size() is Mandatory for
// non-empty text. Reuses out's capacity, so callers that lay out many
// paragraphs can keep one vector. Code points outside Unicode break like
// unassigned ones.
void break_opportunities(std::u32string_view text, std::vector<BreakKind>& out,
                         LineBreakTailoring tailoring = LineBreakTailoring::Layout);

std::vector<BreakKind> break_opportunities(
    std::u32string_view text,
    LineBreakTailoring tailoring = LineBreakTailoring::Layout);

// Allows a break before and after the character at `offset` (an inline
// object) in the result of break_opportunities(text). Mandatory breaks stay
// mandatory, the start of the text stays unbreakable, and no break is opened
// right before a hard line break (a line would end at the object and the
// line break would make a second, empty one). Offsets past the text are
// ignored.
void allow_breaks_around(std::u32string_view text, std::span<BreakKind> breaks,
                         std::size_t offset);

}  // namespace engine::layout
