/*
 * Tests the calculation engine with a small function library and a Sheets helper that builds a
 * workbook from typed text, recalculates it through Calculator and compares displayed results. Raw
 * functions get their argument expressions and pull values through Context (eval, eval_array,
 * each_cell, row_hidden, holds_subtotal), while scalar functions get values already reduced by the
 * engine. Sheets::set reports each write to the calculator before changing the cell, so typed
 * values can block spills. Each test sets cells, calls recalc and only then reads them with show;
 * some tests edit and recalc again to check which results follow.
 */
#include "vaxo_sheets/calc/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vaxo_sheets/calc/recalc.h"
#include "vaxo_sheets/formula/parser.h"

namespace vaxo_sheets::calc {
namespace {

// ---- A small stand-in function library ----

// Numbers from direct arguments (coerced) and, from ranges, number cells.
V t_sum(Context& ctx, ArgList args) {
    // Direct arguments are coerced, but from ranges and arrays only number cells count, so
    // SUM(1,"2",TRUE) gives 4 while SUM(B1:B3) over 1, the text "2" and TRUE gives 1.
    double total = 0;
    for (const auto& a : args) {
        V v = ctx.eval(*a);
        if (v.is_ref()) {
            Value err;
            // The callback returns false to stop the walk at the first error cell, which then
            // becomes the result.
            ctx.each_cell(v.area(), [&](std::uint32_t, std::uint32_t, const Value& x) {
                if (x.is_error()) {
                    err = x;
                    return false;
                }
                if (x.is_number()) total += x.num();
                return true;
            });
            if (err.is_error()) return V(err);
        } else if (v.is_array()) {
            for (const Value& x : v.arr()->vals) {
                if (x.is_error()) return V(x);
                if (x.is_number()) total += x.num();
            }
        } else {
            // Scalars go through to_number, so empty adds 0, TRUE adds 1 and unreadable text ends
            // the sum with #VALUE!.
            Value n = to_number(v.value());
            if (n.is_error()) return V(n);
            total += n.num();
        }
    }
    return V(Value::number(total));
}

V t_if(Context& ctx, ArgList args) {
    // Only the chosen branch is evaluated, so IF(B1,"yes",1/0) gives "yes". A condition that
    // truthy cannot read, such as the text "abc" in B5, gives the error truthy reports, #VALUE! in
    // the tests.
    Value c = ctx.eval_scalar(*args[0]);
    auto t = c.truthy();
    if (!t.ok()) return V::error(*t.error);
    if (t.value) return args.size() > 1 ? ctx.eval(*args[1]) : V(Value::boolean(true));
    return args.size() > 2 ? ctx.eval(*args[2]) : V(Value::boolean(false));
}

// SUBTOTAL(9 or 109, range): a sum that skips SUBTOTAL cells and, for 109,
// hidden rows.
V t_subtotal(Context& ctx, ArgList args) {
    Value code = ctx.eval_scalar(*args[0]);
    // Codes above 100 (109) also skip hidden rows; 9 skips only cells that hold SUBTOTAL.
    bool skip_hidden = code.num() > 100;
    double total = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        V v = ctx.eval(*args[i]);
        // Arguments that are not references add nothing.
        if (!v.is_ref()) continue;
        ctx.each_cell(v.area(), [&](std::uint32_t r, std::uint32_t c, const Value& x) {
            // Example from the tests: over A1:A4 holding 1, 2, a SUBTOTAL and 4, code 9 skips A3
            // and gives 7; with row 2 hidden, code 109 also skips A2 and gives 5.
            if (skip_hidden && ctx.row_hidden(v.area().sheet, r)) return true;
            if (ctx.holds_subtotal(v.area().sheet, r, c)) return true;
            if (x.is_number()) total += x.num();
            return true;
        });
    }
    return V(Value::number(total));
}

V t_sequence(Context& ctx, ArgList args) {
    // Sizes are truncated by the casts; below 1 gives #VALUE!, and a size new_array refuses gives
    // #NUM!.
    double rows = to_number(ctx.eval_scalar(*args[0])).num();
    double cols = args.size() > 1 ? to_number(ctx.eval_scalar(*args[1])).num() : 1;
    if (rows < 1 || cols < 1) return V::error(ErrKind::Value);
    auto a = new_array(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols));
    if (!a) return V::error(ErrKind::Num);
    // Entries are numbered 1, 2, 3 in the order of vals; the broadcast test shows that order runs
    // along rows.
    for (std::size_t i = 0; i < a->vals.size(); ++i) a->vals[i] = Value::number(double(i + 1));
    return V::array(a);
}

// Sums the numbers of its one argument evaluated with array semantics.
V t_sumproduct(Context& ctx, ArgList args) {
    // Evaluated with array semantics, B1:C1*2 becomes {2,5}, so SUMPRODUCT gives 7.
    ArrPtr a = ctx.to_arr(ctx.eval_array(*args[0]));
    if (!a) return V::error(ErrKind::Num);
    double total = 0;
    for (const Value& x : a->vals) {
        if (x.is_error()) return V(x);
        if (x.is_number()) total += x.num();
    }
    return V(Value::number(total));
}

V t_row(Context& ctx, ArgList args) {
    // With no argument the frame's row is zero-based, so ROW() in G1 gives 1; with a reference it
    // is the top row of the area plus one.
    if (args.empty()) return V(Value::number(ctx.row() + 1));
    V v = ctx.eval(*args[0]);
    if (!v.is_ref()) return V::error(ErrKind::Value);
    return V(Value::number(v.area().r0 + 1));
}

V t_indirect(Context& ctx, ArgList args) {
    // Text that names no reference, such as "nonsense!!", gives #REF! in the tests.
    Value t = ctx.eval_scalar(*args[0]);
    return ctx.reference_from_text(t.str().text);
}

Value t_abs(Context&, std::span<const Value> a) {
    Value n = to_number(a[0]);
    return n.is_error() ? n : Value::number(std::fabs(n.num()));
}
Value t_iserror(Context&, std::span<const Value> a) { return Value::boolean(a[0].is_error()); }
Value t_now(Context& ctx, std::span<const Value>) { return Value::number(ctx.now()); }
// The tests check that results lie in [0,1) and that two RAND cells differ.
Value t_rand(Context& ctx, std::span<const Value>) { return Value::number(ctx.random()); }
// std::sqrt of a negative number gives NaN; the tests expect SQRT(-1) to display #NUM!.
Value t_sqrt(Context&, std::span<const Value> a) { return Value::number(std::sqrt(to_number(a[0]).num())); }

const FunctionTable& test_table() {
    // Built once on first use; raw entries take argument expressions, scalar entries take
    // evaluated values.
    static const FunctionTable table = [] {
        FunctionTable t;
        t.set_raw("SUM", t_sum);
        t.set_raw("IF", t_if);
        t.set_raw("SUBTOTAL", t_subtotal);
        t.set_raw("SEQUENCE", t_sequence);
        t.set_raw("ROW", t_row);
        t.set_raw("SUMPRODUCT", t_sumproduct);
        t.set_raw("INDIRECT", t_indirect);
        t.set_scalar("ABS", t_abs);
        t.set_scalar("ISERROR", t_iserror);
        t.set_scalar("NOW", t_now);
        t.set_scalar("RAND", t_rand);
        t.set_scalar("SQRT", t_sqrt);
        return t;
    }();
    return table;
}

// ---- A workbook built from typed cells ----

class Sheets {
public:
    // Sheets are named Sheet1, Sheet2 and so on; two by default, so Sheet2! references resolve
    // while Nowhere! gives #REF!.
    explicit Sheets(int sheets = 2) {
        for (int i = 0; i < sheets; ++i) {
            model::Sheet s;
            s.name = "Sheet" + std::to_string(i + 1);
            wb.sheets.push_back(std::move(s));
        }
    }

    // "=..." is a formula, a number text a number, anything else text.
    void set(const std::string& a1, const std::string& input, std::uint32_t sheet = 0) {
        // ASSERT_TRUE returns from this void function on a bad address, leaving the book
        // unchanged.
        auto pos = parse_cell(a1);
        ASSERT_TRUE(pos) << a1;
        // Noting the edit first marks the cell as typed by the user, so a spill reaching it is
        // blocked instead of overwriting it.
        calc.note_edit(sheet, pos->row, pos->col);
        // As the book does: writing over an anchor first clears its spill.
        if (const model::Cell* old = wb.sheets[sheet].cell(pos->row, pos->col)) {
            if (const model::FormulaEntry* f = wb.formula_of(*old)) {
                // Every spill cell except the anchor itself (i and j both 0) is erased before the
                // anchor is rewritten.
                for (std::uint32_t i = 0; i < f->spill_rows; ++i)
                    for (std::uint32_t j = 0; j < f->spill_cols; ++j)
                        if (i || j) wb.sheets[sheet].erase(pos->row + i, pos->col + j);
            }
        }
        model::Cell& cell = wb.sheets[sheet].put(pos->row, pos->col);
        // Formula id 0 means no formula; ids start at 1, which is why tests index formulas with id
        // - 1.
        cell.formula = 0;
        cell.value = Value();
        if (!input.empty() && input[0] == '=') {
            auto parsed = formula::parse_formula(input, wb.parse_context());
            ASSERT_TRUE(parsed.ok()) << input << ": " << parsed.message();
            model::FormulaEntry e;
            e.expr = *parsed;
            e.text = input.substr(1);
            // A formula that needs array evaluation is marked as one that may spill.
            e.spills = formula::needs_array(**parsed);
            cell.formula = wb.add_formula(std::move(e));
            // Stale so the next recalc computes it.
            cell.calc = model::CalcState::Stale;
        } else if (auto n = parse_plain_number(input)) {
            cell.value = Value::number(*n);
        } else if (input == "TRUE" || input == "FALSE") {
            cell.value = Value::boolean(input == "TRUE");
        } else if (!input.empty()) {
            cell.value = Value::text(input);
        }
    }

    void clear(const std::string& a1, std::uint32_t sheet = 0) {
        auto pos = parse_cell(a1);
        calc.note_edit(sheet, pos->row, pos->col);
        wb.sheets[sheet].erase(pos->row, pos->col);
    }

    std::string show(const std::string& a1, std::uint32_t sheet = 0) const {
        auto pos = parse_cell(a1);
        const model::Cell* c = wb.sheets[sheet].cell(pos->row, pos->col);
        if (!c) return "<none>";
        if (c->value.is_text()) return "'" + c->value.txt();
        return c->value.display();
    }

    void recalc() { calc.recalc(wb); }

    model::Workbook wb;
    // Declared after wb, so the book exists before the calculator is built.
    Calculator calc{test_table()};
};

struct Case {
    const char* formula;
    const char* expected;  // display text; texts start with "'"
};

// B1..B5 hold 1, the text "2", TRUE, nothing and the text "abc"; C1 holds
// 2.5 and Sheet2!A1 holds 10.
void fill_common(Sheets& s) {
    s.set("B1", "1");
    s.set("B2", "2");
    // set would store B2 as the number 2, so its value is overwritten with the text "2" directly;
    // B4 stays empty.
    s.wb.sheets[0].put(1, 1).value = Value::text("2");
    s.set("B3", "TRUE");
    s.set("B5", "abc");
    s.set("C1", "2.5");
    s.set("A1", "10", 1);
}

TEST(CalcEngine, OperatorsAndScalars) {
    // Each formula sits in E7, row 7, so ranges in row 1 cannot be intersected with its row.
    const Case cases[] = {
        {"=1+2*3", "7"},
        {"=(1+2)*3", "9"},
        {"=2^3^2", "64"},
        {"=-2^2", "4"},
        {"=10%", "0.1"},
        {"=1+2&3", "'33"},
        {"=0.1+0.2-0.3", "0"},
        {"=\"5\"+1", "6"},
        {"=\"abc\"+1", "#VALUE!"},
        {"=TRUE+TRUE", "2"},
        {"=\"\"&1.50", "'1.5"},
        {"=1/0", "#DIV/0!"},
        {"=0^0", "#NUM!"},
        {"=0^-1", "#DIV/0!"},
        {"=(-8)^(1/3)", "-2"},
        {"=(-8)^0.5", "#NUM!"},
        {"=1E308*10", "#NUM!"},
        {"=\"a\"=\"A\"", "TRUE"},
        {"=1<\"1\"", "TRUE"},
        {"=TRUE>\"zzz\"", "TRUE"},
        {"=#N/A+1/0", "#N/A"},
        {"=\"1,000\"+\"12%\"", "1000.12"},
        {"=D9", "0"},
        {"=D9&\"x\"", "'x"},
        {"=B1+B2", "3"},
        {"=B5*1", "#VALUE!"},
        {"=Sheet2!A1*2", "20"},
        {"=Nowhere!A1", "#REF!"},
        {"=UNDEFINED_NAME", "#NAME?"},
        {"=NOSUCHFUNC(1)", "#NAME?"},
        {"=SUM(1,\"2\",TRUE)", "4"},
        {"=SUM(B1:B3)", "1"},
        {"=SUM(B:B)", "1"},
        {"=SUM()", "0"},
        {"=ABS()", "#VALUE!"},
        {"=ABS(1,2)", "#VALUE!"},
        {"=ABS(-3)", "3"},
        {"=ABS(1/0)", "#DIV/0!"},
        {"=ISERROR(1/0)", "TRUE"},
        {"=SQRT(-1)", "#NUM!"},
        {"=IF(B1,\"yes\",1/0)", "'yes"},
        {"=IF(B5,1,2)", "#VALUE!"},
        {"=INDIRECT(\"Sheet2!A1\")+1", "11"},
        {"=INDIRECT(\"nonsense!!\")", "#REF!"},
        {"=SUM(INDIRECT(\"B1\"):B3)", "1"},
        {"=SUM(A1:(1/0))", "#DIV/0!"},
        {"=SUMPRODUCT(B1:C1*2)", "7"},
        {"=SUM(B1:C1*2)", "#VALUE!"},
        {"=SUM(A1:1/0)", "#REF!"},  // (A1:1)/0
        {"=SUM(C1:\"x\")", "#REF!"},
    };
    for (const auto& c : cases) {
        // A fresh book per case keeps results and spills of one case out of the next.
        Sheets s;
        fill_common(s);
        s.set("E7", c.formula);
        s.recalc();
        EXPECT_EQ(s.show("E7"), c.expected) << c.formula;
    }
}

TEST(CalcEngine, ImplicitIntersectionAndSpills) {
    Sheets s;
    // B2 intersects A1:A3 at its own row and reads A2; D10 and F1 share no row or column with
    // their ranges and give #VALUE!; C1 spills the three products into C1:C3.
    s.set("A1", "1");
    s.set("A2", "2");
    s.set("A3", "3");
    s.set("B2", "=A1:A3");    // same row: A2
    s.set("D10", "=A1:A3");   // outside: #VALUE!
    s.set("F1", "=A1:C1");    // one row, column F outside A..C
    s.set("C1", "=A1:A3*1");  // spills C1:C3
    s.set("G1", "=ROW()");
    s.recalc();
    EXPECT_EQ(s.show("B2"), "2");
    EXPECT_EQ(s.show("D10"), "#VALUE!");
    EXPECT_EQ(s.show("F1"), "#VALUE!");
    EXPECT_EQ(s.show("C1"), "1");
    EXPECT_EQ(s.show("C2"), "2");
    EXPECT_EQ(s.show("C3"), "3");
    EXPECT_EQ(s.show("G1"), "1");

    // The spill does not block itself on the next recalculation.
    s.recalc();
    // Spill cells written by the engine are not user edits, so the second recalc spills again
    // instead of seeing C2:C3 as blocked.
    EXPECT_EQ(s.show("C1"), "1");
    EXPECT_EQ(s.show("C3"), "3");

    // A value typed into the spill area blocks it; clearing it unblocks.
    s.set("C2", "x");
    // After the block the anchor shows #SPILL! and its former spill cell C3 is removed.
    s.recalc();
    EXPECT_EQ(s.show("C1"), "#SPILL!");
    EXPECT_EQ(s.show("C2"), "'x");
    EXPECT_EQ(s.show("C3"), "<none>");
    s.clear("C2");
    s.recalc();
    EXPECT_EQ(s.show("C1"), "1");
    EXPECT_EQ(s.show("C2"), "2");

    // A smaller result empties what the larger one filled.
    s.clear("A3");
    // E10 going from 3 to 2 shrinks the spill from E1:E3 to E1:E2, so E3 must disappear.
    s.set("E10", "3");
    s.set("E1", "=SEQUENCE(E10)");
    s.recalc();
    EXPECT_EQ(s.show("E3"), "3");
    s.set("E10", "2");
    s.recalc();
    EXPECT_EQ(s.show("E2"), "2");
    EXPECT_EQ(s.show("E3"), "<none>");
}

TEST(CalcEngine, SpillReadFromAFileDoesNotBlockItself) {
    // As a file gives it: the anchor with its "ref" and the cached values
    // of the other cells, no spill area recorded yet.
    Sheets s;
    // C2 and C3 hold cached values as a loaded file would; the fresh Calculator has noted no
    // edits, so the area recorded in "ref" is taken as C1's own spill area.
    s.set("A1", "3");
    s.set("C1", "=SEQUENCE(A1)");
    // C1's entry is the last one added, so back() is its formula.
    s.wb.formulas.back().file_attrs = {{"t", "array"}, {"ref", "C1:C3"}};
    s.wb.sheets[0].put(1, 2).value = Value::number(2);
    s.wb.sheets[0].put(2, 2).value = Value::number(3);
    s.calc = Calculator(test_table());  // a fresh load: nothing typed
    s.recalc();
    EXPECT_EQ(s.show("C1"), "1");
    EXPECT_EQ(s.show("C3"), "3");
    // Typed into the area later, the value blocks it for good.
    s.set("C2", "x");
    // A value typed later still blocks, and the second recalc checks that the block holds.
    s.recalc();
    EXPECT_EQ(s.show("C1"), "#SPILL!");
    s.recalc();
    EXPECT_EQ(s.show("C1"), "#SPILL!");
    EXPECT_EQ(s.show("C2"), "'x");
}

TEST(CalcEngine, SpillSizeIsCapped) {
    const struct {
        const char* cell;
        const char* formula;
        const char* expected;
    } cases[] = {
        {"A1", "=SEQUENCE(1048576,1048576)", "#NUM!"},  // the array itself
        {"A1", "=SEQUENCE(2000,1000)", "#NUM!"},        // over the cell cap
        {"A1", "=SEQUENCE(500,20)", "1"},              // under it
        {"XFD1", "=SEQUENCE(1,3)", "#SPILL!"},          // leaves the sheet
    };
    // SEQUENCE(1048576,1048576) is refused by new_array; 2000×1000 is 2,000,000 cells and gives
    // #NUM!, 500×20 is 10,000 cells and spills; from XFD1, the last column, three columns would
    // leave the sheet.
    for (const auto& c : cases) {
        Sheets s;
        s.set(c.cell, c.formula);
        s.recalc();
        EXPECT_EQ(s.show(c.cell), c.expected) << c.formula;
    }
    Sheets s;
    // {1,2;3,4} plus {1;2;3} broadcasts to three rows: B1 is 1+1=2, C2 is 4+2=6, and row 3 has no
    // second column in the 2×2 operand, so C3 is #N/A.
    s.set("B1", "=SEQUENCE(2,2)+SEQUENCE(3)");  // broadcasting: #N/A outside the narrower operand
    s.recalc();
    EXPECT_EQ(s.show("B1"), "2");
    EXPECT_EQ(s.show("C2"), "6");
    EXPECT_EQ(s.show("C3"), "#N/A");
}

TEST(CalcEngine, RangesReadOnceSeeSpillsAndLaterCells) {
    Sheets s;
    // A1 and B1 read the same range, so B1 may reuse the array cached for A1; both must still see
    // D1's spill 1, 2, 3 and give 6.
    s.set("A1", "=SUMPRODUCT(D1:D3*1)");  // computed first, pulls D1 and its spill
    s.set("B1", "=SUMPRODUCT(D1:D3*1)");  // same range again
    s.set("D1", "=SEQUENCE(3)");
    // A2 forces F3 to be computed on demand: A5 = 1+0 = 1, F3 = 1+1 = 2, so A2 = 1+0+2 = 3.
    s.set("A2", "=SUMPRODUCT(F1:F3*1)");  // F3 is a formula computed on demand
    s.set("F1", "1");
    s.set("F3", "=F1+A5");
    s.set("A5", "=SUMPRODUCT(F1:F2*1)");
    s.recalc();
    EXPECT_EQ(s.show("A1"), "6");
    EXPECT_EQ(s.show("B1"), "6");
    EXPECT_EQ(s.show("A2"), "3");
    s.set("D1", "=SEQUENCE(4)");
    s.recalc();
    EXPECT_EQ(s.show("A1"), "6");  // D4 is outside the range
    EXPECT_EQ(s.show("D4"), "4");
}

TEST(CalcEngine, CellsAboveASpillSeeItsNewValues) {
    // B1 is computed before D2, the formula spilling into D3.
    Sheets s;
    // B1 reads D3, a spill cell of D2, so it must see 2×10=20 and give 21, then 201 after A1
    // becomes 100.
    s.set("A1", "10");
    s.set("B1", "=D3+1");
    s.set("D2", "=SEQUENCE(3)*A1");
    s.recalc();
    EXPECT_EQ(s.show("D3"), "20");
    EXPECT_EQ(s.show("B1"), "21");
    s.set("A1", "100");
    s.recalc();
    EXPECT_EQ(s.show("B1"), "201");
}

TEST(CalcEngine, CyclesGiveZeroAndLongChainsComplete) {
    Sheets s;
    // A1 and B1 read each other and C1 reads itself; a circular read counts as 0, so C1 gives 0+1.
    s.set("A1", "=B1");
    s.set("B1", "=A1");
    s.set("C1", "=C1+1");
    s.recalc();
    EXPECT_EQ(s.show("A1"), "0");
    EXPECT_EQ(s.show("B1"), "0");
    EXPECT_EQ(s.show("C1"), "1");

    // Each cell depends on the one below, so the first cell computed needs
    // the whole chain: far deeper than the nesting limit.
    Sheets chain;
    // A10000 holds 1 and each cell above adds 1, so A1 is 10000; the chain goes well past
    // kMaxNestedCells nested calculations.
    const int n = 10000;
    for (int r = 1; r < n; ++r) chain.set("A" + std::to_string(r), "=A" + std::to_string(r + 1) + "+1");
    chain.set("A" + std::to_string(n), "1");
    chain.recalc();
    EXPECT_EQ(chain.show("A1"), std::to_string(n));

    // A long cycle through the explicit stack still ends, with 0 somewhere.
    Sheets ring;
    // A500 reads A1 to close the ring; only the absence of #CALC! is checked.
    for (int r = 1; r <= 500; ++r) ring.set("A" + std::to_string(r), "=A" + std::to_string(r % 500 + 1) + "+1");
    ring.recalc();
    EXPECT_NE(ring.show("A1"), "#CALC!");
}

TEST(CalcEngine, DeepFormulasInLongChainsStayWithinTheStack) {
    // Each cell is a left-deep sum of about 2,700 terms ending in the cell
    // below: thousands of expression levels per cell, chained 30 cells deep.
    Sheets s;
    // The loop stops at 8000 characters, 4000 zero terms, so each formula is that many additions
    // ahead of the reference; the 5 in A30 passes up unchanged.
    const int n = 30;
    std::string terms;
    while (terms.size() < 8000) terms += "0+";
    for (int r = 1; r < n; ++r) s.set("A" + std::to_string(r), "=" + terms + "A" + std::to_string(r + 1));
    s.set("A" + std::to_string(n), "5");
    s.recalc();
    EXPECT_EQ(s.show("A1"), "5");
}

TEST(CalcEngine, DefinedNamesAndShifts) {
    Sheets s;
    s.set("A1", "5");
    s.set("A1", "7", 1);
    // "Rate" is workbook-wide on Sheet1!$A$1 (5), while "rate" is scoped to sheet index 1 on
    // Sheet2!$A$1 (7): RATE on Sheet1 gives 10, rate on Sheet2 takes the sheet-scoped one and
    // gives 14.
    s.wb.names.push_back({"Rate", std::nullopt, "Sheet1!$A$1", {}});
    s.wb.names.push_back({"rate", 1u, "Sheet2!$A$1", {}});
    s.wb.names.push_back({"Broken", std::nullopt, "1+", {}});
    s.wb.names.push_back({"Loop", std::nullopt, "Loop+1", {}});
    s.set("B1", "=RATE*2");
    s.set("B1", "=rate*2", 1);
    // "Broken" has an unreadable definition and "Loop" refers to itself; the formulas using them
    // give #NAME?.
    s.set("B2", "=Sheet2!Rate+Broken");
    s.set("B3", "=Loop");
    s.recalc();
    EXPECT_EQ(s.show("B1"), "10");
    EXPECT_EQ(s.show("B1", 1), "14");
    EXPECT_EQ(s.show("B2"), "#NAME?");
    EXPECT_EQ(s.show("B3"), "#NAME?");

    // A shared-formula member: B5 = A4+$A$1 written at B4, shifted one row.
    s.set("A4", "3");
    s.set("A5", "4");
    s.set("B5", "=A4+$A$1");
    s.wb.formulas[s.wb.sheets[0].cell(4, 1)->formula - 1].row_shift = 1;
    s.set("C1", "=A1");
    s.wb.formulas[s.wb.sheets[0].cell(0, 2)->formula - 1].row_shift = -1;
    s.recalc();
    EXPECT_EQ(s.show("B5"), "9");
    EXPECT_EQ(s.show("C1"), "#REF!");
}

TEST(CalcEngine, SubtotalSeesHiddenRowsAndNestedSubtotals) {
    Sheets s;
    s.set("A1", "1");
    s.set("A2", "2");
    s.set("A3", "=SUBTOTAL(9,A1:A2)");
    s.set("A4", "4");
    s.set("B1", "=SUBTOTAL(9,A1:A4)");
    s.set("B2", "=SUBTOTAL(109,A1:A4)");
    s.set("B3", "=SUM(A1:A4)");
    s.set("C1", "=_xlfn.AGGREGATE(9,0,A1:A2)");
    s.set("C2", "=MYAGGREGATE(1)");
    // rows[1] is row 2, so A2 is hidden; SUM still adds everything, including A3's 3: 1+2+3+4=10.
    s.wb.sheets[0].rows[1].hidden = true;
    s.recalc();
    EXPECT_EQ(s.show("B1"), "7");
    EXPECT_EQ(s.show("B2"), "5");
    EXPECT_EQ(s.show("B3"), "10");
    // holds_subtotal is true for C1, whose _xlfn.AGGREGATE counts, and false for MYAGGREGATE in C2
    // and the plain number in A4.
    Engine engine(s.wb, test_table(), 0);
    EXPECT_TRUE(engine.holds_subtotal(0, 0, 2));
    EXPECT_FALSE(engine.holds_subtotal(0, 1, 2));
    EXPECT_FALSE(engine.holds_subtotal(0, 3, 0));
}

TEST(CalcEngine, VolatileAndDateSystem) {
    Sheets s;
    // NOW returns this serial; switching to the 1904 system shifts both it and the date text by
    // 1462 days, and "1904-01-02" becomes 1 there.
    s.calc.set_now(45356.5);
    s.set("A1", "=NOW()");
    s.set("A2", "=RAND()");
    s.set("A3", "=RAND()");
    s.recalc();
    EXPECT_EQ(s.show("A1"), "45356.5");
    double r1 = s.wb.sheets[0].cell(1, 0)->value.num();
    double r2 = s.wb.sheets[0].cell(2, 0)->value.num();
    EXPECT_GE(r1, 0);
    EXPECT_LT(r1, 1);
    EXPECT_NE(r1, r2);
    s.set("A4", "=\"2024-03-05\"+0");
    s.set("A5", "=-\"1904-01-02\"");
    // "12:00" reads as 0.5, so doubling gives 1.
    s.set("A6", "=\"12:00\"*2");
    s.recalc();
    EXPECT_EQ(s.show("A4"), "45356");
    s.wb.date1904 = true;
    s.recalc();
    EXPECT_EQ(s.show("A1"), "43894.5");
    EXPECT_EQ(s.show("A4"), "43894");  // date texts in the workbook's own system
    EXPECT_EQ(s.show("A5"), "-1");
    EXPECT_EQ(s.show("A6"), "1");
}

TEST(CalcEngine, EvaluatesRuleFormulasInPlace) {
    Sheets s;
    s.set("A1", "4");
    s.set("A2", "=A1*2");
    auto expr = formula::parse_formula("=A2>A1", s.wb.parse_context());
    ASSERT_TRUE(expr.ok());
    s.recalc();
    // With no shifts the references stay A2 and A1 even though the formula is evaluated at F6, so
    // 8>4 gives TRUE.
    EXPECT_EQ(s.calc.evaluate(s.wb, **expr, 0, 5, 5).display(), "TRUE");
    // Written for row 1, applied one row down: A3>A2 compares empty with 8.
    EXPECT_EQ(s.calc.evaluate(s.wb, **expr, 0, 5, 5, 1, 0).display(), "FALSE");
}

}  // namespace
}  // namespace vaxo_sheets::calc
