// The fixed list of worksheet functions a formula may call. The parser turns
// a known name into its index here; the evaluator's function table is indexed
// the same way, so the formula layer never needs the implementations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vaxo_sheets::formula {

// How a function takes its arguments.
//  Scalar:  each argument reduced to one value; errors short-circuit; arrays
//           broadcast element by element.
//  Inspect: like Scalar, but error values are handed in as values.
//  Raw:     the implementation receives the unevaluated argument expressions.
enum class CallKind : std::uint8_t { Scalar, Inspect, Raw };

inline constexpr std::uint8_t kUnlimitedArgs = 255;

struct FunctionInfo {
    std::string_view name;     // upper case, as written in a formula
    std::uint8_t min_args;
    std::uint8_t max_args;     // kUnlimitedArgs for "or more"
    CallKind kind;
};

using FunctionId = std::uint16_t;

// Every known function, in a fixed order.
std::span<const FunctionInfo> function_catalogue();

// Upper-case name (without any _xlfn. prefix) to its index.
std::optional<FunctionId> find_function(std::string_view upper_name);

// The entry of a valid index.
const FunctionInfo& function_info(FunctionId id);

// True for the functions whose result is always an array that spills
// (FILTER, UNIQUE, SORT, SEQUENCE, TRANSPOSE).
bool always_array(FunctionId id);

// The prefix written before a name in the file ("", "_xlfn." or
// "_xlfn._xlws.").
std::string_view file_prefix(FunctionId id);

}  // namespace vaxo_sheets::formula
