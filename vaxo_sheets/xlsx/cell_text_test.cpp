/*
 * Table tests for A1 positions, shortest number text and number reading. Every accepted A1 text is
 * written back and compared, and every number text is read back with strtod, so the tests check
 * that each conversion pairs with its inverse.
 */
#include "vaxo_sheets/xlsx/cell_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vaxo_sheets::xlsx {
namespace {

TEST(CellText, A1Positions) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t row, col;
    } cases[] = {
        {"A1", true, 0, 0},          {"b7", true, 6, 1},          {"$C$3", true, 2, 2},
        {"XFD1048576", true, 1048575, 16383},                     {"XFE1", false, 0, 0},
        {"A1048577", false, 0, 0},   {"A0", false, 0, 0},         {"1A", false, 0, 0},
        {"A", false, 0, 0},          {"AAAA1", false, 0, 0},      {"A1x", false, 0, 0},
        {"A99999999999", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto pos = parse_a1(c.text);
        ASSERT_EQ(pos.has_value(), c.ok) << c.text;
        // Refused inputs have no position to compare.
        if (!c.ok) continue;
        EXPECT_EQ(pos->row, c.row) << c.text;
        EXPECT_EQ(pos->col, c.col) << c.text;
        std::string back;
        append_a1(back, c.row, c.col);
        std::string upper = c.text;
        // Writing back gives upper case without dollars, so the input is normalised the same way
        // before comparing.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        upper.erase(std::remove(upper.begin(), upper.end(), '$'), upper.end());
        EXPECT_EQ(back, upper);
    }
}

TEST(CellText, NumbersAreShortestAndReadBack) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {0.5, "0.5"},
        {-12.25, "-12.25"},
        {42, "42"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.000001, "1e-6"},
        {0.00001, "0.00001"},
        {1e17, "1e17"},
        {99999999999999990.0, "99999999999999980"},
        {123456789012345.6, "123456789012345.6"},
        {1.5e-300, "1.5e-300"},
        {-2.5e20, "-2.5e20"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_number(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
        // Reading the text back must give the same double, so shortness never costs exactness.
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value) << out;
    }
}

// "1e999" overflows to infinity and is refused. A comma decimal separator is not accepted.
TEST(CellText, ReadingNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5}, {" 7 ", true, 7}, {"-1e3", true, -1000}, {"", false, 0},
        {"inf", false, 0},  {"nan", false, 0}, {"0x10", false, 0},  {"1,5", false, 0},
        {"1e999", false, 0}, {"12abc", false, 0},
    };
    for (const Case& c : cases) {
        auto value = parse_number_text(c.text);
        ASSERT_EQ(value.has_value(), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(*value, c.value) << c.text;
    }
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
