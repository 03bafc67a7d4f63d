// Searching a row or column of values for a key: the matching rules shared
// by VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP and XMATCH.
#pragma once

#include <cstddef>
#include <optional>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

// A strided view over values (a column of a row-major array has stride =
// its width).
struct LookupVector {
    const Value* base = nullptr;
    std::size_t count = 0;
    std::size_t stride = 1;
    const Value& at(std::size_t i) const { return base[i * stride]; }
};

// Same kind and equal: numbers within 1e-15 relative, texts without case
// (as a pattern when `wildcards` and the key holds *, ? or ~), logicals and
// errors by identity.
bool lookup_equal(const Value& key, const Value& v, bool wildcards);

// First (or, with `reverse`, last) exact match.
std::optional<std::size_t> find_exact(const Value& key, const LookupVector& v, bool wildcards, bool reverse);

// Ascending data: the position of the largest value <= key among values of
// the key's kind, by bisection.
std::optional<std::size_t> find_ascending(const Value& key, const LookupVector& v);

// Descending data: the position of the smallest value >= key among values
// of the key's kind, scanning until the data drops below the key.
std::optional<std::size_t> find_descending(const Value& key, const LookupVector& v);

// XLOOKUP / XMATCH: match mode 0 exact, -1 exact or next smaller, 1 exact
// or next larger, 2 wildcard; search mode 1 first to last, -1 last to first,
// 2 bisection over ascending data, -2 over descending data. Nothing found:
// nullopt. Bad modes are the caller's to refuse.
std::optional<std::size_t> find_x(const Value& key, const LookupVector& v, int match_mode, int search_mode);

}  // namespace vaxo_sheets::funcs
