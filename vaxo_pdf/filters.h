// Decoding of the streams the reader itself needs (cross-reference and
// object streams): no filter, or Flate with the PNG predictors.
#pragma once

#include "vaxo_pdf/object.h"

namespace vaxo_pdf {

// A structural stream larger than this once decoded is refused: object and
// cross-reference streams of real files stay far below it.
inline constexpr std::size_t kMaxDecodedStream = std::size_t{64} << 20;

// Decodes `data` as described by the stream dictionary `dict`.
Result<Bytes> decode_stream(const Object& dict, std::span<const std::uint8_t> data);

}  // namespace vaxo_pdf
