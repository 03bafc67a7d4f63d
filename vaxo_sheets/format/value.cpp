/*
 * Maps each error kind to the text a cell shows for it.
 */
#include "vaxo_sheets/format/value.h"

namespace vaxo_sheets::format {

std::string_view error_text(ErrKind kind) {
    switch (kind) {
        case ErrKind::Null: return "#NULL!";
        case ErrKind::Div0: return "#DIV/0!";
        case ErrKind::Value: return "#VALUE!";
        case ErrKind::Ref: return "#REF!";
        case ErrKind::Name: return "#NAME?";
        case ErrKind::Num: return "#NUM!";
        case ErrKind::NA: return "#N/A";
        case ErrKind::Spill: return "#SPILL!";
        case ErrKind::Calc: return "#CALC!";
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default.
    return "#VALUE!";
}

}  // namespace vaxo_sheets::format
