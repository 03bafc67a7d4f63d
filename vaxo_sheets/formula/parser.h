// Formula text to expression tree and back.
//
// parse_formula reads the text a user typed or a file held (a leading "=" is
// skipped) and fails with one short lower-case message such as "missing )".
// to_text writes the normalised text without "=", optionally moving the
// relative parts of references (copies, fills and shared formulas).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vaxo_core/base/result.h"
#include "vaxo_sheets/formula/expr.h"

namespace vaxo_sheets::formula {

// Sheet name (compared without case by the resolver) to a sheet index.
using SheetResolver = std::function<std::optional<std::uint32_t>(std::string_view)>;
// Sheet index back to its present name.
using SheetNamer = std::function<std::string(std::uint32_t)>;

struct ParseContext {
    SheetResolver sheets;  // may be empty: every sheet name stays unresolved
};

inline constexpr std::size_t kMaxFormulaBytes = 32768;
inline constexpr std::size_t kMaxFormulaChars = 8192;
inline constexpr int kMaxNesting = 200;

vaxo_core::Result<ExprPtr> parse_formula(std::string_view text, const ParseContext& context);

struct TextOptions {
    std::int64_t row_shift = 0;
    std::int64_t col_shift = 0;
    SheetNamer namer;        // empty: sheet indexes print as "Sheet<n+1>"
    bool file_form = false;  // write _xlfn. prefixes
};

std::string to_text(const Expr& expr, const TextOptions& options);

// Does the formula's result spill into neighbouring cells?
bool needs_array(const Expr& expr);

// A sheet name as written before "!": bare or in apostrophes.
std::string quote_sheet(std::string_view name);

// Rewrites sheet `old_name` to `new_name` in formula text (defined names,
// rule and validation formulas, link locations such as "Sheet1!A1"). Text
// that does not parse, or does not mention the sheet, comes back unchanged.
// A leading "=" is kept if present.
std::string rename_sheet_in_formula(std::string_view text, std::string_view old_name,
                                    std::string_view new_name);

}  // namespace vaxo_sheets::formula
