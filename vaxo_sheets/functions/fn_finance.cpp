// Adapters of the financial functions.
#include <array>
#include <vector>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/finance_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Cash flows: numbers of ranges and arrays, direct arguments read as
// numbers; the first error is the result.
Value flows(Context& ctx, ArgList args, std::vector<double>& out) { return gather_numbers(ctx, args, out); }

V npv_fn(Context& ctx, ArgList args) {
    Value rate = calc::to_number(ctx.eval_scalar(*args[0]));
    // A rate that is not a number and not an error becomes #VALUE!.
    if (!rate.is_number()) return V(rate.is_error() ? rate : Value::error(ErrKind::Value));
    std::vector<double> xs;
    // Every argument after the rate is a cash flow, taken in order, so NPV(r, A1:A3, B1) discounts
    // four flows.
    Value err = flows(ctx, args.subspan(1), xs);
    if (err.is_error()) return V(err);
    return V(fin_npv(rate.num(), xs));
}

V irr_fn(Context& ctx, ArgList args) {
    std::vector<double> xs;
    // Only the first argument supplies flows; the second is the guess.
    Value err = flows(ctx, args.first(1), xs);
    if (err.is_error()) return V(err);
    double guess = 0.1;
    // An absent or omitted guess keeps 0.1.
    if (args.size() > 1 && args[1]->kind != formula::Expr::Kind::Missing) {
        Value g = calc::to_number(ctx.eval_scalar(*args[1]));
        if (!g.is_number()) return V(g.is_error() ? g : Value::error(ErrKind::Value));
        guess = g.num();
    }
    return V(fin_irr(xs, guess));
}

}  // namespace

void register_finance(calc::FunctionTable& t) {
    t.set_scalar("PMT", [](Context&, Args a) {
        // Omitted trailing arguments fall back to the zero defaults, so PMT(r, n, pv) uses fv 0
        // and type 0.
        return with_numbers<5>(a, {0, 0, 0, 0, 0}, [](auto x) { return fin_pmt(x[0], x[1], x[2], x[3], x[4]); });
    });
    t.set_scalar("FV", [](Context&, Args a) {
        return with_numbers<5>(a, {0, 0, 0, 0, 0}, [](auto x) { return fin_fv(x[0], x[1], x[2], x[3], x[4]); });
    });
    t.set_scalar("PV", [](Context&, Args a) {
        return with_numbers<5>(a, {0, 0, 0, 0, 0}, [](auto x) { return fin_pv(x[0], x[1], x[2], x[3], x[4]); });
    });
    t.set_scalar("NPER", [](Context&, Args a) {
        return with_numbers<5>(a, {0, 0, 0, 0, 0}, [](auto x) { return fin_nper(x[0], x[1], x[2], x[3], x[4]); });
    });
    t.set_scalar("IPMT", [](Context&, Args a) {
        return with_numbers<6>(a, {0, 0, 0, 0, 0, 0},
                               [](auto x) { return fin_ipmt(x[0], x[1], x[2], x[3], x[4], x[5]); });
    });
    t.set_scalar("PPMT", [](Context&, Args a) {
        return with_numbers<6>(a, {0, 0, 0, 0, 0, 0},
                               [](auto x) { return fin_ppmt(x[0], x[1], x[2], x[3], x[4], x[5]); });
    });
    t.set_scalar("RATE", [](Context&, Args a) {
        // The guess slot starts at 0.1, so RATE without a sixth argument starts Newton's method
        // from 0.1.
        std::array<double, 6> x = {0, 0, 0, 0, 0, 0.1};
        Value err;
        if (!read_numbers(a, x, err)) return err;
        // An empty guess means the default.
        if (a.size() > 5 && a[5].is_empty()) x[5] = 0.1;
        return fin_rate(x[0], x[1], x[2], x[3], x[4], x[5]);
    });
    // NPV and IRR are raw so that ranges and arrays can be walked into flows instead of being
    // reduced to one value.
    t.set_raw("NPV", npv_fn);
    t.set_raw("IRR", irr_fn);
    t.set_scalar("SLN", [](Context&, Args a) {
        return with_numbers<3>(a, {0, 0, 0}, [](auto x) { return fin_sln(x[0], x[1], x[2]); });
    });
    t.set_scalar("EFFECT", [](Context&, Args a) {
        return with_numbers<2>(a, {0, 0}, [](auto x) { return fin_effect(x[0], x[1]); });
    });
    t.set_scalar("NOMINAL", [](Context&, Args a) {
        return with_numbers<2>(a, {0, 0}, [](auto x) { return fin_nominal(x[0], x[1]); });
    });
}

}  // namespace vaxo_sheets::funcs
