/*
 * Checks the statistics routines against hand-worked figures and their error cases. A table of
 * named cases pairs each deferred call with the expected number or error kind, and one loop runs
 * them all. The compensated sum gets its own exact-equality test, because the table compares
 * numbers with a tolerance.
 */
#include "vaxo_sheets/functions/stats_ops.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "vaxo_sheets/functions/testing/expect_value.h"

namespace vaxo_sheets::funcs {
namespace {

using testing::Want;

// One table row: a label for failure messages, a deferred call and the expected Want.
struct Case {
    const char* what;
    std::function<Value()> run;
    Want want;
};

TEST(StatsOps, FiguresAndTooFewValues) {
    // Shared data with mean 5, squared deviations summing to 32, and 4 appearing three times,
    // which many cases below rely on.
    const std::vector<double> data = {2, 4, 4, 4, 5, 5, 7, 9};
    const std::vector<double> none;
    // The lambdas capture data and none by reference, which works because every case runs inside
    // this test. Span-taking functions get explicit vectors because a bare braced list cannot form
    // a span.
    const std::vector<Case> cases = {
        {"average", [&] { return stat_average(data); }, 5.0},
        {"average of nothing", [&] { return stat_average(none); }, ErrKind::Div0},
        {"median even count", [&] { return stat_median(data); }, 4.5},
        {"median odd count", [] { return stat_median({3, 1, 2}); }, 2.0},
        {"median of nothing", [&] { return stat_median(none); }, ErrKind::Num},
        {"mode", [&] { return stat_mode(data); }, 4.0},
        {"mode tie goes to first seen", [] { return stat_mode(std::vector<double>{5, 1, 1, 5}); }, 5.0},
        {"mode without repeats", [] { return stat_mode(std::vector<double>{1, 2, 3}); }, ErrKind::NA},
        {"population stdev", [&] { return stat_stdev(data, false); }, 2.0},
        {"sample var", [&] { return stat_var(data, true); }, 32.0 / 7},
        {"sample var of one value", [] { return stat_var(std::vector<double>{1}, true); }, ErrKind::Div0},
        {"population var of one value", [] { return stat_var(std::vector<double>{1}, false); }, 0.0},
        {"large 2", [&] { return stat_large(data, 2); }, 7.0},
        {"large beyond count", [&] { return stat_large(data, 9); }, ErrKind::Num},
        {"small 1", [&] { return stat_small(data, 1); }, 2.0},
        {"small 0", [&] { return stat_small(data, 0); }, ErrKind::Num},
        {"percentile interpolates", [] { return stat_percentile({1, 2, 3, 4}, 0.3); }, 1.9},
        {"percentile above 1", [] { return stat_percentile({1, 2}, 1.1); }, ErrKind::Num},
        {"quartile 1", [] { return stat_quartile({1, 2, 3, 4}, 1); }, 1.75},
        {"quartile 5", [] { return stat_quartile({1, 2, 3, 4}, 5); }, ErrKind::Num},
        {"rank descending ties best", [&] { return stat_rank(4, data, false, false); }, 5.0},
        {"rank ascending", [&] { return stat_rank(4, data, true, false); }, 2.0},
        {"rank.avg", [&] { return stat_rank(4, data, false, true); }, 6.0},
        {"rank missing", [&] { return stat_rank(3, data, false, false); }, ErrKind::NA},
        {"geomean", [] { return stat_geomean(std::vector<double>{2, 8}); }, 4.0},
        {"geomean with 0", [] { return stat_geomean(std::vector<double>{0, 8}); }, ErrKind::Num},
        {"avedev", [] { return stat_avedev(std::vector<double>{1, 2, 3, 4}); }, 1.0},
        {"correl perfect", [] { return stat_correl(std::vector<double>{1, 2, 3}, std::vector<double>{2, 4, 6}); }, 1.0},
        {"correl flat", [] { return stat_correl(std::vector<double>{1, 1}, std::vector<double>{2, 4}); }, ErrKind::Div0},
        {"correl sizes differ", [] { return stat_correl(std::vector<double>{1, 2}, std::vector<double>{2}); }, ErrKind::NA},
        {"slope", [] { return stat_slope(std::vector<double>{3, 5, 7}, std::vector<double>{1, 2, 3}); }, 2.0},
        {"intercept", [] { return stat_intercept(std::vector<double>{3, 5, 7}, std::vector<double>{1, 2, 3}); }, 1.0},
    };
    // same compares numbers within a relative tolerance; the streamed label names the failing
    // case.
    for (const Case& c : cases) EXPECT_TRUE(testing::same(c.run(), c.want)) << c.what;
}

TEST(StatsOps, CompensatedSumAddsDecimalsAsTyped) {
    // Plain left-to-right addition of ten tenths ends just below 1.0, so exact equality shows the
    // compensation at work.
    std::vector<double> tenths(10, 0.1);
    EXPECT_EQ(kahan_sum(tenths), 1.0);
    // A small term sits between two cancelling huge ones. Only the branch that handles terms
    // larger than the running sum recovers it.
    EXPECT_EQ(kahan_sum(std::vector<double>{1e100, 1.0, -1e100}), 1.0);
}

}  // namespace
}  // namespace vaxo_sheets::funcs
