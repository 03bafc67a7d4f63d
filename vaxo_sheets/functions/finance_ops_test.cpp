/*
 * Checks the finance functions against a table of known results. Each Case pairs a label, a
 * deferred call and an expected number, and a NaN expectation means the call must give #NUM!.
 * Numbers are compared with a relative tolerance of 1e-10, floored at 1.0. #DIV/0! is checked
 * after the table, because the NaN marker can only express #NUM!.
 */
#include "vaxo_sheets/functions/finance_ops.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vaxo_sheets::funcs {
namespace {

struct Case {
    const char* what;
    // The call is deferred so that each case runs inside the loop, where its label is attached to
    // any failure.
    std::function<Value()> run;
    double want;  // NaN: expect #NUM!
};

TEST(FinanceOps, LoanAndAnnuityFigures) {
    // NaN is a safe marker because no real expected figure is NaN.
    const double kNumError = std::nan("");
    const std::vector<Case> cases = {
        {"pmt", [] { return fin_pmt(0.08 / 12, 10, 10000, 0, 0); }, -1037.0320893591606},
        {"pmt at zero rate", [] { return fin_pmt(0, 10, 1000, 0, 0); }, -100},
        {"fv paid in advance", [] { return fin_fv(0.06 / 12, 10, -200, -500, 1); }, 2581.4033740601},
        {"pv", [] { return fin_pv(0.08 / 12, 240, 500, 0, 0); }, -59777.145851187},
        {"nper", [] { return fin_nper(0.01, -100, -1000, 10000, 1); }, 59.6738656742946},
        {"nper impossible", [] { return fin_nper(0.01, 100, 1000, 10000, 0); }, kNumError},
        {"ipmt first period", [] { return fin_ipmt(0.1 / 12, 1, 36, 8000, 0, 0); }, -66.6666666666667},
        {"ipmt last year", [] { return fin_ipmt(0.1, 3, 3, 8000, 0, 0); }, -292.447129909366},
        {"ipmt in advance, first period", [] { return fin_ipmt(0.1, 1, 3, 8000, 0, 1); }, 0},
        {"ipmt period out of range", [] { return fin_ipmt(0.1, 4, 3, 8000, 0, 0); }, kNumError},
        {"ppmt", [] { return fin_ppmt(0.1 / 12, 1, 24, 2000, 0, 0); }, -75.6231860083663},
        {"rate", [] { return fin_rate(48, -200, 8000, 0, 0, 0.1); }, 0.00770147248820137},
        {"rate with no solution", [] { return fin_rate(10, 100, 1000, 0, 0, 0.1); }, kNumError},
        {"npv", [] { return fin_npv(0.1, std::vector<double>{-10000, 3000, 4200, 6800}); }, 1188.44341233522},
        {"irr", [] { return fin_irr(std::vector<double>{-70000, 12000, 15000, 18000, 21000, 26000}, 0.1); }, 0.0866309480365316},
        {"irr without a sign change", [] { return fin_irr(std::vector<double>{100, 200}, 0.1); }, kNumError},
        {"effect", [] { return fin_effect(0.0525, 4); }, 0.0535426673707584},
        {"effect with no periods", [] { return fin_effect(0.05, 0.5); }, kNumError},
        {"nominal undoes effect", [] { return fin_nominal(0.0535426673707584, 4); }, 0.0525},
        {"sln", [] { return fin_sln(30000, 7500, 10); }, 2250},
    };
    for (const Case& c : cases) {
        Value got = c.run();
        if (std::isnan(c.want)) {
            // Only #NUM! is accepted; any other error kind, or a number, fails the case.
            EXPECT_TRUE(got.is_error() && got.err() == ErrKind::Num) << c.what;
            continue;
        }
        // ASSERT stops the test here, so num() is never read from a value that is not a number.
        ASSERT_TRUE(got.is_number()) << c.what;
        // Example tolerances: an expected -59777.1 allows about 6e-6, while expected values of 0
        // or 2250 allow 1e-10 and 2.25e-7.
        EXPECT_NEAR(got.num(), c.want, std::max(std::fabs(c.want), 1.0) * 1e-10) << c.what;
    }
    // A zero life should give #DIV/0!, which the table cannot express.
    Value zero_life = fin_sln(1, 0, 0);
    EXPECT_TRUE(zero_life.is_error() && zero_life.err() == ErrKind::Div0);
}

}  // namespace
}  // namespace vaxo_sheets::funcs
