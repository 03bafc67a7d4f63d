/*
 * Turns a function argument into a Grid and reads it by offset from its top-left corner. grid_of
 * evaluates the argument as an array and hands the result to grid_of_value. That function keeps a
 * reference as its area, keeps an error in error, and turns anything else into an array with
 * ctx.to_arr. reshape then resizes a grid to another's shape. grid_at and grid_each read values
 * relative to the corner: a reference through the Context's cells, an array from its own data.
 */
#include "vaxo_sheets/functions/grid.h"

#include <algorithm>

namespace vaxo_sheets::funcs {

Grid grid_of_value(Context& ctx, const V& v) {
    Grid g;
    if (v.is_ref()) {
        g.is_ref = true;
        // Only the area and its size are taken here; no cell is read until grid_at or grid_each
        // asks.
        g.area = v.area();
        g.rows = g.area.rows();
        g.cols = g.area.cols();
        return g;
    }
    if (v.is_error()) {
        g.error = v.value();
        return g;
    }
    g.arr = ctx.to_arr(v);
    if (!g.arr) {
        // A value that ctx.to_arr cannot turn into an array gives #NUM!, and rows and cols stay 0.
        g.error = Value::error(ErrKind::Num);
        return g;
    }
    g.rows = g.arr->rows;
    g.cols = g.arr->cols;
    return g;
}

Grid grid_of(Context& ctx, const formula::Expr& arg) { return grid_of_value(ctx, eval_array(ctx, arg)); }

Grid reshape(const Grid& g, std::uint32_t rows, std::uint32_t cols) {
    Grid out = g;
    if (g.is_ref) {
        // The sums are done in 64 bits so r0 + rows - 1 cannot wrap. Reshaping a 1x1 A1 to 3x1
        // gives r1 = r0 + 2, which is then clipped to the last row and column of the sheet.
        std::uint64_t r1 = std::uint64_t(g.area.r0) + rows - 1;
        std::uint64_t c1 = std::uint64_t(g.area.c0) + cols - 1;
        out.area.r1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(r1, kMaxRows - 1));
        out.area.c1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(c1, kMaxCols - 1));
        out.rows = rows;  // offsets past the sheet read as empty
        out.cols = cols;
        return out;
    }
    // An array grid keeps its data as it is; only the declared shape changes, and the readers
    // below bound themselves by the array's own size.
    out.rows = rows;
    out.cols = cols;
    return out;
}

Value grid_at(Context& ctx, const Grid& g, std::uint32_t dr, std::uint32_t dc) {
    if (g.is_ref) {
        std::uint64_t r = std::uint64_t(g.area.r0) + dr, c = std::uint64_t(g.area.c0) + dc;
        // Offsets past the area's end, including rows clipped away by reshape, read as an empty
        // Value.
        if (r > g.area.r1 || c > g.area.c1) return Value();
        return ctx.cell(g.area.sheet, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
    }
    if (!g.arr || dr >= g.arr->rows || dc >= g.arr->cols) return Value();
    return g.arr->at(dr, dc);
}

void grid_each(Context& ctx, const Grid& g, calc::FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn) {
    if (g.is_ref) {
        const Area& a = g.area;
        ctx.each_cell(a, [&](std::uint32_t row, std::uint32_t col, const Value& v) {
            // Empty values are passed over, and the callback gets offsets from the area's
            // top-left, not sheet coordinates.
            if (v.is_empty()) return true;
            return fn(row - a.r0, col - a.c0, v);
        });
        return;
    }
    if (!g.arr) return;
    // Reads only where both the declared shape and the array have cells, because reshape may make
    // the declared shape larger or smaller than the array.
    std::uint32_t rows = std::min(g.rows, g.arr->rows), cols = std::min(g.cols, g.arr->cols);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            const Value& v = g.arr->at(r, c);
            if (v.is_empty()) continue;
            if (!fn(r, c, v)) return;
        }
    }
}

}  // namespace vaxo_sheets::funcs
