/*
 * Forwards each request from a worksheet function to the Engine that the Context wraps, and adds
 * nothing of its own beyond small reads of the workbook. The Context holds only a reference to
 * that engine, so it must not outlive it. Its broadcast always passes errors through to fn, so
 * each function decides for itself how errors combine. sheet_name gives an empty string for an
 * index past the last sheet, and date1904 reads the flag straight from the workbook, so it always
 * matches the engine's date system.
 */
#include "vaxo_sheets/calc/context.h"

#include "vaxo_sheets/calc/engine.h"

namespace vaxo_sheets::calc {

V Context::eval(const formula::Expr& e) { return engine_.eval(e); }
V Context::eval_array(const formula::Expr& e) { return engine_.eval_array(e); }
Value Context::scalar(const V& v) { return engine_.scalar(v); }
ArrPtr Context::to_arr(const V& v) { return engine_.to_arr(v); }
V Context::broadcast(std::span<const V> args, FnRef<Value(std::span<const Value>)> fn) {
    return engine_.broadcast(args, fn, true);
}
Value Context::cell(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) { return engine_.cell(sheet, row, col); }
void Context::each_cell(const Area& area, FnRef<bool(std::uint32_t, std::uint32_t, const Value&)> fn) {
    engine_.each_cell(area, fn);
}
std::optional<Area> Context::clamp_to_used(const Area& area) const { return engine_.clamp_to_used(area); }
bool Context::row_hidden(std::uint32_t sheet, std::uint32_t row) const { return engine_.row_hidden(sheet, row); }
bool Context::is_formula(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    return engine_.is_formula(sheet, row, col);
}
bool Context::holds_subtotal(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) const {
    return engine_.holds_subtotal(sheet, row, col);
}
std::uint32_t Context::sheet_count() const { return static_cast<std::uint32_t>(engine_.book().sheets.size()); }
std::string Context::sheet_name(std::uint32_t sheet) const {
    return sheet < engine_.book().sheets.size() ? engine_.book().sheets[sheet].name : std::string();
}
std::uint32_t Context::sheet() const { return engine_.sheet(); }
std::uint32_t Context::row() const { return engine_.row(); }
std::uint32_t Context::col() const { return engine_.col(); }
bool Context::spilling() const { return engine_.spilling(); }
bool Context::date1904() const { return engine_.book().date1904; }
double Context::now() const { return engine_.now(); }
double Context::random() { return engine_.random(); }
V Context::reference_from_text(std::string_view text, bool a1) { return engine_.reference_from_text(text, a1); }

}  // namespace vaxo_sheets::calc
