/*
 * Adapts evaluated arguments for function code: numbers, text and booleans are read from values,
 * and an argument's values are walked whether it evaluated to a cell area, an array or a single
 * value. gather_numbers collects numbers over that walk, coercing directly given values but
 * filtering values read from cells or arrays. arg_array turns an argument into an array with its
 * failures reported as error values.
 */
#include "vaxo_sheets/functions/adapt.h"

#include "vaxo_sheets/calc/engine.h"

namespace vaxo_sheets::funcs {

bool read_numbers(Args args, std::span<double> out, Value& err) {
    // Only the first min(args, out) slots are filled, and the rest of `out` is left as it was. The
    // first non-number stops the read; an error value is kept, and any other failure becomes
    // #VALUE!.
    std::size_t n = std::min(args.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        Value v = calc::to_number(args[i]);
        if (!v.is_number()) {
            err = v.is_error() ? v : Value::error(ErrKind::Value);
            return false;
        }
        out[i] = v.num();
    }
    return true;
}

std::string text_of(const Value& v) {
    if (v.is_error()) return std::string(error_text(v.err()));
    return v.str().text;
}

std::optional<bool> bool_of(const Value& v) {
    // nullopt when truthy() reports that the value has no truth value.
    BoolOrError b = v.truthy();
    if (!b.ok()) return std::nullopt;
    return b.value;
}

bool walk_value(Context& ctx, const V& v, Visit visit) {
    if (v.is_ref()) {
        bool go_on = true;
        const Area& a = v.area();
        // `go_on` keeps the visitor's last answer, because each_cell's own result is not used. A
        // visitor returning false stops the walk, and walk_value returns false.
        ctx.each_cell(a, [&](std::uint32_t row, std::uint32_t col, const Value& x) {
            Source s;
            s.kind = Source::Cell;
            s.sheet = a.sheet;
            s.row = row;
            s.col = col;
            go_on = visit(x, s);
            return go_on;
        });
        return go_on;
    }
    if (v.is_array()) {
        // A null array is visited as a single #NUM! value.
        if (!v.arr()) return visit(Value::error(ErrKind::Num), Source{});
        Source s;
        s.kind = Source::Array;
        for (const Value& x : v.arr()->vals) {
            if (!visit(x, s)) return false;
        }
        return true;
    }
    return visit(v.value(), Source{});
}

bool walk(Context& ctx, const formula::Expr& arg, Visit visit) { return walk_value(ctx, ctx.eval(arg), visit); }

Value gather_numbers(Context& ctx, ArgList args, std::vector<double>& out, bool a_variant) {
    Value error;
    for (const auto& arg : args) {
        bool ok = walk(ctx, *arg, [&](const Value& v, const Source& s) {
            // The first error met in any argument stops gathering and is returned.
            if (v.is_error()) {
                error = v;
                return false;
            }
            // Direct values are coerced, so text such as "3" counts as 3 and other text fails with
            // #VALUE!. Values from cells or arrays are never coerced: numbers are kept, and text
            // counts as 0 and booleans as 1 or 0 only for the A variant; anything else is skipped.
            // Cells 1, "x", TRUE give [1], or [1,0,1] for the A variant.
            if (s.kind == Source::Direct) {
                Value n = calc::to_number(v);
                if (!n.is_number()) {
                    error = n.is_error() ? n : Value::error(ErrKind::Value);
                    return false;
                }
                out.push_back(n.num());
                return true;
            }
            if (v.is_number()) {
                out.push_back(v.num());
            } else if (a_variant && v.is_text()) {
                out.push_back(0);
            } else if (a_variant && v.is_bool()) {
                out.push_back(v.logical() ? 1 : 0);
            }
            return true;
        });
        if (!ok) return error;
    }
    // An empty Value means success. Numbers are appended to `out`, which is not cleared first.
    return Value();
}

ArrPtr arg_array(Context& ctx, const formula::Expr& arg, Value& err) {
    V v = eval_array(ctx, arg);
    if (v.is_error()) {
        err = v.value();
        return nullptr;
    }
    ArrPtr a = ctx.to_arr(v);
    // A value that to_arr cannot turn into an array is reported as #NUM!.
    if (!a) err = Value::error(ErrKind::Num);
    return a;
}

// SUMPRODUCT's arguments, FILTER's, lookup arrays and criteria ranges take
// whole ranges even in a formula that does not spill.
V eval_array(Context& ctx, const formula::Expr& arg) { return ctx.eval_array(arg); }

}  // namespace vaxo_sheets::funcs
