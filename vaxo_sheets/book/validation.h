// Data validation rules of a sheet, as typed input meets them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vaxo_core/base/result.h"
#include "vaxo_sheets/calc/recalc.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::book {

// Refuses typed text (not blank, not a formula) that a "stop" rule over the
// cell does not allow: the rule's own error text, else our sentence.
vaxo_core::Status check_validation(model::Workbook& book, calc::Calculator& calc, std::uint32_t sheet,
                                   std::uint32_t row, std::uint32_t col, std::string_view text);

// The choices of a list rule: the quoted list split at commas, or the
// values of the referenced cells as text; nothing for other rules.
std::optional<std::vector<std::string>> list_choices(model::Workbook& book, calc::Calculator& calc,
                                                     const vaxo_core::xml::Element& rule, std::uint32_t sheet);

}  // namespace vaxo_sheets::book
