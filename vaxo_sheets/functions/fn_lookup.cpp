// Adapters of the lookup and reference functions, and the functions that
// build arrays (FILTER, UNIQUE, SORT, SEQUENCE, TRANSPOSE).
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/formula/parser.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/math_ops.h"
#include "vaxo_sheets/functions/lookup_ops.h"

namespace vaxo_sheets::funcs {
namespace {

using formula::Expr;

// True only when argument i exists and is not a Missing expression. An index past the end of args
// also counts as not given, so callers can ask about any optional position without checking the
// size first.
bool given(ArgList args, std::size_t i) { return i < args.size() && args[i]->kind != Expr::Kind::Missing; }

// An optional numeric argument; false with err set when it is not a number.
bool opt_number(Context& ctx, ArgList args, std::size_t i, double fallback, double& out, Value& err) {
    // The fallback is written first, so out holds a usable value when the argument is absent and
    // also on the error path.
    out = fallback;
    if (!given(args, i)) return true;
    Value v = calc::to_number(ctx.eval_scalar(*args[i]));
    if (!v.is_number()) {
        // An error argument is passed on as it is, for example #DIV/0!. Only a value that cannot
        // become a number turns into #VALUE!.
        err = v.is_error() ? v : Value::error(ErrKind::Value);
        return false;
    }
    out = v.num();
    return true;
}

// A found cell's value as a result: an empty cell shows as 0.
V found(const Value& v) { return V(v.is_empty() ? Value::number(0) : v); }

// The lookup key: one value (errors are the result).
bool key_of(Context& ctx, const Expr& e, Value& key) {
    // On an error key this returns false and key holds the error, which callers return unchanged
    // as the function's result.
    key = ctx.eval_scalar(e);
    return !key.is_error();
}

// Serves VLOOKUP when vertical is true and HLOOKUP otherwise. It searches the table's first column
// (or row) for the key and answers from the index-th column (or row) at the found position.
// Argument errors are checked in order: key, table, index, then the approximate flag.
V hv_lookup(Context& ctx, ArgList args, bool vertical) {
    Value key;
    if (!key_of(ctx, *args[0], key)) return V(key);
    V table = eval_array(ctx, *args[1]);
    if (table.is_error()) return table;
    Value err;
    double index = 0;
    // An omitted index stays 0, which the index < 1 check below turns into #VALUE!.
    if (!opt_number(ctx, args, 2, 0, index, err)) return V(err);
    // Fractional indexes are cut toward zero, so 2.9 selects the second column.
    index = std::trunc(index);
    bool approximate = true;
    if (given(args, 3)) {
        Value a = ctx.eval_scalar(*args[3]);
        if (a.is_error()) return V(a);
        auto b = bool_of(a);
        if (!b) return V::error(ErrKind::Value);
        // An empty value for the fourth argument keeps approximate matching on, whatever bool_of
        // makes of it.
        approximate = a.is_empty() ? true : *b;
    }
    // A reference is not copied whole: only its first column (row) is read
    // for the search, and the answer straight from its cell.
    ArrPtr keys_arr, whole;
    // width is the number of columns for VLOOKUP (rows for HLOOKUP): the largest index allowed.
    std::uint64_t width;
    if (table.is_ref()) {
        Area a = table.area();
        width = vertical ? a.cols() : a.rows();
        Area first = a;
        // Shrinking the area to its first column (row) means only the search keys are turned into
        // an array, not the whole table.
        if (vertical) first.c1 = a.c0; else first.r1 = a.r0;
        keys_arr = ctx.to_arr(V::ref(first));
    } else {
        whole = ctx.to_arr(table);
        keys_arr = whole;
        // A null array leaves width 0 here; the keys_arr check below then answers #NUM!.
        width = whole ? (vertical ? whole->cols : whole->rows) : 0;
    }
    if (!keys_arr) return V::error(ErrKind::Num);
    if (index < 1) return V::error(ErrKind::Value);
    // For example, a table three columns wide with index 4 gives #REF!, while index 0 gave #VALUE!
    // just above.
    if (index > static_cast<double>(width)) return V::error(ErrKind::Ref);
    // Judging by as_vector, a LookupVector is the data pointer, the entry count and the step
    // between entries in the row-major vals. The first column steps by cols, and the first row
    // steps by 1.
    LookupVector keys = vertical ? LookupVector{keys_arr->vals.data(), keys_arr->rows, keys_arr->cols}
                                 : LookupVector{keys_arr->vals.data(), keys_arr->cols, 1};
    // Approximate mode uses find_ascending on the keys, and exact mode uses find_exact; no match
    // in either gives #N/A.
    auto pos = approximate ? find_ascending(key, keys) : find_exact(key, keys, true, false);
    if (!pos) return V::error(ErrKind::NA);
    auto p = static_cast<std::uint32_t>(*pos);
    // k is the zero-based line to answer from: index 3 gives k = 2.
    auto k = static_cast<std::uint32_t>(index) - 1;
    if (table.is_ref()) {
        const Area& a = table.area();
        // The answer is read straight from the sheet. For example, VLOOKUP over B2:D10 with a
        // match at p = 2 and index 3 reads row r0 + 2 and column c0 + 2, which is D4.
        return found(vertical ? ctx.cell(a.sheet, a.r0 + p, a.c0 + k) : ctx.cell(a.sheet, a.r0 + k, a.c0 + p));
    }
    // found turns an empty answer into 0.
    return found(vertical ? whole->at(p, k) : whole->at(k, p));
}

// A one-row or one-column array as a vector; nullopt for anything wider.
std::optional<LookupVector> as_vector(const calc::Arr& a) {
    // A single column steps by cols, which is 1. A 1x1 array is also taken here, as a one-entry
    // column.
    if (a.cols == 1) return LookupVector{a.vals.data(), a.rows, a.cols};
    if (a.rows == 1) return LookupVector{a.vals.data(), a.cols, 1};
    return std::nullopt;
}

// LOOKUP in both of its forms. With a third argument, it searches the second argument as a vector
// and answers from the third at the same position. Otherwise it searches and answers within one
// table. Both forms use ascending search only.
V lookup_fn(Context& ctx, ArgList args) {
    Value key;
    if (!key_of(ctx, *args[0], key)) return V(key);
    Value err;
    ArrPtr where = arg_array(ctx, *args[1], err);
    if (!where) return V(err);
    if (given(args, 2)) {
        ArrPtr result = arg_array(ctx, *args[2], err);
        if (!result) return V(err);
        auto keys = as_vector(*where);
        auto values = as_vector(*result);
        // Either argument being wider than one line makes the vector form answer #N/A.
        if (!keys || !values) return V::error(ErrKind::NA);
        auto pos = find_ascending(key, *keys);
        if (!pos) return V::error(ErrKind::NA);
        // A result vector shorter than the key vector answers #N/A when the match falls past its
        // end.
        if (*pos >= values->count) return V::error(ErrKind::NA);
        return found(values->at(*pos));
    }
    // One table: search its longer side's first line, answer from the last.
    bool by_rows = where->cols > where->rows;
    LookupVector keys = by_rows ? LookupVector{where->vals.data(), where->cols, 1}
                                : LookupVector{where->vals.data(), where->rows, where->cols};
    auto pos = find_ascending(key, keys);
    if (!pos) return V::error(ErrKind::NA);
    auto p = static_cast<std::uint32_t>(*pos);
    return found(by_rows ? where->at(where->rows - 1, p) : where->at(p, where->cols - 1));
}

// MATCH: returns the 1-based position of key in a one-line array. A type above 0 (the default 1)
// assumes ascending keys, 0 asks for an exact match and below 0 assumes descending keys. type is
// not truncated, so 0.5 counts as ascending.
V match_fn(Context& ctx, ArgList args) {
    Value key;
    if (!key_of(ctx, *args[0], key)) return V(key);
    Value err;
    ArrPtr where = arg_array(ctx, *args[1], err);
    if (!where) return V(err);
    double type = 1;
    if (!opt_number(ctx, args, 2, 1, type, err)) return V(err);
    auto keys = as_vector(*where);
    if (!keys) return V::error(ErrKind::NA);
    std::optional<std::size_t> pos;
    if (type > 0) {
        pos = find_ascending(key, *keys);
    } else if (type == 0) {
        pos = find_exact(key, *keys, true, false);
    } else {
        pos = find_descending(key, *keys);
    }
    if (!pos) return V::error(ErrKind::NA);
    return V(Value::number(static_cast<double>(*pos + 1)));
}

// Reads the XLOOKUP/XMATCH match mode at args[at] (default 0) and search mode at args[at + 1]
// (default 1). The match mode must be -1 to 2, and the search mode must be 1, -1, 2 or -2;
// anything else sets #VALUE!.
bool x_modes(Context& ctx, ArgList args, std::size_t at, int& match, int& search, Value& err) {
    double m = 0, s = 1;
    if (!opt_number(ctx, args, at, 0, m, err) || !opt_number(ctx, args, at + 1, 1, s, err)) return false;
    match = small_int(m);
    search = small_int(s);
    if (match < -1 || match > 2 || (search != 1 && search != -1 && search != 2 && search != -2)) {
        err = Value::error(ErrKind::Value);
        return false;
    }
    return true;
}

// XLOOKUP arguments are the key, the lookup vector, the result array, the optional if-not-found
// value (3), and the match and search modes (4, 5). The result is the line of the result array
// that lines up with the match.
V xlookup_fn(Context& ctx, ArgList args) {
    Value key;
    if (!key_of(ctx, *args[0], key)) return V(key);
    Value err;
    ArrPtr where = arg_array(ctx, *args[1], err);
    if (!where) return V(err);
    ArrPtr result = arg_array(ctx, *args[2], err);
    if (!result) return V(err);
    int match = 0, search = 1;
    if (!x_modes(ctx, args, 4, match, search, err)) return V(err);
    auto keys = as_vector(*where);
    if (!keys) return V::error(ErrKind::Value);
    // Only a lookup of more than one row in a single column runs down the rows. A single row or
    // single cell is treated as running across columns.
    bool column = where->cols == 1 && where->rows > 1;
    if (column ? result->rows != where->rows : result->cols != where->cols) {
        // A 1x1 lookup is let through with any single-line result, whatever its length, and then
        // answers from that result's first line.
        if (!(where->rows == 1 && where->cols == 1 && (result->rows == 1 || result->cols == 1))) {
            return V::error(ErrKind::Value);
        }
    }
    auto pos = find_x(key, *keys, match, search);
    if (!pos) {
        // The if-not-found argument is evaluated only when nothing matched, and its value, even a
        // reference or array, is returned as it is.
        if (given(args, 3)) return ctx.eval(*args[3]);
        return V::error(ErrKind::NA);
    }
    auto p = static_cast<std::uint32_t>(*pos);
    // The matching row (or column) of the result array.
    std::uint32_t rows = column ? 1 : result->rows;
    std::uint32_t cols = column ? result->cols : 1;
    // A single value comes back as a scalar through found, so an empty cell reads as 0. Arrays
    // keep their empties.
    if (rows == 1 && cols == 1) return found(column ? result->at(p, 0) : result->at(0, p));
    auto out = calc::new_array(rows, cols);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            out->vals[std::size_t(r) * cols + c] = column ? result->at(p, c) : result->at(r, p);
        }
    }
    return V::array(out);
}

// XMATCH: the same search as XLOOKUP with the modes at positions 2 and 3, answering the 1-based
// position.
V xmatch_fn(Context& ctx, ArgList args) {
    Value key;
    if (!key_of(ctx, *args[0], key)) return V(key);
    Value err;
    ArrPtr where = arg_array(ctx, *args[1], err);
    if (!where) return V(err);
    int match = 0, search = 1;
    if (!x_modes(ctx, args, 2, match, search, err)) return V(err);
    auto keys = as_vector(*where);
    if (!keys) return V::error(ErrKind::Value);
    auto pos = find_x(key, *keys, match, search);
    if (!pos) return V::error(ErrKind::NA);
    return V(Value::number(static_cast<double>(*pos + 1)));
}

// INDEX. A row or column of 0 (or omitted) means the whole column or row. A reference base gives
// back a reference, and any other base gives a value or array.
V index_fn(Context& ctx, ArgList args) {
    V base = ctx.eval(*args[0]);
    if (base.is_error()) return base;
    Value err;
    double row = 0, col = 0;
    if (!opt_number(ctx, args, 1, 0, row, err) || !opt_number(ctx, args, 2, 0, col, err)) return V(err);
    row = std::trunc(row);
    col = std::trunc(col);
    if (row < 0 || col < 0) return V::error(ErrKind::Value);
    std::uint32_t rows, cols;
    if (base.is_ref()) {
        rows = base.area().rows();
        cols = base.area().cols();
    } else {
        // A scalar or array base is replaced by its array form, so the base.arr() read further
        // down always has an array.
        ArrPtr a = ctx.to_arr(base);
        if (!a) return V::error(ErrKind::Num);
        base = V::array(a);
        rows = a->rows;
        cols = a->cols;
    }
    // A single row or column takes one index, whichever way it runs.
    if (!given(args, 2) && rows == 1 && cols > 1) {
        col = row;
        row = 1;
    }
    if (row > rows || col > cols) return V::error(ErrKind::Ref);
    // 0 selects the whole span: row 0 gives r0 = 0 and r1 = rows - 1, while row 4 gives r0 = r1 =
    // 3.
    std::uint32_t r0 = row == 0 ? 0 : static_cast<std::uint32_t>(row) - 1;
    std::uint32_t r1 = row == 0 ? rows - 1 : r0;
    std::uint32_t c0 = col == 0 ? 0 : static_cast<std::uint32_t>(col) - 1;
    std::uint32_t c1 = col == 0 ? cols - 1 : c0;
    if (base.is_ref()) {
        Area a = base.area();
        // Area is built as sheet, top row, left column, bottom row, right column, all relative to
        // the base's top-left corner.
        Area out{a.sheet, a.r0 + r0, a.c0 + c0, a.r0 + r1, a.c0 + c1};
        return V::ref(out);
    }
    const calc::Arr& a = *base.arr();
    if (r0 == r1 && c0 == c1) return found(a.at(r0, c0));
    auto out = calc::new_array(r1 - r0 + 1, c1 - c0 + 1);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = r0; r <= r1; ++r) {
        // Copies the selected block into a new row-major array, offset so that (r0, c0) lands at
        // (0, 0).
        for (std::uint32_t c = c0; c <= c1; ++c) out->vals[std::size_t(r - r0) * out->cols + (c - c0)] = a.at(r, c);
    }
    return V::array(out);
}

// OFFSET only moves references: any other base is #VALUE!. The height and width default to the
// base's own size.
V offset_fn(Context& ctx, ArgList args) {
    V base = ctx.eval(*args[0]);
    if (base.is_error()) return base;
    if (!base.is_ref()) return V::error(ErrKind::Value);
    const Area& a = base.area();
    Value err;
    double dr = 0, dc = 0, h = a.rows(), w = a.cols();
    if (!opt_number(ctx, args, 1, 0, dr, err) || !opt_number(ctx, args, 2, 0, dc, err) ||
        !opt_number(ctx, args, 3, a.rows(), h, err) || !opt_number(ctx, args, 4, a.cols(), w, err)) {
        return V(err);
    }
    // The shifted corner is kept as a double so that a move above row 0 or left of column 0 can be
    // seen before the cast to unsigned.
    double r0 = a.r0 + std::trunc(dr), c0 = a.c0 + std::trunc(dc);
    h = std::trunc(h);
    w = std::trunc(w);
    // For example, base B2 (r0 = 1) with dr = -2 gives r0 = -1 and #REF!. r0 + h is one past the
    // last zero-based row, so it may equal kMaxRows but not exceed it.
    if (h < 1 || w < 1 || r0 < 0 || c0 < 0 || r0 + h > kMaxRows || c0 + w > kMaxCols) return V::error(ErrKind::Ref);
    Area out{a.sheet, static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0),
             static_cast<std::uint32_t>(r0 + h - 1), static_cast<std::uint32_t>(c0 + w - 1)};
    return V::ref(out);
}

// INDIRECT: the text is read as an A1 reference by default, or R1C1 when the second argument is
// false. Turning it into a reference is left to the context.
V indirect_fn(Context& ctx, ArgList args) {
    Value text = ctx.eval_scalar(*args[0]);
    if (text.is_error()) return V(text);
    bool a1 = true;
    if (given(args, 1)) {
        auto b = bool_of(ctx.eval_scalar(*args[1]));
        if (!b) return V::error(ErrKind::Value);
        a1 = *b;
    }
    return ctx.reference_from_text(text_of(text), a1);
}

// ROW / COLUMN: of the formula's own cell, or of a reference (every row or
// column of it in a spilling formula).
template <bool Row>
V row_col_fn(Context& ctx, ArgList args) {
    // With no argument, the formula's own row (column) is answered; ctx.row() counts from 0, hence
    // the + 1.
    if (!given(args, 0)) return V(Value::number((Row ? ctx.row() : ctx.col()) + 1.0));
    V v = ctx.eval(*args[0]);
    if (v.is_error()) return v;
    if (!v.is_ref()) return V::error(ErrKind::Value);
    const Area& a = v.area();
    std::uint32_t first = Row ? a.r0 : a.c0;
    std::uint32_t count = Row ? a.rows() : a.cols();
    // A single line, or a formula that does not spill, gets only the first number: ROW(B3:B5) is 3
    // there, but {3;4;5} in a spilling formula.
    if (count == 1 || !ctx.spilling()) return V(Value::number(first + 1.0));
    // ROW spills down a column and COLUMN spills across a row.
    auto out = Row ? calc::new_array(count, 1) : calc::new_array(1, count);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t i = 0; i < count; ++i) out->vals[i] = Value::number(first + i + 1.0);
    return V::array(out);
}

// ROWS / COLUMNS: the size of a reference or array. Any scalar counts as 1 row and 1 column.
template <bool Rows>
V rows_cols_fn(Context& ctx, ArgList args) {
    V v = ctx.eval(*args[0]);
    if (v.is_error()) return v;
    if (v.is_ref()) return V(Value::number(Rows ? v.area().rows() : v.area().cols()));
    if (v.is_array()) return V(Value::number(Rows ? v.arr()->rows : v.arr()->cols));
    return V(Value::number(1));
}

// ADDRESS: builds reference text from a 1-based row and column, an absolute kind (default 1), the
// A1 flag and an optional sheet name.
V address_fn(Context& ctx, ArgList args) {
    Value err;
    double row = 0, col = 0, kind = 1;
    if (!opt_number(ctx, args, 0, 0, row, err) || !opt_number(ctx, args, 1, 0, col, err) ||
        !opt_number(ctx, args, 2, 1, kind, err)) {
        return V(err);
    }
    row = std::trunc(row);
    col = std::trunc(col);
    int k = small_int(kind);
    // Kind 1 makes both parts absolute, 2 only the row, 3 only the column, and 4 neither.
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols || k < 1 || k > 4) return V::error(ErrKind::Value);
    bool a1 = true;
    if (given(args, 3)) {
        auto b = bool_of(ctx.eval_scalar(*args[3]));
        if (!b) return V::error(ErrKind::Value);
        a1 = *b;
    }
    bool row_abs = k == 1 || k == 2;
    bool col_abs = k == 1 || k == 3;
    std::string out;
    if (given(args, 4)) {
        Value sheet = ctx.eval_scalar(*args[4]);
        if (sheet.is_error()) return V(sheet);
        std::string name = text_of(sheet);
        // An empty sheet name adds no prefix. Otherwise the name goes through formula::quote_sheet
        // before the "!".
        if (!name.empty()) out = formula::quote_sheet(name) + "!";
    }
    long r = static_cast<long>(row), c = static_cast<long>(col);
    if (a1) {
        // col_name takes a zero-based column, hence c - 1. The "$" is only put before the part the
        // kind makes absolute.
        out += (col_abs ? "$" : "") + col_name(static_cast<std::uint32_t>(c - 1));
        out += (row_abs ? "$" : "") + std::to_string(r);
    } else {
        // In R1C1 style, a relative part puts the given number itself in brackets: row 5, column
        // 3, kind 4 gives "R[5]C[3]".
        out += row_abs ? "R" + std::to_string(r) : "R[" + std::to_string(r) + "]";
        out += col_abs ? "C" + std::to_string(c) : "C[" + std::to_string(c) + "]";
    }
    return V(Value::text(out));
}

// ---- Array builders ----

V filter_fn(Context& ctx, ArgList args) {
    // FILTER: keeps the rows (or columns) of data whose entry in the keep array is true. The keep
    // array must be one column as tall as data, or one row as wide as it.
    Value err;
    ArrPtr data = arg_array(ctx, *args[0], err);
    if (!data) return V(err);
    ArrPtr keep = arg_array(ctx, *args[1], err);
    if (!keep) return V(err);
    // The row sense is tried first, so a 1x1 keep against a one-row data array filters rows. The
    // column sense applies only when the row sense does not fit.
    bool by_rows = keep->cols == 1 && keep->rows == data->rows;
    bool by_cols = keep->rows == 1 && keep->cols == data->cols && !by_rows;
    if (!by_rows && !by_cols) return V::error(ErrKind::Value);
    std::vector<std::uint32_t> kept;
    std::uint32_t n = by_rows ? data->rows : data->cols;
    for (std::uint32_t i = 0; i < n; ++i) {
        // keep is a single line in either sense, so its vals can be indexed directly by i.
        const Value& k = keep->vals[i];
        // The first error in keep is the result. A value bool_of cannot read is #VALUE!.
        if (k.is_error()) return V(k);
        auto b = bool_of(k);
        if (!b) return V::error(ErrKind::Value);
        if (*b) kept.push_back(i);
    }
    if (kept.empty()) {
        // When nothing is kept, the third argument is evaluated only then and returned. Without
        // it, the result is #CALC!.
        if (given(args, 2)) return ctx.eval(*args[2]);
        return V::error(ErrKind::Calc);
    }
    std::uint32_t rows = by_rows ? static_cast<std::uint32_t>(kept.size()) : data->rows;
    std::uint32_t cols = by_rows ? data->cols : static_cast<std::uint32_t>(kept.size());
    auto out = calc::new_array(rows, cols);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            out->vals[std::size_t(r) * cols + c] = by_rows ? data->at(kept[r], c) : data->at(r, kept[c]);
        }
    }
    return V::array(out);
}

// A line (a row, or a column with by_col) as a key that equal lines share:
// kinds apart, texts without case, numbers to 15 significant digits.
std::string line_key(const calc::Arr& a, std::uint32_t i, bool by_col) {
    std::string key;
    std::uint32_t len = by_col ? a.rows : a.cols;
    for (std::uint32_t k = 0; k < len; ++k) {
        const Value& x = by_col ? a.at(k, i) : a.at(i, k);
        switch (x.kind()) {
            case Value::Kind::Empty: key += 'E'; break;
            // Rounding lets 0.1+0.2 and 0.3 share a key even though their doubles differ.
            case Value::Kind::Number: key += 'N' + general(round15(x.num())); break;
            case Value::Kind::Text: key += 'T' + lower_text(x.txt()); break;
            case Value::Kind::Bool: key += x.logical() ? "B1" : "B0"; break;
            // An error is keyed by the integer of its kind, so equal error kinds make equal lines.
            case Value::Kind::Error: key += 'X' + std::to_string(static_cast<int>(x.err())); break;
        }
        // The separator closes each value, so the point where one value ends stays part of the
        // key.
        key += '\x1f';
    }
    return key;
}

// UNIQUE: returns the distinct rows (or columns when the second argument is true), in order of
// first appearance. When the third argument is true, it returns only the lines that occur exactly
// once.
V unique_fn(Context& ctx, ArgList args) {
    Value err;
    ArrPtr data = arg_array(ctx, *args[0], err);
    if (!data) return V(err);
    bool by_col = false, once = false;
    for (std::size_t i = 1; i < 3; ++i) {
        if (!given(args, i)) continue;
        auto b = bool_of(ctx.eval_scalar(*args[i]));
        if (!b) return V::error(ErrKind::Value);
        (i == 1 ? by_col : once) = *b;
    }
    std::uint32_t n = by_col ? data->cols : data->rows;
    // Count each distinct line, remembering where it first appears.
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> seen;  // first, copies
    std::vector<std::string> keys(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        keys[i] = line_key(*data, i, by_col);
        // try_emplace keeps the first index of a key already seen, while the copy count still
        // grows for every occurrence.
        auto [it, fresh] = seen.try_emplace(keys[i], i, 0);
        it->second.second += 1;
    }
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto& entry = seen[keys[i]];
        // For rows a, b, a: the default keeps rows 0 and 1, while once keeps only row 1.
        if (once ? entry.second == 1 : entry.first == i) kept.push_back(i);
    }
    // #CALC! when nothing is left, for instance when once is set and every line repeats.
    if (kept.empty()) return V::error(ErrKind::Calc);
    std::uint32_t rows = by_col ? data->rows : static_cast<std::uint32_t>(kept.size());
    std::uint32_t cols = by_col ? static_cast<std::uint32_t>(kept.size()) : data->cols;
    auto out = calc::new_array(rows, cols);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            out->vals[std::size_t(r) * cols + c] = by_col ? data->at(r, kept[c]) : data->at(kept[r], c);
        }
    }
    return V::array(out);
}

// SORT: reorders whole rows (or columns when by_col) by the value in their index-th position, with
// order 1 for ascending or -1 for descending.
V sort_fn(Context& ctx, ArgList args) {
    Value err;
    ArrPtr data = arg_array(ctx, *args[0], err);
    if (!data) return V(err);
    double index = 1, order = 1;
    if (!opt_number(ctx, args, 1, 1, index, err) || !opt_number(ctx, args, 2, 1, order, err)) return V(err);
    bool by_col = false;
    if (given(args, 3)) {
        auto b = bool_of(ctx.eval_scalar(*args[3]));
        if (!b) return V::error(ErrKind::Value);
        by_col = *b;
    }
    index = std::trunc(index);
    order = std::trunc(order);
    std::uint32_t lines = by_col ? data->cols : data->rows;
    std::uint32_t width = by_col ? data->rows : data->cols;
    // After truncation, index must fall within one line and order must be exactly 1 or -1: an
    // order of 0.5 becomes 0 and gives #VALUE!.
    if (index < 1 || index > width || (order != 1 && order != -1)) return V::error(ErrKind::Value);
    auto k = static_cast<std::uint32_t>(index) - 1;
    // Line numbers are sorted instead of values, so every line moves as a whole; perm[r] ends up
    // as the source line for output line r.
    std::vector<std::uint32_t> perm(lines);
    std::iota(perm.begin(), perm.end(), 0u);
    auto key = [&](std::uint32_t i) -> const Value& { return by_col ? data->at(k, i) : data->at(i, k); };
    // A stable sort keeps lines with equal keys in their original order.
    std::stable_sort(perm.begin(), perm.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Value& x = key(a);
        const Value& y = key(b);
        // Empty values go last either way.
        if (x.is_empty() || y.is_empty()) return !x.is_empty() && y.is_empty();
        int c = compare(x, y);
        // Descending order reverses the comparison instead of reversing the result, so stability
        // still holds for ties.
        return order > 0 ? c < 0 : c > 0;
    });
    auto out = calc::new_array(data->rows, data->cols);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < data->rows; ++r) {
        for (std::uint32_t c = 0; c < data->cols; ++c) {
            out->vals[std::size_t(r) * data->cols + c] = by_col ? data->at(r, perm[c]) : data->at(perm[r], c);
        }
    }
    return V::array(out);
}

// TRANSPOSE: out has data's columns as rows, so cell (r, c) goes to row c, column r. Its row width
// is data->rows, hence c * data->rows + r.
V transpose_fn(Context& ctx, ArgList args) {
    Value err;
    ArrPtr data = arg_array(ctx, *args[0], err);
    if (!data) return V(err);
    auto out = calc::new_array(data->cols, data->rows);
    if (!out) return V::error(ErrKind::Num);
    for (std::uint32_t r = 0; r < data->rows; ++r) {
        for (std::uint32_t c = 0; c < data->cols; ++c) out->vals[std::size_t(c) * data->rows + r] = data->at(r, c);
    }
    return V::array(out);
}

// SEQUENCE: a rows x cols array filled row by row from start in steps of step. All four arguments
// default to 1, and start and step are not truncated.
V sequence_raw(Context& ctx, ArgList args) {
    Value err;
    double rows = 1, cols = 1, start = 1, step = 1;
    if (!opt_number(ctx, args, 0, 1, rows, err) || !opt_number(ctx, args, 1, 1, cols, err) ||
        !opt_number(ctx, args, 2, 1, start, err) || !opt_number(ctx, args, 3, 1, step, err)) {
        return V(err);
    }
    rows = std::trunc(rows);
    cols = std::trunc(cols);
    // Zero or negative sizes after truncation give #CALC!.
    if (rows < 1 || cols < 1) return V::error(ErrKind::Calc);
    // The cell count is checked as a double before any conversion to integers, so huge sizes
    // cannot wrap around.
    if (rows * cols > static_cast<double>(calc::kMaxArrayCells)) return V::error(ErrKind::Num);
    auto out = calc::new_array(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols));
    if (!out) return V::error(ErrKind::Num);
    // For example, SEQUENCE(2,3,10,5) fills 10, 15, 20 on the first row and 25, 30, 35 on the
    // second.
    for (std::size_t i = 0; i < out->vals.size(); ++i) out->vals[i] = Value::number(start + step * static_cast<double>(i));
    return V::array(out);
}

}  // namespace

// Every function here is registered with set_raw, so it receives the argument expressions and
// evaluates them itself. That is how fallbacks are evaluated only when needed and how ROW or
// OFFSET see references instead of values.
void register_lookup(calc::FunctionTable& t) {
    t.set_raw("VLOOKUP", [](Context& ctx, ArgList a) { return hv_lookup(ctx, a, true); });
    t.set_raw("HLOOKUP", [](Context& ctx, ArgList a) { return hv_lookup(ctx, a, false); });
    t.set_raw("XLOOKUP", xlookup_fn);
    t.set_raw("LOOKUP", lookup_fn);
    t.set_raw("MATCH", match_fn);
    t.set_raw("XMATCH", xmatch_fn);
    t.set_raw("INDEX", index_fn);
    t.set_raw("OFFSET", offset_fn);
    t.set_raw("INDIRECT", indirect_fn);
    t.set_raw("ROW", row_col_fn<true>);
    t.set_raw("COLUMN", row_col_fn<false>);
    t.set_raw("ROWS", rows_cols_fn<true>);
    t.set_raw("COLUMNS", rows_cols_fn<false>);
    t.set_raw("ADDRESS", address_fn);
    t.set_raw("FILTER", filter_fn);
    t.set_raw("UNIQUE", unique_fn);
    t.set_raw("SORT", sort_fn);
    t.set_raw("SEQUENCE", sequence_raw);
    t.set_raw("TRANSPOSE", transpose_fn);
}

}  // namespace vaxo_sheets::funcs
