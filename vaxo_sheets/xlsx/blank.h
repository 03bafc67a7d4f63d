// The package of a new workbook: one empty sheet "Sheet1" and the default
// 11-point Calibri style.
#pragma once

#include "vaxo_core/package/package.h"

namespace vaxo_sheets::xlsx {

vaxo_core::package::Package blank_package();

}  // namespace vaxo_sheets::xlsx
