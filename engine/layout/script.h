// What a character's script asks of layout: whether it is complex-script
// text (set with the run's complex-script font, size, bold and italic) and
// which way it runs. Characters without a script of their own (spaces,
// digits, punctuation, symbols) take both from their neighbours.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::layout {

// One flag (0 or 1) per character.
using Flags = std::vector<std::uint8_t>;

enum class ScriptKind : std::uint8_t { Neutral, Other, Complex };

// Arabic, Hebrew, Syriac, Thaana, N'Ko, the Indic scripts, Thai, Lao,
// Tibetan, Myanmar and Khmer are complex; letters of other scripts are
// Other; everything without a script is Neutral.
ScriptKind script_kind(char32_t ch);

// Combining marks that sit on the letter before them (Latin, Cyrillic,
// Hebrew, Arabic, Syriac, Thaana, N'Ko diacritics).
bool combining_mark(char32_t ch);

enum class BidiClass : std::uint8_t { Neutral, Ltr, Rtl, Number };

// Strong direction of a character: right-to-left letters (Hebrew, Arabic
// and the scripts near them), left-to-right letters, digits (which always
// run left to right inside), and the rest.
BidiClass bidi_class(char32_t ch);

// Per character of `text`: true for complex-script text. Neutral
// characters follow the script before them, or at the start the first
// script after them; `forced` (one flag per character, may be empty)
// marks characters of runs that ask for complex-script formatting.
void complex_flags(std::u32string_view text, const Flags& forced, Flags& out);

// Per character of `text`, its bidirectional level: 0 or 2 for text
// running left to right, 1 for text running right to left. Letters go
// their own way; digits run left to right, at level 2 unless left-to-right
// text comes before them in a left-to-right paragraph; a separator between
// two digits and a percent or currency sign next to digits go with them
// ("2005-2006", "25%"), except that after Arabic letters (where digits
// are Arabic numbers) only a comma, point, slash or colon joins two
// numbers and a percent sign stays apart. A neutral between
// two right-to-left neighbours (digits count as such, unless they follow
// left-to-right text) runs right to left, between two left-to-right ones
// left to right, and otherwise the paragraph's way, or right to left
// where `rtl_base` (one flag per character, may be empty) marks a
// right-to-left run.
// `rtl_paragraph` sets the paragraph level: 1 instead of 0.
void bidi_levels(std::u32string_view text, const Flags& rtl_base, bool rtl_paragraph, Flags& out);

}  // namespace engine::layout
