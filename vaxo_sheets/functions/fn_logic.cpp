// Adapters of the logical and information functions.
#include <cmath>
#include <vector>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/lookup_ops.h"

namespace vaxo_sheets::funcs {
namespace {

using formula::Expr;

// An omitted branch (IF(A1,,0)) gives 0, as an empty result would show.
V branch(Context& ctx, const Expr& e) {
    if (e.kind == Expr::Kind::Missing) return V(Value::number(0));
    return ctx.eval(e);
}

// Does the condition hold many values at once (an array, or a multi-cell
// reference in a spilling formula)?
bool is_many(Context& ctx, const V& v) {
    // A reference counts as many only in a spilling formula and only if it covers more than one
    // cell. Otherwise it is reduced to one value.
    return v.is_array() || (v.is_ref() && ctx.spilling() && !v.area().single());
}

Value truth_of(const Value& v) {
    BoolOrError b = v.truthy();
    // Values that truthy cannot read as true or false yield that error.
    if (!b.ok()) return Value::error(*b.error);
    return Value::boolean(b.value);
}

V if_fn(Context& ctx, ArgList args) {
    V cond = ctx.eval(*args[0]);
    // In the element-by-element path both branches are evaluated up front. The scalar path below
    // evaluates only the chosen branch.
    if (is_many(ctx, cond)) {
        // Element by element: both branches are needed.
        std::vector<V> parts = {cond};
        // A missing then argument defaults to TRUE, and a missing else argument to FALSE.
        parts.push_back(args.size() > 1 ? branch(ctx, *args[1]) : V(Value::boolean(true)));
        parts.push_back(args.size() > 2 ? branch(ctx, *args[2]) : V(Value::boolean(false)));
        return ctx.broadcast(parts, [](std::span<const Value> xs) {
            Value t = truth_of(xs[0]);
            if (t.is_error()) return t;
            const Value& r = t.logical() ? xs[1] : xs[2];
            // An empty element of the chosen branch becomes 0, matching branch's rule for omitted
            // arguments.
            return r.is_empty() ? Value::number(0) : r;
        });
    }
    Value t = truth_of(ctx.scalar(cond));
    if (t.is_error()) return V(t);
    if (t.logical()) return args.size() > 1 ? branch(ctx, *args[1]) : V(Value::boolean(true));
    return args.size() > 2 ? branch(ctx, *args[2]) : V(Value::boolean(false));
}

V ifs_fn(Context& ctx, ArgList args) {
    // IFS takes condition and value pairs, so an odd count is rejected before any condition is
    // evaluated.
    if (args.size() % 2 != 0) return V::error(ErrKind::Value);
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        Value t = truth_of(ctx.eval_scalar(*args[i]));
        if (t.is_error()) return V(t);
        // The first true condition wins, and later conditions are never evaluated.
        if (t.logical()) return branch(ctx, *args[i + 1]);
    }
    // When no condition holds, the result is #N/A.
    return V::error(ErrKind::NA);
}

// IFERROR / IFNA: `catches` says which errors are replaced.
template <bool OnlyNA>
V if_error_fn(Context& ctx, ArgList args) {
    // IFNA (OnlyNA) replaces only #N/A. IFERROR replaces every error.
    auto caught = [](const Value& v) { return v.is_error() && (!OnlyNA || v.err() == ErrKind::NA); };
    V v = ctx.eval(*args[0]);
    if (is_many(ctx, v)) {
        ArrPtr a = ctx.to_arr(v);
        // If the value cannot be turned into an array, or the result array cannot be allocated,
        // the result is #NUM!.
        if (!a) return V::error(ErrKind::Num);
        // The fallback is evaluated once, as a scalar, even when no element is an error, and it
        // fills every caught element.
        Value fallback = ctx.eval_scalar(*args[1]);
        auto out = calc::new_array(a->rows, a->cols);
        if (!out) return V::error(ErrKind::Num);
        for (std::size_t i = 0; i < a->vals.size(); ++i) out->vals[i] = caught(a->vals[i]) ? fallback : a->vals[i];
        return V::array(out);
    }
    Value x = ctx.scalar(v);
    // The fallback is evaluated only when the single value is caught.
    if (caught(x)) return branch(ctx, *args[1]);
    // An empty value shows as 0, as an empty result would.
    if (x.is_empty()) return V(Value::number(0));
    return V(x);
}

V switch_fn(Context& ctx, ArgList args) {
    Value key = ctx.eval_scalar(*args[0]);
    // An error key is returned before any candidate is evaluated.
    if (key.is_error()) return V(key);
    std::size_t i = 1;
    // Arguments after the key come in value and result pairs. The loop stops when fewer than two
    // arguments remain.
    for (; i + 1 < args.size(); i += 2) {
        Value v = ctx.eval_scalar(*args[i]);
        if (v.is_error()) return V(v);
        // Empty keys and empty candidates are both compared as 0, so an empty key matches a
        // candidate of 0.
        if (lookup_equal(key.is_empty() ? Value::number(0) : key, v.is_empty() ? Value::number(0) : v, false)) {
            return branch(ctx, *args[i + 1]);
        }
    }
    // A single leftover argument is the default result; if there is none, the result is #N/A.
    if (i < args.size()) return branch(ctx, *args[i]);  // the default
    return V::error(ErrKind::NA);
}

// AND / OR / XOR over every logical the arguments hold. Texts and empty
// cells in ranges are passed over; no logical at all gives #VALUE!.
enum class Join { And, Or, Xor };

V logical_join(Context& ctx, ArgList args, Join how) {
    // seen counts every value that took part, and trues counts those that read as true.
    int seen = 0, trues = 0;
    Value err;
    for (const auto& arg : args) {
        if (arg->kind == Expr::Kind::Missing) continue;
        bool ok = walk(ctx, *arg, [&](const Value& v, const Source& s) {
            // Any error, whether it comes from a range or a direct argument, ends the whole join.
            if (v.is_error()) {
                err = v;
                return false;
            }
            // Texts and empty cells are skipped only when they come from ranges or arrays. A
            // direct text goes through truth_of, and an error from it ends the join.
            if (s.kind != Source::Direct && (v.is_text() || v.is_empty())) return true;
            Value t = truth_of(v);
            if (t.is_error()) {
                err = t;
                return false;
            }
            ++seen;
            if (t.logical()) ++trues;
            return true;
        });
        if (!ok) return V(err);
    }
    if (seen == 0) return V::error(ErrKind::Value);
    switch (how) {
        case Join::And: return V(Value::boolean(trues == seen));
        case Join::Or: return V(Value::boolean(trues > 0));
        // XOR is true when an odd number of values are true.
        case Join::Xor: return V(Value::boolean(trues % 2 == 1));
    }
    // Reached only if how holds a value outside the three enumerators.
    return V::error(ErrKind::Value);
}

V choose_fn(Context& ctx, ArgList args) {
    Value i = calc::to_number(ctx.eval_scalar(*args[0]));
    if (!i.is_number()) return V(i.is_error() ? i : Value::error(ErrKind::Value));
    // The index is truncated toward zero: CHOOSE(2.7, "a", "b", "c") uses 2 and gives "b".
    double k = std::trunc(i.num());
    // args[0] is the index itself, so valid choices run from 1 to args.size() - 1.
    if (k < 1 || k >= static_cast<double>(args.size())) return V::error(ErrKind::Value);
    return branch(ctx, *args[static_cast<std::size_t>(k)]);
}

// ---- Information ----

V isblank_fn(Context& ctx, ArgList args) {
    V v = ctx.eval(*args[0]);
    // A reference is blank when its scalar value is empty.
    if (v.is_ref()) return V(Value::boolean(ctx.scalar(v).is_empty()));
    if (v.is_array()) return V(Value::boolean(false));
    // An array is never blank. An omitted argument is also not blank, even though it evaluates
    // empty.
    return V(Value::boolean(v.value().is_empty() && args[0]->kind != Expr::Kind::Missing));
}

V isformula_fn(Context& ctx, ArgList args) {
    V v = ctx.eval(*args[0]);
    if (v.is_error()) return v;
    // Errors pass through unchanged. Any other value that is not a reference gives #N/A.
    if (!v.is_ref()) return V::error(ErrKind::NA);
    const Area& a = v.area();
    // Only the top-left cell of the area is checked.
    return V(Value::boolean(ctx.is_formula(a.sheet, a.r0, a.c0)));
}

V isref_fn(Context& ctx, ArgList args) { return V(Value::boolean(ctx.eval(*args[0]).is_ref())); }

V type_fn(Context& ctx, ArgList args) {
    V v = ctx.eval(*args[0]);
    // Arrays and multi-cell references are classed as 64 before any reduction to a scalar.
    if (v.is_array() || (v.is_ref() && !v.area().single())) return V(Value::number(64));
    Value x = ctx.scalar(v);
    switch (x.kind()) {
        case Value::Kind::Text: return V(Value::number(2));
        case Value::Kind::Bool: return V(Value::number(4));
        case Value::Kind::Error: return V(Value::number(16));
        // Numbers and every other kind not listed above, including empty, give 1.
        default: return V(Value::number(1));
    }
}

// ERROR.TYPE numbers in the order of the error kinds.
const double kErrorTypeNumbers[] = {1, 2, 3, 4, 5, 6, 7, 9, 14};

Value parity(Args a, bool even) {
    double x[1] = {0};
    Value err;
    if (!read_numbers(a, x, err)) return err;
    // The number is truncated toward zero and its absolute value is tested, so -3.7 becomes -3,
    // which is odd.
    double n = std::trunc(x[0]);
    bool is_even = std::fmod(std::fabs(n), 2.0) == 0;
    return Value::boolean(is_even == even);
}

}  // namespace

void register_logic(calc::FunctionTable& t) {
    // The control-flow functions are registered raw, so they decide themselves which arguments to
    // evaluate.
    t.set_raw("IF", if_fn);
    t.set_raw("IFS", ifs_fn);
    t.set_raw("IFERROR", if_error_fn<false>);
    t.set_raw("IFNA", if_error_fn<true>);
    t.set_raw("SWITCH", switch_fn);
    t.set_raw("AND", [](Context& ctx, ArgList a) { return logical_join(ctx, a, Join::And); });
    t.set_raw("OR", [](Context& ctx, ArgList a) { return logical_join(ctx, a, Join::Or); });
    t.set_raw("XOR", [](Context& ctx, ArgList a) { return logical_join(ctx, a, Join::Xor); });
    t.set_scalar("NOT", [](Context&, Args a) {
        Value v = truth_of(a[0]);
        return v.is_error() ? v : Value::boolean(!v.logical());
    });
    // TRUE and FALSE take no inputs and always give the same boolean.
    t.set_scalar("TRUE", [](Context&, Args) { return Value::boolean(true); });
    t.set_scalar("FALSE", [](Context&, Args) { return Value::boolean(false); });
    t.set_raw("CHOOSE", choose_fn);
}

void register_info(calc::FunctionTable& t) {
    t.set_raw("ISBLANK", isblank_fn);
    t.set_raw("ISFORMULA", isformula_fn);
    t.set_raw("ISREF", isref_fn);
    t.set_raw("TYPE", type_fn);
    t.set_scalar("ISNUMBER", [](Context&, Args a) { return Value::boolean(a[0].is_number()); });
    t.set_scalar("ISTEXT", [](Context&, Args a) { return Value::boolean(a[0].is_text()); });
    t.set_scalar("ISNONTEXT", [](Context&, Args a) { return Value::boolean(!a[0].is_text()); });
    t.set_scalar("ISLOGICAL", [](Context&, Args a) { return Value::boolean(a[0].is_bool()); });
    t.set_scalar("ISERROR", [](Context&, Args a) { return Value::boolean(a[0].is_error()); });
    t.set_scalar("ISERR", [](Context&, Args a) {
        // ISERR is true for every error except #N/A.
        return Value::boolean(a[0].is_error() && a[0].err() != ErrKind::NA);
    });
    t.set_scalar("ISNA", [](Context&, Args a) { return Value::boolean(a[0].is_error() && a[0].err() == ErrKind::NA); });
    t.set_scalar("ISEVEN", [](Context&, Args a) { return parity(a, true); });
    t.set_scalar("ISODD", [](Context&, Args a) { return parity(a, false); });
    t.set_scalar("NA", [](Context&, Args) { return Value::error(ErrKind::NA); });
    t.set_scalar("ERROR.TYPE", [](Context&, Args a) {
        if (!a[0].is_error()) return Value::error(ErrKind::NA);
        // The table is indexed by ErrKind's integer value, so it must stay in the enum's order and
        // hold one entry for every kind.
        return Value::number(kErrorTypeNumbers[static_cast<int>(a[0].err())]);
    });
    t.set_scalar("N", [](Context&, Args a) {
        if (a[0].is_number()) return a[0];
        if (a[0].is_bool()) return Value::number(a[0].logical() ? 1 : 0);
        // Texts, errors and empty values all give 0.
        return Value::number(0);
    });
    // Any value that is not text gives an empty text.
    t.set_scalar("T", [](Context&, Args a) { return a[0].is_text() ? a[0] : Value::text(std::string()); });
}

}  // namespace vaxo_sheets::funcs
