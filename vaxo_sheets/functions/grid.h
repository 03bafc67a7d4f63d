// A range argument read as a rectangle of cells: a reference (read cell by
// cell, only stored cells visited) or an array. The criteria and lookup
// functions pair cells of several ranges up by their offset in the range.
#pragma once

#include <cstdint>

#include "vaxo_sheets/functions/adapt.h"

namespace vaxo_sheets::funcs {

struct Grid {
    bool is_ref = false;
    Area area;     // is_ref
    ArrPtr arr;    // otherwise
    std::uint32_t rows = 0, cols = 0;
    Value error;   // set when the argument could not be read as a range

    bool ok() const { return !error.is_error(); }
    std::uint64_t cells() const { return std::uint64_t(rows) * cols; }
    bool same_shape(const Grid& o) const { return rows == o.rows && cols == o.cols; }
};

// The argument as a range; a scalar becomes a 1x1 array.
Grid grid_of(Context& ctx, const formula::Expr& arg);
Grid grid_of_value(Context& ctx, const V& v);

// The grid resized to rows x cols from its top-left corner (SUMIF's sum
// range takes the shape of its criteria range), clipped to the sheet.
Grid reshape(const Grid& g, std::uint32_t rows, std::uint32_t cols);

// The value at an offset; empty outside the grid.
Value grid_at(Context& ctx, const Grid& g, std::uint32_t dr, std::uint32_t dc);

// Every non-empty value with its offset, row by row. Return false to stop.
void grid_each(Context& ctx, const Grid& g,
               calc::FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn);

}  // namespace vaxo_sheets::funcs
