#include "vaxo_sheets/format/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vaxo_sheets::format {
namespace {

TEST(GeneralDisplay, WidthAndPrecisionRules) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-42, "-42"},
        {1234567.891, "1234567.891"},
        {0.1234567891, "0.123456789"},
        {1.0 / 3, "0.333333333"},
        {-1.0 / 3, "-0.333333333"},
        {2.0 / 3, "0.666666667"},
        {0.1 + 0.2, "0.3"},
        {12345678901, "12345678901"},
        {99999999999, "99999999999"},
        {99999999999.6, "1E+11"},      // rounds up past eleven digits
        {123456789012, "1.23457E+11"},
        {0.000001234, "0.000001234"},
        {0.0000123456789, "1.23457E-05"},
        {0.00012345678912, "0.000123457"},
        {1e-10, "1E-10"},
        {1e-9, "0.000000001"},
        {1e100, "1E+100"},
        {-1.5e-300, "-1.5E-300"},
        {9.999995e20, "1E+21"},        // mantissa rounds to 10
        {123.456, "123.456"},
        {1e10, "10000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(general_display(c.value), c.text) << c.value;
}

TEST(GeneralDisplay, NonFiniteIsNumError) {
    EXPECT_EQ(general_display(std::numeric_limits<double>::infinity()), "#NUM!");
    EXPECT_EQ(general_display(std::nan("")), "#NUM!");
}

TEST(Rounding, HalfUpAfterFifteenDigits) {
    EXPECT_EQ(round_half_up(2.675, 2), 2.68);
    EXPECT_EQ(round_half_up(-2.675, 2), -2.68);
    EXPECT_EQ(round_half_up(1.005, 2), 1.01);
    EXPECT_EQ(round_half_up(1250, -2), 1300);
    EXPECT_EQ(round_half_up(0.5, 0), 1);
    EXPECT_EQ(round_half_up(-0.5, 0), -1);
    EXPECT_EQ(round15(0.1 + 0.2), 0.3);
    EXPECT_EQ(round_half_up(1e300, 300), 1e300);  // scaling overflow leaves x alone
}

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
