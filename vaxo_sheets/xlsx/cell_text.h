// Small texts of the file format: A1 cell positions and cell numbers as
// they are written into and read from sheet parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaxo_sheets::xlsx {

inline constexpr std::uint32_t kMaxRows = 1'048'576;
inline constexpr std::uint32_t kMaxCols = 16'384;

struct CellPos {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t col = 0;  // 0-based
};

// "B7" -> (6, 1); dollar signs are ignored. None for anything else,
// including positions beyond the sheet's limits.
std::optional<CellPos> parse_a1(std::string_view text);

// Appends the column letters of a 0-based column.
void append_col_name(std::string& out, std::uint32_t col);
// Appends "B7" for (6, 1).
void append_a1(std::string& out, std::uint32_t row, std::uint32_t col);

// A number as a cell's <v>: the shortest decimal that reads back to the same
// double, plain for 0 and for magnitudes in [1e-5, 1e17), otherwise with a
// lower-case exponent. Not-finite numbers have no text and give "0".
void append_number(std::string& out, double value);

// Reads a cell number: surrounding blanks allowed, nothing else after it.
std::optional<double> parse_number_text(std::string_view text);

}  // namespace vaxo_sheets::xlsx
