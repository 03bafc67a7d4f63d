// Line-break classes and the generated class table behind linebreak.cpp.
// The table itself is generated at build time from the Unicode Character
// Database (see gen/linebreak_table.py); only linebreak.cpp should need this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine::layout {

// Line_Break property values after the default resolution (AI, SG and XX are
// AL, SA is CM or AL, CJ is NS), so those classes never appear here.
enum class LineClass : std::uint8_t {
  BK, CR, LF, NL, SP, ZW, ZWJ, CM, WJ, GL, BA, BB, B2, HY, CB, CL, CP, EX,
  IN, NS, OP, QU, IS, NU, PO, PR, SY, AL, HL, ID, EB, EM, H2, H3, JL, JV,
  JT, RI,
};

namespace detail {

// Each table byte holds the class in its low six bits plus these flags.
constexpr std::uint8_t kClassMask = 0x3F;
constexpr std::uint8_t kWideBracket = 0x40;          // OP/CP of width F, W or H
constexpr std::uint8_t kUnassignedPictographic = 0x80;

// Range i covers kLineBreakRangeStarts[i] up to the next start; the first
// start is 0 and the ranges run to U+10FFFF.
extern const char32_t kLineBreakRangeStarts[];
extern const std::uint8_t kLineBreakRangeValues[];
extern const std::size_t kLineBreakRangeCount;

}  // namespace detail
}  // namespace engine::layout
