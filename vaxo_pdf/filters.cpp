/*
 * Turns the raw bytes of a structural stream into its decoded content. decode_stream reads Filter
 * and DecodeParms from the stream dictionary and either passes the bytes through or inflates them
 * under a size cap. When the predictor is 10 or more, it hands the inflated bytes to unpredict_png
 * to undo the PNG row filters. Any other filter, a chain of two or more filters, or damaged data
 * ends in the kUnreadable failure.
 */
#include "vaxo_pdf/filters.h"

#include <cstdlib>

#include "vaxo_core/package/inflate.h"

namespace vaxo_pdf {
namespace {

Result<Bytes> unreadable() { return vaxo_core::fail(kUnreadable); }

// Undoes PNG row filters: every row starts with its filter type byte.
Result<Bytes> unpredict_png(const Bytes& in, long long columns, long long colors, long long bpc) {
    if (columns < 1 || columns > (1 << 20) || colors < 1 || colors > 32 || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16))
        return unreadable();
    // bpp is the byte distance to the left neighbour and row is the byte count of one row without
    // its type byte; for 5 columns of 3 colors at 8 bits, bpp is 3 and row is 15, so each row
    // takes 16 input bytes.
    std::size_t bpp = static_cast<std::size_t>((colors * bpc + 7) / 8);
    std::size_t row = static_cast<std::size_t>((columns * colors * bpc + 7) / 8);
    Bytes out;
    out.reserve(in.size());
    Bytes prev(row, 0), cur(row, 0);
    std::size_t pos = 0;
    while (pos < in.size()) {
        std::uint8_t type = in[pos++];
        // A short last row is zero-filled up to the full row length for the arithmetic, but only
        // its n real bytes reach the output.
        std::size_t n = std::min(row, in.size() - pos);
        std::fill(cur.begin(), cur.end(), 0);
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n), cur.begin());
        pos += n;
        for (std::size_t i = 0; i < row; ++i) {
            int a = i >= bpp ? cur[i - bpp] : 0;
            int b = prev[i];
            int c = i >= bpp ? prev[i - bpp] : 0;
            int add = 0;
            switch (type) {
                case 0: break;
                case 1: add = a; break;
                case 2: add = b; break;
                case 3: add = (a + b) / 2; break;
                case 4: {
                    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return unreadable();
            }
            // The sum wraps modulo 256 through the uint8_t cast, as the PNG filters expect.
            cur[i] = static_cast<std::uint8_t>(cur[i] + add);
        }
        out.insert(out.end(), cur.begin(), cur.begin() + static_cast<std::ptrdiff_t>(n));
        // The decoded row becomes the row above for the next one; the first row sees an all-zero
        // row above it.
        std::swap(prev, cur);
    }
    return out;
}

}  // namespace

Result<Bytes> decode_stream(const Object& dict, std::span<const std::uint8_t> data) {
    const Object* filter = dict.get("Filter");
    const Object* parms = dict.get("DecodeParms");
    // A one-element Filter array is treated like the bare name, with the first DecodeParms entry
    // going with it; an empty array means no filter.
    if (filter && filter->is(Object::Kind::array)) {
        if (filter->items.empty()) filter = nullptr;
        else if (filter->items.size() == 1) filter = &filter->items[0];
        else return unreadable();
        if (parms && parms->is(Object::Kind::array)) parms = parms->items.empty() ? nullptr : &parms->items[0];
    }
    if (!filter || filter->is(Object::Kind::null)) {
        if (data.size() > kMaxDecodedStream) return unreadable();
        return Bytes(data.begin(), data.end());
    }
    // "Fl" is the abbreviated form of the FlateDecode name.
    if (!filter->is_name("FlateDecode") && !filter->is_name("Fl")) return unreadable();

    Result<Bytes> raw = vaxo_core::inflate(data, kMaxDecodedStream);
    if (!raw) {
        // Writers sometimes leave junk after the zlib stream's end; what came
        // out before the damage is still used by forgiving readers, but a
        // stream over the cap is refused outright.
        return unreadable();
    }
    // Predictor values below 10 leave the inflated bytes as they are. The parm lambda below
    // dereferences parms, and it is only reached when parms is a dictionary holding Predictor.
    long long predictor = parms && parms->is(Object::Kind::dict) && parms->get("Predictor")
                              ? parms->get("Predictor")->as_int(1) : 1;
    if (predictor < 10) return raw;
    auto parm = [&](const char* key, long long fallback) {
        const Object* v = parms->get(key);
        return v ? v->as_int(fallback) : fallback;
    };
    return unpredict_png(*raw, parm("Columns", 1), parm("Colors", 1), parm("BitsPerComponent", 8));
}

}  // namespace vaxo_pdf
