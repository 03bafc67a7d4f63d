/*
 * Wraps zlib for bounded decompression, raw deflate compression and CRC-32. inflate_bounded hands
 * zlib the input in pieces a uInt can count and grows its output only as decoded bytes fill it,
 * stopping one byte past the limit. RawDeflater owns a z_stream behind an opaque State, and each
 * append writes one complete raw stream after the caller's bytes; deflate_raw_append builds a
 * fresh RawDeflater for one call.
 */
#include "vaxo_core/package/deflate_codec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vaxo_core::package {

namespace {

constexpr std::size_t kMaxPreallocation = std::size_t{16} << 20;
constexpr std::size_t kMaxChunk = UINT_MAX;  // zlib counts in uInt

}  // namespace

InflateStatus inflate_bounded(std::span<const std::uint8_t> in, StreamFormat format, std::size_t limit,
                              std::size_t expected, Bytes& out) {
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, format == StreamFormat::raw ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        return InflateStatus::damaged;

    // One byte past the limit tells "exactly the limit" from "more".
    const std::size_t hard_cap = limit == SIZE_MAX ? limit : limit + 1;
    std::size_t in_pos = 0;
    std::size_t filled = 0;
    // First buffer size. For example, expected 1000 and limit 100 give min(1000, 16 MiB, 101) =
    // 101: a stream of exactly 100 bytes ends with filled 100, while a 101st byte fills the buffer
    // and trips the check below.
    std::size_t first = std::min({expected, kMaxPreallocation, hard_cap});
    InflateStatus status = InflateStatus::ok;
    for (;;) {
        if (zs.avail_in == 0 && in_pos < in.size()) {
            std::size_t chunk = std::min(in.size() - in_pos, kMaxChunk);
            zs.next_in = const_cast<Bytef*>(in.data() + in_pos);
            zs.avail_in = static_cast<uInt>(chunk);
            in_pos += chunk;
        }
        if (filled == out.size()) {
            if (filled >= hard_cap) {
                status = InflateStatus::too_large;
                break;
            }
            // Each growth at least doubles the buffer and adds at least 64 KiB, capped at
            // hard_cap. With expected 0 the sizes run 65536, 131072, 262144.
            std::size_t target = std::max({first, filled * 2, filled + 65536});
            out.resize(std::min(target, hard_cap));
        }
        std::size_t room = std::min(out.size() - filled, kMaxChunk);
        zs.next_out = out.data() + filled;
        zs.avail_out = static_cast<uInt>(room);
        int rc = ::inflate(&zs, Z_NO_FLUSH);
        filled += room - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
        // A stream counts as truncated only when zlib stalls for input, the output still has room
        // and every input byte has been handed over; any other error counts as damaged.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && in_pos == in.size()) {
            status = InflateStatus::truncated;
            break;
        }
        status = InflateStatus::damaged;
        break;
    }
    inflateEnd(&zs);
    // Judged on the bytes actually produced, so a stream that ends exactly at the limit stays ok;
    // any failure returns an empty buffer.
    if (filled > limit) status = InflateStatus::too_large;
    out.resize(std::min(filled, limit));
    if (status != InflateStatus::ok) out.clear();
    return status;
}

struct RawDeflater::State {
    z_stream zs{};
    bool ready = false;
};

RawDeflater::RawDeflater(int level) : state_(new State) {
    state_->ready = deflateInit2(&state_->zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

RawDeflater::~RawDeflater() {
    if (state_->ready) deflateEnd(&state_->zs);
    delete state_;
}

bool RawDeflater::append(std::span<const std::uint8_t> in, Bytes& out) {
    // Resetting first makes each call an independent raw stream with no history from earlier
    // inputs. A failed setup in the constructor makes every call fail.
    if (!state_->ready || deflateReset(&state_->zs) != Z_OK) return false;
    z_stream& zs = state_->zs;
    const std::size_t start = out.size();
    std::size_t in_pos = 0;
    std::size_t filled = start;
    // Sizes the buffer for deflateBound's worst case past the existing bytes, so most inputs
    // finish without growing it.
    out.resize(start + deflateBound(&zs, static_cast<uLong>(std::min(in.size(), std::size_t{ULONG_MAX}))));
    for (;;) {
        if (zs.avail_in == 0 && in_pos < in.size()) {
            std::size_t chunk = std::min(in.size() - in_pos, kMaxChunk);
            zs.next_in = const_cast<Bytef*>(in.data() + in_pos);
            zs.avail_in = static_cast<uInt>(chunk);
            in_pos += chunk;
        }
        if (filled == out.size()) out.resize(out.size() + 65536);
        std::size_t room = std::min(out.size() - filled, kMaxChunk);
        zs.next_out = out.data() + filled;
        zs.avail_out = static_cast<uInt>(room);
        int rc = ::deflate(&zs, in_pos == in.size() ? Z_FINISH : Z_NO_FLUSH);
        filled += room - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only means no progress this round, so the loop retries. On any other error,
        // the bytes this call appended are dropped.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            out.resize(start);
            return false;
        }
    }
    out.resize(filled);
    return true;
}

bool deflate_raw_append(std::span<const std::uint8_t> in, int level, Bytes& out) {
    return RawDeflater(level).append(in, out);
}

std::uint32_t crc32_of(std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
}

}  // namespace vaxo_core::package
