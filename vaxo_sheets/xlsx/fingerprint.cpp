/*
 * Computes the sheet's 64-bit mark by feeding one FNV-1a hash the serialized kept tree and then
 * each non-empty row. For a row it adds the index, layout, style and file attributes. For each
 * cell of that row it adds the column, style, value and, when the workbook holds a formula for the
 * cell, every field of that formula. Sizes go in ahead of lists and texts, so data split
 * differently does not hash alike.
 */
#include "vaxo_sheets/xlsx/fingerprint.h"

#include <cstring>
#include <string>
#include <string_view>

namespace vaxo_sheets::xlsx {
namespace {

// FNV-1a over the bytes fed to it; collisions matter little since a false
// match needs a change that hashes exactly like the original.
struct Hasher {
    // The standard 64-bit FNV-1a starting value; the multiplier below is its matching prime.
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void pod(const T& v) {
        bytes(&v, sizeof v);
    }
    void text(std::string_view s) {
        // The length comes first, so "ab" then "c" and "a" then "bc" feed different bytes.
        pod(s.size());
        bytes(s.data(), s.size());
    }
    void attrs(const std::vector<vaxo_core::xml::Attribute>& list) {
        pod(list.size());
        for (const auto& [k, v] : list) {
            text(k);
            text(v);
        }
    }
};

void hash_value(Hasher& h, const Value& v) {
    // The kind goes in first, so values of different kinds with equal bytes still give different
    // marks.
    h.pod(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
        case Value::Kind::Number: h.pod(v.num()); break;
        case Value::Kind::Text: h.text(v.txt()); break;
        case Value::Kind::Bool: h.pod(v.logical()); break;
        case Value::Kind::Error: h.pod(static_cast<std::uint8_t>(v.err())); break;
        case Value::Kind::Empty: break;
    }
}

}  // namespace

std::uint64_t sheet_fingerprint(const model::Workbook& book, const model::Sheet& sheet) {
    Hasher h;
    auto tree = vaxo_core::xml::serialize(sheet.xml);
    h.bytes(tree.data(), tree.size());
    h.pod(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const model::Row& row = sheet.rows[r];
        if (row.empty()) continue;
        // Empty rows are skipped, so the row index is hashed; without it, moving a row to another
        // index would leave the mark unchanged.
        h.pod(r);
        h.pod(row.height);
        h.pod(row.hidden);
        h.pod(row.has_style);
        h.pod(row.style);
        if (row.file_attrs) h.attrs(*row.file_attrs);
        h.pod(row.cells.size());
        for (const auto& [col, cell] : row.cells) {
            h.pod(col);
            h.pod(cell.style);
            hash_value(h, cell.value);
            const model::FormulaEntry* f = book.formula_of(cell);
            // A presence flag keeps a cell without a formula apart from one whose formula fields
            // happen to hash the same.
            h.pod(f != nullptr);
            if (!f) continue;
            h.text(f->text);
            h.pod(f->expr.get());  // a new parse is a new formula
            h.pod(f->row_shift);
            h.pod(f->col_shift);
            h.pod(f->spills);
            h.pod(f->legacy_array);
            h.pod(f->spill_rows);
            h.pod(f->spill_cols);
            h.attrs(f->file_attrs);
            h.text(f->cell_meta);
        }
    }
    return h.h;
}

}  // namespace vaxo_sheets::xlsx
