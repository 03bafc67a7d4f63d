// Rewriting the references of a parsed formula: sheets moved or deleted,
// rows or columns inserted or deleted, formulas copied. Trees are
// immutable, so the answer is a new tree sharing every untouched branch.
#pragma once

#include <functional>
#include <optional>

#include "vaxo_sheets/formula/expr.h"

namespace vaxo_sheets::formula {

// The parts of a reference a rewrite may change.
struct RefParts {
    SheetPart sheet;
    Corner first;
    Corner last;
    bool whole_cols = false;
    bool whole_rows = false;
};

// Called for every Reference node and for the sheet part of every Name
// node (first/last unused there). Return the new parts, or nullopt to turn
// the reference into #REF!.
using RefRewriter = std::function<std::optional<RefParts>(const RefParts&)>;

// The tree with every reference passed through `fn`; the same pointer when
// nothing changed.
ExprPtr rewrite_references(const ExprPtr& expr, const RefRewriter& fn);

// Sheet indexes mapped through `map` (nullopt: the sheet is gone, #REF!).
// For deleting, moving and inserting sheets.
ExprPtr remap_sheets(const ExprPtr& expr, const std::function<std::optional<std::uint32_t>(std::uint32_t)>& map);

// Relative parts moved by a copy offset (a part leaving the sheet makes
// the reference #REF!). The tree form of to_text's shifts.
ExprPtr shift_relative(const ExprPtr& expr, std::int64_t rows, std::int64_t cols);

}  // namespace vaxo_sheets::formula
