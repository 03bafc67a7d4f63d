/*
 * Builds one function table on the first call by running each category's registration in turn,
 * then returns that same static table to every caller.
 */
#include "vaxo_sheets/functions/library.h"

#include "vaxo_sheets/functions/adapt.h"

namespace vaxo_sheets::funcs {

const calc::FunctionTable& builtin_table() {
    static const calc::FunctionTable table = [] {
        calc::FunctionTable t;
        register_math(t);
        register_stats(t);
        register_logic(t);
        register_info(t);
        register_finance(t);
        register_text(t);
        register_dates(t);
        register_lookup(t);
        return t;
    }();
    return table;
}

}  // namespace vaxo_sheets::funcs
