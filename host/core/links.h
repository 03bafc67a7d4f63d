// Which links may be handed to the system's link handler.
#pragma once

#include <string_view>

namespace host {

inline constexpr const char* kLinkRefused = "That link can't be opened.";

// Web and mail links of at most 2000 bytes, well-formed UTF-8, holding no
// control, quote, invisible or direction-changing characters.
bool link_is_openable(std::string_view url);

}  // namespace host
