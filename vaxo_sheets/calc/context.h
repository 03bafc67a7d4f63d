// The calculation context: what a worksheet function may ask of the
// evaluator while it runs. One context serves one recalculation; functions
// receive it by reference and never keep it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vaxo_sheets/calc/function_table.h"
#include "vaxo_sheets/calc/v.h"
#include "vaxo_sheets/formula/expr.h"

namespace vaxo_sheets::calc {

class Engine;  // the evaluator behind a context (engine.h)

// A non-owning callable reference, cheap enough to call once per cell.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef>>>
    FnRef(F&& f)
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
    void* obj_;
    R (*call_)(void*, A...);
};

class Context {
public:
    explicit Context(Engine& engine) : engine_(engine) {}

    // ---- Arguments ----

    // Evaluates an argument expression (a Missing argument gives empty).
    V eval(const formula::Expr& e);
    // A V reduced to one value: implicit intersection for references (the
    // top-left cell in a spilling formula), the first element of an array.
    Value scalar(const V& v);
    // Evaluates an argument as a spilling formula would: multi-cell
    // references inside it broadcast in operators instead of being
    // intersected (SUMPRODUCT((A1:A3>1)*B1:B3) in an ordinary cell).
    V eval_array(const formula::Expr& e);
    // eval followed by scalar.
    Value eval_scalar(const formula::Expr& e) { return scalar(eval(e)); }
    // A V as an array: references are read (clamped to the sheet's used
    // area), a scalar becomes 1x1. nullptr when it would exceed
    // kMaxArrayCells: answer #NUM!.
    ArrPtr to_arr(const V& v);

    // Applies fn element by element over the arguments (broadcasting: the
    // result is as tall as the tallest and as wide as the widest; a single
    // row or column repeats; positions outside an operand give #N/A).
    // Returns a plain value when no argument is an array (or a multi-cell
    // reference in a spilling formula).
    V broadcast(std::span<const V> args, FnRef<Value(std::span<const Value>)> fn);

    // ---- Cells ----

    // A cell's value, computing it first when it is stale.
    Value cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col);

    // Calls fn(row, col, value) for every stored non-empty cell of the area
    // (formulas computed first), row by row, left to right. Empty cells are
    // skipped, so count them as area cells minus visited ones. Return false
    // from fn to stop early.
    void each_cell(const Area& area, FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn);

    // The area clamped to what the sheet holds (used rows; used columns).
    // nullopt when nothing of the area is stored.
    std::optional<Area> clamp_to_used(const Area& area) const;

    bool row_hidden(std::uint32_t sheet, std::uint32_t row) const;
    bool is_formula(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;
    // The cell's formula calls SUBTOTAL or AGGREGATE (so a SUBTOTAL over it
    // skips it).
    bool holds_subtotal(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const;

    std::uint32_t sheet_count() const;
    std::string sheet_name(std::uint32_t sheet) const;

    // ---- Where and when ----

    std::uint32_t sheet() const;  // the cell being computed
    std::uint32_t row() const;
    std::uint32_t col() const;
    bool spilling() const;   // the formula being computed spills
    bool date1904() const;   // the workbook's date system
    double now() const;      // current time as a serial of the workbook's system
    double random();         // uniform in [0, 1)

    // Reads text as a reference (INDIRECT): sheet names and defined names
    // included. A text that does not give a reference gives #REF!.
    V reference_from_text(std::string_view text, bool a1 = true);

    Engine& engine() { return engine_; }

private:
    Engine& engine_;
};

}  // namespace vaxo_sheets::calc
