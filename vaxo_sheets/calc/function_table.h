// The function table type. The evaluator calls worksheet functions only
// through a table handed to it, so it never links the function library; the
// library fills one table (indexed like formula::function_catalogue()).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vaxo_sheets/calc/v.h"
#include "vaxo_sheets/formula/catalogue.h"
#include "vaxo_sheets/formula/expr.h"

namespace vaxo_sheets::calc {

class Context;

using ArgList = std::span<const formula::ExprPtr>;

// Raw: receives the argument expressions unevaluated.
using RawFn = V (*)(Context& ctx, ArgList args);
// Scalar and Inspect: receives one value per argument (a Missing argument is
// an empty value). Errors never reach a Scalar function.
using ScalarFn = Value (*)(Context& ctx, std::span<const Value> args);

struct FunctionEntry {
    std::string_view name;
    std::uint8_t min_args = 0;
    std::uint8_t max_args = 0;
    formula::CallKind kind = formula::CallKind::Scalar;
    RawFn raw = nullptr;        // for Raw functions
    ScalarFn scalar = nullptr;  // for Scalar and Inspect functions
};

class FunctionTable {
public:
    // Every catalogue entry, none implemented yet (they evaluate to #NAME?).
    FunctionTable();

    // Install an implementation by name; false when the name is unknown or
    // the kind does not match the catalogue.
    bool set_raw(std::string_view name, RawFn fn);
    bool set_scalar(std::string_view name, ScalarFn fn);

    const FunctionEntry& entry(formula::FunctionId id) const { return entries_[id]; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<FunctionEntry> entries_;
};

}  // namespace vaxo_sheets::calc

namespace vaxo_sheets::funcs {

// Upper-case name to its function index.
std::optional<formula::FunctionId> lookup(std::string_view upper_name);

// Calls a function through the context's table: the argument count is
// checked against the table (#VALUE! outside it), scalar functions are
// broadcast over arrays, non-finite numbers become #NUM!.
calc::V call(calc::Context& ctx, formula::FunctionId id, calc::ArgList args);

}  // namespace vaxo_sheets::funcs
