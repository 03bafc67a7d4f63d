/*
 * Checks the math functions against expected numbers or errors: domain errors, the floating-point
 * traps in rounding and stepping, the sign rules of MOD, CEILING and FLOOR, and GCD and LCM on
 * small lists. Each case pairs a label with a deferred call and a Want, so one loop runs them all
 * and reports the label of any failure.
 */
#include "vaxo_sheets/functions/math_ops.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "vaxo_sheets/functions/testing/expect_value.h"

namespace vaxo_sheets::funcs {
namespace {

using testing::Want;

// run defers the call so that every case is built the same way; want holds either a number or an
// ErrKind.
struct Case {
    const char* what;
    std::function<Value()> run;
    Want want;
};

TEST(MathOps, DomainsRoundingAndSteps) {
    // NaN is captured only by the lambda that needs it.
    const double kNan = std::nan("");
    // Several cases pin a trap: 0.1 + 0.2 is just above 0.3, 0.3 / 0.1 just below 3, and 2.675 is
    // stored just below itself, so each expects the decimal answer rather than the raw double's.
    const std::vector<Case> cases = {
        {"sqrt of a negative", [] { return fn_sqrt(-1); }, ErrKind::Num},
        {"ln of 0", [] { return fn_ln(0); }, ErrKind::Num},
        {"log base 1", [] { return fn_log(8, 1); }, ErrKind::Div0},
        {"log of 1000 is exactly 3", [] { return fn_log(1000, 10); }, 3.0},
        {"log base 2", [] { return fn_log(8, 2); }, 3.0},
        {"asin out of range", [] { return fn_asin(1.5); }, ErrKind::Num},
        {"atan2 of the origin", [] { return fn_atan2(0, 0); }, ErrKind::Div0},
        {"atan2 takes x first", [] { return fn_atan2(1, 0); }, 0.0},
        {"0^0", [] { return fn_power(0, 0); }, ErrKind::Num},
        {"0^-1", [] { return fn_power(0, -1); }, ErrKind::Div0},
        {"cube root of -8", [] { return fn_power(-8, 1.0 / 3); }, -2.0},
        {"square root of -8", [] { return fn_power(-8, 0.5); }, ErrKind::Num},
        {"NaN becomes #NUM!", [kNan] { return num_or_error(kNan); }, ErrKind::Num},
        {"round half up 2.675", [] { return fn_round(2.675, 2); }, 2.68},
        {"round -2.5 away from zero", [] { return fn_round(-2.5, 0); }, -3.0},
        {"round to tens", [] { return fn_round(1250, -2); }, 1300.0},
        {"roundup 3.2", [] { return fn_roundup(3.2, 0); }, 4.0},
        {"roundup -3.2 away from zero", [] { return fn_roundup(-3.2, 0); }, -4.0},
        {"roundup keeps exact decimals", [] { return fn_roundup(0.1 + 0.2, 1); }, 0.3},
        {"rounddown -3.9", [] { return fn_rounddown(-3.9, 0); }, -3.0},
        {"rounddown 1.005 stays", [] { return fn_rounddown(1.005, 3); }, 1.005},
        {"trunc -8.9", [] { return fn_trunc(-8.9, 0); }, -8.0},
        {"int -8.9 floors", [] { return fn_int(-8.9); }, -9.0},
        {"mod sign follows divisor", [] { return fn_mod(-3, 2); }, 1.0},
        {"mod negative divisor", [] { return fn_mod(3, -2); }, -1.0},
        {"mod by 0", [] { return fn_mod(3, 0); }, ErrKind::Div0},
        {"mod of decimals", [] { return fn_mod(0.3, 0.1); }, 0.0},
        {"quotient", [] { return fn_quotient(-7, 2); }, -3.0},
        {"ceiling 2.5 by 1", [] { return fn_ceiling(2.5, 1); }, 3.0},
        {"ceiling -2.5 by 1 goes up", [] { return fn_ceiling(-2.5, 1); }, -2.0},
        {"ceiling -2.5 by -2 away", [] { return fn_ceiling(-2.5, -2); }, -4.0},
        {"ceiling positive by negative", [] { return fn_ceiling(2.5, -1); }, ErrKind::Num},
        {"ceiling 0.3 by 0.1 stays", [] { return fn_ceiling(0.3, 0.1); }, 0.3},
        {"floor 0.3 by 0.1 stays", [] { return fn_floor(0.3, 0.1); }, 0.3},
        {"floor by 0", [] { return fn_floor(3, 0); }, ErrKind::Div0},
        {"floor -2.5 by 2", [] { return fn_floor(-2.5, 2); }, -4.0},
        {"ceiling.math -2.5", [] { return fn_ceiling_math(-2.5, 1, 0); }, -2.0},
        {"ceiling.math -2.5 mode away", [] { return fn_ceiling_math(-2.5, 1, 1); }, -3.0},
        {"floor.math -2.5", [] { return fn_floor_math(-2.5, 1, 0); }, -3.0},
        {"floor.math -2.5 mode toward", [] { return fn_floor_math(-2.5, 1, 1); }, -2.0},
        {"mround", [] { return fn_mround(10, 3); }, 9.0},
        {"mround signs differ", [] { return fn_mround(10, -3); }, ErrKind::Num},
        {"even 1.5", [] { return fn_even(1.5); }, 2.0},
        {"even -1", [] { return fn_even(-1); }, -2.0},
        {"odd 2", [] { return fn_odd(2); }, 3.0},
        {"odd 0", [] { return fn_odd(0); }, 1.0},
        {"fact 5.9", [] { return fn_fact(5.9); }, 120.0},
        {"fact -1", [] { return fn_fact(-1); }, ErrKind::Num},
        {"fact 171 overflows", [] { return fn_fact(171); }, ErrKind::Num},
        {"combin 8,2", [] { return fn_combin(8, 2); }, 28.0},
        {"combin k > n", [] { return fn_combin(2, 3); }, ErrKind::Num},
        {"permut 5,3", [] { return fn_permut(5, 3); }, 60.0},
        {"randbetween low > high", [] { return fn_randbetween(5, 1, 0.5); }, ErrKind::Num},
        {"randbetween top draw", [] { return fn_randbetween(1, 6, 0.9999); }, 6.0},
    };
    // Each result goes to testing::same with its case's Want, and the label names a failing case.
    for (const Case& c : cases) EXPECT_TRUE(testing::same(c.run(), c.want)) << c.what;
}

TEST(MathOps, GcdAndLcm) {
    // Each list carries its expected GCD and LCM side by side.
    struct GCase {
        std::vector<double> xs;
        Want gcd;
        Want lcm;
    };
    // 2.9 floors to 2, so with 4 the answers are 2 and 4; a 0 with 5 gives GCD 5 and LCM 0; -2 and
    // 9.1e15, past 2^53 at about 9.007e15, are refused by both.
    const std::vector<GCase> cases = {
        {{12, 18}, 6.0, 36.0},
        {{7}, 7.0, 7.0},
        {{0, 5}, 5.0, 0.0},
        {{2.9, 4}, 2.0, 4.0},
        {{-2, 4}, ErrKind::Num, ErrKind::Num},
        {{9.1e15, 3}, ErrKind::Num, ErrKind::Num},
    };
    for (const GCase& c : cases) {
        // The list's first value labels a failing case.
        EXPECT_TRUE(testing::same(fn_gcd(c.xs), c.gcd)) << c.xs[0];
        EXPECT_TRUE(testing::same(fn_lcm(c.xs), c.lcm)) << c.xs[0];
    }
}

}  // namespace
}  // namespace vaxo_sheets::funcs
