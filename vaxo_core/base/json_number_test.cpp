/*
 * Checks float_text and json_float in two ways. Fixed tables pin the expected text for edge
 * values. A sweep over bit patterns checks that every printed form parses back to the identical
 * float.
 */
#include "vaxo_core/base/json_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace vaxo_core {
namespace {

TEST(FloatText, ShortestDecimalForm) {
    // Covers both zero signs, whole values up to 2^24, plain notation up to 1e20 and down to 1e-7,
    // scientific notation past those bounds, float max, and the non-finite values that print "0".
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {700.0f, "700"},
        {-512.0f, "-512"},
        {0.1f, "0.1"},
        {-12.5f, "-12.5"},
        {1.0f / 3.0f, "0.33333334"},
        {123456.7f, "123456.7"},
        {16777216.0f, "16777216"},
        {1e20f, "100000000000000000000"},
        {1e21f, "1e21"},
        {1e-7f, "0.0000001"},
        {1e-10f, "1e-10"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {std::numeric_limits<float>::infinity(), "0"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(float_text(value), text) << value;
    }
}

TEST(FloatText, ReadsBackAsTheSameFloat) {
    // A spread of bit patterns over the whole finite range.
    for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 0x00012345u) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const std::uint32_t pattern = bits | sign;
            float value;
            std::memcpy(&value, &pattern, sizeof value);
            EXPECT_EQ(std::strtof(float_text(value).c_str(), nullptr), value) << float_text(value);
            EXPECT_EQ(std::strtof(json_float(value).dump().c_str(), nullptr), value) << json_float(value).dump();
        }
    }
}

TEST(JsonFloat, WritesTheShortestForm) {
    // Whole values become JSON integers. 1e20f is whole but too large for the integer branch, so
    // it goes through a double, and the JSON writer prints "1e+20" itself.
    const std::pair<float, const char*> cases[] = {
        {612.0f, "612"},
        {-36.0f, "-36"},
        {0.0f, "0"},
        {0.1f, "0.1"},
        {259.0f / 240.0f, "1.0791667"},
        {13.5f, "13.5"},
        {1e20f, "1e+20"},  // beyond exact integers: the writer's own form
        {std::numeric_limits<float>::infinity(), "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(json_float(value).dump(), text) << value;
    }
}

}  // namespace
}  // namespace vaxo_core
