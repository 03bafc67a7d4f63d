// Recalculation of a workbook, the entry point the book layer uses. A
// Calculator lives as long as the open workbook: it remembers the cells the
// user wrote since the last recalculation (a value typed into a spill area
// then blocks the spill rather than being overwritten).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/calc/function_table.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::calc {

class Calculator {
public:
    explicit Calculator(const FunctionTable& table) : table_(&table) {}

    // "now" as a serial of the 1900 system (local time).
    void set_now(double serial1900) { now_ = serial1900; }
    double now() const { return now_; }
    void set_udf(UdfHook hook) { udf_ = std::move(hook); }

    // The user wrote this cell (value, formula or clear).
    void note_edit(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
        edits_.insert(Engine::key(sheet, row, col));
    }

    // Marks every formula cell stale and computes them all.
    void recalc(model::Workbook& book);

    // A formula (rule, validation bound) evaluated as if it stood in a
    // cell, its relative references moved by the shifts.
    Value evaluate(model::Workbook& book, const formula::Expr& e, std::uint32_t sheet, std::uint32_t row,
                   std::uint32_t col, std::int64_t row_shift = 0, std::int64_t col_shift = 0);

private:
    const FunctionTable* table_;
    double now_ = 0;
    UdfHook udf_;
    std::unordered_set<std::uint64_t> edits_;
    std::unordered_set<std::uint32_t> adopted_;
};

// One full recalculation without a Calculator (command line, tests).
void recalc(model::Workbook& book, const FunctionTable& table, double now_serial1900);

}  // namespace vaxo_sheets::calc
