/*
 * Builds a table of worksheet functions from the formula catalogue and dispatches calls through
 * it. The constructor copies each catalogue entry's name, argument bounds and call kind in
 * catalogue order, so a FunctionId indexes both. set_raw and set_scalar then install
 * implementations by name. call checks the argument count, then either passes unevaluated
 * expressions to a Raw function or evaluates each argument and lets the engine broadcast the
 * scalar function over arrays. Any non-finite number result becomes #NUM!.
 */
#include "vaxo_sheets/calc/function_table.h"

#include <cmath>

#include "vaxo_sheets/calc/context.h"
#include "vaxo_sheets/calc/engine.h"

namespace vaxo_sheets::calc {

FunctionTable::FunctionTable() {
    for (const auto& info : formula::function_catalogue()) {
        FunctionEntry e;
        e.name = info.name;
        e.min_args = info.min_args;
        e.max_args = info.max_args;
        e.kind = info.kind;
        entries_.push_back(e);
    }
}

bool FunctionTable::set_raw(std::string_view name, RawFn fn) {
    auto id = formula::find_function(name);
    // The kind check keeps a Raw entry from receiving a scalar pointer and the reverse; an unknown
    // name finds no id and gives false.
    if (!id || entries_[*id].kind != formula::CallKind::Raw) return false;
    entries_[*id].raw = fn;
    return true;
}

bool FunctionTable::set_scalar(std::string_view name, ScalarFn fn) {
    auto id = formula::find_function(name);
    if (!id || entries_[*id].kind == formula::CallKind::Raw) return false;
    entries_[*id].scalar = fn;
    return true;
}

}  // namespace vaxo_sheets::calc

namespace vaxo_sheets::funcs {

using calc::V;

std::optional<formula::FunctionId> lookup(std::string_view upper_name) { return formula::find_function(upper_name); }

namespace {

Value finite(Value v) {
    if (v.is_number() && !std::isfinite(v.num())) return Value::error(ErrKind::Num);
    return v;
}

// Only scalar results are checked; references and arrays pass unchanged, so array cells are
// checked one by one inside the broadcast instead.
V finite(V v) {
    if (v.is_scalar()) return V(finite(v.value()));
    return v;
}

}  // namespace

V call(calc::Context& ctx, formula::FunctionId id, calc::ArgList args) {
    const auto& table = ctx.engine().table();
    // An id past the end of the table gives #NAME? rather than reading outside entries_.
    if (id >= table.size()) return V::error(ErrKind::Name);
    const calc::FunctionEntry& f = table.entry(id);
    // kUnlimitedArgs switches off the upper bound; with bounds 1 and 3, zero or four arguments
    // give #VALUE!.
    if (args.size() < f.min_args || (f.max_args != formula::kUnlimitedArgs && args.size() > f.max_args))
        return V::error(ErrKind::Value);
    if (f.kind == formula::CallKind::Raw) {
        if (!f.raw) return V::error(ErrKind::Name);
        return finite(f.raw(ctx, args));
    }
    if (!f.scalar) return V::error(ErrKind::Name);
    std::vector<V> vals;
    vals.reserve(args.size());
    for (const auto& a : args) vals.push_back(ctx.eval(*a));
    // pass_errors is true only for Inspect entries, so those functions can receive error values
    // while Scalar entries are broadcast with it false.
    bool pass_errors = f.kind == formula::CallKind::Inspect;
    calc::ScalarFn fn = f.scalar;
    // finite runs on each result of fn, so one overflowing element of a broadcast becomes #NUM!
    // without affecting the others.
    return ctx.engine().broadcast(vals, [&](std::span<const Value> xs) { return finite(fn(ctx, xs)); }, pass_errors);
}

}  // namespace vaxo_sheets::funcs
