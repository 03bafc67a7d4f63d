// Shared plumbing of the function adapters: reading scalar arguments as
// numbers and texts, walking the values an aggregate's arguments supply,
// and the registration hooks of each group of functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vaxo_sheets/calc/context.h"
#include "vaxo_sheets/calc/function_table.h"
#include "vaxo_sheets/functions/text_ops.h"
#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

using calc::ArgList;
using calc::Area;
using calc::ArrPtr;
using calc::Context;
using calc::V;
using Args = std::span<const Value>;

// ---- Scalar arguments ----

// Reads the leading arguments as numbers into `out` (slots beyond the
// argument count keep their defaults). Empty reads as 0, logicals as 0/1,
// texts through parse_number. False with `err` set on the first failure.
bool read_numbers(Args args, std::span<double> out, Value& err);

// Reads up to N numeric arguments over the given defaults and applies f.
template <std::size_t N, class F>
Value with_numbers(Args a, std::array<double, N> x, F f) {
    Value err;
    if (!read_numbers(a, x, err)) return err;
    return f(x);
}

// A value as text for the text functions (numbers in General form).
std::string text_of(const Value& v);

// A value as a logical argument (TRUE/FALSE texts, numbers); nullopt gives
// #VALUE!.
std::optional<bool> bool_of(const Value& v);

// ---- Walking aggregate arguments ----

// Where a walked value came from.
struct Source {
    enum Kind : std::uint8_t { Direct, Array, Cell } kind = Direct;
    std::uint32_t sheet = 0, row = 0, col = 0;  // Cell only
};

using Visit = calc::FnRef<bool(const Value&, const Source&)>;

// Calls `visit` for each value the argument supplies: every stored,
// non-empty cell of a reference, every element of an array, or the single
// value of anything else. Return false from `visit` to stop; walk then
// returns false too.
bool walk(Context& ctx, const formula::Expr& arg, Visit visit);
bool walk_value(Context& ctx, const V& v, Visit visit);

// Numbers for the statistics functions: direct arguments read texts as
// numbers and logicals as 0/1; references and arrays give only their number
// cells (with `a_variant`, texts count as 0 and logicals as 0/1 there too).
// Returns the first error met, else an empty value.
Value gather_numbers(Context& ctx, ArgList args, std::vector<double>& out, bool a_variant = false);

// A reference or array argument as one rectangle of values, for the
// functions that pair values up by position. nullptr with `err` set when
// it cannot be read.
ArrPtr arg_array(Context& ctx, const formula::Expr& arg, Value& err);

// Evaluates an argument that takes whole ranges (SUMPRODUCT's, FILTER's, a
// lookup array) with array semantics, even in a formula that does not spill.
V eval_array(Context& ctx, const formula::Expr& arg);

// ---- Registration of each group ----

void register_math(calc::FunctionTable& t);
void register_stats(calc::FunctionTable& t);
void register_logic(calc::FunctionTable& t);
void register_info(calc::FunctionTable& t);
void register_finance(calc::FunctionTable& t);
void register_text(calc::FunctionTable& t);
void register_dates(calc::FunctionTable& t);
void register_lookup(calc::FunctionTable& t);

}  // namespace vaxo_sheets::funcs
