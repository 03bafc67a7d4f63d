// Plain functions behind the command line's presentation verbs, so the CLI
// needs no knowledge of the deck: bytes in, bytes or JSON text out.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vaxo_core/base/result.h"

namespace vaxo_slides {

// Opens a PPTX, PPTM, PPSX or POTX package and writes it as `target_ext`
// ("pptx", "pptm", "ppsx", with or without the dot). Macros are dropped when
// the target cannot hold them.
vaxo_core::Result<vaxo_core::Bytes> convert_pptx(std::span<const std::uint8_t> bytes, std::string_view target_ext);

// The slide JSON of every slide (as the slide show sees it), as one JSON array.
vaxo_core::Result<std::string> dump_pptx(std::span<const std::uint8_t> bytes);

// A new one-slide presentation in the default look, as PPTX bytes.
vaxo_core::Bytes new_pptx();

}  // namespace vaxo_slides
