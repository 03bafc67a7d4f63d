// Text between UTF-8 and the encodings PDF uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vaxo_pdf/object.h"

namespace vaxo_pdf {

// A text string: PDFDocEncoding when every character fits, else UTF-16BE
// with a byte-order mark (written as hex).
Object text_string(std::string_view utf8);

// A text string read back as UTF-8.
std::string text_to_utf8(std::string_view pdf_text);

// The text in WinAnsiEncoding, or nothing when a character has no code.
std::optional<std::string> to_win_ansi(std::string_view utf8);

// "(D:YYYYMMDDhhmmss)" from 14 digits, or nothing for anything else.
std::optional<Object> pdf_date(std::string_view digits);

}  // namespace vaxo_pdf
