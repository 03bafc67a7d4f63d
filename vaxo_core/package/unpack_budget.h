// How much a package may unpack to: the file's size times 200, but at least
// 256 MiB and at most 1500 MiB. Genuine packages stay far below this; a
// ZIP bomb does not.
#pragma once

#include <cstdint>

namespace vaxo_core::package {

inline constexpr std::uint64_t kMinUnpackBudget = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxUnpackBudget = std::uint64_t{1500} << 20;

constexpr std::uint64_t unpack_budget(std::uint64_t file_size) {
    if (file_size >= kMaxUnpackBudget / 200) return kMaxUnpackBudget;
    std::uint64_t budget = file_size * 200;
    return budget < kMinUnpackBudget ? kMinUnpackBudget : budget;
}

}  // namespace vaxo_core::package
