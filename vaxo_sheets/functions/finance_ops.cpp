/*
 * Computes spreadsheet time-value-of-money results from plain doubles. The closed-form helpers
 * pmt_of and fv_of are shared: PMT and PPMT call pmt_of, and IPMT uses both to find the balance a
 * period starts from. RATE has no closed form, so fin_rate runs Newton's method on rate_balance
 * with a central-difference slope. IRR runs Newton's method too, but builds the NPV and its exact
 * derivative in one pass over the flows. Each public function either returns an error itself or
 * passes its number through num_or_error.
 */
#include "vaxo_sheets/functions/finance_ops.h"

#include <algorithm>
#include <cmath>

#include "vaxo_sheets/functions/math_ops.h"

namespace vaxo_sheets::funcs {
namespace {

// Any nonzero type counts as payments in advance, so type 2 behaves like type 1; the factor 1 +
// rate * due(type) then shifts each payment one period earlier.
double due(double type) { return type != 0 ? 1.0 : 0.0; }

double fv_of(double rate, double nper, double pmt, double pv, double type) {
    // At rate 0 the closed form would divide by zero, so the limit is used: pv 1000, pmt -100,
    // nper 10 gives -(1000 - 1000) = 0.
    if (rate == 0) return -(pv + pmt * nper);
    double g = std::pow(1 + rate, nper);
    return -(pv * g + pmt * (1 + rate * due(type)) * (g - 1) / rate);
}

double pmt_of(double rate, double nper, double pv, double fv, double type) {
    // At rate 0 this is a straight split, e.g. pv 1000 over 10 periods gives -100. The callers
    // keep nper away from 0: fin_pmt rejects it, and fin_ipmt and fin_ppmt need 1 <= per <= nper.
    if (rate == 0) return -(pv + fv) / nper;
    double g = std::pow(1 + rate, nper);
    return -(fv + pv * g) * rate / ((1 + rate * due(type)) * (g - 1));
}

// The balance equation whose root RATE looks for.
double rate_balance(double r, double nper, double pmt, double pv, double fv, double type) {
    // Below 1e-12 the balance is taken as linear in r; fin_rate's check for a zero balance relies
    // on this same band.
    if (std::fabs(r) < 1e-12) return pv + pmt * nper + fv;
    // expm1/log1p keep (1 + r)^n - 1 exact for small rates, where the slope
    // would otherwise drown in rounding noise.
    double grow = nper * std::log1p(r);
    return fv + pv * std::exp(grow) + pmt * (1 + r * due(type)) * std::expm1(grow) / r;
}

}  // namespace

Value fin_pmt(double rate, double nper, double pv, double fv, double type) {
    // With nper 0, both branches of pmt_of divide by zero: by nper directly, or by g - 1 since g
    // is 1.
    if (nper == 0) return Value::error(ErrKind::Num);
    return num_or_error(pmt_of(rate, nper, pv, fv, type));
}

Value fin_fv(double rate, double nper, double pmt, double pv, double type) {
    return num_or_error(fv_of(rate, nper, pmt, pv, type));
}

Value fin_pv(double rate, double nper, double pmt, double fv, double type) {
    // At rate 0 this is the linear limit; otherwise the fv_of equation is solved for pv by
    // dividing the discounted sum by g.
    if (rate == 0) return num_or_error(-(fv + pmt * nper));
    double g = std::pow(1 + rate, nper);
    return num_or_error(-(fv + pmt * (1 + rate * due(type)) * (g - 1) / rate) / g);
}

Value fin_nper(double rate, double pmt, double pv, double fv, double type) {
    if (rate == 0) {
        if (pmt == 0) return Value::error(ErrKind::Num);
        return num_or_error(-(pv + fv) / pmt);
    }
    // a is the effective payment per period, with in-advance payments grown by one period of
    // interest; the closed form is (1 + rate)^n = ratio.
    double a = pmt * (1 + rate * due(type));
    double ratio = (a - fv * rate) / (a + pv * rate);
    // The log needs a positive ratio, and log1p needs rate > -1. For example, rate 0.01, pmt 100,
    // pv 1000, fv 10000, type 0 gives a = 100 and ratio (100 - 100) / (100 + 10) = 0, so the
    // result is #NUM!.
    if (!(ratio > 0) || rate <= -1) return Value::error(ErrKind::Num);
    return num_or_error(std::log(ratio) / std::log1p(rate));
}

Value fin_ipmt(double rate, double per, double nper, double pv, double fv, double type) {
    // per must lie in 1..nper. This also keeps nper >= 1, so pmt_of never divides by zero here.
    if (per < 1 || per > nper) return Value::error(ErrKind::Num);
    bool start = due(type) != 0;
    double pmt = pmt_of(rate, nper, pv, fv, type);
    double interest;
    if (per == 1) {
        // With payments at the end, interest in period 1 is rate times the opening balance: pv
        // 8000 at 0.1/12 gives -66.67. With payments in advance, the first payment comes before
        // any interest accrues, so the result is 0.
        interest = start ? 0.0 : -pv * rate;
    } else if (start) {
        // In-advance case: take the balance after per - 2 periods of type-1 payments, subtract one
        // payment, and apply rate.
        interest = (fv_of(rate, per - 2, pmt, pv, 1) - pmt) * rate;
    } else {
        // End-of-period case: take the balance after per - 1 periods and apply rate. With rate
        // 0.1, per 3, nper 3 and pv 8000, pmt is about -3216.92, fv_of over 2 periods is about
        // -2924.47, and the interest is -292.447.
        interest = fv_of(rate, per - 1, pmt, pv, 0) * rate;
    }
    return num_or_error(interest);
}

Value fin_ppmt(double rate, double per, double nper, double pv, double fv, double type) {
    Value interest = fin_ipmt(rate, per, nper, pv, fv, type);
    // Errors from fin_ipmt, including a per outside 1..nper, are passed through unchanged.
    if (!interest.is_number()) return interest;
    // Principal is the whole payment minus that period's interest.
    return num_or_error(pmt_of(rate, nper, pv, fv, type) - interest.num());
}

Value fin_rate(double nper, double pmt, double pv, double fv, double type, double guess) {
    double r = guess;
    for (int step = 0; step < 300; ++step) {
        double f = rate_balance(r, nper, pmt, pv, fv, type);
        if (!std::isfinite(f)) return Value::error(ErrKind::Num);
        // Inside the band where the balance is taken as linear, a zero
        // balance means the rate is exactly 0, not the noise r holds.
        if (f == 0) return num_or_error(std::fabs(r) < 1e-12 ? 0.0 : r);
        // The probe width scales with |r| but is floored at 0.001 * 1e-7, so it never falls to 0
        // when r is near 0.
        double h = std::max(std::fabs(r), 0.001) * 1e-7;
        double slope = (rate_balance(r + h, nper, pmt, pv, fv, type) -
                        rate_balance(r - h, nper, pmt, pv, fv, type)) / (2 * h);
        // A flat or non-finite slope gives no Newton step, so the result is #NUM!.
        if (slope == 0 || !std::isfinite(slope)) return Value::error(ErrKind::Num);
        double next = r - f / slope;
        // Rates at or below -1 lie outside log1p's domain in rate_balance.
        if (!std::isfinite(next) || next <= -1) return Value::error(ErrKind::Num);
        // Converged when the step is within a relative 1e-13 of |r|, with |r| floored at 0.001.
        // After 300 steps without converging, the result is #NUM!.
        bool settled = std::fabs(next - r) <= std::max(std::fabs(r), 0.001) * 1e-13;
        r = next;
        if (settled) return num_or_error(r);
    }
    return Value::error(ErrKind::Num);
}

Value fin_npv(double rate, std::span<const double> values) {
    // A rate of -1 makes the first discount factor 0.
    if (rate == -1) return Value::error(ErrKind::Div0);
    double total = 0;
    double factor = 1;
    // The first value is discounted by one full period. Rate 0.1 with {-10000, 3000, 4200, 6800}
    // gives 1188.44, and no values give 0.
    for (double v : values) {
        factor *= 1 + rate;
        total += v / factor;
    }
    return num_or_error(total);
}

Value fin_irr(std::span<const double> values, double guess) {
    bool pos = std::any_of(values.begin(), values.end(), [](double v) { return v > 0; });
    bool neg = std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
    // With flows of only one sign the NPV has no root, so Newton's method is not attempted.
    if (!pos || !neg) return Value::error(ErrKind::Num);
    double r = guess;
    for (int step = 0; step < 100; ++step) {
        // Checked on every iteration, because step_down = 1 / (1 + r) needs r > -1.
        if (r <= -1) return Value::error(ErrKind::Num);
        double npv = 0, slope = 0;
        double discount = 1;  // (1 + r)^-i
        const double step_down = 1 / (1 + r);
        for (std::size_t i = 0; i < values.size(); ++i) {
            double di = static_cast<double>(i);
            npv += values[i] * discount;
            // The derivative of v * (1 + r)^-i is -i * v * (1 + r)^-(i + 1), which is the current
            // discount times step_down.
            slope -= di * values[i] * discount * step_down;
            discount *= step_down;
        }
        if (!std::isfinite(npv) || !std::isfinite(slope) || slope == 0) return Value::error(ErrKind::Num);
        double next = r - npv / slope;
        if (!std::isfinite(next)) return Value::error(ErrKind::Num);
        // The tolerance is relative to |r|, floored at 1.0, so for |r| < 1 it is an absolute
        // 1e-14.
        bool settled = std::fabs(next - r) < std::max(std::fabs(r), 1.0) * 1e-14;
        r = next;
        if (settled) return num_or_error(r);
    }
    return Value::error(ErrKind::Num);
}

Value fin_sln(double cost, double salvage, double life) {
    // A zero life would divide by zero. Example: cost 30000, salvage 7500, life 10 gives 2250.
    if (life == 0) return Value::error(ErrKind::Div0);
    return num_or_error((cost - salvage) / life);
}

Value fin_effect(double nominal, double periods) {
    // Periods are truncated, so 4.9 becomes 4 and 0.5 becomes 0, which is then rejected as below
    // 1.
    double p = std::trunc(periods);
    if (nominal <= 0 || p < 1) return Value::error(ErrKind::Num);
    // Example: 0.0525 compounded over 4 periods gives 1.013125^4 - 1 = 0.0535427.
    return num_or_error(std::pow(1 + nominal / p, p) - 1);
}

Value fin_nominal(double effect, double periods) {
    double p = std::trunc(periods);
    if (effect <= 0 || p < 1) return Value::error(ErrKind::Num);
    // This inverts fin_effect: it takes the p-th root of 1 + effect and scales the excess by p.
    return num_or_error(p * (std::pow(1 + effect, 1 / p) - 1));
}

}  // namespace vaxo_sheets::funcs
