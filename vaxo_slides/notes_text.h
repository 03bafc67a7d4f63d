// Speaker notes as plain text: reading and replacing the text of a notes
// page's body placeholder, and the built-in notes master and notes page
// used when a slide gets its first notes.
#pragma once

#include <string>
#include <string_view>

#include "vaxo_core/xml/xml.h"

namespace vaxo_slides {

// The body placeholder's paragraphs joined by line breaks; empty when there is none.
std::string notes_text(const vaxo_core::xml::XmlDoc& notes);
// Replaces the body placeholder's text, one paragraph per line, keeping the
// first paragraph's and first run's formatting. False when there is no body placeholder.
bool replace_notes_text(vaxo_core::xml::XmlDoc& notes, std::string_view text);

// The same rules for any text body (a shape's p:txBody or a table cell's
// a:txBody): paragraphs joined by line feeds, line breaks as `line_break`;
// replacing keeps the first paragraph's and first run's formatting, and
// U+000B in the new text becomes a line break.
std::string plain_body_text(const vaxo_core::xml::Element& body, char line_break);
void replace_body_text(vaxo_core::xml::Element& body, std::string_view text);

std::string builtin_notes_master();
std::string builtin_notes_slide(std::string_view text);

}  // namespace vaxo_slides
