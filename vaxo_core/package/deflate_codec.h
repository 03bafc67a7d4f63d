// Deflate and inflate through zlib, with the output bounded so that a small
// hostile stream cannot make us allocate without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vaxo_core/base/result.h"

namespace vaxo_core::package {

enum class InflateStatus {
    ok,
    too_large,  // the stream holds more than `limit` bytes
    damaged,    // the stream is not valid deflate data
    truncated,  // the input ends before the stream does
};

enum class StreamFormat { raw, zlib };

// Decompresses `in` into `out` (replacing its contents), producing at most
// `limit` bytes. `expected` is the size the caller was told to expect: the
// first allocation is that size, but never more than 16 MiB, and the buffer
// grows only as data actually arrives.
InflateStatus inflate_bounded(std::span<const std::uint8_t> in, StreamFormat format, std::size_t limit,
                              std::size_t expected, Bytes& out);

// Appends the raw deflate stream of `in` at the given level to `out`.
// Returns false only when zlib cannot start (out of memory).
bool deflate_raw_append(std::span<const std::uint8_t> in, int level, Bytes& out);

// A raw deflate stream kept open across many inputs: setting zlib up costs
// far more than compressing a small part, and packages have many of those.
class RawDeflater {
public:
    explicit RawDeflater(int level);
    ~RawDeflater();
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    // Appends the compressed form of `in` to `out`; false when zlib fails.
    bool append(std::span<const std::uint8_t> in, Bytes& out);

private:
    struct State;
    State* state_;
};

// CRC-32 as ZIP uses it.
std::uint32_t crc32_of(std::span<const std::uint8_t> data);

}  // namespace vaxo_core::package
