// Time-value-of-money arithmetic. Signs follow the usual cash-flow
// convention: money paid out is negative, money received positive; `type`
// 0 means payments at the end of each period, anything else at the start.
#pragma once

#include <span>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

Value fin_pmt(double rate, double nper, double pv, double fv, double type);
Value fin_fv(double rate, double nper, double pmt, double pv, double type);
Value fin_pv(double rate, double nper, double pmt, double fv, double type);
Value fin_nper(double rate, double pmt, double pv, double fv, double type);
Value fin_ipmt(double rate, double per, double nper, double pv, double fv, double type);
Value fin_ppmt(double rate, double per, double nper, double pv, double fv, double type);
// Newton's method from `guess`; #NUM! when it does not settle.
Value fin_rate(double nper, double pmt, double pv, double fv, double type, double guess);
// Cash flows at the end of periods 1, 2, ...
Value fin_npv(double rate, std::span<const double> values);
// Cash flows at periods 0, 1, ...; needs a positive and a negative flow.
Value fin_irr(std::span<const double> values, double guess);
Value fin_sln(double cost, double salvage, double life);
Value fin_effect(double nominal, double periods);
Value fin_nominal(double effect, double periods);

}  // namespace vaxo_sheets::funcs
