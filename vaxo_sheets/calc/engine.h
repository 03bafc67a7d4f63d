// The evaluator: walks expression trees over a workbook, computes stale
// formula cells on demand and writes results and spills back. One Engine
// serves one recalculation (or one evaluation of a rule formula).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vaxo_sheets/calc/context.h"
#include "vaxo_sheets/calc/function_table.h"
#include "vaxo_sheets/calc/v.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::calc {

// Calls of unknown function names (the workbook's own macro functions):
// nullopt when there is no such function, which gives #NAME?.
using UdfHook = std::function<std::optional<Value>(std::string_view upper_name, std::span<const Value> args)>;

// Nested cell calculations beyond this depth go through the explicit stack.
inline constexpr int kMaxNestedCells = 48;
// The explicit dependency stack; deeper needs are treated as cycles.
inline constexpr std::size_t kMaxPendingStack = 200000;

// Binary operators on two scalars. `top_level` applies the rounding of an
// outermost addition or subtraction (0.1+0.2-0.3 gives 0).
Value binary(formula::BinOp op, const Value& a, const Value& b, bool top_level = false, bool date1904 = false);

// A value read as a number for arithmetic: empty 0, logical 0/1, text
// through parse_number, else #VALUE!; errors pass through. A date text
// becomes a serial of the workbook's date system.
Value to_number(const Value& v, bool date1904 = false);

class Engine {
public:
    Engine(model::Workbook& book, const FunctionTable& table, double now_serial1900);

    // Marks every formula cell stale and computes them all.
    void recalc_all();
    // Computes every stale formula cell (cells already done are kept).
    void settle_stale();

    // Evaluates an expression as if it stood in the given cell (rule and
    // validation formulas), reduced to one value.
    // The shifts move its relative references (a rule written for the
    // top-left cell of its range, applied to another cell).
    Value evaluate_in(const formula::Expr& e, std::uint32_t sheet, std::uint32_t row, std::uint32_t col,
                      std::int64_t row_shift = 0, std::int64_t col_shift = 0);

    // Cells the user wrote since the last recalculation: a value typed into
    // a spill area blocks the spill instead of being overwritten.
    void set_user_edits(const std::unordered_set<std::uint64_t>* edits) { user_edits_ = edits; }
    void set_udf(UdfHook hook) { udf_ = std::move(hook); }
    // Formula ids whose area recorded in the file (the "ref" kept with the
    // formula) has already been taken as their own spill area.
    void set_adopted_areas(std::unordered_set<std::uint32_t>* ids) { adopted_ = ids; }

    // ---- what Context forwards to ----
    V eval(const formula::Expr& e);
    V eval_array(const formula::Expr& e);
    Value scalar(const V& v);
    ArrPtr to_arr(const V& v);
    V broadcast(std::span<const V> args, FnRef<Value(std::span<const Value>)> fn, bool pass_errors);
    Value cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col);
    void each_cell(const Area& area, FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn);
    std::optional<Area> clamp_to_used(const Area& area) const;
    bool row_hidden(std::uint32_t sheet, std::uint32_t row) const;
    bool is_formula(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;
    bool holds_subtotal(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;
    V reference_from_text(std::string_view text, bool a1);
    double random();

    std::uint32_t sheet() const { return frame_.sheet; }
    std::uint32_t row() const { return frame_.row; }
    std::uint32_t col() const { return frame_.col; }
    bool spilling() const { return frame_.spilling; }
    double now() const;
    model::Workbook& book() { return book_; }
    const FunctionTable& table() const { return table_; }
    // True while a calculation is being abandoned for a deeper dependency.
    bool abandoning() const { return pending_.has_value(); }

    static std::uint64_t key(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
        return (std::uint64_t(sheet) << 34) | (std::uint64_t(row) << 14) | col;
    }

private:
    struct Frame {
        std::uint32_t sheet = 0, row = 0, col = 0;
        std::int64_t row_shift = 0, col_shift = 0;
        bool spilling = false;
    };
    struct NameDef {
        std::optional<std::uint32_t> scope;
        formula::ExprPtr expr;  // null: unreadable
    };

    model::Workbook& book_;
    const FunctionTable& table_;
    double now_;
    Context ctx_;
    Frame frame_;
    int nested_ = 0;
    int eval_depth_ = 0;
    int name_depth_ = 0;
    std::optional<std::uint64_t> pending_;
    std::uint64_t rng_ = 0;
    bool rng_seeded_ = false;
    bool names_indexed_ = false;
    std::unordered_map<std::string, std::vector<NameDef>> names_;
    const std::unordered_set<std::uint64_t>* user_edits_ = nullptr;
    // Ranges already read as arrays in this recalculation. Entries stay
    // valid because computed cells do not change again; spills, which
    // write plain cells, drop the whole cache.
    struct AreaHash {
        std::size_t operator()(const Area& a) const {
            std::uint64_t h = (std::uint64_t(a.sheet) << 40) ^ (std::uint64_t(a.r0) << 20) ^ a.c0;
            h = h * 0x9E3779B97F4A7C15ull ^ ((std::uint64_t(a.r1) << 20) | a.c1);
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<Area, ArrPtr, AreaHash> arrays_;
    std::uint64_t cached_cells_ = 0;
    std::uint64_t circular_reads_ = 0;
    std::uint64_t mutations_ = 0;  // cells inserted or removed by spills
    bool spill_changed_ = false;   // a spilled value differs from the last pass
    std::vector<std::uint64_t> stack_;
    std::unordered_set<std::uint64_t> on_stack_;
    void drop_array_cache() {
        arrays_.clear();
        cached_cells_ = 0;
    }
    UdfHook udf_;
    std::unordered_set<std::uint32_t>* adopted_ = nullptr;

    void adopt_file_area(std::uint32_t formula_id, std::uint32_t row, std::uint32_t col, model::FormulaEntry& entry);
    void settle(std::uint32_t sheet, std::uint32_t row, std::uint32_t col);
    // Computes one formula cell; leaves it stale when abandoned.
    void calc_cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col);
    void store_result(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, model::FormulaEntry& entry,
                      const V& result);
    void clear_spill(std::uint32_t sheet, std::uint32_t row, std::uint32_t col, model::FormulaEntry& entry,
                     std::uint32_t keep_rows, std::uint32_t keep_cols);

    V eval_node(const formula::Expr& e);
    V eval_reference(const formula::Expr& e);
    V eval_name(const formula::Expr& e);
    V eval_unary(const formula::Expr& e);
    V eval_binary(const formula::Expr& e, bool top_level);
    V eval_range(const formula::Expr& e);
    V eval_unknown(const formula::Expr& e);
    V eval_root(const formula::Expr& e);
    bool multi(const V& v) const;
    void index_names();
};

}  // namespace vaxo_sheets::calc
