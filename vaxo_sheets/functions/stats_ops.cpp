/*
 * Computes spreadsheet statistics over ready-made lists of doubles and returns a Value holding
 * either the figure or the error kind for too few or out-of-range inputs. Sums and means go
 * through the Neumaier-compensated kahan_sum. Variance subtracts the mean first, then sums the
 * squares in a second compensated pass. Functions that reorder data take their vector by value and
 * sort or partially sort that copy, while the others read through a span. Quartile delegates to
 * percentile and intercept to slope, and both pass their errors straight back.
 */
#include "vaxo_sheets/functions/stats_ops.h"

#include <algorithm>
#include <cmath>

#include "vaxo_sheets/functions/math_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Divides by the count with no guard, so an empty span gives 0/0; each caller first checks for
// emptiness or a size floor.
double mean_of(std::span<const double> xs) { return kahan_sum(xs) / static_cast<double>(xs.size()); }

// Sum of squared deviations from the mean, in two passes for accuracy.
double squared_deviations(std::span<const double> xs) {
    double m = mean_of(xs);
    // Plain Kahan compensation on the squared terms: c carries the low-order part lost when y was
    // added to s and is taken off the next term. For {2,4,4,4,5,5,7,9} the mean is 5, the squares
    // are 9,1,1,1,0,0,4,16 and the total is 32.
    double s = 0, c = 0;
    for (double x : xs) {
        double d = (x - m) * (x - m);
        double y = d - c;
        double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

}  // namespace

double kahan_sum(std::span<const double> xs) {
    // Neumaier's variant also copes with terms larger than the running sum.
    double s = 0, c = 0;
    for (double x : xs) {
        double t = s + x;
        // Whichever of s and x is larger in magnitude keeps its bits in t, so the lost part is
        // recovered from the other one. For {1e100, 1, -1e100} the second step stores 1 in c and
        // the third adds 0, so the result is 0 + 1 = 1 instead of 0.
        if (std::fabs(s) >= std::fabs(x)) {
            c += (s - t) + x;
        } else {
            c += (x - t) + s;
        }
        s = t;
    }
    // The compensation is added once at the end rather than fed back into each step.
    return s + c;
}

Value stat_average(std::span<const double> xs) {
    if (xs.empty()) return Value::error(ErrKind::Div0);
    return num_or_error(mean_of(xs));
}

Value stat_median(std::vector<double> xs) {
    if (xs.empty()) return Value::error(ErrKind::Num);
    // Sorts the by-value copy; with the even count of 8 in the test data, the middle pair 4 and 5
    // averages to 4.5.
    std::sort(xs.begin(), xs.end());
    std::size_t n = xs.size();
    if (n % 2 == 1) return num_or_error(xs[n / 2]);
    return num_or_error((xs[n / 2 - 1] + xs[n / 2]) / 2);
}

Value stat_mode(std::span<const double> xs) {
    if (xs.empty()) return Value::error(ErrKind::NA);
    // Count by sorting a copy, then pick the first value in input order
    // among those with the highest count.
    std::vector<double> sorted(xs.begin(), xs.end());
    std::sort(sorted.begin(), sorted.end());
    // Longest run of equal values in the sorted copy. Starting at 1 means a list with no repeats
    // leaves best at 1 and is rejected below.
    std::size_t best = 1;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        best = std::max(best, j - i);
        i = j;
    }
    if (best < 2) return Value::error(ErrKind::NA);
    for (double x : xs) {
        // equal_range on the sorted copy gives this value's count in logarithmic time. The first
        // input value whose count equals best wins, so {5,1,1,5} yields 5.
        auto range = std::equal_range(sorted.begin(), sorted.end(), x);
        if (static_cast<std::size_t>(range.second - range.first) == best) return Value::number(x);
    }
    return Value::error(ErrKind::NA);
}

Value stat_var(std::span<const double> xs, bool sample) {
    // A sample needs two values to divide by n - 1; the population variance of a single value is
    // 0.
    std::size_t need = sample ? 2 : 1;
    if (xs.size() < need) return Value::error(ErrKind::Div0);
    double n = static_cast<double>(xs.size());
    // Example: squared deviations of 32 over 8 values give 4 for the population, or 32/7 as a
    // sample.
    return num_or_error(squared_deviations(xs) / (sample ? n - 1 : n));
}

Value stat_stdev(std::span<const double> xs, bool sample) {
    Value v = stat_var(xs, sample);
    // Errors from stat_var pass through unchanged, so a one-value sample stays a Div0 error.
    if (!v.is_number()) return v;
    return num_or_error(std::sqrt(v.num()));
}

Value stat_large(std::vector<double> xs, double k) {
    // k is rounded up, so 1.2 acts as 2; after that it must lie between 1 and the count.
    double kk = std::ceil(k);
    if (xs.empty() || kk < 1 || kk > static_cast<double>(xs.size())) return Value::error(ErrKind::Num);
    std::size_t i = static_cast<std::size_t>(kk) - 1;
    // nth_element with greater places the k-th largest at index k-1 without a full sort; for the
    // test data and k = 2 that is 7.
    std::nth_element(xs.begin(), xs.begin() + i, xs.end(), std::greater<double>());
    return Value::number(xs[i]);
}

Value stat_small(std::vector<double> xs, double k) {
    double kk = std::ceil(k);
    if (xs.empty() || kk < 1 || kk > static_cast<double>(xs.size())) return Value::error(ErrKind::Num);
    std::size_t i = static_cast<std::size_t>(kk) - 1;
    std::nth_element(xs.begin(), xs.begin() + i, xs.end());
    return Value::number(xs[i]);
}

Value stat_percentile(std::vector<double> xs, double p) {
    if (xs.empty() || p < 0 || p > 1) return Value::error(ErrKind::Num);
    std::sort(xs.begin(), xs.end());
    // Position on the 0-based sorted index. For {1,2,3,4} with p = 0.3: pos 0.9, i 0, frac 0.9,
    // giving 1 + 0.9 * 1 = 1.9.
    double pos = p * static_cast<double>(xs.size() - 1);
    double lower = std::floor(pos);
    std::size_t i = static_cast<std::size_t>(lower);
    double frac = pos - lower;
    // When p is 1 the position lands exactly on the last index, and the bound check keeps i + 1 in
    // range.
    if (frac == 0 || i + 1 >= xs.size()) return num_or_error(xs[i]);
    return num_or_error(xs[i] + frac * (xs[i + 1] - xs[i]));
}

Value stat_quartile(std::vector<double> xs, double q) {
    // q is truncated, so 4.5 acts as 4. Quartile 1 of {1,2,3,4} becomes percentile 0.25, position
    // 0.75, result 1.75.
    double qq = std::trunc(q);
    if (qq < 0 || qq > 4) return Value::error(ErrKind::Num);
    return stat_percentile(std::move(xs), qq / 4);
}

Value stat_rank(double x, std::span<const double> xs, bool ascending, bool average) {
    double better = 0, equal = 0;
    for (double v : xs) {
        if (v == x) {
            equal += 1;
        } else if (ascending ? v < x : v > x) {
            better += 1;
        }
    }
    if (equal == 0) return Value::error(ErrKind::NA);
    if (!average) return Value::number(better + 1);
    // Tied values share the mean of the ranks better+1 through better+equal. For the test data, 4
    // ranked descending has 4 larger values and 3 equals, giving rank 5, or 4 + 2 = 6 when
    // averaged.
    return Value::number(better + (equal + 1) / 2);
}

Value stat_geomean(std::span<const double> xs) {
    if (xs.empty()) return Value::error(ErrKind::Num);
    // Summing logarithms instead of multiplying keeps long lists from overflowing; {2,8} gives
    // exp(log 16 / 2) = 4.
    double log_sum = 0;
    for (double x : xs) {
        if (x <= 0) return Value::error(ErrKind::Num);
        log_sum += std::log(x);
    }
    return num_or_error(std::exp(log_sum / static_cast<double>(xs.size())));
}

Value stat_avedev(std::span<const double> xs) {
    if (xs.empty()) return Value::error(ErrKind::Num);
    double m = mean_of(xs);
    std::vector<double> dev;
    dev.reserve(xs.size());
    for (double x : xs) dev.push_back(std::fabs(x - m));
    // A second mean, this time over the absolute deviations. {1,2,3,4} has mean 2.5 and deviations
    // 1.5, 0.5, 0.5, 1.5, which average to 1.
    return num_or_error(mean_of(dev));
}

Value stat_correl(std::span<const double> xs, std::span<const double> ys) {
    if (xs.size() != ys.size()) return Value::error(ErrKind::NA);
    if (xs.size() < 2) return Value::error(ErrKind::Div0);
    // Means come first, then the centred cross and square sums in one uncompensated loop.
    double mx = mean_of(xs), my = mean_of(ys);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
        syy += (ys[i] - my) * (ys[i] - my);
    }
    // A constant column on either side leaves the correlation undefined.
    if (sxx == 0 || syy == 0) return Value::error(ErrKind::Div0);
    return num_or_error(sxy / std::sqrt(sxx * syy));
}

Value stat_slope(std::span<const double> ys, std::span<const double> xs) {
    if (xs.size() != ys.size()) return Value::error(ErrKind::NA);
    // An empty pair of lists is rejected here; a single pair then fails because sxx is 0.
    if (xs.empty()) return Value::error(ErrKind::Div0);
    double mx = mean_of(xs), my = mean_of(ys);
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sxy += (xs[i] - mx) * (ys[i] - my);
        sxx += (xs[i] - mx) * (xs[i] - mx);
    }
    if (sxx == 0) return Value::error(ErrKind::Div0);
    return num_or_error(sxy / sxx);
}

Value stat_intercept(std::span<const double> ys, std::span<const double> xs) {
    Value slope = stat_slope(ys, xs);
    if (!slope.is_number()) return slope;
    // The regression line passes through both means. ys {3,5,7} over xs {1,2,3} has slope 2 and
    // intercept 5 - 2 * 2 = 1.
    return num_or_error(mean_of(ys) - slope.num() * mean_of(xs));
}

}  // namespace vaxo_sheets::funcs
