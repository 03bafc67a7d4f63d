// zlib streams for the legacy spreadsheet import and the PDF reader.
#pragma once

#include <cstddef>
#include <span>

#include "vaxo_core/base/result.h"

namespace vaxo_core {

// Decompresses a zlib stream. Output beyond `limit` bytes is refused with an
// error, so a small hostile stream cannot exhaust memory.
Result<Bytes> inflate(std::span<const std::uint8_t> bytes, std::size_t limit = std::size_t{256} << 20);

}  // namespace vaxo_core
