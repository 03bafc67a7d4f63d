// Adapters of the text functions.
#include <cmath>
#include <optional>
#include <string>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/format/number_format.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/text_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// The argument at i as a number (default when absent), or an error.
Value num_at(Args a, std::size_t i, double fallback, double& out) {
    // out takes the fallback first, so an absent argument leaves it there. The returned Value
    // tells the caller whether out can be used: a number means out holds the argument or the
    // fallback, and anything else is the error to pass on.
    out = fallback;
    // Past the end of the arguments, the fallback is wrapped as a number so the caller sees
    // success; LEFT("abc") thus reads a count of 1.
    if (i >= a.size()) return Value::number(out);
    Value v = calc::to_number(a[i]);
    // Only a number result is copied into out. An error from the conversion goes back unchanged,
    // and any other kind of result becomes #VALUE!.
    if (v.is_number()) {
        out = v.num();
        return v;
    }
    return v.is_error() ? v : Value::error(ErrKind::Value);
}

// Declares a double called name in the enclosing scope and fills it from argument i. The enclosing
// function must call its arguments a and return a type that a Value converts to, because a failed
// read returns that error straight from it. The inner block keeps e_ local, so the macro can be
// used several times in one function, as MID does for start and count.
#define NUM_AT(i, fallback, name)                 \
    double name = 0;                              \
    {                                             \
        Value e_ = num_at(a, i, fallback, name);  \
        if (!e_.is_number()) return e_;           \
    }

// The limit is checked with char_count rather than the byte size, so it is a bound in characters.
// A longer result is #VALUE!, not truncated text.
Value limited(std::string s) {
    if (char_count(s) > kMaxTextChars) return Value::error(ErrKind::Value);
    return Value::text(std::move(s));
}

// CONCAT and TEXTJOIN read every value of ranges and arrays.
V concat_fn(Context& ctx, ArgList args) {
    // Every value of every argument is appended as text in order, with no separator. The callback
    // stops the walk at the first error value, or once the bytes pass four times the character
    // limit; the exact check is left to limited.
    std::string out;
    Value err;
    for (const auto& arg : args) {
        bool ok = walk(ctx, *arg, [&](const Value& v, const Source&) {
            if (v.is_error()) {
                err = v;
                return false;
            }
            out += text_of(v);
            return out.size() <= kMaxTextChars * 4;
        });
        // A stopped walk with err still unset means the length bound tripped, which gives #VALUE!.
        // Otherwise the first error met is returned as it is.
        if (!ok) return V(err.is_error() ? err : Value::error(ErrKind::Value));
    }
    return V(limited(std::move(out)));
}

V textjoin_fn(Context& ctx, ArgList args) {
    // The delimiter and the ignore-empty flag are read as scalars before any value is joined; an
    // error delimiter is returned at once.
    Value delim = ctx.eval_scalar(*args[0]);
    if (delim.is_error()) return V(delim);
    Value skip = ctx.eval_scalar(*args[1]);
    auto ignore_empty = bool_of(skip);
    // bool_of yields nothing for a value it cannot read as a logical. In that case an error passes
    // through, and anything else gives #VALUE!.
    if (!ignore_empty) return V(skip.is_error() ? skip : Value::error(ErrKind::Value));
    std::string sep = text_of(delim);
    std::string out;
    bool first = true;
    Value err;
    // The values to join start at index 2, after the delimiter and the flag.
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Read references whole: empty cells count when empties are kept.
        V arg = ctx.eval(*args[i]);
        if (arg.is_ref()) {
            ArrPtr cells = ctx.to_arr(arg);
            // A reference that cannot be made into an array gives #NUM!.
            if (!cells) return V::error(ErrKind::Num);
            arg = V::array(std::move(cells));
        }
        bool ok = walk_value(ctx, arg, [&](const Value& v, const Source&) {
            if (v.is_error()) {
                err = v;
                return false;
            }
            std::string s = text_of(v);
            // Empty pieces are skipped before the separator is added, so ignored pieces leave no
            // doubled separator. With empties kept, TEXTJOIN("-",FALSE,A3:A5) over TRUE, an empty
            // cell and 5 gives "TRUE" + "-" + "" + "-" + "5" = "TRUE--5".
            if (s.empty() && *ignore_empty) return true;
            // The separator goes before every kept piece except the first, so the result never
            // starts or ends with one.
            if (!first) out += sep;
            out += s;
            first = false;
            return out.size() <= kMaxTextChars * 4;
        });
        if (!ok) return V(err.is_error() ? err : Value::error(ErrKind::Value));
    }
    return V(limited(std::move(out)));
}

// TEXT reads number-like texts as numbers, so TEXT("1.5","0.00") works.
Value text_fn(Context& ctx, Args a) {
    Value v = a[0];
    if (v.is_text()) {
        // Text that number_from_text can read is formatted as that number, parsed in the
        // workbook's date system, so a date text formats as its serial in either system. Other
        // text is kept and reaches the formatter as text.
        if (auto n = number_from_text(v.txt(), ctx.date1904())) v = Value::number(*n);
    }
    // Logicals skip the formatter and come back as their own text.
    if (v.is_bool()) return Value::text(text_of(v));
    if (v.is_empty()) v = Value::number(0);  // an empty cell formats as 0
    // The format code is the second argument turned to text, and only the text part of the format
    // result is kept.
    return Value::text(format::format(v, text_of(a[1]), ctx.date1904()).text);
}

Value dollar_fn(Context&, Args a) {
    // x defaults to 0 and decimals to 2, so DOLLAR(1234.567) rounds to 1234.57 and shows
    // $1,234.57.
    NUM_AT(0, 0, x);
    NUM_AT(1, 2, decimals);
    // Decimals are cut toward zero, so 2.9 acts as 2 and -1.5 acts as -1. Counts above 127 are
    // #VALUE!. Very negative counts are clamped to -300 before the cast, so the int conversion
    // stays in range.
    double d = std::trunc(decimals);
    if (d > 127) return Value::error(ErrKind::Value);
    double r = round_half_up(x, static_cast<int>(std::max(d, -300.0)));
    std::string body = "$#,##0";
    // Only positive counts add decimal places: 2 gives the body $#,##0.00, while 0 and negative
    // counts leave $#,##0. The second format section, for negatives, repeats the body inside
    // parentheses.
    if (d > 0) body += "." + std::string(static_cast<std::size_t>(d), '0');
    return Value::text(format::format(Value::number(r), body + ";(" + body + ")").text);
}

Value value_fn(Context& ctx, Args a) {
    // Numbers pass unchanged and an empty value reads as 0. A logical is #VALUE!, unlike
    // CONCATENATE, which turns TRUE into text.
    if (a[0].is_number()) return a[0];
    if (a[0].is_empty()) return Value::number(0);
    if (a[0].is_bool()) return Value::error(ErrKind::Value);
    // Anything else is parsed as text in the workbook's date system, so VALUE("1 1/2") is 1.5 and
    // VALUE("abc") is #VALUE!. Under the 1904 system, a date text gives its 1904 serial.
    auto n = number_from_text(a[0].txt(), ctx.date1904());
    if (!n) return Value::error(ErrKind::Value);
    return Value::number(*n);
}

}  // namespace

// Scalar entries receive their arguments as values, while CONCAT and TEXTJOIN are raw so they can
// walk ranges and arrays value by value. Each byte-named variant (LEFTB, MIDB and the others) is
// bound to the same lambda as its plain name.
void register_text(calc::FunctionTable& t) {
    // Every argument is turned to text with text_of and joined without a separator: ("a",1.5,TRUE)
    // gives "a1.5TRUE".
    t.set_scalar("CONCATENATE", [](Context&, Args a) {
        std::string out;
        for (const Value& v : a) out += text_of(v);
        return limited(std::move(out));
    });
    t.set_raw("CONCAT", concat_fn);
    t.set_raw("TEXTJOIN", textjoin_fn);
    for (const char* n : {"LEFT", "LEFTB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            // The count defaults to 1: LEFT("abc") is "a".
            NUM_AT(1, 1, count);
            return text_left(text_of(a[0]), count);
        });
    }
    for (const char* n : {"RIGHT", "RIGHTB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            NUM_AT(1, 1, count);
            return text_right(text_of(a[0]), count);
        });
    }
    for (const char* n : {"MID", "MIDB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            NUM_AT(1, 1, start);
            // start defaults to 1 and count to 0. A failed read of either returns its error before
            // text_mid runs.
            NUM_AT(2, 0, count);
            return text_mid(text_of(a[0]), start, count);
        });
    }
    for (const char* n : {"LEN", "LENB"}) {
        // Length uses char_count, the same measure as the length limit in limited.
        t.set_scalar(n, [](Context&, Args a) { return Value::number(static_cast<double>(char_count(text_of(a[0])))); });
    }
    t.set_scalar("TRIM", [](Context&, Args a) { return Value::text(text_trim(text_of(a[0]))); });
    t.set_scalar("UPPER", [](Context&, Args a) { return Value::text(text_upper(text_of(a[0]))); });
    t.set_scalar("LOWER", [](Context&, Args a) { return Value::text(text_lower(text_of(a[0]))); });
    t.set_scalar("PROPER", [](Context&, Args a) { return Value::text(text_proper(text_of(a[0]))); });
    for (const char* n : {"FIND", "FINDB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            // The search start defaults to 1, the first character.
            NUM_AT(2, 1, start);
            return text_find(text_of(a[0]), text_of(a[1]), start);
        });
    }
    for (const char* n : {"SEARCH", "SEARCHB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            NUM_AT(2, 1, start);
            return text_search(text_of(a[0]), text_of(a[1]), start);
        });
    }
    t.set_scalar("SUBSTITUTE", [](Context&, Args a) {
        // instance stays empty unless a fourth argument is given, so text_substitute can tell an
        // absent instance from a given one. A given one that fails to read returns its error.
        std::optional<double> instance;
        if (a.size() > 3) {
            NUM_AT(3, 1, which);
            instance = which;
        }
        return text_substitute(text_of(a[0]), text_of(a[1]), text_of(a[2]), instance);
    });
    for (const char* n : {"REPLACE", "REPLACEB"}) {
        t.set_scalar(n, [](Context&, Args a) {
            NUM_AT(1, 1, start);
            NUM_AT(2, 0, count);
            return text_replace(text_of(a[0]), start, count, text_of(a[3]));
        });
    }
    t.set_scalar("REPT", [](Context&, Args a) {
        // REPT with no count reads the count as 0.
        NUM_AT(1, 0, times);
        return text_rept(text_of(a[0]), times);
    });
    // Plain string equality, so case and every byte count.
    t.set_scalar("EXACT", [](Context&, Args a) { return Value::boolean(text_of(a[0]) == text_of(a[1])); });
    t.set_scalar("CHAR", [](Context&, Args a) {
        NUM_AT(0, 0, code);
        return text_char(code);
    });
    t.set_scalar("CODE", [](Context&, Args a) { return text_code(text_of(a[0])); });
    t.set_scalar("UNICHAR", [](Context&, Args a) {
        NUM_AT(0, 0, code);
        return text_unichar(code);
    });
    t.set_scalar("UNICODE", [](Context&, Args a) { return text_unicode(text_of(a[0])); });
    t.set_scalar("CLEAN", [](Context&, Args a) { return Value::text(text_clean(text_of(a[0]))); });
    t.set_scalar("VALUE", value_fn);
    t.set_scalar("NUMBERVALUE", [](Context&, Args a) {
        // Without a second argument the decimal separator is a point.
        std::string dec = a.size() > 1 ? text_of(a[1]) : ".";
        // The default group separator gives way to a decimal comma.
        std::string grp = a.size() > 2 ? text_of(a[2]) : (dec.starts_with(",") ? "" : ",");
        return text_numbervalue(text_of(a[0]), dec, grp);
    });
    t.set_scalar("TEXT", text_fn);
    t.set_scalar("FIXED", [](Context&, Args a) {
        NUM_AT(0, 0, x);
        NUM_AT(1, 2, decimals);
        bool no_commas = false;
        if (a.size() > 2) {
            // The third argument must read as a logical; anything else is #VALUE!. decimals
            // defaults to 2, so FIXED(1234.5) gives "1,234.50".
            auto b = bool_of(a[2]);
            if (!b) return Value::error(ErrKind::Value);
            no_commas = *b;
        }
        return text_fixed(x, decimals, no_commas);
    });
    t.set_scalar("DOLLAR", dollar_fn);
    t.set_scalar("TEXTBEFORE", [](Context&, Args a) {
        // The occurrence to split at defaults to 1, the first.
        NUM_AT(2, 1, instance);
        return text_before(text_of(a[0]), text_of(a[1]), instance);
    });
    t.set_scalar("TEXTAFTER", [](Context&, Args a) {
        NUM_AT(2, 1, instance);
        return text_after(text_of(a[0]), text_of(a[1]), instance);
    });
}

}  // namespace vaxo_sheets::funcs
