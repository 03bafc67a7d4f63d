// Adapters of the aggregates and statistics: how arguments become lists of
// numbers, the criteria functions and SUBTOTAL.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/criteria.h"
#include "vaxo_sheets/functions/grid.h"
#include "vaxo_sheets/functions/math_ops.h"
#include "vaxo_sheets/functions/stats_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Runs f over the numbers of every argument (the statistics rules), or
// returns the first error met.
template <class F>
V over_numbers(Context& ctx, ArgList args, F f, bool a_variant = false) {
    // gather_numbers collects numbers by the statistics rules (the A variant when a_variant is
    // set). An error ends the call before f runs, and otherwise xs is moved into f.
    std::vector<double> xs;
    Value err = gather_numbers(ctx, args, xs, a_variant);
    if (err.is_error()) return V(err);
    return V(f(std::move(xs)));
}

// One scalar argument read as a number.
Value number_arg(Context& ctx, const formula::Expr& e, double& out) {
    // The converted value is returned so callers can tell an error from a non-number; out is
    // written only when it is a number.
    Value v = calc::to_number(ctx.eval_scalar(e));
    if (v.is_number()) out = v.num();
    return v;
}

// kahan_sum carries a running correction, so sums of many small parts such as 0.1 drift less than
// plain addition.
Value sum_of(std::vector<double> xs) { return num_or_error(kahan_sum(xs)); }

Value product_of(std::vector<double> xs) {
    // An empty list gives 0, not 1, so PRODUCT over a range of text alone answers 0.
    if (xs.empty()) return Value::number(0);
    double p = 1;
    for (double x : xs) p *= x;
    return num_or_error(p);
}

Value min_of(std::vector<double> xs) {
    // MIN and MAX of no numbers answer 0.
    if (xs.empty()) return Value::number(0);
    return Value::number(*std::min_element(xs.begin(), xs.end()));
}

Value max_of(std::vector<double> xs) {
    if (xs.empty()) return Value::number(0);
    return Value::number(*std::max_element(xs.begin(), xs.end()));
}

Value sumsq_of(std::vector<double> xs) {
    // xs is a copy taken by value, so squaring in place does not touch the caller's list.
    for (double& x : xs) x *= x;
    return num_or_error(kahan_sum(xs));
}

// COUNT: numbers in ranges and arrays; direct arguments that read as
// numbers. Errors are not counted and do not stop the count.
V count_numbers(Context& ctx, ArgList args) {
    // Missing arguments are skipped. Each callback returns true so walk goes on to the next value.
    double n = 0;
    for (const auto& arg : args) {
        if (arg->kind == formula::Expr::Kind::Missing) continue;
        walk(ctx, *arg, [&](const Value& v, const Source& s) {
            if (v.is_number()) {
                n += 1;
            } else if (s.kind == Source::Direct && (v.is_bool() || (v.is_text() && parse_number(v.txt())))) {
                n += 1;
            }
            return true;
        });
    }
    return V(Value::number(n));
}

V count_nonempty(Context& ctx, ArgList args) {
    double n = 0;
    // Only values count: a missing argument (COUNTA(1,)) is an empty value
    // and counts as nothing, an empty text is a value.
    for (const auto& arg : args) {
        walk(ctx, *arg, [&](const Value& v, const Source&) {
            if (!v.is_empty()) n += 1;
            return true;
        });
    }
    return V(Value::number(n));
}

V count_blank(Context& ctx, ArgList args) {
    // COUNTBLANK: an error in reading the range is the result.
    Grid g = grid_of(ctx, *args[0]);
    if (!g.ok()) return V(g.error);
    // Empty cells are never visited: count them as the cells not seen.
    double seen = 0, blank_text = 0;
    grid_each(ctx, g, [&](std::uint32_t, std::uint32_t, const Value& v) {
        seen += 1;
        if (v.is_text() && v.txt().empty()) blank_text += 1;
        return true;
    });
    // For example, a 10-cell range holding 3 stored values, one of them an empty text, gives 10 -
    // 3 + 1 = 8.
    return V(Value::number(static_cast<double>(g.cells()) - seen + blank_text));
}

// ---- Criteria ----

struct Pair {
    // The area the criterion is tested against.
    Grid range;
    // The criterion parsed from the argument that follows the range.
    Criterion crit;
};

// Reads (range, criterion) pairs from args[first...]; all ranges must match
// `shape` when given.
bool read_pairs(Context& ctx, ArgList args, std::size_t first, std::vector<Pair>& out, Value& err) {
    // At least one pair is required and the count must be even, so COUNTIFS(A1:A5) or three
    // arguments give #VALUE!.
    if ((args.size() - first) % 2 != 0 || args.size() == first) {
        err = Value::error(ErrKind::Value);
        return false;
    }
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
        Pair p;
        p.range = grid_of(ctx, *args[i]);
        if (!p.range.ok()) {
            err = p.range.error;
            return false;
        }
        // An error criterion looks for cells holding that error.
        p.crit = parse_criterion(ctx.eval_scalar(*args[i + 1]), ctx.date1904());
        // Every range is compared with the first one, so all the ranges end up with one shape.
        if (!out.empty() && !p.range.same_shape(out.front().range)) {
            err = Value::error(ErrKind::Value);
            return false;
        }
        out.push_back(std::move(p));
    }
    return true;
}

// Tests every pair at the offset (dr, dc) from each range's corner. Pair `known` uses the value
// already in hand instead of reading its grid again.
bool all_match_at(Context& ctx, const std::vector<Pair>& pairs, std::uint32_t dr, std::uint32_t dc,
                  std::size_t known = SIZE_MAX, const Value* known_value = nullptr) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Value v = i == known ? *known_value : grid_at(ctx, pairs[i].range, dr, dc);
        if (!criterion_matches(pairs[i].crit, v)) return false;
    }
    return true;
}

// COUNTIF / COUNTIFS. Every position counts once: a stored cell is looked
// at from the first range that holds something there; positions empty in
// every range are counted in one go.
V count_matching(Context& ctx, const std::vector<Pair>& pairs) {
    double count = 0, distinct = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        grid_each(ctx, pairs[i].range, [&](std::uint32_t dr, std::uint32_t dc, const Value& v) {
            for (std::size_t j = 0; j < i; ++j) {
                // A position holding something in an earlier range was counted during that range's
                // pass, so it is skipped here.
                if (!grid_at(ctx, pairs[j].range, dr, dc).is_empty()) return true;  // seen already
            }
            // distinct counts each position visited once, across all the ranges.
            distinct += 1;
            if (all_match_at(ctx, pairs, dr, dc, i, &v)) count += 1;
            return true;
        });
    }
    bool empty_matches = std::all_of(pairs.begin(), pairs.end(),
                                     [](const Pair& p) { return criterion_matches(p.crit, Value()); });
    // Positions never visited are empty in every range. If each criterion accepts an empty value,
    // all of them match at once: a 10-cell range with 4 stored positions adds 6.
    if (empty_matches) count += static_cast<double>(pairs.front().range.cells()) - distinct;
    return V(Value::number(count));
}

// The numbers of `values` at positions where every pair matches; the first
// error met at a matching position is returned instead.
Value matching_numbers(Context& ctx, const Grid& values, const std::vector<Pair>& pairs, std::vector<double>& out) {
    // Texts, booleans and empties in values are passed over. An error matters only at a position
    // where every pair matches, and returning false there stops grid_each.
    Value err;
    grid_each(ctx, values, [&](std::uint32_t dr, std::uint32_t dc, const Value& v) {
        if (!v.is_number() && !v.is_error()) return true;
        if (!all_match_at(ctx, pairs, dr, dc)) return true;
        if (v.is_error()) {
            err = v;
            return false;
        }
        out.push_back(v.num());
        return true;
    });
    return err;
}

enum class Fold { Sum, Average, Min, Max };

// Sum, Min and Max take the list by move, and Average reads it by reference.
Value fold(Fold f, std::vector<double>& xs) {
    switch (f) {
        case Fold::Sum: return sum_of(std::move(xs));
        case Fold::Average: return stat_average(xs);
        case Fold::Min: return min_of(std::move(xs));
        case Fold::Max: return max_of(std::move(xs));
    }
    return Value();
}

// SUMIF, AVERAGEIF: (range, criterion, [values]).
V single_condition(Context& ctx, ArgList args, Fold f) {
    std::vector<Pair> pairs;
    Value err;
    // Only the first two arguments form the pair; a third one names the values range.
    if (!read_pairs(ctx, args.first(2), 0, pairs, err)) return V(err);
    Grid values = pairs[0].range;
    if (args.size() > 2 && args[2]->kind != formula::Expr::Kind::Missing) {
        Grid g = grid_of(ctx, *args[2]);
        if (!g.ok()) return V(g.error);
        // The values range is reshaped to the criterion range's rows and columns, so both are read
        // at the same offsets.
        values = reshape(g, pairs[0].range.rows, pairs[0].range.cols);
    }
    std::vector<double> xs;
    err = matching_numbers(ctx, values, pairs, xs);
    if (err.is_error()) return V(err);
    return V(fold(f, xs));
}

// SUMIFS, AVERAGEIFS, MINIFS, MAXIFS: (values, range, criterion, ...).
V many_conditions(Context& ctx, ArgList args, Fold f) {
    Grid values = grid_of(ctx, *args[0]);
    if (!values.ok()) return V(values.error);
    std::vector<Pair> pairs;
    Value err;
    if (!read_pairs(ctx, args, 1, pairs, err)) return V(err);
    // read_pairs already made all the ranges one shape, so comparing values with the first range
    // is enough.
    if (!values.same_shape(pairs.front().range)) return V::error(ErrKind::Value);
    std::vector<double> xs;
    err = matching_numbers(ctx, values, pairs, xs);
    if (err.is_error()) return V(err);
    return V(fold(f, xs));
}

// ---- SUBTOTAL ----

V subtotal(Context& ctx, ArgList args) {
    // SUBTOTAL: codes 1 to 11 choose the aggregate, and 101 to 111 choose the same aggregate over
    // visible rows only. The remaining arguments are walked once, building both the number list
    // and a non-empty count.
    double code = 0;
    Value c = number_arg(ctx, *args[0], code);
    if (!c.is_number()) return V(c.is_error() ? c : Value::error(ErrKind::Value));
    int k = small_int(code);
    bool skip_hidden = k > 100;
    // 109 becomes function 9 with hidden rows skipped.
    int fn = skip_hidden ? k - 100 : k;
    // Codes such as 0, 12 or 100 give #VALUE!.
    if (fn < 1 || fn > 11) return V::error(ErrKind::Value);
    std::vector<double> xs;
    double counta = 0;
    Value err;
    for (std::size_t i = 1; i < args.size(); ++i) {
        bool ok = walk(ctx, *args[i], [&](const Value& v, const Source& s) {
            if (s.kind == Source::Cell) {
                // Nested subtotals are not counted twice; 101..111 also leave
                // out hidden rows.
                if (ctx.holds_subtotal(s.sheet, s.row, s.col)) return true;
                if (skip_hidden && ctx.row_hidden(s.sheet, s.row)) return true;
            }
            if (v.is_error()) {
                // COUNT passes errors over and COUNTA counts them; the
                // other codes answer with the error.
                if (fn == 3) counta += 1;
                if (fn == 2 || fn == 3) return true;
                err = v;
                return false;
            }
            // counta counts every non-empty value, numbers and text alike.
            if (!v.is_empty()) counta += 1;
            if (v.is_number()) {
                xs.push_back(v.num());
            } else if (s.kind == Source::Direct) {
                Value n = calc::to_number(v);
                if (n.is_number()) xs.push_back(n.num());
            }
            return true;
        });
        if (!ok) return V(err);
    }
    // Cases 1 to 11 answer, in order: average, count, count of non-empty values, maximum, minimum,
    // product, sample and population standard deviation, sum, then sample and population variance.
    switch (fn) {
        case 1: return V(stat_average(xs));
        case 2: return V(Value::number(static_cast<double>(xs.size())));
        case 3: return V(Value::number(counta));
        case 4: return V(max_of(xs));
        case 5: return V(min_of(xs));
        case 6: return V(product_of(xs));
        case 7: return V(stat_stdev(xs, true));
        case 8: return V(stat_stdev(xs, false));
        case 9: return V(sum_of(xs));
        case 10: return V(stat_var(xs, true));
        default: return V(stat_var(xs, false));
    }
}

// ---- Functions of a list and a number ----

template <Value (*F)(std::vector<double>, double)>
V list_and_k(Context& ctx, ArgList args) {
    // LARGE, SMALL, PERCENTILE and QUARTILE all take a list from the first argument and a number k
    // from the second. A k that is not a number gives #VALUE!, or its own error.
    std::vector<double> xs;
    Value err = gather_numbers(ctx, args.first(1), xs);
    if (err.is_error()) return V(err);
    double k = 0;
    Value kv = number_arg(ctx, *args[1], k);
    if (!kv.is_number()) return V(kv.is_error() ? kv : Value::error(ErrKind::Value));
    return V(F(std::move(xs), k));
}

// RANK: x is read first, then the optional order (default 0), then the list in the second
// argument; only whether order is non-zero is passed on.
V rank(Context& ctx, ArgList args, bool average) {
    double x = 0, order = 0;
    Value xv = number_arg(ctx, *args[0], x);
    if (!xv.is_number()) return V(xv.is_error() ? xv : Value::error(ErrKind::Value));
    if (args.size() > 2) {
        Value ov = number_arg(ctx, *args[2], order);
        if (!ov.is_number()) return V(ov.is_error() ? ov : Value::error(ErrKind::Value));
    }
    std::vector<double> xs;
    Value err = gather_numbers(ctx, args.subspan(1, 1), xs);
    if (err.is_error()) return V(err);
    return V(stat_rank(x, xs, order != 0, average));
}

// CORREL, SLOPE, INTERCEPT: positions where both sides hold numbers.
template <Value (*F)(std::span<const double>, std::span<const double>)>
V paired(Context& ctx, ArgList args) {
    // The two sides are paired by position in row-major order. Only their total sizes have to
    // agree, so 2x3 against 6x1 is accepted. An error on either side is the result, and pairs
    // where either side is not a number are dropped.
    Value err;
    ArrPtr a = arg_array(ctx, *args[0], err);
    if (!a) return V(err);
    ArrPtr b = arg_array(ctx, *args[1], err);
    if (!b) return V(err);
    if (a->vals.size() != b->vals.size()) return V::error(ErrKind::NA);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < a->vals.size(); ++i) {
        const Value& x = a->vals[i];
        const Value& y = b->vals[i];
        if (x.is_error()) return V(x);
        if (y.is_error()) return V(y);
        if (x.is_number() && y.is_number()) {
            xs.push_back(x.num());
            ys.push_back(y.num());
        }
    }
    return V(F(xs, ys));
}

// SUMPRODUCT: every array must have the first one's rows and columns. Non-numbers count as 0, and
// the first error met is the result.
V sumproduct(Context& ctx, ArgList args) {
    std::vector<ArrPtr> arrays;
    for (const auto& arg : args) {
        Value err;
        ArrPtr a = arg_array(ctx, *arg, err);
        if (!a) return V(err);
        if (!arrays.empty() && (a->rows != arrays[0]->rows || a->cols != arrays[0]->cols)) {
            return V::error(ErrKind::Value);
        }
        arrays.push_back(std::move(a));
    }
    std::vector<double> terms;
    terms.reserve(arrays[0]->vals.size());
    for (std::size_t i = 0; i < arrays[0]->vals.size(); ++i) {
        double p = 1;
        for (const ArrPtr& a : arrays) {
            const Value& v = a->vals[i];
            if (v.is_error()) return V(v);
            p *= v.is_number() ? v.num() : 0.0;
        }
        terms.push_back(p);
    }
    return V(num_or_error(kahan_sum(terms)));
}

// These wrappers give the statistics routines the by-value list signature that numbers_fn expects.
Value median_of(std::vector<double> xs) { return stat_median(std::move(xs)); }
Value mode_of(std::vector<double> xs) { return stat_mode(xs); }
Value average_of(std::vector<double> xs) { return stat_average(xs); }
Value var_s(std::vector<double> xs) { return stat_var(xs, true); }
Value var_p(std::vector<double> xs) { return stat_var(xs, false); }
Value stdev_s(std::vector<double> xs) { return stat_stdev(xs, true); }
Value stdev_p(std::vector<double> xs) { return stat_stdev(xs, false); }
Value geomean_of(std::vector<double> xs) { return stat_geomean(xs); }
Value avedev_of(std::vector<double> xs) { return stat_avedev(xs); }

// Turns a list function into a registered adapter that gathers its numbers by over_numbers.
template <Value (*F)(std::vector<double>)>
V numbers_fn(Context& ctx, ArgList args) {
    return over_numbers(ctx, args, F);
}

}  // namespace

// The loops register each pair of names, such as STDEV and STDEV.S, with one adapter.
void register_stats(calc::FunctionTable& t) {
    t.set_raw("SUM", numbers_fn<sum_of>);
    t.set_raw("SUMSQ", numbers_fn<sumsq_of>);
    t.set_raw("PRODUCT", numbers_fn<product_of>);
    t.set_raw("SUMPRODUCT", sumproduct);
    t.set_raw("SUMIF", [](Context& ctx, ArgList a) { return single_condition(ctx, a, Fold::Sum); });
    t.set_raw("SUMIFS", [](Context& ctx, ArgList a) { return many_conditions(ctx, a, Fold::Sum); });
    t.set_raw("SUBTOTAL", subtotal);
    t.set_raw("AVERAGE", numbers_fn<average_of>);
    t.set_raw("AVERAGEA", [](Context& ctx, ArgList a) { return over_numbers(ctx, a, average_of, true); });
    t.set_raw("AVERAGEIF", [](Context& ctx, ArgList a) { return single_condition(ctx, a, Fold::Average); });
    t.set_raw("AVERAGEIFS", [](Context& ctx, ArgList a) { return many_conditions(ctx, a, Fold::Average); });
    t.set_raw("COUNT", count_numbers);
    t.set_raw("COUNTA", count_nonempty);
    t.set_raw("COUNTBLANK", count_blank);
    // COUNTIF and COUNTIFS run the same code; COUNTIF simply has one pair.
    t.set_raw("COUNTIF", [](Context& ctx, ArgList a) {
        std::vector<Pair> pairs;
        Value err;
        if (!read_pairs(ctx, a, 0, pairs, err)) return V(err);
        return count_matching(ctx, pairs);
    });
    t.set_raw("COUNTIFS", [](Context& ctx, ArgList a) {
        std::vector<Pair> pairs;
        Value err;
        if (!read_pairs(ctx, a, 0, pairs, err)) return V(err);
        return count_matching(ctx, pairs);
    });
    t.set_raw("MIN", numbers_fn<min_of>);
    t.set_raw("MAX", numbers_fn<max_of>);
    t.set_raw("MINIFS", [](Context& ctx, ArgList a) { return many_conditions(ctx, a, Fold::Min); });
    t.set_raw("MAXIFS", [](Context& ctx, ArgList a) { return many_conditions(ctx, a, Fold::Max); });
    t.set_raw("MEDIAN", numbers_fn<median_of>);
    for (const char* n : {"MODE", "MODE.SNGL"}) t.set_raw(n, numbers_fn<mode_of>);
    for (const char* n : {"STDEV", "STDEV.S"}) t.set_raw(n, numbers_fn<stdev_s>);
    for (const char* n : {"STDEVP", "STDEV.P"}) t.set_raw(n, numbers_fn<stdev_p>);
    for (const char* n : {"VAR", "VAR.S"}) t.set_raw(n, numbers_fn<var_s>);
    for (const char* n : {"VARP", "VAR.P"}) t.set_raw(n, numbers_fn<var_p>);
    t.set_raw("LARGE", list_and_k<stat_large>);
    t.set_raw("SMALL", list_and_k<stat_small>);
    for (const char* n : {"RANK", "RANK.EQ"}) t.set_raw(n, [](Context& ctx, ArgList a) { return rank(ctx, a, false); });
    t.set_raw("RANK.AVG", [](Context& ctx, ArgList a) { return rank(ctx, a, true); });
    for (const char* n : {"PERCENTILE", "PERCENTILE.INC"}) t.set_raw(n, list_and_k<stat_percentile>);
    for (const char* n : {"QUARTILE", "QUARTILE.INC"}) t.set_raw(n, list_and_k<stat_quartile>);
    for (const char* n : {"CORREL", "PEARSON"}) t.set_raw(n, paired<stat_correl>);
    t.set_raw("SLOPE", paired<stat_slope>);
    t.set_raw("INTERCEPT", paired<stat_intercept>);
    t.set_raw("GEOMEAN", numbers_fn<geomean_of>);
    t.set_raw("AVEDEV", numbers_fn<avedev_of>);
}

}  // namespace vaxo_sheets::funcs
