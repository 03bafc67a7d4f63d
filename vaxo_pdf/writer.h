// Writing PDF files: an incremental update appended to the original bytes,
// or the whole file written again from the cross-reference map.
#pragma once

#include <set>

#include "vaxo_pdf/file.h"

namespace vaxo_pdf {

// One object to write: its number and generation, the value and, for a
// stream, its (already encoded) data.
struct NewObject {
    Ref ref;
    Object value;
    bool is_stream = false;
    Bytes data;
};

// Appends the objects after the end of the file with a new cross-reference
// section of the same kind as the file's newest one.
Bytes append_update(const File& file, const std::vector<NewObject>& objects);

struct RewriteOptions {
    const NewLock* lock = nullptr;   // encrypt everything with this key
    Random* random = nullptr;        // initialisation vectors and the ID, with a lock
    std::set<std::uint32_t> drop;    // object numbers left out
    std::vector<NewObject> replace;  // objects written in place of the file's
};

// Writes every object of the map again (decrypted when the file was
// unlocked), object and cross-reference streams unpacked, with a classic
// table at the end.
Result<Bytes> rewrite(const File& file, const RewriteOptions& options);

// Writes an indirect object: "n g obj", the value (and stream), "endobj".
void write_indirect(const NewObject& o, std::string& out);

}  // namespace vaxo_pdf
