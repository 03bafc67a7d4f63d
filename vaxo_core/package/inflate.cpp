#include "vaxo_core/package/inflate.h"

#include "vaxo_core/package/deflate_codec.h"

namespace vaxo_core {

Result<Bytes> inflate(std::span<const std::uint8_t> bytes, std::size_t limit) {
    Bytes out;
    // A zlib stream rarely expands more than tenfold; the first guess only
    // saves reallocations and is capped inside inflate_bounded.
    std::size_t expected = bytes.size() < SIZE_MAX / 10 ? bytes.size() * 10 : SIZE_MAX;
    switch (package::inflate_bounded(bytes, package::StreamFormat::zlib, limit, expected, out)) {
        case package::InflateStatus::ok:
            return out;
        case package::InflateStatus::too_large:
            return fail("The compressed data unpacks to more than the allowed size.");
        case package::InflateStatus::truncated:
            return fail("The compressed data ends too early.");
        case package::InflateStatus::damaged:
            break;
    }
    return fail("The compressed data is damaged.");
}

}  // namespace vaxo_core
