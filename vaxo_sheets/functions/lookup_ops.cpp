/*
 * Finds a key's position in a strided row or column of values for the lookup functions. Every
 * search first turns an empty key into the number 0, then considers only values of the key's own
 * kind, so numbers, texts, logicals and errors never match one another. Exact searches scan in
 * either direction through lookup_equal. Approximate ones either bisect over the positions of the
 * key's kind, which must be sorted among themselves, or scan for the closest value on the wanted
 * side. find_x combines both for the XLOOKUP-style modes.
 */
#include "vaxo_sheets/functions/lookup_ops.h"

#include <vector>

#include "vaxo_sheets/functions/text_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// An empty key looks for the number 0, as an empty cell reads in arithmetic.
Value key_of(const Value& key) { return key.is_empty() ? Value::number(0) : key; }

// Every comparison in this file is guarded by this test, so compare only ever sees two values of
// one kind.
bool same_kind(const Value& a, const Value& b) { return a.kind() == b.kind(); }

// Positions holding values of the key's kind, in order.
std::vector<std::size_t> of_kind(const Value& key, const LookupVector& v) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < v.count; ++i) {
        if (same_kind(key, v.at(i))) out.push_back(i);
    }
    return out;
}

// Bisection over positions whose values ascend (or descend): the last
// position whose value is on the key's side (<= key ascending, >= key
// descending).
std::optional<std::size_t> bisect(const Value& key, const LookupVector& v,
                                  const std::vector<std::size_t>& at, bool descending) {
    // Upper-bound bisection over indexes into at: values at at[0..lo) are on the key's side and
    // from at[hi] on are not, so when lo meets hi, at[lo - 1] is the last such position; e.g.
    // 10,20,30,40 with key 25 ascending ends at lo 2, giving position 1.
    std::size_t lo = 0, hi = at.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        int c = compare(v.at(at[mid]), key);
        bool before = descending ? c >= 0 : c <= 0;
        if (before) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Nothing is on the key's side, as for a key below every ascending value, or an empty at.
    if (lo == 0) return std::nullopt;
    return at[lo - 1];
}

}  // namespace

bool lookup_equal(const Value& key, const Value& v, bool wildcards) {
    if (!same_kind(key, v)) return false;
    switch (key.kind()) {
        case Value::Kind::Number: return compare(key, v) == 0;
        case Value::Kind::Text:
            // A pattern is used only when the key itself holds a wildcard character; otherwise the
            // texts are compared whole through cmp_text.
            if (wildcards && has_wildcards(key.txt())) return wildcard_match(key.txt(), v.txt());
            return cmp_text(key.txt(), v.txt()) == 0;
        case Value::Kind::Bool: return key.logical() == v.logical();
        case Value::Kind::Error: return key.err() == v.err();
        case Value::Kind::Empty: return true;
    }
    return false;
}

std::optional<std::size_t> find_exact(const Value& key0, const LookupVector& v, bool wildcards, bool reverse) {
    Value key = key_of(key0);
    for (std::size_t k = 0; k < v.count; ++k) {
        // Mapping a forward k to count - 1 - k keeps the unsigned index from wrapping; with count
        // 0 the loop never runs.
        std::size_t i = reverse ? v.count - 1 - k : k;
        if (lookup_equal(key, v.at(i), wildcards)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> find_ascending(const Value& key0, const LookupVector& v) {
    Value key = key_of(key0);
    return bisect(key, v, of_kind(key, v), false);
}

std::optional<std::size_t> find_descending(const Value& key0, const LookupVector& v) {
    Value key = key_of(key0);
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < v.count; ++i) {
        const Value& x = v.at(i);
        if (!same_kind(key, x)) continue;
        // Stopping at the first smaller value is right only for descending data; best then holds
        // the last value >= key, e.g. 9,7,4,1 with key 5 gives position 1.
        if (compare(x, key) < 0) break;
        best = i;
    }
    return best;
}

std::optional<std::size_t> find_x(const Value& key0, const LookupVector& v, int match_mode, int search_mode) {
    Value key = key_of(key0);
    bool wildcards = match_mode == 2;
    if (search_mode == 2 || search_mode == -2) {
        bool descending = search_mode == -2;
        std::vector<std::size_t> at = of_kind(key, v);
        auto pos = bisect(key, v, at, descending);
        // pos: last value <= key (ascending) or >= key (descending).
        if (pos && compare(v.at(*pos), key) == 0) return pos;
        // Modes 0 and 2 accept only an exact hit, so a near value found by bisection is dropped.
        if (match_mode == 0 || match_mode == 2) return std::nullopt;
        // Index of pos within `at`, to step to the neighbour.
        std::size_t k = 0;
        if (pos) {
            while (at[k] != *pos) ++k;
        }
        bool want_smaller = match_mode == -1;
        // Ascending with next smaller (-1), or descending with next larger (1), wants the value
        // bisect already found; the other two pairings want the one after it.
        if (want_smaller != descending) {
            // The neighbour on the key's side is pos itself.
            return pos;
        }
        // With no pos, every entry of at lies beyond the key, so its first entry is the neighbour;
        // e.g. 10,20,30,40 with key 25 and mode 1 steps from position 1 to 2.
        std::size_t next = pos ? k + 1 : 0;
        if (next < at.size()) return at[next];
        return std::nullopt;
    }
    bool reverse = search_mode == -1;
    if (auto exact = find_exact(key, v, wildcards, reverse)) return exact;
    if (match_mode != -1 && match_mode != 1) return std::nullopt;
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < v.count; ++k) {
        std::size_t i = reverse ? v.count - 1 - k : k;
        const Value& x = v.at(i);
        if (!same_kind(key, x)) continue;
        int c = compare(x, key);
        // Keeps only values strictly below the key for -1, or strictly above it for 1; equal
        // values were already handled by find_exact.
        if (match_mode == -1 ? c >= 0 : c <= 0) continue;
        if (!best) {
            best = i;
            continue;
        }
        int against = compare(x, v.at(*best));
        // The strict comparison keeps the first candidate in scan order among equal values, so a
        // reverse search prefers the later position.
        if (match_mode == -1 ? against > 0 : against < 0) best = i;
    }
    return best;
}

}  // namespace vaxo_sheets::funcs
