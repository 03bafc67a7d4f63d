// Adapters of the date and time functions. Serials are in the workbook's
// own date system; date texts are read and moved into that system.
#include <cmath>
#include <vector>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/date_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// A date argument: numbers as they are; texts read as plain numbers,
// fractions, dates (moved into the workbook's system) or times.
Value serial_of(const Value& v, bool date1904) {
    // Non-text goes through calc::to_number. Text is tried with number_from_text in the workbook's
    // date system, and any text that fails gives #VALUE!.
    if (!v.is_text()) return calc::to_number(v);
    if (auto n = number_from_text(v.txt(), date1904)) return Value::number(*n);
    return Value::error(ErrKind::Value);
}

// Reads the leading date arguments into out (absent ones keep their
// defaults); false with err set on failure.
bool serials(Context& ctx, Args a, std::span<double> out, Value& err) {
    // Only as many slots as both sides have are read. Extra arguments are left to the caller, and
    // absent ones keep the defaults already in out.
    std::size_t n = std::min(a.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        Value v = serial_of(a[i], ctx.date1904());
        if (!v.is_number()) {
            // A value that is neither a number nor an error becomes #VALUE!, so err always holds
            // an error when false is returned.
            err = v.is_error() ? v : Value::error(ErrKind::Value);
            return false;
        }
        out[i] = v.num();
    }
    return true;
}

// Declares x in the calling lambda, filled with the given defaults, and returns the first argument
// error from that lambda. The caller must have ctx and a in scope. The inner block confines err_,
// so a later Value err in the same lambda does not clash.
#define SERIALS(count, ...)                                  \
    double x[count] = {__VA_ARGS__};                         \
    {                                                        \
        Value err_;                                          \
        if (!serials(ctx, a, x, err_)) return err_;          \
    }

// Holidays for NETWORKDAYS and WORKDAY: every number (or date text) of the
// third argument.
Value holidays_of(Context& ctx, ArgList args, std::vector<double>& out) {
    // An absent or omitted third argument gives an empty Value; callers treat it as "no error"
    // through is_error().
    if (args.size() < 3 || args[2]->kind == formula::Expr::Kind::Missing) return Value();
    Value err;
    walk(ctx, *args[2], [&](const Value& v, const Source&) {
        // Empty cells in the holiday range are skipped, not read as serial 0.
        if (v.is_empty()) return true;
        Value s = serial_of(v, ctx.date1904());
        if (!s.is_number()) {
            // The first value that does not convert stops the walk and becomes the result.
            err = s;
            return false;
        }
        out.push_back(s.num());
        return true;
    });
    return err;
}

template <bool Workday>
V workdays_fn(Context& ctx, ArgList args) {
    // The start argument accepts date texts through serial_of.
    Value a = serial_of(ctx.eval_scalar(*args[0]), ctx.date1904());
    if (!a.is_number()) return V(a);
    // For WORKDAY the second argument is a day count, so it is read with to_number. For
    // NETWORKDAYS it is an end date, so date texts are accepted as well.
    Value b = Workday ? calc::to_number(ctx.eval_scalar(*args[1])) : serial_of(ctx.eval_scalar(*args[1]), ctx.date1904());
    if (!b.is_number()) return V(b);
    std::vector<double> holidays;
    Value err = holidays_of(ctx, args, holidays);
    // Holidays are read only after both dates have converted, so a bad date is reported before a
    // bad holiday.
    if (err.is_error()) return V(err);
    if (Workday) return V(date_workday(a.num(), b.num(), std::move(holidays), ctx.date1904()));
    return V(date_networkdays(a.num(), b.num(), std::move(holidays), ctx.date1904()));
}

}  // namespace

void register_dates(calc::FunctionTable& t) {
    t.set_scalar("DATE", [](Context& ctx, Args a) {
        // DATE and TIME read their parts with read_numbers rather than serials, with all three
        // parts defaulting to 0.
        double x[3] = {0, 0, 0};
        Value err;
        if (!read_numbers(a, x, err)) return err;
        return date_from_parts(x[0], x[1], x[2], ctx.date1904());
    });
    t.set_scalar("TIME", [](Context&, Args a) {
        double x[3] = {0, 0, 0};
        Value err;
        if (!read_numbers(a, x, err)) return err;
        return time_from_parts(x[0], x[1], x[2]);
    });
    // YEAR through SECOND take one date argument, defaulting to serial 0 when it is absent.
    t.set_scalar("YEAR", [](Context& ctx, Args a) { SERIALS(1, 0); return date_year(x[0], ctx.date1904()); });
    t.set_scalar("MONTH", [](Context& ctx, Args a) { SERIALS(1, 0); return date_month(x[0], ctx.date1904()); });
    t.set_scalar("DAY", [](Context& ctx, Args a) { SERIALS(1, 0); return date_day(x[0], ctx.date1904()); });
    t.set_scalar("HOUR", [](Context& ctx, Args a) { SERIALS(1, 0); return time_hour(x[0]); });
    t.set_scalar("MINUTE", [](Context& ctx, Args a) { SERIALS(1, 0); return time_minute(x[0]); });
    t.set_scalar("SECOND", [](Context& ctx, Args a) { SERIALS(1, 0); return time_second(x[0]); });
    t.set_scalar("WEEKDAY", [](Context& ctx, Args a) {
        SERIALS(1, 0);
        // The return type defaults to 1 when the second argument is absent, and it is read from
        // the arguments after the date.
        double type[1] = {1};
        Value err;
        if (!read_numbers(a.subspan(1), type, err)) return err;
        return date_weekday(x[0], type[0], ctx.date1904());
    });
    t.set_scalar("WEEKNUM", [](Context& ctx, Args a) {
        SERIALS(1, 0);
        double type[1] = {1};
        Value err;
        if (!read_numbers(a.subspan(1), type, err)) return err;
        return date_weeknum(x[0], type[0], ctx.date1904());
    });
    t.set_scalar("ISOWEEKNUM", [](Context& ctx, Args a) { SERIALS(1, 0); return date_isoweeknum(x[0], ctx.date1904()); });
    t.set_scalar("EDATE", [](Context& ctx, Args a) {
        SERIALS(1, 0);
        // The month offset defaults to 0, so EDATE with only a date uses offset 0.
        double m[1] = {0};
        Value err;
        if (!read_numbers(a.subspan(1), m, err)) return err;
        return date_edate(x[0], m[0], ctx.date1904());
    });
    t.set_scalar("EOMONTH", [](Context& ctx, Args a) {
        SERIALS(1, 0);
        double m[1] = {0};
        Value err;
        if (!read_numbers(a.subspan(1), m, err)) return err;
        return date_eomonth(x[0], m[0], ctx.date1904());
    });
    t.set_scalar("DATEDIF", [](Context& ctx, Args a) {
        SERIALS(2, 0, 0);
        // DATEDIF's third argument is passed as text without any conversion here.
        return date_datedif(x[0], x[1], text_of(a[2]), ctx.date1904());
    });
    t.set_scalar("DAYS", [](Context& ctx, Args a) {
        SERIALS(2, 0, 0);
        // Both serials must lie in the workbook system's range, checked before the subtraction.
        if (!serial_in_range(x[0], ctx.date1904()) || !serial_in_range(x[1], ctx.date1904())) {
            return Value::error(ErrKind::Num);
        }
        // Times are dropped before subtracting: 45000.9 and 44999.1 give 45000 - 44999 = 1.
        return Value::number(std::floor(x[0]) - std::floor(x[1]));
    });
    t.set_scalar("DAYS360", [](Context& ctx, Args a) {
        SERIALS(2, 0, 0);
        bool european = false;
        if (a.size() > 2) {
            // The method argument must convert with bool_of; otherwise the result is #VALUE!.
            auto b = bool_of(a[2]);
            if (!b) return Value::error(ErrKind::Value);
            european = *b;
        }
        return date_days360(x[0], x[1], european, ctx.date1904());
    });
    t.set_scalar("YEARFRAC", [](Context& ctx, Args a) {
        SERIALS(2, 0, 0);
        double basis[1] = {0};
        Value err;
        // The basis defaults to 0 and is read from the arguments after the two dates.
        if (!read_numbers(a.subspan(2), basis, err)) return err;
        return date_yearfrac(x[0], x[1], basis[0], ctx.date1904());
    });
    t.set_scalar("DATEVALUE", [](Context& ctx, Args a) {
        // Only text is accepted; a number that is already a serial gives #VALUE!.
        if (!a[0].is_text()) return Value::error(ErrKind::Value);
        auto d = parse_date(a[0].txt());
        if (!d) return Value::error(ErrKind::Value);
        double s = std::floor(serial_to_system(*d, ctx.date1904()));
        // Dates that fall before the start of the workbook's system come out negative and are
        // rejected.
        if (s < 0) return Value::error(ErrKind::Value);
        return Value::number(s);
    });
    t.set_scalar("TIMEVALUE", [](Context&, Args a) {
        if (!a[0].is_text()) return Value::error(ErrKind::Value);
        // A time text is tried first. A date text with a time part yields that fraction, and a
        // bare date yields 0.
        if (auto tv = parse_time(a[0].txt())) return Value::number(*tv - std::floor(*tv));
        if (auto d = parse_date(a[0].txt())) return Value::number(*d - std::floor(*d));
        return Value::error(ErrKind::Value);
    });
    // TODAY is NOW with the time of day floored away.
    t.set_scalar("TODAY", [](Context& ctx, Args) { return Value::number(std::floor(ctx.now())); });
    t.set_scalar("NOW", [](Context& ctx, Args) { return Value::number(ctx.now()); });
    // Registered raw so that the holiday argument can be walked as a range instead of being
    // collapsed to one value.
    t.set_raw("NETWORKDAYS", workdays_fn<false>);
    t.set_raw("WORKDAY", workdays_fn<true>);
}

}  // namespace vaxo_sheets::funcs
