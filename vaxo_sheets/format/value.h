// The number formats show the workbook's own cell value.
#pragma once

#include "vaxo_sheets/value/value.h"

namespace vaxo_sheets::format {

using vaxo_sheets::ErrKind;
using vaxo_sheets::error_text;
using vaxo_sheets::Value;

}  // namespace vaxo_sheets::format
