/*
 * Each request builds a short-lived Engine over the workbook and wires in the Calculator's state
 * and optional UDF hook. recalc passes the edit and adopted-area sets and then clears the edits.
 * evaluate leaves the edits in place and attaches no adopted areas. The free recalc uses a fresh
 * adopted set and no edits.
 */
#include "vaxo_sheets/calc/recalc.h"

namespace vaxo_sheets::calc {

void Calculator::recalc(model::Workbook& book) {
    Engine engine(book, *table_, now_);
    engine.set_user_edits(&edits_);
    engine.set_adopted_areas(&adopted_);
    if (udf_) engine.set_udf(udf_);
    engine.recalc_all();
    edits_.clear();
}

Value Calculator::evaluate(model::Workbook& book, const formula::Expr& e, std::uint32_t sheet, std::uint32_t row,
                           std::uint32_t col, std::int64_t row_shift, std::int64_t col_shift) {
    Engine engine(book, *table_, now_);
    engine.set_user_edits(&edits_);
    if (udf_) engine.set_udf(udf_);
    return engine.evaluate_in(e, sheet, row, col, row_shift, col_shift);
}

void recalc(model::Workbook& book, const FunctionTable& table, double now_serial1900) {
    std::unordered_set<std::uint32_t> adopted;
    Engine engine(book, table, now_serial1900);
    engine.set_adopted_areas(&adopted);
    engine.recalc_all();
}

}  // namespace vaxo_sheets::calc
