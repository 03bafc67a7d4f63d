// The worksheet function library: every function of the catalogue with its
// implementation, in one table the evaluator calls through.
#pragma once

#include "vaxo_sheets/calc/function_table.h"

namespace vaxo_sheets::funcs {

// The table of built-in functions, filled once on first use.
const calc::FunctionTable& builtin_table();

}  // namespace vaxo_sheets::funcs
