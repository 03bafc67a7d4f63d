// The parsed view of one PDF, built per call: the cross-reference map, the
// newest trailer and, after a successful unlock, the file key.
#pragma once

#include <map>
#include <memory>
#include <cstdint>
#include <optional>

#include "vaxo_pdf/object.h"
#include "vaxo_pdf/security.h"

namespace vaxo_pdf {

// The largest object number real files use (the limit readers agree on).
inline constexpr long long kMaxObjectNumber = 8388607;

struct XrefEntry {
    enum class Type : std::uint8_t { free, direct, compressed };
    Type type = Type::free;
    std::uint64_t pos = 0;    // file offset, or the object stream's number
    std::uint32_t gen = 0;    // generation, or the index inside the object stream
};

// One indirect object as read from the file (decrypted once unlocked).
struct Indirect {
    Ref ref;
    Object value;
    bool is_stream = false;
    Bytes data;  // a stream's data, still compressed
};

class File {
public:
    // The bytes must outlive the File.
    static Result<File> open(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes;
    std::map<std::uint32_t, XrefEntry> xref;
    Object trailer = Object::dict();  // Root, Info, ID, Encrypt, Size of the newest sections
    bool ends_with_stream = false;    // the newest section is a cross-reference stream
    bool repaired = false;            // the map was rebuilt by scanning the file
    std::uint64_t last_xref = 0;      // offset of the newest section
    std::optional<Crypt> crypt;

    bool encrypted() const { return trailer.get("Encrypt") != nullptr; }
    // The first object number above the declared Size and every number in use.
    std::uint32_t next_number() const;

    Result<Indirect> load(Ref ref) const;
    // Follows references (a few levels) and answers null for what is missing.
    Object resolve(const Object& o) const;

    // Opens the lock with the password; fails with the user's sentence.
    vaxo_core::Status unlock(std::string_view password);

    // The page objects in order, following the page tree.
    Result<std::vector<Ref>> pages() const;

private:
    struct ObjectStream {
        Bytes data;
        std::vector<std::pair<std::uint32_t, std::size_t>> entries;  // number, offset from First
        std::vector<std::size_t> ends;  // where each entry's text must end
    };

    Result<Indirect> load_at(Ref ref, int depth) const;
    // Reads "n g obj ..." at the offset; the object's text ends by `limit`.
    Result<Indirect> parse_indirect_at(std::uint64_t offset, Ref expect, int depth,
                                       std::size_t limit = SIZE_MAX) const;
    // Where the object at this offset must end: at the next object's start.
    std::size_t object_limit(std::uint64_t offset) const;
    Result<std::shared_ptr<const ObjectStream>> object_stream(std::uint32_t num, int depth) const;
    Result<Bytes> stream_data(Lexer& lex, const Object& dict, int depth) const;

    vaxo_core::Status read_sections(std::uint64_t start);
    vaxo_core::Status read_table(Lexer& lex, std::vector<std::uint64_t>& next);
    vaxo_core::Status read_xref_stream(std::uint64_t offset, Object* dict_out);
    void add_entry(std::uint32_t num, XrefEntry e);
    void merge_trailer(const Object& dict);
    vaxo_core::Status repair();

    std::uint64_t shift_ = 0;  // junk before the header moves every offset
    std::uint32_t highest_ = 0;
    mutable std::map<std::uint32_t, std::shared_ptr<const ObjectStream>> streams_;
    mutable std::optional<std::vector<std::size_t>> endstreams_;  // offsets, in order
    mutable std::optional<std::vector<std::uint64_t>> starts_;     // object offsets, in order
};

}  // namespace vaxo_pdf
