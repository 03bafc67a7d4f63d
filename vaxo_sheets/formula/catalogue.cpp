/*
 * The worksheet function catalogue is a constexpr table of names, argument bounds and call kinds.
 * A function's FunctionId is its position in that table. find_function goes through a name map
 * built once from the table; the other lookups index the table by id directly. Reordering or
 * inserting an entry renumbers every later id.
 */
#include "vaxo_sheets/formula/catalogue.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace vaxo_sheets::formula {
namespace {

// Short aliases keep the table rows compact; N as max_args means no upper limit.
constexpr std::uint8_t N = kUnlimitedArgs;
constexpr CallKind S = CallKind::Scalar;
constexpr CallKind I = CallKind::Inspect;
constexpr CallKind R = CallKind::Raw;

// Entries must keep their order, because ids are positions. If a name appears twice, the map keeps
// only the first, so the later entry cannot be found by name.
constexpr FunctionInfo kFunctions[] = {
    // Mathematics
    {"ABS", 1, 1, S}, {"SIGN", 1, 1, S}, {"SQRT", 1, 1, S}, {"EXP", 1, 1, S},
    {"LN", 1, 1, S}, {"LOG10", 1, 1, S}, {"LOG", 1, 2, S}, {"PI", 0, 0, S},
    {"SIN", 1, 1, S}, {"COS", 1, 1, S}, {"TAN", 1, 1, S}, {"ASIN", 1, 1, S},
    {"ACOS", 1, 1, S}, {"ATAN", 1, 1, S}, {"SINH", 1, 1, S}, {"COSH", 1, 1, S},
    {"TANH", 1, 1, S}, {"ATAN2", 2, 2, S}, {"RADIANS", 1, 1, S},
    {"DEGREES", 1, 1, S}, {"POWER", 2, 2, S}, {"ROUND", 2, 2, S},
    {"ROUNDUP", 2, 2, S}, {"ROUNDDOWN", 2, 2, S}, {"INT", 1, 1, S},
    {"TRUNC", 1, 2, S}, {"MOD", 2, 2, S}, {"QUOTIENT", 2, 2, S},
    {"CEILING", 2, 2, S}, {"FLOOR", 2, 2, S}, {"CEILING.MATH", 1, 3, S},
    {"FLOOR.MATH", 1, 3, S}, {"MROUND", 2, 2, S}, {"EVEN", 1, 1, S},
    {"ODD", 1, 1, S}, {"FACT", 1, 1, S}, {"COMBIN", 2, 2, S},
    {"PERMUT", 2, 2, S}, {"GCD", 1, N, S}, {"LCM", 1, N, S}, {"RAND", 0, 0, S},
    {"RANDBETWEEN", 2, 2, S},
    // Aggregates and statistics
    {"SUM", 0, N, R}, {"SUMSQ", 1, N, R}, {"PRODUCT", 1, N, R},
    {"SUMPRODUCT", 1, N, R}, {"SUMIF", 2, 3, R}, {"SUMIFS", 3, N, R},
    {"SUBTOTAL", 2, N, R}, {"AVERAGE", 1, N, R}, {"AVERAGEA", 1, N, R},
    {"AVERAGEIF", 2, 3, R}, {"AVERAGEIFS", 3, N, R}, {"COUNT", 0, N, R},
    {"COUNTA", 0, N, R}, {"COUNTBLANK", 1, 1, R}, {"COUNTIF", 2, 2, R},
    {"COUNTIFS", 2, N, R}, {"MIN", 1, N, R}, {"MAX", 1, N, R},
    {"MINIFS", 3, N, R}, {"MAXIFS", 3, N, R}, {"MEDIAN", 1, N, R},
    {"MODE", 1, N, R}, {"MODE.SNGL", 1, N, R}, {"STDEV", 1, N, R},
    {"STDEV.S", 1, N, R}, {"STDEVP", 1, N, R}, {"STDEV.P", 1, N, R},
    {"VAR", 1, N, R}, {"VAR.S", 1, N, R}, {"VARP", 1, N, R},
    {"VAR.P", 1, N, R}, {"LARGE", 2, 2, R}, {"SMALL", 2, 2, R},
    {"RANK", 2, 3, R}, {"RANK.EQ", 2, 3, R}, {"RANK.AVG", 2, 3, R},
    {"PERCENTILE", 2, 2, R}, {"PERCENTILE.INC", 2, 2, R},
    {"QUARTILE", 2, 2, R}, {"QUARTILE.INC", 2, 2, R}, {"CORREL", 2, 2, R},
    {"PEARSON", 2, 2, R}, {"SLOPE", 2, 2, R}, {"INTERCEPT", 2, 2, R},
    {"GEOMEAN", 1, N, R}, {"AVEDEV", 1, N, R},
    // Logic
    {"IF", 1, 3, R}, {"IFS", 2, N, R}, {"IFERROR", 2, 2, R},
    {"IFNA", 2, 2, R}, {"SWITCH", 3, N, R}, {"AND", 1, N, R},
    {"OR", 1, N, R}, {"XOR", 1, N, R}, {"NOT", 1, 1, S}, {"TRUE", 0, 0, S},
    {"FALSE", 0, 0, S}, {"CHOOSE", 2, N, R},
    // Information
    {"ISBLANK", 1, 1, R}, {"ISFORMULA", 1, 1, R}, {"ISREF", 1, 1, R},
    {"TYPE", 1, 1, R}, {"ISNUMBER", 1, 1, I}, {"ISTEXT", 1, 1, I},
    {"ISNONTEXT", 1, 1, I}, {"ISLOGICAL", 1, 1, I}, {"ISERROR", 1, 1, I},
    {"ISERR", 1, 1, I}, {"ISNA", 1, 1, I}, {"ISEVEN", 1, 1, S},
    {"ISODD", 1, 1, S}, {"NA", 0, 0, S}, {"ERROR.TYPE", 1, 1, I},
    {"N", 1, 1, S}, {"T", 1, 1, S},
    // Finance
    {"PMT", 3, 5, S}, {"FV", 3, 5, S}, {"PV", 3, 5, S}, {"NPER", 3, 5, S},
    {"IPMT", 4, 6, S}, {"PPMT", 4, 6, S}, {"RATE", 3, 6, S}, {"NPV", 2, N, R},
    {"IRR", 1, 2, R}, {"SLN", 3, 3, S}, {"EFFECT", 2, 2, S},
    {"NOMINAL", 2, 2, S},
    // Text
    {"CONCATENATE", 1, N, S}, {"CONCAT", 1, N, R}, {"TEXTJOIN", 3, N, R},
    {"LEFT", 1, 2, S}, {"LEFTB", 1, 2, S}, {"RIGHT", 1, 2, S},
    {"RIGHTB", 1, 2, S}, {"MID", 3, 3, S}, {"MIDB", 3, 3, S}, {"LEN", 1, 1, S},
    {"LENB", 1, 1, S}, {"TRIM", 1, 1, S}, {"UPPER", 1, 1, S},
    {"LOWER", 1, 1, S}, {"PROPER", 1, 1, S}, {"FIND", 2, 3, S},
    {"FINDB", 2, 3, S}, {"SEARCH", 2, 3, S}, {"SEARCHB", 2, 3, S},
    {"SUBSTITUTE", 3, 4, S}, {"REPLACE", 4, 4, S}, {"REPLACEB", 4, 4, S},
    {"REPT", 2, 2, S}, {"EXACT", 2, 2, S}, {"CHAR", 1, 1, S},
    {"CODE", 1, 1, S}, {"UNICHAR", 1, 1, S}, {"UNICODE", 1, 1, S},
    {"CLEAN", 1, 1, S}, {"VALUE", 1, 1, S}, {"NUMBERVALUE", 1, 3, S},
    {"TEXT", 2, 2, S}, {"FIXED", 1, 3, S}, {"DOLLAR", 1, 2, S},
    {"TEXTBEFORE", 2, 3, S}, {"TEXTAFTER", 2, 3, S},
    // Date and time
    {"DATE", 3, 3, S}, {"TIME", 3, 3, S}, {"YEAR", 1, 1, S},
    {"MONTH", 1, 1, S}, {"DAY", 1, 1, S}, {"HOUR", 1, 1, S},
    {"MINUTE", 1, 1, S}, {"SECOND", 1, 1, S}, {"WEEKDAY", 1, 2, S},
    {"WEEKNUM", 1, 2, S}, {"ISOWEEKNUM", 1, 1, S}, {"EDATE", 2, 2, S},
    {"EOMONTH", 2, 2, S}, {"DATEDIF", 3, 3, S}, {"DAYS", 2, 2, S},
    {"DAYS360", 2, 3, S}, {"YEARFRAC", 2, 3, S}, {"DATEVALUE", 1, 1, S},
    {"TIMEVALUE", 1, 1, S}, {"TODAY", 0, 0, S}, {"NOW", 0, 0, S},
    {"NETWORKDAYS", 2, 3, R}, {"WORKDAY", 2, 3, R},
    // Lookup and reference
    {"VLOOKUP", 3, 4, R}, {"HLOOKUP", 3, 4, R}, {"XLOOKUP", 3, 6, R},
    {"LOOKUP", 2, 3, R}, {"MATCH", 2, 3, R}, {"XMATCH", 2, 4, R},
    {"INDEX", 2, 3, R}, {"OFFSET", 3, 5, R}, {"INDIRECT", 1, 2, R},
    {"ROW", 0, 1, R}, {"COLUMN", 0, 1, R}, {"ROWS", 1, 1, R},
    {"COLUMNS", 1, 1, R}, {"ADDRESS", 2, 5, R}, {"FILTER", 2, 3, R},
    {"UNIQUE", 1, 3, R}, {"SORT", 1, 4, R}, {"SEQUENCE", 1, 4, R},
    {"TRANSPOSE", 1, 1, R},
};

// Adding or removing an entry must update this count, so a lost or doubled row fails to compile.
static_assert(std::size(kFunctions) == 207);

// Names written in files with "_xlfn.". They are compared by exact equality, so their spelling
// must match the table. FILTER and SORT are handled on their own.
constexpr std::string_view kXlfn[] = {
    "CONCAT", "TEXTJOIN", "IFS", "SWITCH", "MAXIFS", "MINIFS", "XLOOKUP",
    "XMATCH", "UNIQUE", "SEQUENCE", "STDEV.S", "STDEV.P", "VAR.S", "VAR.P",
    "MODE.SNGL", "RANK.EQ", "RANK.AVG", "PERCENTILE.INC", "QUARTILE.INC",
    "CEILING.MATH", "FLOOR.MATH", "ISOWEEKNUM", "DAYS", "IFNA", "XOR",
    "NUMBERVALUE", "UNICHAR", "UNICODE", "TEXTBEFORE", "TEXTAFTER",
    "ISFORMULA"};

// Built on first use; the static initialisation runs once even under concurrent calls. The keys
// point into the table's string literals, which live for the whole program. The map is never
// freed, so it stays usable during static destruction.
const std::unordered_map<std::string_view, FunctionId>& by_name() {
    static const auto* map = [] {
        auto* m = new std::unordered_map<std::string_view, FunctionId>();
        for (std::size_t i = 0; i < std::size(kFunctions); ++i)
            m->emplace(kFunctions[i].name, static_cast<FunctionId>(i));
        return m;
    }();
    return *map;
}

}  // namespace

std::span<const FunctionInfo> function_catalogue() { return kFunctions; }

// Matching is exact: the caller must upper-case the name and strip any prefix, so "sum" is not
// found.
std::optional<FunctionId> find_function(std::string_view upper_name) {
    const auto& map = by_name();
    auto it = map.find(upper_name);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// There is no bounds check: the id must come from find_function or be below the catalogue's size.
const FunctionInfo& function_info(FunctionId id) { return kFunctions[id]; }

bool always_array(FunctionId id) {
    std::string_view n = kFunctions[id].name;
    return n == "FILTER" || n == "UNIQUE" || n == "SORT" || n == "SEQUENCE" ||
           n == "TRANSPOSE";
}

// FILTER and SORT are tested first because they take the longer prefix and are not in kXlfn. For
// example, SUM gives "" and CONCAT gives "_xlfn.".
std::string_view file_prefix(FunctionId id) {
    std::string_view n = kFunctions[id].name;
    if (n == "FILTER" || n == "SORT") return "_xlfn._xlws.";
    for (std::string_view x : kXlfn)
        if (x == n) return "_xlfn.";
    return "";
}

}  // namespace vaxo_sheets::formula
