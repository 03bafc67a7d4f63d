// Statistics over plain lists of numbers, already gathered by the function
// adapters (which decide what counts as a number). Each answers a Value:
// the figure or the error the function gives for too few values.
#pragma once

#include <span>
#include <vector>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

// Sums with compensation, so that long columns of decimals add up as typed.
double kahan_sum(std::span<const double> xs);

Value stat_average(std::span<const double> xs);
Value stat_median(std::vector<double> xs);
// The most frequent value; ties go to the one seen first; #N/A without a
// repeated value.
Value stat_mode(std::span<const double> xs);
// Variance; `sample` divides by n - 1.
Value stat_var(std::span<const double> xs, bool sample);
Value stat_stdev(std::span<const double> xs, bool sample);
// k-th largest / smallest, k from 1.
Value stat_large(std::vector<double> xs, double k);
Value stat_small(std::vector<double> xs, double k);
// Inclusive percentile by linear interpolation between closest ranks.
Value stat_percentile(std::vector<double> xs, double p);
Value stat_quartile(std::vector<double> xs, double q);
// Rank of x among xs; `ascending` ranks the smallest first; `average`
// averages tied ranks (RANK.AVG) instead of taking the best.
Value stat_rank(double x, std::span<const double> xs, bool ascending, bool average);
Value stat_geomean(std::span<const double> xs);
Value stat_avedev(std::span<const double> xs);
// Pairs (x, y) only; the adapters drop pairs where either side is not a
// number.
Value stat_correl(std::span<const double> xs, std::span<const double> ys);
Value stat_slope(std::span<const double> ys, std::span<const double> xs);
Value stat_intercept(std::span<const double> ys, std::span<const double> xs);

}  // namespace vaxo_sheets::funcs
