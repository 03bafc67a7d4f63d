/*
 * Each dimension is checked against kMaxArrayCells before the product, so rows * cols stays below
 * 2^41 and cannot wrap in 64 bits.
 */
#include "vaxo_sheets/calc/v.h"

namespace vaxo_sheets::calc {

std::shared_ptr<Arr> new_array(std::uint64_t rows, std::uint64_t cols) {
    if (rows == 0 || cols == 0 || rows > kMaxArrayCells || cols > kMaxArrayCells || rows * cols > kMaxArrayCells)
        return nullptr;
    auto a = std::make_shared<Arr>();
    a->rows = static_cast<std::uint32_t>(rows);
    a->cols = static_cast<std::uint32_t>(cols);
    a->vals.resize(static_cast<std::size_t>(rows * cols));
    return a;
}

}  // namespace vaxo_sheets::calc
