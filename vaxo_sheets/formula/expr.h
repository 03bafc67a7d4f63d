// The expression tree of a parsed formula. Trees are immutable once built
// and shared by reference counting between the formula table, undo records
// and spilled cells, so a parsed formula is never copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_sheets/formula/catalogue.h"
#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::formula {

enum class BinOp : std::uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

// "+", "<>", ...
std::string_view op_text(BinOp op);

// One corner of a reference. Row and column are absolute 0-based positions
// even for relative references; the flags say which parts move on a copy.
struct Corner {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    bool row_abs = false;
    bool col_abs = false;
    friend bool operator==(const Corner&, const Corner&) = default;
};

// The sheet part of a reference.
struct SheetPart {
    enum class Kind : std::uint8_t {
        Own,         // no sheet written: the formula's own sheet
        Index,       // a sheet of this workbook, by index
        Unresolved,  // a sheet name nothing matched (kept as text)
    };
    Kind kind = Kind::Own;
    std::uint32_t index = 0;
    std::string text;  // Unresolved only
    friend bool operator==(const SheetPart&, const SheetPart&) = default;
};

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Expr {
    enum class Kind : std::uint8_t {
        Number,           // value: a number
        Text,             // value: a text
        Bool,             // value: a logical
        Error,            // value: an error
        Reference,        // sheet, first, last, whole_cols, whole_rows
        Name,             // name, as typed
        Negate,           // args[0]
        Plus,             // args[0]
        Percent,          // args[0]
        Paren,            // args[0]
        Binary,           // op, args[0], args[1]
        Function,         // func, args
        UnknownFunction,  // name (upper case), args
        Missing,          // an empty argument
        Array,            // rows x cols literal elements, row order
        Range,            // args[0] ":" args[1]
    };

    Kind kind = Kind::Missing;

    Value value;  // literals

    SheetPart sheet;  // Reference
    Corner first;     // top-left after normalising
    Corner last;      // bottom-right
    bool whole_cols = false;
    bool whole_rows = false;

    std::string name;  // Name, UnknownFunction
    BinOp op = BinOp::Add;
    FunctionId func = 0;
    std::vector<ExprPtr> args;

    std::uint32_t rows = 0;  // Array
    std::uint32_t cols = 0;
    std::vector<Value> elems;

    // A reference to exactly one cell.
    bool is_single_cell() const {
        return kind == Kind::Reference && !whole_cols && !whole_rows && first.row == last.row &&
               first.col == last.col;
    }
};

// Small builders, used by the parser and handy in tests.
ExprPtr make_literal(Value v);
ExprPtr make_unary(Expr::Kind kind, ExprPtr operand);
ExprPtr make_binary(BinOp op, ExprPtr left, ExprPtr right);
ExprPtr make_missing();

}  // namespace vaxo_sheets::formula
