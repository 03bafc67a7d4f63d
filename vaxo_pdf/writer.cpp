/*
 * Writes PDF objects either as an incremental update appended to the original bytes or as a
 * complete new file built from the cross-reference map. append_update adds the new objects and
 * then one section, a classic table or a stream to match the file, that points back to the old one
 * through Prev. rewrite reloads each live object, can encrypt its strings and stream data with
 * AES-256 under fresh vectors from one shared IvSource, and ends with a single classic table. Both
 * record each object's byte offset just before write_indirect writes it, because the table entries
 * point at those offsets.
 */
#include "vaxo_pdf/writer.h"

#include <algorithm>
#include <cstdio>

namespace vaxo_pdf {
namespace {

void append_bytes(std::string& out, std::span<const std::uint8_t> b) {
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// Builds one 20-byte classic table line: a zero-padded ten-digit offset, a five-digit generation
// and the in-use marker; offset 1234 with generation 0 gives "0000001234 00000 n \n".
std::string table_entry(std::uint64_t offset, unsigned gen) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010llu %05u n \n", static_cast<unsigned long long>(offset), gen);
    return buf;
}

// Copies the trailer entries an update or a rewrite carries on.
void carry(const Object& from, Object& to, std::initializer_list<const char*> keys) {
    // Keys missing from the source are skipped, so a trailer without Info gains none.
    for (const char* k : keys)
        if (const Object* v = from.get(k)) to.set(k, *v);
}

// Fresh initialisation vectors, drawn in batches from the secure generator.
class IvSource {
public:
    explicit IvSource(Random& random) : random_(random) {}
    // Hands out 16 bytes at a time from a 4096-byte pool, so one draw serves 256 vectors, and the
    // first call refills the empty pool. Returns false when the generator fails or when all 16
    // bytes come out equal.
    bool next(std::uint8_t (&iv)[16]) {
        if (used_ + 16 > pool_.size()) {
            pool_.assign(4096, 0);
            used_ = 0;
            if (!draw_random(random_, pool_)) return false;
        }
        std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(used_), 16, iv);
        used_ += 16;
        return !std::all_of(iv, iv + 16, [&](std::uint8_t b) { return b == iv[0]; });
    }

private:
    Random& random_;
    Bytes pool_;
    std::size_t used_ = 0;
};

// Gives each string in the value tree its own vector, replaces its text with the encrypt_aes256
// result and sets flag; other objects are walked through their items, and the walk stops at the
// first failure.
bool encrypt_strings(Object& o, const Bytes& key, IvSource& ivs) {
    if (o.is(Object::Kind::string)) {
        std::uint8_t iv[16];
        if (!ivs.next(iv)) return false;
        Bytes enc = encrypt_aes256(key, iv,
                                   std::span(reinterpret_cast<const std::uint8_t*>(o.text.data()), o.text.size()));
        o.text.assign(enc.begin(), enc.end());
        o.flag = true;
        return true;
    }
    for (Object& item : o.items)
        if (!encrypt_strings(item, key, ivs)) return false;
    return true;
}

}  // namespace

void write_indirect(const NewObject& o, std::string& out) {
    out += std::to_string(o.ref.num);
    out.push_back(' ');
    out += std::to_string(o.ref.gen);
    out += " obj\n";
    if (o.is_stream) {
        // Length is set on a copy, so the caller's value is left as it was and Length always
        // matches the data written.
        Object dict = o.value;
        dict.set("Length", Object::integer(static_cast<long long>(o.data.size())));
        write_object(dict, out);
        out += "\nstream\n";
        append_bytes(out, o.data);
        out += "\nendstream";
    } else {
        write_object(o.value, out);
    }
    out += "\nendobj\n";
}

Bytes append_update(const File& file, const std::vector<NewObject>& objects) {
    std::string out(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    // A file ending in "%%EOF" with no line end still needs one before the
    // first new object.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.push_back('\n');

    // The objects are written in number order, so the offsets list and the table entries built
    // from it ascend.
    std::vector<NewObject> sorted = objects;
    std::sort(sorted.begin(), sorted.end(), [](const NewObject& a, const NewObject& b) { return a.ref.num < b.ref.num; });
    std::vector<std::pair<Ref, std::uint64_t>> offsets;
    std::uint32_t highest = 0;
    for (const NewObject& o : sorted) {
        offsets.emplace_back(o.ref, out.size());
        write_indirect(o, out);
        highest = std::max(highest, o.ref.num);
    }
    // Size must exceed every number in use: with next_number 12 and a highest new object of 15 it
    // is 16, and with a highest of 7 it stays 12.
    std::uint64_t size = std::max<std::uint64_t>(file.next_number(), std::uint64_t{highest} + 1);

    // When the newest section is a cross-reference stream, another stream follows; otherwise a
    // classic table and a trailer follow.
    if (!file.ends_with_stream) {
        std::uint64_t xref_at = out.size();
        out += "xref\n";
        for (auto& [ref, off] : offsets) {
            // Each object is its own one-entry subsection, so gaps between numbers need no free
            // entries.
            out += std::to_string(ref.num) + " 1\n";
            out += table_entry(off, ref.gen);
        }
        Object t = Object::dict();
        t.set("Size", Object::integer(static_cast<long long>(size)));
        // Prev chains this section to the file's last one, so readers still find every object that
        // was not replaced.
        t.set("Prev", Object::integer(static_cast<long long>(file.last_xref)));
        carry(file.trailer, t, {"Root", "Info", "ID", "Encrypt"});
        out += "trailer\n";
        write_object(t, out);
        out += "\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
        return Bytes(out.begin(), out.end());
    }

    // The new cross-reference stream takes the next free number and lists
    // itself, so Size covers it and a later update finds every object.
    Ref self{static_cast<std::uint32_t>(size), 0};
    std::uint64_t xref_at = out.size();
    offsets.emplace_back(self, xref_at);
    NewObject xs;
    xs.ref = self;
    xs.is_stream = true;
    Object d = Object::dict();
    d.set("Type", Object::name("XRef"));
    d.set("Size", Object::integer(static_cast<long long>(size + 1)));
    Object w = Object::array();
    // Each row is a 1-byte type, a 4-byte offset and a 2-byte generation.
    for (int v : {1, 4, 2}) w.items.push_back(Object::integer(v));
    d.set("W", std::move(w));
    Object index = Object::array();
    for (auto& [ref, off] : offsets) {
        index.items.push_back(Object::integer(ref.num));
        index.items.push_back(Object::integer(1));
        // Type 1 marks an object in use; the offset's low 32 bits and the generation are stored
        // big-endian, so offset 0x1234 with generation 0 gives 01 00 00 12 34 00 00.
        std::uint8_t e[7] = {1, static_cast<std::uint8_t>(off >> 24), static_cast<std::uint8_t>(off >> 16),
                             static_cast<std::uint8_t>(off >> 8), static_cast<std::uint8_t>(off),
                             static_cast<std::uint8_t>(ref.gen >> 8), static_cast<std::uint8_t>(ref.gen)};
        xs.data.insert(xs.data.end(), e, e + 7);
    }
    d.set("Index", std::move(index));
    d.set("Prev", Object::integer(static_cast<long long>(file.last_xref)));
    carry(file.trailer, d, {"Root", "Info", "ID", "Encrypt"});
    xs.value = std::move(d);
    write_indirect(xs, out);
    out += "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return Bytes(out.begin(), out.end());
}

Result<Bytes> rewrite(const File& file, const RewriteOptions& options) {
    const char* cannot = "The password could not be set.";
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    // Reserves the original size plus an eighth plus 1024 bytes for the rewritten objects and the
    // table.
    out.reserve(file.bytes.size() + file.bytes.size() / 8 + 1024);

    std::uint32_t lock_num = 0;
    const Object* old_lock = file.trailer.get("Encrypt");
    std::map<std::uint32_t, const NewObject*> replaced;
    // A later replacement with the same number overwrites an earlier one in this map.
    for (const NewObject& o : options.replace) replaced[o.ref.num] = &o;

    std::optional<IvSource> ivs;
    // Locking needs a generator for the vectors and the new ID; without one, nothing is written.
    if (options.lock) {
        if (!options.random) return vaxo_core::fail(cannot);
        ivs.emplace(*options.random);
    }

    std::vector<std::pair<Ref, std::uint64_t>> offsets;
    std::uint32_t highest = 0;
    // Encrypts its own copy when locked, records the offset before writing, and tracks the highest
    // number for Size.
    auto emit = [&](NewObject o) -> bool {
        if (options.lock) {
            if (!encrypt_strings(o.value, options.lock->key, *ivs)) return false;
            if (o.is_stream) {
                std::uint8_t iv[16];
                if (!ivs->next(iv)) return false;
                o.data = encrypt_aes256(options.lock->key, iv, o.data);
            }
        }
        offsets.emplace_back(o.ref, out.size());
        highest = std::max(highest, o.ref.num);
        write_indirect(o, out);
        return true;
    };

    for (const auto& [num, entry] : file.xref) {
        if (num == 0 || entry.type == XrefEntry::Type::free || options.drop.count(num)) continue;
        // The old encryption dictionary is left out; a lock writes its own below.
        if (old_lock && old_lock->is(Object::Kind::ref) && old_lock->ref.num == num) continue;
        if (auto r = replaced.find(num); r != replaced.end()) {
            if (!emit(*r->second)) return vaxo_core::fail(cannot);
            continue;
        }
        Result<Indirect> obj = file.load(Ref{num, static_cast<std::uint16_t>(entry.gen)});
        if (!obj) continue;  // unreadable objects are left out, like free ones
        if (obj->is_stream) {
            const Object* type = obj->value.get("Type");
            // Cross-reference and object streams are not copied, because the new file lists every
            // object in one plain table.
            if (type && (type->is_name("XRef") || type->is_name("ObjStm"))) continue;
        }
        NewObject o{obj->ref, std::move(obj->value), obj->is_stream, std::move(obj->data)};
        if (!emit(std::move(o))) return vaxo_core::fail(cannot);
    }
    // Replacements whose numbers the map doesn't hold are written as new objects after the others.
    for (const NewObject& o : options.replace)
        if (!file.xref.count(o.ref.num) && !emit(o)) return vaxo_core::fail(cannot);

    Object trailer = Object::dict();
    if (options.lock) {
        // The lock dictionary takes a number past every written object and every number the file
        // handed out. It bypasses emit, so it is not encrypted.
        lock_num = std::max(highest + 1, file.next_number());
        NewObject l{Ref{lock_num, 0}, options.lock->dict, false, {}};
        offsets.emplace_back(l.ref, out.size());
        highest = lock_num;
        write_indirect(l, out);
    }
    // The subsection loop below reads the offsets in ascending number order.
    std::sort(offsets.begin(), offsets.end());

    // One subsection per run of numbers: short gaps are filled with free
    // entries, long ones start a new subsection, so a file that names one
    // huge object number does not get a table of billions of lines.
    std::uint64_t xref_at = out.size();
    std::uint64_t size = std::uint64_t{highest} + 1;
    out += "xref\n";
    std::size_t k = 0;
    std::uint64_t start = 0;
    std::string lines = "0000000000 65535 f \n";
    std::uint64_t count = 1;
    // Trace: the free head entry 0 starts a subsection with count 1. Numbers 1 and 5 extend it,
    // and 2, 3 and 4 are filled as free. A next number of 200 lies more than 64 past 6, so "0 6"
    // and its lines are written out and a new subsection starts at 200.
    while (k < offsets.size()) {
        std::uint64_t n = offsets[k].first.num;
        std::uint64_t next = start + count;
        if (n > next + 64) {
            out += std::to_string(start) + " " + std::to_string(count) + "\n" + lines;
            start = n;
            count = 0;
            lines.clear();
            next = n;
        }
        for (; next < n; ++next, ++count) lines += "0000000000 00001 f \n";
        lines += table_entry(offsets[k].second, offsets[k].first.gen);
        ++count;
        ++k;
    }
    out += std::to_string(start) + " " + std::to_string(count) + "\n" + lines;
    // Size is highest + 1, which counts the lock dictionary when there is one.
    trailer.set("Size", Object::integer(static_cast<long long>(size)));
    carry(file.trailer, trailer, {"Root", "Info"});
    if (options.lock) {
        trailer.set("Encrypt", Object::reference(Ref{lock_num, 0}));
        std::uint8_t id[16];
        // A lock gets a fresh random 16-byte ID, used for both entries of the array.
        if (!draw_random(*options.random, id)) return vaxo_core::fail(cannot);
        Object ids = Object::array();
        ids.items.push_back(Object::string(std::string(id, id + 16), true));
        ids.items.push_back(Object::string(std::string(id, id + 16), true));
        trailer.set("ID", std::move(ids));
    } else {
        carry(file.trailer, trailer, {"ID"});
    }
    out += "trailer\n";
    write_object(trailer, out);
    out += "\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return Bytes(out.begin(), out.end());
}

}  // namespace vaxo_pdf
