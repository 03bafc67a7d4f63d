// The cell value as the number formats see it: empty, number, text, logical
// or one of nine errors. Deliberately minimal; the workbook model's own value
// type (shared texts, comparison, coercion) is meant to replace it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo_sheets::format {

enum class ErrKind : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA, Spill, Calc };

// "#DIV/0!" and friends; "#VALUE!" for a kind outside the list.
std::string_view error_text(ErrKind kind);

struct Value {
    enum class Kind : std::uint8_t { Empty, Number, Text, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;
    bool logical = false;
    ErrKind error = ErrKind::Value;

    static Value empty() { return {}; }
    static Value of_number(double n) { Value v; v.kind = Kind::Number; v.number = n; return v; }
    static Value of_text(std::string s) { Value v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static Value of_bool(bool b) { Value v; v.kind = Kind::Bool; v.logical = b; return v; }
    static Value of_error(ErrKind e) { Value v; v.kind = Kind::Error; v.error = e; return v; }
};

}  // namespace vaxo_sheets::format
