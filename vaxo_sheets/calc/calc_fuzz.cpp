// Places the input's lines as formulas in a small sheet (A1, B1, A2, ...)
// beside a few values and recalculates twice: no crash, no hang, whatever
// the formulas do (cycles, spills over each other, huge arrays).
#include <cstddef>
#include <cstdint>
#include <string>

#include "vaxo_sheets/calc/recalc.h"
#include "vaxo_sheets/formula/parser.h"

namespace {

using namespace vaxo_sheets;

// Sums the numbers of every argument read as an array; non-numbers add 0, and an argument too
// large to read gives #NUM!.
calc::V fuzz_sum(calc::Context& ctx, calc::ArgList args) {
    double total = 0;
    for (const auto& a : args) {
        calc::V v = ctx.eval_array(*a);
        calc::ArrPtr arr = ctx.to_arr(v);
        if (!arr) return calc::V::error(ErrKind::Num);
        for (const Value& x : arr->vals) total += x.is_number() ? x.num() : 0;
    }
    return calc::V(Value::number(total));
}

calc::V fuzz_sequence(calc::Context& ctx, calc::ArgList args) {
    double rows = calc::to_number(ctx.eval_scalar(*args[0])).num();
    double cols = args.size() > 1 ? calc::to_number(ctx.eval_scalar(*args[1])).num() : 1;
    // Written as a negation so that NaN fails too and gives #VALUE!.
    if (!(rows >= 1 && cols >= 1 && rows < 1e7 && cols < 1e7)) return calc::V::error(ErrKind::Value);
    // Can still return null when rows × cols goes over the engine's array limit, and that gives
    // #NUM!.
    auto a = calc::new_array(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols));
    if (!a) return calc::V::error(ErrKind::Num);
    // Fills 0, 1, 2, ... in row-major order.
    for (std::size_t i = 0; i < a->vals.size(); ++i) a->vals[i] = Value::number(double(i));
    return calc::V::array(a);
}

calc::V fuzz_indirect(calc::Context& ctx, calc::ArgList args) {
    // Turns the first argument's text into a reference, so the input can build references at run
    // time.
    return ctx.reference_from_text(ctx.eval_scalar(*args[0]).str().text);
}

Value fuzz_abs(calc::Context&, std::span<const Value> a) { return calc::to_number(a[0]); }

// The table is built once on first use and shared by every run.
const calc::FunctionTable& table() {
    static const calc::FunctionTable t = [] {
        calc::FunctionTable f;
        f.set_raw("SUM", fuzz_sum);
        f.set_raw("SEQUENCE", fuzz_sequence);
        f.set_raw("INDIRECT", fuzz_indirect);
        f.set_scalar("ABS", fuzz_abs);
        return f;
    }();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 4096 bytes are not run at all.
    if (size > 4096) return 0;
    model::Workbook wb;
    for (const char* name : {"Sheet1", "Sheet2"}) {
        wb.sheets.emplace_back();
        wb.sheets.back().name = name;
    }
    // The name Total covers A1:B3, which overlaps the cells where the formulas are placed, so
    // formulas can reach each other through it.
    wb.names.push_back({"Total", std::nullopt, "Sheet1!$A$1:$B$3", {}});
    wb.sheets[1].put(0, 0).value = Value::number(7);
    wb.sheets[0].put(5, 0).value = Value::text("x");
    std::string text(reinterpret_cast<const char*>(data), size);
    std::uint32_t n = 0;
    std::size_t start = 0;
    // At most eight lines are used; a line that does not parse is skipped and takes no cell, so
    // the cells stay packed A1, B1, A2, B2...
    while (start <= text.size() && n < 8) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        auto parsed = formula::parse_formula(line, wb.parse_context());
        if (!parsed.ok()) continue;
        model::FormulaEntry e;
        e.expr = *parsed;
        // Formulas the parser marks as array formulas spill, so they can collide with their
        // neighbours.
        e.spills = formula::needs_array(**parsed);
        model::Cell& cell = wb.sheets[0].put(n / 2, n % 2);
        cell.formula = wb.add_formula(std::move(e));
        ++n;
    }
    calc::Calculator calc(table());
    calc.recalc(wb);
    // The second pass starts from the values and spill areas that the first one left behind.
    calc.recalc(wb);
    return 0;
}
