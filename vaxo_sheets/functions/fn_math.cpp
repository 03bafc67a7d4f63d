// Adapters of the mathematics functions.
#include <array>
#include <cmath>

#include "vaxo_sheets/functions/adapt.h"
#include "vaxo_sheets/functions/math_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Wraps a double-to-double function as a one-argument scalar function. with_numbers<1> reads the
// argument as a number (default 0), and num_or_error decides whether the raw result becomes a
// number or an error.
template <double (*F)(double)>
Value plain(Context&, Args a) {
    return with_numbers<1>(a, {0}, [](auto x) { return num_or_error(F(x[0])); });
}

// Zero maps to 0, positives to 1 and negatives to -1.
double sign_of(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double fabs_of(double x) { return std::fabs(x); }
double exp_of(double x) { return std::exp(x); }
double sin_of(double x) { return std::sin(x); }
double cos_of(double x) { return std::cos(x); }
double tan_of(double x) { return std::tan(x); }
double atan_of(double x) { return std::atan(x); }
double sinh_of(double x) { return std::sinh(x); }
double cosh_of(double x) { return std::cosh(x); }
double tanh_of(double x) { return std::tanh(x); }
// Multiplies by pi/180: 180 degrees gives pi and 90 gives pi/2.
double radians_of(double x) { return x * (3.14159265358979323846 / 180.0); }
// Multiplies by 180/pi, the inverse of radians_of.
double degrees_of(double x) { return x * (180.0 / 3.14159265358979323846); }

// GCD and LCM share one reader. Every argument is read as a number into xs, sized to the argument
// count, and the first failure's error is the result.
Value gcd_lcm(Args a, bool gcd) {
    std::vector<double> xs(a.size());
    Value err;
    if (!read_numbers(a, xs, err)) return err;
    return gcd ? fn_gcd(xs) : fn_lcm(xs);
}

}  // namespace

// These functions are registered with set_scalar and receive Args rather than expressions. In each
// with_numbers call, the braced list holds the default for every argument position, used when that
// argument is left out.
void register_math(calc::FunctionTable& t) {
    t.set_scalar("ABS", plain<fabs_of>);
    t.set_scalar("SIGN", plain<sign_of>);
    t.set_scalar("EXP", plain<exp_of>);
    t.set_scalar("SIN", plain<sin_of>);
    t.set_scalar("COS", plain<cos_of>);
    t.set_scalar("TAN", plain<tan_of>);
    t.set_scalar("ATAN", plain<atan_of>);
    t.set_scalar("SINH", plain<sinh_of>);
    t.set_scalar("COSH", plain<cosh_of>);
    t.set_scalar("TANH", plain<tanh_of>);
    t.set_scalar("RADIANS", plain<radians_of>);
    t.set_scalar("DEGREES", plain<degrees_of>);
    t.set_scalar("SQRT", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_sqrt(x[0]); }); });
    t.set_scalar("LN", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_ln(x[0]); }); });
    t.set_scalar("LOG10", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_log10(x[0]); }); });
    // LOG has a default base of 10, so LOG(100) reads as LOG(100, 10).
    t.set_scalar("LOG", [](Context&, Args a) { return with_numbers<2>(a, {0, 10}, [](auto x) { return fn_log(x[0], x[1]); }); });
    // PI ignores its arguments and always answers the same constant.
    t.set_scalar("PI", [](Context&, Args) { return Value::number(3.14159265358979323846); });
    t.set_scalar("ASIN", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_asin(x[0]); }); });
    t.set_scalar("ACOS", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_acos(x[0]); }); });
    t.set_scalar("ATAN2", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_atan2(x[0], x[1]); }); });
    t.set_scalar("POWER", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_power(x[0], x[1]); }); });
    t.set_scalar("ROUND", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_round(x[0], x[1]); }); });
    t.set_scalar("ROUNDUP", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_roundup(x[0], x[1]); }); });
    t.set_scalar("ROUNDDOWN", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_rounddown(x[0], x[1]); }); });
    t.set_scalar("INT", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_int(x[0]); }); });
    t.set_scalar("TRUNC", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_trunc(x[0], x[1]); }); });
    t.set_scalar("MOD", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_mod(x[0], x[1]); }); });
    t.set_scalar("QUOTIENT", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_quotient(x[0], x[1]); }); });
    t.set_scalar("CEILING", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_ceiling(x[0], x[1]); }); });
    t.set_scalar("FLOOR", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_floor(x[0], x[1]); }); });
    // CEILING.MATH and FLOOR.MATH default their second argument to 1 and their third to 0.
    t.set_scalar("CEILING.MATH", [](Context&, Args a) {
        return with_numbers<3>(a, {0, 1, 0}, [](auto x) { return fn_ceiling_math(x[0], x[1], x[2]); });
    });
    t.set_scalar("FLOOR.MATH", [](Context&, Args a) {
        return with_numbers<3>(a, {0, 1, 0}, [](auto x) { return fn_floor_math(x[0], x[1], x[2]); });
    });
    t.set_scalar("MROUND", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_mround(x[0], x[1]); }); });
    t.set_scalar("EVEN", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_even(x[0]); }); });
    t.set_scalar("ODD", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_odd(x[0]); }); });
    t.set_scalar("FACT", [](Context&, Args a) { return with_numbers<1>(a, {0}, [](auto x) { return fn_fact(x[0]); }); });
    t.set_scalar("COMBIN", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_combin(x[0], x[1]); }); });
    t.set_scalar("PERMUT", [](Context&, Args a) { return with_numbers<2>(a, {0, 0}, [](auto x) { return fn_permut(x[0], x[1]); }); });
    t.set_scalar("GCD", [](Context&, Args a) { return gcd_lcm(a, true); });
    t.set_scalar("LCM", [](Context&, Args a) { return gcd_lcm(a, false); });
    // RAND takes its number from the context's random source.
    t.set_scalar("RAND", [](Context& ctx, Args) { return Value::number(ctx.random()); });
    t.set_scalar("RANDBETWEEN", [](Context& ctx, Args a) {
        // The draw is taken once, before the arguments are read, and captured into the lambda;
        // fn_randbetween maps it into the two bounds.
        double draw = ctx.random();
        return with_numbers<2>(a, {0, 0}, [draw](auto x) { return fn_randbetween(x[0], x[1], draw); });
    });
}

}  // namespace vaxo_sheets::funcs
