// Recalculation speed: a chain of 100,000 dependent formulas, 100,000
// independent range sums, and one edit followed by recalculation.
#include <benchmark/benchmark.h>

#include <string>

#include "vaxo_sheets/calc/recalc.h"
#include "vaxo_sheets/formula/parser.h"

namespace {

using namespace vaxo_sheets;

// The evaluator is measured with a minimal SUM so the numbers do not depend
// on the function library.
calc::V bench_sum(calc::Context& ctx, calc::ArgList args) {
    double total = 0;
    for (const auto& a : args) {
        calc::V v = ctx.eval(*a);
        // A reference argument is summed over its cells, adding only those that hold numbers.
        if (v.is_ref()) {
            ctx.each_cell(v.area(), [&](std::uint32_t, std::uint32_t, const Value& x) {
                if (x.is_number()) total += x.num();
                return true;
            });
        } else {
            // Any other argument is reduced to one value and then converted to a number.
            total += calc::to_number(ctx.scalar(v)).num();
        }
    }
    return calc::V(Value::number(total));
}

const calc::FunctionTable& table() {
    static const calc::FunctionTable t = [] {
        calc::FunctionTable f;
        // Only SUM is registered; the chain formulas need nothing more than the + operator.
        f.set_raw("SUM", bench_sum);
        return f;
    }();
    return t;
}

void put_formula(model::Workbook& wb, std::uint32_t row, std::uint32_t col, const std::string& text) {
    auto parsed = formula::parse_formula(text, wb.parse_context());
    model::FormulaEntry e;
    e.expr = *parsed;
    e.text = text;
    model::Cell& cell = wb.sheets[0].put(row, col);
    cell.formula = wb.add_formula(std::move(e));
}

// Row 0 holds 1, and row r holds "A{r}+1", the row above in 1-based naming, so row r evaluates to
// r+1; for example row 2 is A2+1, which is 3.
model::Workbook chain_book(int n) {
    model::Workbook wb;
    wb.sheets.emplace_back();
    wb.sheets[0].name = "Sheet1";
    wb.sheets[0].put(0, 0).value = Value::number(1);
    for (int r = 1; r < n; ++r) put_formula(wb, r, 0, "A" + std::to_string(r) + "+1");
    return wb;
}

// Row r of column B sums A{r+1}:A{r+10}, the values r to r+9 (row 0 gives 45); the extra ten value
// rows keep the last range inside the data.
model::Workbook sums_book(int n) {
    model::Workbook wb;
    wb.sheets.emplace_back();
    wb.sheets[0].name = "Sheet1";
    for (int r = 0; r < n + 10; ++r) wb.sheets[0].put(r, 0).value = Value::number(r);
    for (int r = 0; r < n; ++r)
        put_formula(wb, r, 1, "SUM(A" + std::to_string(r + 1) + ":A" + std::to_string(r + 10) + ")");
    return wb;
}

void BM_SheetsRecalcChain(benchmark::State& state) {
    model::Workbook wb = chain_book(100000);
    calc::Calculator calc(table());
    for (auto _ : state) calc.recalc(wb);
    // By the chain rule above, row 99,999 must equal 100,000 once recalculation has finished.
    if (wb.sheets[0].cell(99999, 0)->value.num() != 100000) state.SkipWithError("wrong result");
}
BENCHMARK(BM_SheetsRecalcChain)->Unit(benchmark::kMillisecond);

void BM_SheetsRecalcIndependentSums(benchmark::State& state) {
    model::Workbook wb = sums_book(100000);
    calc::Calculator calc(table());
    for (auto _ : state) calc.recalc(wb);
}
BENCHMARK(BM_SheetsRecalcIndependentSums)->Unit(benchmark::kMillisecond);

void BM_SheetsEditThenRecalc(benchmark::State& state) {
    model::Workbook wb = chain_book(100000);
    calc::Calculator calc(table());
    // A first full recalculation runs before timing, so the loop measures only the edit and the
    // recalculation after it.
    calc.recalc(wb);
    double v = 1;
    for (auto _ : state) {
        // The pre-increment gives a different value on each iteration (2, 3, 4 and on), so the
        // change is never a no-op.
        wb.sheets[0].cell(0, 0)->value = Value::number(++v);
        // The edit is reported to the calculator before recalc is called.
        calc.note_edit(0, 0, 0);
        calc.recalc(wb);
    }
}
BENCHMARK(BM_SheetsEditThenRecalc)->Unit(benchmark::kMillisecond);

}  // namespace
