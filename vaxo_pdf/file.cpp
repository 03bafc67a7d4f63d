/*
 * Opens a PDF held in a byte span and reads objects from it. open() finds the header, follows
 * startxref to the newest cross-reference section and walks back through Prev links. Since nothing
 * already present is replaced, the map keeps the newest entry for each object number and the
 * trailer keeps the newest value of each key. If that fails and junk precedes the header, the read
 * is retried with every offset moved by the header's position. Failing that, repair() rebuilds the
 * map by scanning for "n g obj". load() then parses objects at their offsets or inside object
 * streams, decrypting them once unlock() has set crypt. The lazily built caches starts_,
 * endstreams_ and streams_ depend on the map and the key.
 */
#include "vaxo_pdf/file.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "vaxo_pdf/filters.h"

namespace vaxo_pdf {
namespace {

using vaxo_core::fail;
using vaxo_core::Status;

constexpr const char* kNotPdf = "This is not a PDF file.";
constexpr const char* kNoTable = "This PDF has no table of contents.";
constexpr const char* kBadTable = "This PDF's table of contents can't be read.";
// Sections beyond this many are skipped, not reported as an error.
constexpr int kMaxSections = 1000;
// The map never grows past this many entries, whatever the file claims.
constexpr std::size_t kMaxEntries = std::size_t{4} << 20;
// Bounds loads nested through an indirect Length or an object stream, and the length of reference
// chains followed by resolve().
constexpr int kMaxLoadDepth = 8;
constexpr std::size_t kMaxPages = 200000;

// Returns npos when no match can start at or after from. With 10 bytes, a 3-byte needle and from =
// 8, the guard returns npos before std::search could start past the last place a match fits.
std::size_t find(std::span<const std::uint8_t> hay, std::string_view needle, std::size_t from = 0) {
    if (needle.size() > hay.size() || from > hay.size() - needle.size()) return std::string_view::npos;
    auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
}

// Searches only the first stop_before bytes, so a match must lie wholly before that point.
std::size_t rfind(std::span<const std::uint8_t> hay, std::string_view needle, std::size_t stop_before) {
    std::string_view h(reinterpret_cast<const char*>(hay.data()), std::min(stop_before, hay.size()));
    return h.rfind(needle);
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

Result<File> File::open(std::span<const std::uint8_t> bytes) {
    File f;
    f.bytes = bytes;
    // "%PDF-" must start within the first 1024 bytes. A nonzero position is kept for the shifted
    // retry below.
    std::size_t header = find(bytes.first(std::min<std::size_t>(bytes.size(), 1024 + 5)), "%PDF-");
    if (header == std::string_view::npos || header > 1024) return fail(kNotPdf);

    std::size_t tail = bytes.size() > 2048 ? bytes.size() - 2048 : 0;
    // Only the last "startxref" in the file counts, and it must lie within the final 2048 bytes.
    std::size_t sx = rfind(bytes, "startxref", bytes.size());
    Status read = fail(kNoTable);
    if (sx != std::string_view::npos && sx >= tail) {
        // Starts just past the nine letters of "startxref".
        Lexer lex(bytes, sx + 9);
        long long off = lex.read_uint();
        // A negative read is taken as a table that can't be read.
        if (off < 0) {
            read = fail(kBadTable);
        } else {
            read = f.read_sections(static_cast<std::uint64_t>(off));
            if (read && !f.trailer.get("Root")) read = fail(kBadTable);
            // Junk before the header usually moves every offset with it.
            if (!read && header > 0) {
                // A fresh File, so that entries from the failed unshifted read do not mix in.
                // shift_ is then added to every offset it reads.
                File g;
                g.bytes = bytes;
                g.shift_ = header;
                Status again = g.read_sections(static_cast<std::uint64_t>(off));
                if (again && g.trailer.get("Root")) {
                    g.repaired = true;  // edits rewrite such a file whole
                    g.starts_.reset();
                    return g;
                }
            }
        }
    }
    if (read) {
        f.starts_.reset();  // loads while the map was growing saw part of it
        return f;
    }
    // A forgiving reader rebuilds the map by scanning for objects.
    File r;
    r.bytes = bytes;
    // A fresh File again. If the rebuild fails too, the message from the regular read is returned.
    if (r.repair()) return r;
    return vaxo_core::Error{read.message()};
}

void File::add_entry(std::uint32_t num, XrefEntry e) {
    // At the cap, further entries are dropped silently. highest_ ignores free entries.
    if (xref.size() >= kMaxEntries) return;
    xref.emplace(num, e);  // newer sections are read first and win
    if (e.type != XrefEntry::Type::free) highest_ = std::max(highest_, num);
}

void File::merge_trailer(const Object& dict) {
    // Only these five keys are copied, and only when absent, so the section read first wins.
    for (const char* key : {"Root", "Info", "ID", "Encrypt", "Size"}) {
        const Object* v = dict.get(key);
        if (v && !trailer.get(key)) trailer.set(key, *v);
    }
}

// Uses an explicit stack of offsets, and visited stops a Prev loop. Only the first section may
// fail the whole read; a later bad or out-of-range section is skipped. Offsets in the file are
// relative to the header, so shift_ is added each time one is used.
Status File::read_sections(std::uint64_t start) {
    std::set<std::uint64_t> visited;
    std::vector<std::uint64_t> todo{start};
    bool first = true;
    int sections = 0;
    while (!todo.empty()) {
        std::uint64_t off = todo.back();
        todo.pop_back();
        // A chain that comes back to an offset already read ends there.
        if (!visited.insert(off).second || ++sections > kMaxSections) continue;
        if (off + shift_ >= bytes.size()) {
            if (first) return fail(kBadTable);
            continue;
        }
        Lexer lex(bytes, static_cast<std::size_t>(off + shift_));
        std::vector<std::uint64_t> next;
        Status s = fail(kBadTable);
        bool is_stream = false;
        // The keyword "xref" marks a classic table; anything else is tried as a cross-reference
        // stream at that offset.
        if (lex.peek_word() == "xref") {
            lex.read_word();
            s = read_table(lex, next);
        } else {
            Object dict;
            s = read_xref_stream(off + shift_, &dict);
            is_stream = true;
            if (s) {
                if (const Object* prev = dict.get("Prev"); prev && prev->as_int(-1) >= 0)
                    next.push_back(static_cast<std::uint64_t>(prev->as_int()));
            }
        }
        if (!s) {
            if (first) return s;
            continue;  // an older section that is damaged loses only its own entries
        }
        if (first) {
            // Records the form and unshifted offset of the newest section only.
            ends_with_stream = is_stream;
            last_xref = off;
            first = false;
        }
        // Depth first: Prev of this section before anything older.
        for (auto it = next.rbegin(); it != next.rend(); ++it) todo.push_back(*it);
    }
    return vaxo_core::ok();
}

// Reads "first count" subsections until "trailer". Entries are held back and added only after the
// trailer dictionary parses, so a table whose trailer is broken adds nothing.
Status File::read_table(Lexer& lex, std::vector<std::uint64_t>& next) {
    std::vector<std::pair<std::uint32_t, XrefEntry>> entries;
    for (;;) {
        std::string_view w = lex.peek_word();
        if (w == "trailer") {
            lex.read_word();
            break;
        }
        long long first = lex.read_uint();
        long long count = lex.read_uint();
        if (first < 0 || count < 0 || first > 0xFFFFFFFFLL) return fail(kBadTable);
        // Each entry takes about 20 bytes: a count beyond that is a lie.
        if (static_cast<std::uint64_t>(count) > (lex.data().size() - lex.pos()) / 17 + 1) return fail(kBadTable);
        for (long long i = 0; i < count; ++i) {
            long long off = lex.read_uint();
            long long gen = lex.read_uint();
            std::string_view kind = lex.read_word();
            if (off < 0 || gen < 0 || (kind != "n" && kind != "f")) return fail(kBadTable);
            XrefEntry e;
            e.type = kind == "n" ? XrefEntry::Type::direct : XrefEntry::Type::free;
            e.pos = static_cast<std::uint64_t>(off);
            // Generations above 65535 are clamped rather than refused.
            e.gen = static_cast<std::uint32_t>(std::min<long long>(gen, 65535));
            // Computed in 64 bits so that first + i past the 32-bit range is caught, not wrapped.
            std::uint64_t num = static_cast<std::uint64_t>(first + i);
            if (num > 0xFFFFFFFFu) return fail(kBadTable);
            // Offset zero "in use" entries are a common writer slip: skip them.
            if (e.type == XrefEntry::Type::direct && e.pos == 0) continue;
            entries.emplace_back(static_cast<std::uint32_t>(num), e);
        }
    }
    Result<Object> dict = lex.read_object();
    if (!dict || !dict->is(Object::Kind::dict)) return fail(kBadTable);
    // A hybrid file lists its compressed objects in a stream named here;
    // it is read before the table, whose free entries would hide them.
    if (const Object* stm = dict->get("XRefStm"); stm && stm->as_int(-1) > 0) {
        (void)read_xref_stream(static_cast<std::uint64_t>(stm->as_int()) + shift_, nullptr);
    }
    // Added after the XRefStm entries, so on a number both list, the stream's entry stays.
    for (auto& [num, e] : entries) add_entry(num, e);
    merge_trailer(*dict);
    if (const Object* prev = dict->get("Prev"); prev && prev->as_int(-1) >= 0)
        next.push_back(static_cast<std::uint64_t>(prev->as_int()));
    return vaxo_core::ok();
}

// The stream object is parsed at the given offset with no expected number. It needs Type XRef and
// a W of at least three field widths, each 0 to 8 bytes.
Status File::read_xref_stream(std::uint64_t offset, Object* dict_out) {
    Result<Indirect> obj = parse_indirect_at(offset, Ref{}, 0);
    if (!obj || !obj->is_stream) return fail(kBadTable);
    const Object& d = obj->value;
    const Object* type = d.get("Type");
    if (!type || !type->is_name("XRef")) return fail(kBadTable);
    const Object* w = d.get("W");
    if (!w || !w->is(Object::Kind::array) || w->items.size() < 3) return fail(kBadTable);
    int widths[3];
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        long long v = w->items[static_cast<std::size_t>(i)].as_int(-1);
        if (v < 0 || v > 8) return fail(kBadTable);
        widths[i] = static_cast<int>(v);
        total += widths[i];
    }
    // Each entry must take at least one byte, or the loop below would read nothing per entry.
    if (total == 0) return fail(kBadTable);
    Result<Bytes> data = decode_stream(d, obj->data);
    if (!data) return fail(kBadTable);
    std::vector<long long> index;
    if (const Object* idx = d.get("Index"); idx && idx->is(Object::Kind::array)) {
        for (const Object& v : idx->items) index.push_back(v.as_int(-1));
    } else {
        const Object* size = d.get("Size");
        // Without Index, one range runs from 0 for Size entries. A missing Size gives -1, which
        // the range check below refuses.
        index = {0, size ? size->as_int(-1) : -1};
    }
    if (index.size() % 2) return fail(kBadTable);

    std::size_t pos = 0;
    // Reads width bytes big-endian: width 2 over 0x01 0x2C gives 300. Width 0 gives 0.
    auto field = [&](int width) {
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | (*data)[pos++];
        return v;
    };
    for (std::size_t k = 0; k < index.size(); k += 2) {
        long long first = index[k], count = index[k + 1];
        if (first < 0 || count < 0 || first > 0xFFFFFFFFLL) return fail(kBadTable);
        for (long long i = 0; i < count; ++i) {
            // Stops a range when the data cannot hold one more whole entry, so truncated data
            // gives a partial map, not an error.
            if (data->size() - pos < static_cast<std::size_t>(total)) break;
            // With no type field every entry is type 1, an object at an offset.
            std::uint64_t type_v = widths[0] ? field(widths[0]) : 1;
            std::uint64_t f2 = field(widths[1]);
            std::uint64_t f3 = field(widths[2]);
            std::uint64_t num = static_cast<std::uint64_t>(first + i);
            if (num > 0xFFFFFFFFu) return fail(kBadTable);
            XrefEntry e;
            if (type_v == 0) {
                e.type = XrefEntry::Type::free;
            } else if (type_v == 1) {
                e.type = XrefEntry::Type::direct;
                e.pos = f2;
                e.gen = static_cast<std::uint32_t>(std::min<std::uint64_t>(f3, 65535));
                // Offset zero is skipped here, as in the table reader.
                if (e.pos == 0) continue;
            } else if (type_v == 2) {
                e.type = XrefEntry::Type::compressed;
                e.pos = f2;
                // For type 2, f2 is the number of the object stream and f3 is the index within it,
                // stored in gen.
                e.gen = static_cast<std::uint32_t>(std::min<std::uint64_t>(f3, 0xFFFFFFFFu));
            } else {
                continue;  // unknown types are ignored as the standard asks
            }
            add_entry(static_cast<std::uint32_t>(num), e);
        }
    }
    // The stream's own object counts as used even when it lists itself not.
    if (obj->ref.num) highest_ = std::max(highest_, obj->ref.num);
    merge_trailer(d);
    // The caller gets a copy of the dictionary to find its Prev.
    if (dict_out) *dict_out = d;
    return vaxo_core::ok();
}

// Scans forward for each "obj" and walks back over space, generation digits, space and number
// digits. Because later matches overwrite earlier ones, the last definition of a number wins. Each
// digit run is limited to 10 digits.
Status File::repair() {
    // Every "n g obj" at the start of a token marks an object; the last one
    // in the file is the newest.
    std::size_t pos = 0;
    std::vector<std::uint64_t> trailers;
    while ((pos = find(bytes, "obj", pos)) != std::string_view::npos) {
        std::size_t at = pos;
        pos += 3;
        // "obj" must be followed by space, a delimiter or the end of file, so a longer word is
        // skipped.
        if (pos < bytes.size() && !is_pdf_space(bytes[pos]) && !is_pdf_delimiter(bytes[pos])) continue;
        std::size_t p = at;
        auto skip_space = [&] { while (p > 0 && is_pdf_space(bytes[p - 1])) --p; };
        auto skip_digits = [&] {
            std::size_t end = p;
            while (p > 0 && is_digit(bytes[p - 1]) && end - p < 10) --p;
            return end - p;
        };
        skip_space();
        // Needs space and at least one digit before "obj". "endobj" fails here, because "end" is
        // not space.
        if (p == at || !skip_digits()) continue;
        std::size_t gen_start = p;
        skip_space();
        if (p == gen_start) continue;
        std::size_t num_end = p;
        if (!skip_digits()) continue;
        // The number must begin a token, so "x12 0 obj" is passed over.
        if (p > 0 && !is_pdf_space(bytes[p - 1]) && !is_pdf_delimiter(bytes[p - 1])) continue;
        Lexer lex(bytes, p);
        long long num = lex.read_uint();
        long long gen = lex.read_uint();
        (void)num_end;
        // Object 0 and generations outside 0–65535 are refused.
        if (num <= 0 || num > 0xFFFFFFFFLL || gen < 0 || gen > 65535) continue;
        // The offset is that of the number's first digit, where parse_indirect_at expects to
        // start.
        XrefEntry e{XrefEntry::Type::direct, p, static_cast<std::uint32_t>(gen)};
        xref[static_cast<std::uint32_t>(num)] = e;
        highest_ = std::max(highest_, static_cast<std::uint32_t>(num));
        if (xref.size() >= kMaxEntries) break;
    }
    // Loads below must take their limits from the complete scanned map.
    starts_.reset();
    // Each position lies just past a "trailer" keyword, where its dictionary should begin.
    for (std::size_t t = 0; (t = find(bytes, "trailer", t)) != std::string_view::npos; t += 7) trailers.push_back(t + 7);
    shift_ = 0;
    // Newest trailer first.
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
        Lexer lex(bytes, static_cast<std::size_t>(*it));
        Result<Object> d = lex.read_object();
        if (d && d->is(Object::Kind::dict)) merge_trailer(*d);
    }
    // Cross-reference and object streams still say where compressed objects
    // live and, for the former, where the catalog is.
    std::vector<std::uint32_t> nums;
    for (auto& [num, e] : xref) nums.push_back(num);
    // Highest object number first. Since merge_trailer keeps the first value seen, the
    // highest-numbered cross-reference stream's keys win.
    for (auto it = nums.rbegin(); it != nums.rend(); ++it) {
        Result<Indirect> obj = load(Ref{*it, static_cast<std::uint16_t>(xref[*it].gen)});
        if (!obj || !obj->is_stream) continue;
        const Object* type = obj->value.get("Type");
        if (type && type->is_name("XRef")) merge_trailer(obj->value);
        if (type && type->is_name("ObjStm")) {
            Result<std::shared_ptr<const ObjectStream>> s = object_stream(*it, 0);
            if (!s) continue;
            for (std::size_t i = 0; i < (*s)->entries.size(); ++i) {
                std::uint32_t n = (*s)->entries[i].first;
                // Objects the scan found directly keep their entry; members of object streams only
                // fill gaps, with their index stored in gen.
                if (!xref.count(n)) {
                    xref[n] = XrefEntry{XrefEntry::Type::compressed, *it, static_cast<std::uint32_t>(i)};
                    highest_ = std::max(highest_, n);
                }
            }
        }
    }
    // A last resort: the first object, in number order, whose Type is Catalog becomes Root.
    if (!trailer.get("Root")) {
        for (auto& [num, e] : xref) {
            Result<Indirect> obj = load(Ref{num, static_cast<std::uint16_t>(e.gen)});
            const Object* type = obj ? obj->value.get("Type") : nullptr;
            if (type && type->is_name("Catalog")) {
                trailer.set("Root", Object::reference(obj->ref));
                break;
            }
        }
    }
    if (!trailer.get("Root")) return fail(kBadTable);
    repaired = true;
    return vaxo_core::ok();
}

// For example, with highest_ 10 and Size 50, the next number is 50. A Size above kMaxObjectNumber
// is ignored. The result never exceeds 0xFFFFFF00.
std::uint32_t File::next_number() const {
    // Above every number in use, and above the declared Size unless that is
    // beyond what any real file holds (a hostile Size would make the next
    // rewrite list billions of entries).
    std::uint64_t n = std::uint64_t{highest_} + 1;
    // The map's largest key counts too, even a free entry.
    if (!xref.empty()) n = std::max<std::uint64_t>(n, std::uint64_t{xref.rbegin()->first} + 1);
    if (const Object* s = trailer.get("Size")) {
        long long size = s->as_int(0);
        if (size > 0 && size <= kMaxObjectNumber) n = std::max<std::uint64_t>(n, static_cast<std::uint64_t>(size));
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFF00u));
}

Result<Bytes> File::stream_data(Lexer& lex, const Object& dict, int depth) const {
    // After "stream" comes CRLF or LF (a lone CR is tolerated).
    std::size_t p = lex.pos();
    if (p < bytes.size() && bytes[p] == '\r') ++p;
    if (p < bytes.size() && bytes[p] == '\n') ++p;
    // An indirect Length is loaded one level deeper and used only if it is a number. Past the
    // depth limit it is left at -1.
    long long length = -1;
    if (const Object* len = dict.get("Length")) {
        if (len->is(Object::Kind::ref)) {
            if (depth < kMaxLoadDepth) {
                Result<Indirect> l = load_at(len->ref, depth + 1);
                if (l && l->value.is(Object::Kind::number)) length = l->value.as_int(-1);
            }
        } else {
            length = len->as_int(-1);
        }
    }
    // Trust Length only when "endstream" follows it.
    if (length >= 0 && static_cast<std::uint64_t>(length) <= bytes.size() - p) {
        Lexer after(bytes, p + static_cast<std::size_t>(length));
        if (after.read_word() == "endstream") return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(p),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(p + static_cast<std::size_t>(length)));
    }
    // Every "endstream" is found once per file: searching afresh for each
    // damaged stream would make a file of many such streams quadratic.
    if (!endstreams_) {
        endstreams_.emplace();
        for (std::size_t at = 0; (at = find(bytes, "endstream", at)) != std::string_view::npos; at += 9)
            endstreams_->push_back(at);
    }
    // Takes the first "endstream" at or after the data start.
    auto next = std::lower_bound(endstreams_->begin(), endstreams_->end(), p);
    if (next == endstreams_->end()) return fail(kUnreadable);
    std::size_t end = *next;
    std::size_t stop = end;
    // Drops one LF and then one CR before "endstream", so CRLF, LF or a lone CR is trimmed.
    if (stop > p && bytes[stop - 1] == '\n') --stop;
    if (stop > p && bytes[stop - 1] == '\r') --stop;
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(p), bytes.begin() + static_cast<std::ptrdiff_t>(stop));
}

// For example, with starts {100, 250} and offset 100, upper_bound skips the object's own start and
// the limit is 250.
std::size_t File::object_limit(std::uint64_t offset) const {
    // Objects do not overlap, so none reads past the next one's start: a
    // hostile file of many unclosed strings then costs linear time, not
    // quadratic.
    if (!starts_) {
        starts_.emplace();
        // Offsets are stored with shift_ added, matching the positions load_at passes in.
        for (const auto& [num, e] : xref)
            if (e.type == XrefEntry::Type::direct) starts_->push_back(e.pos + shift_);
        std::sort(starts_->begin(), starts_->end());
    }
    auto next = std::upper_bound(starts_->begin(), starts_->end(), offset);
    // With no later object, the limit is the end of the file.
    return next == starts_->end() ? bytes.size() : static_cast<std::size_t>(std::min<std::uint64_t>(*next, bytes.size()));
}

Result<Indirect> File::parse_indirect_at(std::uint64_t offset, Ref expect, int depth, std::size_t limit) const {
    if (offset >= bytes.size()) return fail(kUnreadable);
    // The lexer sees only bytes before limit, so no part of the object can be read past it.
    Lexer lex(bytes.first(std::min(limit, bytes.size())), static_cast<std::size_t>(offset));
    long long num = lex.read_uint();
    long long gen = lex.read_uint();
    if (num < 0 || gen < 0 || num > 0xFFFFFFFFLL || lex.read_word() != "obj") return fail(kUnreadable);
    Indirect out;
    out.ref = Ref{static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(std::min<long long>(gen, 65535))};
    // An expected number of 0 accepts any object. The generation is not compared.
    if (expect.num && out.ref.num != expect.num) return fail(kUnreadable);
    lex.skip_space();
    // "n g obj endobj" is an empty object: null.
    if (lex.peek_word() == "endobj") return out;
    Result<Object> value = lex.read_object();
    if (!value) return value.error();
    out.value = std::move(*value);
    // Only a dictionary followed by the word "stream" gets stream data.
    if (out.value.is(Object::Kind::dict) && lex.peek_word() == "stream") {
        lex.read_word();
        Result<Bytes> data = stream_data(lex, out.value, depth);
        if (!data) return data.error();
        out.is_stream = true;
        out.data = std::move(*data);
    }
    return out;
}

// Results are cached by stream number. The container must be a direct entry, so an object stream
// cannot live inside another.
Result<std::shared_ptr<const File::ObjectStream>> File::object_stream(std::uint32_t num, int depth) const {
    if (auto it = streams_.find(num); it != streams_.end()) return it->second;
    auto e = xref.find(num);
    if (e == xref.end() || e->second.type != XrefEntry::Type::direct) return fail(kUnreadable);
    Result<Indirect> obj = load_at(Ref{num, static_cast<std::uint16_t>(e->second.gen)}, depth + 1);
    if (!obj || !obj->is_stream) return fail(kUnreadable);
    Result<Bytes> data = decode_stream(obj->value, obj->data);
    if (!data) return data.error();
    auto s = std::make_shared<ObjectStream>();
    const Object* n_obj = obj->value.get("N");
    const Object* first_obj = obj->value.get("First");
    long long n = n_obj ? n_obj->as_int(-1) : -1;
    long long first = first_obj ? first_obj->as_int(-1) : -1;
    // Each pair in the header needs at least two bytes, hence the bound on N.
    if (n < 0 || first < 0 || static_cast<std::uint64_t>(first) > data->size() ||
        static_cast<std::uint64_t>(n) > data->size() / 2 + 1)
        return fail(kUnreadable);
    Lexer lex(*data);
    for (long long i = 0; i < n; ++i) {
        long long on = lex.read_uint();
        long long off = lex.read_uint();
        // Parsing stops at the first bad pair and keeps the pairs before it.
        if (on < 0 || off < 0 || on > 0xFFFFFFFFLL || static_cast<std::uint64_t>(first + off) > data->size()) break;
        s->entries.emplace_back(static_cast<std::uint32_t>(on), static_cast<std::size_t>(first + off));
    }
    // Each member ends where the next one (in data order) begins.
    std::vector<std::size_t> starts;
    for (auto& [n2, off] : s->entries) starts.push_back(off);
    std::sort(starts.begin(), starts.end());
    // For example, offsets 0, 12 and 30 in 40 bytes give ends 12, 30 and 40.
    for (auto& [n2, off] : s->entries) {
        auto next = std::upper_bound(starts.begin(), starts.end(), off);
        s->ends.push_back(next == starts.end() ? data->size() : *next);
    }
    s->data = std::move(*data);
    streams_[num] = s;
    return std::shared_ptr<const ObjectStream>(s);
}

Result<Indirect> File::load(Ref ref) const { return load_at(ref, 0); }

// Missing and free entries fail. A compressed entry's pos names its stream, and a stream that
// names itself is refused.
Result<Indirect> File::load_at(Ref ref, int depth) const {
    if (depth > kMaxLoadDepth) return fail(kUnreadable);
    auto it = xref.find(ref.num);
    if (it == xref.end() || it->second.type == XrefEntry::Type::free) return fail(kUnreadable);
    const XrefEntry& e = it->second;
    Result<Indirect> out = fail(kUnreadable);
    bool compressed = e.type == XrefEntry::Type::compressed;
    if (compressed) {
        if (e.pos > 0xFFFFFFFFu || e.pos == ref.num) return fail(kUnreadable);
        Result<std::shared_ptr<const ObjectStream>> s = object_stream(static_cast<std::uint32_t>(e.pos), depth);
        if (!s) return s.error();
        const ObjectStream& os = **s;
        // The index is a hint; the number is what counts.
        std::size_t which = os.entries.size();
        if (e.gen < os.entries.size() && os.entries[e.gen].first == ref.num) {
            which = e.gen;
        } else {
            // Without a break, the last member with that number wins.
            for (std::size_t i = 0; i < os.entries.size(); ++i)
                if (os.entries[i].first == ref.num) which = i;
        }
        if (which == os.entries.size()) return fail(kUnreadable);
        // Members come from the container's data as loaded through load_at, so its decryption has
        // already happened.
        Lexer lex(std::span(os.data).first(os.ends[which]), os.entries[which].second);
        Result<Object> value = lex.read_object();
        if (!value) return value.error();
        Indirect obj;
        obj.ref = Ref{ref.num, 0};
        obj.value = std::move(*value);
        return obj;
    }
    std::size_t limit = object_limit(e.pos + shift_);
    out = parse_indirect_at(e.pos + shift_, ref, depth, limit);
    // Under a shift, an offset that fails is tried again unshifted.
    if (!out && shift_) out = parse_indirect_at(e.pos, ref, depth, limit);
    if (!out) return out;
    // The generation comes from the map, not from the "n g obj" line.
    out->ref.gen = static_cast<std::uint16_t>(e.gen);
    if (crypt) {
        const Object* enc = trailer.get("Encrypt");
        // The encryption dictionary and cross-reference streams are left as stored. Metadata
        // stream data also stays clear when encrypt_metadata is false.
        bool is_lock = enc && enc->is(Object::Kind::ref) && enc->ref.num == ref.num;
        const Object* type = out->value.get("Type");
        bool is_xref = type && type->is_name("XRef");
        if (!is_lock && !is_xref) {
            decrypt_strings(*crypt, out->ref, out->value);
            bool clear_metadata = !crypt->encrypt_metadata && type && type->is_name("Metadata");
            if (out->is_stream && !clear_metadata)
                out->data = decrypt_data(*crypt, crypt->streams, out->ref, out->data);
        }
    }
    return out;
}

// Follows at most kMaxLoadDepth references. A failed load, or a chain still unresolved at the
// limit, gives null.
Object File::resolve(const Object& o) const {
    Object cur = o;
    for (int i = 0; i < kMaxLoadDepth && cur.is(Object::Kind::ref); ++i) {
        Result<Indirect> obj = load(cur.ref);
        if (!obj) return Object::null_value();
        cur = std::move(obj->value);
    }
    return cur.is(Object::Kind::ref) ? Object::null_value() : cur;
}

Status File::unlock(std::string_view password) {
    // Must only be called when the trailer holds Encrypt, since the lookup is dereferenced without
    // a check. The first ID string goes to open_lock with the password.
    Object enc = resolve(*trailer.get("Encrypt"));
    std::string first_id;
    if (const Object* id = trailer.get("ID")) {
        Object ids = resolve(*id);
        if (ids.is(Object::Kind::array) && !ids.items.empty() && ids.items[0].is(Object::Kind::string))
            first_id = ids.items[0].text;
    }
    Result<Crypt> c = open_lock(enc, first_id, password);
    if (!c) return c.error();
    crypt = std::move(*c);
    streams_.clear();  // object streams read before the key are useless
    return vaxo_core::ok();
}

Result<std::vector<Ref>> File::pages() const {
    // The trailer must hold Root, which is dereferenced without a check. Pages must be a
    // reference.
    Object root = resolve(*trailer.get("Root"));
    const Object* top = root.get("Pages");
    if (!top || !top->is(Object::Kind::ref)) return fail(kUnreadable);
    std::vector<Ref> out;
    std::set<std::uint32_t> seen;
    // Depth-first over the tree with an explicit stack: no recursion to blow.
    std::vector<Ref> stack{top->ref};
    while (!stack.empty()) {
        Ref r = stack.back();
        stack.pop_back();
        // seen is keyed by object number, so a cycle or a shared node is visited once.
        if (!seen.insert(r.num).second || out.size() >= kMaxPages) continue;
        Result<Indirect> node = load(r);
        // Nodes that fail to load, or are not dictionaries, are skipped without an error.
        if (!node || !node->value.is(Object::Kind::dict)) continue;
        const Object* kids = node->value.get("Kids");
        const Object* type = node->value.get("Type");
        // A node with Kids that is not typed Page is an inner node. Anything else, including a
        // dictionary without Kids, counts as a page.
        if (kids && !(type && type->is_name("Page"))) {
            Object k = resolve(*kids);
            // Kids are pushed in reverse, so the first kid is popped first and pages come out in
            // tree order.
            for (auto it = k.items.rbegin(); it != k.items.rend(); ++it)
                if (it->is(Object::Kind::ref)) stack.push_back(it->ref);
        } else {
            out.push_back(node->ref);
        }
    }
    return out;
}

}  // namespace vaxo_pdf
