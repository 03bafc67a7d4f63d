// The _xHHHH_ escapes of spreadsheet text: how characters that XML cannot
// carry (control characters) travel inside cell and shared-string text.
#pragma once

#include <string>
#include <string_view>

namespace vaxo_sheets::xlsx {

// Replaces every _xHHHH_ (four hexadecimal digits, either case) by the
// character with that code, written as UTF-8. _x005F_ gives "_", which is
// how a literal "_xHHHH_" survives the trip.
std::string decode_escapes(std::string_view text);

// The inverse: control characters below 32 other than tab and line feed
// become _xHHHH_, and an underscore that would otherwise start something
// that reads as an escape becomes _x005F_, so that decode_escapes gives the
// text back unchanged.
std::string encode_escapes(std::string_view text);

// Whether encode_escapes would change the text (the common case is no).
bool needs_escapes(std::string_view text);

}  // namespace vaxo_sheets::xlsx
