// The criteria of COUNTIF, SUMIFS and the other conditional aggregates: a
// criterion value ("<>", ">=5", "b*", 7, TRUE...) read once, then tested
// against each cell.
#pragma once

#include <string>

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::funcs {

struct Criterion {
    enum class Op : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
    enum class Kind : std::uint8_t { Number, Text, Bool, Error, Empty };

    Op op = Op::Eq;
    Kind kind = Kind::Number;
    double number = 0;
    std::string text;      // Text: as written after the operator
    bool logical = false;  // Bool
    ErrKind error = ErrKind::NA;
    bool pattern = false;      // Text holding *, ? or ~
    bool blank_text = false;   // the empty text with no operator at all
    bool date1904 = false;     // date texts read in the 1904 date system
};

// Reads a criterion argument: an empty argument counts as "=0". Date texts
// become serials of the workbook's date system.
Criterion parse_criterion(const Value& criterion, bool date1904 = false);

// Does the cell's value meet the criterion? An empty value stands for an
// empty cell.
bool criterion_matches(const Criterion& c, const Value& cell);

}  // namespace vaxo_sheets::funcs
