/*
 * Checks that fixed_digits pads large values with exact zeros, rounds 0.125 half up, and ignores
 * the sign.
 */
#include "vaxo_sheets/format/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vaxo_sheets::format {
namespace {

TEST(FixedDigits, NoBinaryNoise) {
    std::string i, f;
    fixed_digits(1e23, 0, i, f);
    EXPECT_EQ(i, "100000000000000000000000");
    fixed_digits(0.125, 2, i, f);
    EXPECT_EQ(i, "");
    EXPECT_EQ(f, "13");
    fixed_digits(-98.7, 3, i, f);
    EXPECT_EQ(i, "98");
    EXPECT_EQ(f, "700");
}

}  // namespace
}  // namespace vaxo_sheets::format
