/*
 * Tests for the value module, each a table of inputs with expected results. The areas covered are
 * number display and rounding, reading typed numbers, dates and times, serial dates in the 1900
 * and 1904 systems, the ordering of values by compare, Value conversions and text sharing, error
 * texts, and A1 column and cell names.
 */
#include "vaxo_sheets/value/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vaxo_sheets {
namespace {

// General display keeps at most fifteen significant digits. 123456789012345678 rounds to
// 123456789012346000 and still prints plain. Whole values print plain up to 1e19, and 1e20
// switches to the E form with a signed exponent. -0.0 prints as "0", and infinity and NaN have no
// text, so they show "#NUM!".
TEST(General, RendersFifteenDigitsPlainOrScientific) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-0.5, "-0.5"},
        {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {1e19, "10000000000000000000"},
        {1e20, "1E+20"},
        {0.00001, "0.00001"},
        {1.5e-300, "1.5E-300"},
        {-1234567.891, "-1234567.891"},
        {123456789012, "123456789012"},
        {1.23456789012345e-5, "0.0000123456789012345"},  // 21 characters: scientific
        {1.2345e-15, "0.0000000000000012345"},
    };
    // Streaming c.value names the failing input in the message.
    for (const auto& c : cases) EXPECT_EQ(general(c.value), c.text) << c.value;
    EXPECT_EQ(general(std::numeric_limits<double>::infinity()), "#NUM!");
    EXPECT_EQ(general(std::nan("")), "#NUM!");
}

// The expected "E-07" shows that the exponent is padded to at least two digits, while 1.5E-300
// keeps all three.
TEST(General, LongSmallNumbersTurnScientific) {
    // n - e > 20 switches to the exponent form.
    EXPECT_EQ(general(1.23456789012345e-7), "1.23456789012345E-07");
}

// Halves round away from zero even when the stored double lies just below the half: 2.675 gives
// 2.68 and -0.5 gives -1. Negative decimals round to tens or hundreds, so 1250 at -2 gives 1300.
// Very large decimal counts such as 999 leave the value as it is.
TEST(Rounding, HalfUpAfterFifteenDigits) {
    const struct {
        double x;
        int decimals;
        double want;
    } cases[] = {
        {2.675, 2, 2.68}, {-2.675, 2, -2.68}, {1.005, 2, 1.01}, {1250, -2, 1300},
        {0.5, 0, 1},      {-0.5, 0, -1},      {1e300, 300, 1e300}, {1234.5678, 999, 1234.5678},
    };
    // The message carries both inputs, because a case fails only through the pair.
    for (const auto& c : cases) EXPECT_EQ(round_half_up(c.x, c.decimals), c.want) << c.x << " " << c.decimals;
    // round15 makes the sum 0.1 + 0.2 exactly equal to the literal 0.3, and it passes infinity
    // through unchanged.
    EXPECT_EQ(round15(0.1 + 0.2), 0.3);
    EXPECT_TRUE(std::isinf(round15(std::numeric_limits<double>::infinity())));
}

// Typed-number rules. Blanks are trimmed and parentheses negate. The currency sign may follow the
// minus but not precede it. A percent sign divides by 100. Thousands commas must group exactly
// three digits, so "1,23" and "1234,567" fail. Inf and hex forms are refused. Text that is not a
// number can still come back as a date or time serial, as "2024-03-05" and "5 PM" do.
TEST(ParseNumber, TypedNumberRules) {
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"42", 42},
        {"  -7.5 ", -7.5},
        {"(1,234.50)", -1234.5},
        {"-$5", -5},
        {"$-5", std::nullopt},
        {"12%", 0.12},
        {"1,23", std::nullopt},
        {"1,234,567", 1234567},
        {"1234,567", std::nullopt},
        {"1E3", 1000},
        {"1.5e-2", 0.015},
        {".5", 0.5},
        {"+3", 3},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"abc", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"1 1/2", 1.5},
        {"  3 +1/+4 ", 3.25},
        {"1 1/0", 36526},  // no fraction, so the date 1/1/2000
        {"1 a/2", std::nullopt},
        {"2024-03-05", 45356},
        {"5 PM", 17.0 / 24},
    };
    for (const auto& c : cases) {
        const auto got = parse_number(c.text);
        // ASSERT stops the case when presence differs, so the dereferences below only run when
        // both sides hold a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            // EXPECT_DOUBLE_EQ tolerates a few units in the last place, which results such as 0.12
            // from "12%" need.
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
        }
    }
}

TEST(ParseNumber, MixedFractionIsNotADate) {
    // "1 1/2" also splits into three date tokens; the fraction must win.
    EXPECT_EQ(parse_mixed_fraction("1 1/2"), 1.5);
    EXPECT_EQ(parse_number("1 1/2"), 1.5);
    // A leading minus or a missing whole part means the text is not a mixed fraction.
    EXPECT_FALSE(parse_mixed_fraction("-1 1/2"));
    EXPECT_FALSE(parse_mixed_fraction("1/2"));
}

// Dates are accepted in ISO, m/d/y, d-Mon-yy, day-month-year and "Month d, yyyy" orders. Month and
// year alone give the first of the month: "Jan 2024" is 45292, four below "5 Jan 2024". Two-digit
// years 00–29 map to the 2000s and 30–99 to the 1900s. Years below 1900 get 1900 added, so 1899
// becomes 3799. 2/29/1900 is refused here even though date() has a serial for it. A time after the
// date adds its fraction of a day, but a time alone is not a date.
TEST(ParseDate, OrdersAndChecks) {
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"2024-03-05", 45356},
        {"3/5/2024", 45356},
        {"5-Mar-24", 45356},
        {"5 Jan 2024", 45296},
        {"January 5, 2024", 45296},
        {"Sept 1, 2024", 45536},
        {"Jan 2024", 45292},
        {"1/2/29", 47120},  // 2029
        {"1/2/30", 10960},  // 1930
        {"2/29/1900", std::nullopt},
        {"2/29/2024", 45351},
        {"13/1/2024", std::nullopt},
        {"4/31/2024", std::nullopt},
        {"1/2/1899", 693599},  // the year 3799
        {"1/2", std::nullopt},
        {"1/2/3/4", std::nullopt},
        {"Ja 2024", std::nullopt},
        {"3/5/24 14:30", 45356 + 14.5 / 24},
        {"14:30", std::nullopt},
        {"2024-03-05 25:61", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_date(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            // A tolerance is needed because the time part is a fraction of a day.
            EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
        }
    }
}

// Clock rules. 12 AM is 0 and 12 PM is noon, and a single "p" is enough for PM. A bare number is
// not a time. Hours above 12 are refused with a suffix, yet without one 25:00 gives more than a
// whole day. Minutes of 60, negative hours and a fourth field are refused, while seconds may carry
// a fraction.
TEST(ParseTime, ClockRules) {
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"14:30", 14.5 / 24},
        {"2:30:15 PM", (14 * 3600 + 30 * 60 + 15) / 86400.0},
        {"12:00 AM", 0},
        {"12:00 pm", 0.5},
        {"5 PM", 17.0 / 24},
        {"5 p", 17.0 / 24},
        {"5", std::nullopt},
        {"13:00 PM", std::nullopt},
        {"25:00", 25.0 / 24},
        {"1:60", std::nullopt},
        {"1:2:3.5", (3600 + 120 + 3.5) / 86400},
        {"-1:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_time(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-12) << c.text;
        }
    }
}

// Any case-insensitive prefix of a month's full name with at least three letters matches it, and
// text longer than the full name does not.
TEST(MonthName, PrefixesOfAtLeastThreeLetters) {
    EXPECT_EQ(month_from_name("Sep"), 9);
    EXPECT_EQ(month_from_name("SEPTEMBER"), 9);
    EXPECT_EQ(month_from_name("sept"), 9);
    EXPECT_FALSE(month_from_name("Se"));
    EXPECT_FALSE(month_from_name("Septembers"));
    EXPECT_FALSE(month_from_name("Foo"));
}

// date() in the 1900 system counts the fictitious 29 February 1900 as serial 60, so 1 March is 61.
// Day 0 and month 13 roll over into the neighbouring month or year. Years under 1900 get 1900
// added, so 99 is 1999. Year 10000 and negative years give nothing. The 1904 system is 1462 lower,
// so 2000-01-01 is 35064 there, and dates before 1904 give nothing.
TEST(SerialDates, BothSystems) {
    const struct {
        double y, m, d;
        bool date1904;
        std::optional<double> want;
    } cases[] = {
        {1900, 1, 1, false, 1},
        {1900, 2, 29, false, 60},
        {1900, 3, 1, false, 61},
        {1900, 1, 0, false, 0},
        {2000, 1, 1, false, 36526},
        {9999, 12, 31, false, 2958465},
        {10000, 1, 1, false, std::nullopt},
        {99, 1, 1, false, 36161},     // 1999
        {2024, 13, 1, false, 45658},  // January 2025
        {2024, 3, 0, false, 45351},   // 29 February 2024
        {-1, 1, 1, false, std::nullopt},
        {1904, 1, 1, true, 0},
        {2000, 1, 1, true, 36526 - 1462},
        {1900, 1, 1, true, std::nullopt},  // before the 1904 epoch
        {9999, 12, 31, true, 2958465 - 1462},
    };
    for (const auto& c : cases) {
        const auto got = date(c.y, c.m, c.d, c.date1904);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.y << "-" << c.m << "-" << c.d;
        if (got) {
            // Exact equality holds because every expected serial is a whole number.
            EXPECT_EQ(*got, *c.want) << c.y << "-" << c.m << "-" << c.d;
        }
    }
}

// The fraction of a serial is ignored: 45356.75 is still 5 March. Weekday is (serial − 1) mod 7 in
// the 1900 system and steps over the invented 29 February like any other day. For example, 45356
// gives 45355 mod 7 = 2, and serial 0 gives 6. A 1904 serial maps to the 1900 serial 1462 higher:
// 0 gives 1462, and 1461 mod 7 = 5.
TEST(SerialDates, SerialToCalendar) {
    const struct {
        double serial;
        bool date1904;
        int y, m, d, weekday;
    } cases[] = {
        {0, false, 1900, 1, 0, 6},     {1, false, 1900, 1, 1, 0},       {60, false, 1900, 2, 29, 3},
        {61, false, 1900, 3, 1, 4},    {45356.75, false, 2024, 3, 5, 2}, {2958465, false, 9999, 12, 31, 5},
        {0, true, 1904, 1, 1, 5},      {43894, true, 2024, 3, 5, 2},
    };
    for (const auto& c : cases) {
        const auto got = serial_to_date(c.serial, c.date1904);
        ASSERT_TRUE(got) << c.serial;
        EXPECT_EQ(got->year, c.y) << c.serial;
        EXPECT_EQ(got->month, c.m) << c.serial;
        EXPECT_EQ(got->day, c.d) << c.serial;
        EXPECT_EQ(got->weekday, c.weekday) << c.serial;
    }
    EXPECT_FALSE(serial_to_date(-1));
    EXPECT_FALSE(serial_to_date(2958466));
    // The 1904 range ends 1462 below 2958465, so a serial 1461 below it is one day too late.
    EXPECT_FALSE(serial_to_date(2958465 - 1461, true));
    // Converting between the systems adds or subtracts 1462.
    EXPECT_EQ(serial_to_system(45356, true), 43894);
    EXPECT_EQ(serial_from_system(43894, true), 45356);
}

// Kinds order as number < text < boolean < error, with empty compared as 0, "" or FALSE, matching
// the other side's kind. Text compares case-insensitively, accented letters included, and a prefix
// sorts first. Numbers compare after fifteen-digit rounding, so 0.1 + 0.2 equals 0.3, yet 1 and
// 1.0000001 still differ.
TEST(Compare, OrdersKindsAndValues) {
    const Value n1 = Value::number(1), t1 = Value::text("1"), a = Value::text("apple"), A = Value::text("APPLE");
    const struct {
        Value x, y;
        int want;
    } cases[] = {
        {a, A, 0},
        {n1, t1, -1},
        {Value::boolean(true), Value::text("zzz"), 1},
        {Value::text("app"), a, -1},
        {Value::number(0.1 + 0.2), Value::number(0.3), 0},
        {Value::number(1), Value::number(1.0000001), -1},
        {Value(), Value::number(0), 0},
        {Value(), Value::text(""), 0},
        {Value(), Value::boolean(false), 0},
        {Value(), Value::number(-1), 1},
        {Value::boolean(false), Value::boolean(true), -1},
        {Value::error(ErrKind::Div0), Value::error(ErrKind::NA), -1},
        {Value::error(ErrKind::Null), Value::boolean(true), 1},
        {Value::text("\xC3\x89t\xC3\xA9"), Value::text("\xC3\xA9T\xC3\x89"), 0},  // Été / éTÉ
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.x, c.y), c.want) << c.x.display() << " vs " << c.y.display();
        // Swapping the operands must negate the result, which checks that compare is
        // antisymmetric.
        EXPECT_EQ(compare(c.y, c.x), -c.want) << c.y.display() << " vs " << c.x.display();
    }
}

// str() turns empty into "", numbers into general text and booleans into "TRUE", and it keeps
// errors as errors. truthy() treats nonzero numbers as true and accepts "true" and "false" in any
// case. Any other text gives #VALUE!, and errors pass through.
TEST(ValueTest, StrDisplayTruthy) {
    EXPECT_EQ(Value().str().text, "");
    EXPECT_EQ(Value::number(0.5).str().text, "0.5");
    EXPECT_EQ(Value::boolean(true).str().text, "TRUE");
    EXPECT_EQ(Value::error(ErrKind::NA).str().error, ErrKind::NA);
    EXPECT_EQ(Value::error(ErrKind::NA).display(), "#N/A");

    const struct {
        Value v;
        bool value;
        std::optional<ErrKind> error;
    } cases[] = {
        {Value(), false, std::nullopt},
        {Value::number(-2), true, std::nullopt},
        {Value::number(0), false, std::nullopt},
        {Value::text("tRuE"), true, std::nullopt},
        {Value::text("false"), false, std::nullopt},
        {Value::text("yes"), false, ErrKind::Value},
        {Value::error(ErrKind::Ref), false, ErrKind::Ref},
    };
    for (const auto& c : cases) {
        const auto t = c.v.truthy();
        EXPECT_EQ(t.error, c.error) << c.v.display();
        // The value is only meaningful when truthy() reports no error.
        if (t.ok()) {
            EXPECT_EQ(t.value, c.value) << c.v.display();
        }
    }
}

// Copies and moves share one text buffer, which text_identity exposes. Reassigning a holder
// releases only that holder's reference. Self-assignment must leave the value intact. Equality
// needs the same kind and the same content, so number 1 differs from TRUE.
TEST(ValueTest, TextIsSharedNotCopied) {
    const Value a = Value::text(std::string(1000, 'x'));
    const Value b = a;
    EXPECT_EQ(a.text_identity(), b.text_identity());
    Value c = std::move(Value(b));
    EXPECT_EQ(c.text_identity(), a.text_identity());
    c = Value::number(3);  // drops one reference, the text lives on in a and b
    EXPECT_EQ(b.txt().size(), 1000u);
    Value d;
    d = a;
    d = d;
    EXPECT_EQ(d, a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Value::text("x"));
    EXPECT_NE(Value::number(1), Value::boolean(true));
}

TEST(Errors, TextsParseAndExplain) {
    // Each error kind's text, lower-cased, must parse back to the same kind, which shows
    // parse_error ignores case.
    for (int i = 0; i < kErrKinds; ++i) {
        const auto k = static_cast<ErrKind>(i);
        std::string lower(error_text(k));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(parse_error(lower), k) << lower;
        EXPECT_FALSE(error_explain(k).empty());
    }
    EXPECT_FALSE(parse_error("#FOO!"));
    // Trailing blanks are not trimmed.
    EXPECT_FALSE(parse_error("#N/A "));
    // A kind outside the enumeration still gets the generic explanation.
    EXPECT_EQ(error_explain(static_cast<ErrKind>(42)), "The formula could not be worked out.");
}

// Column names use bijective base 26: 25 is Z, 26 is AA, 701 is ZZ and 702 is AAA, and XFD (16383)
// is the last column. Row 0, row 1048577, leading zeros and XFE are all refused. Note the argument
// order: CellPos lists the row first, and cell_name takes (row, col).
TEST(Addresses, ColumnsAndCells) {
    const struct {
        std::uint32_t col;
        const char* name;
    } cols[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& c : cols) {
        EXPECT_EQ(col_name(c.col), c.name);
        EXPECT_EQ(col_index(c.name), c.col);
    }
    EXPECT_EQ(col_index("xfd"), 16383u);
    EXPECT_FALSE(col_index("XFE"));
    EXPECT_FALSE(col_index("AAAA"));
    EXPECT_FALSE(col_index(""));

    EXPECT_EQ(parse_cell("B7"), (CellPos{6, 1}));
    EXPECT_EQ(parse_cell("$b$7"), (CellPos{6, 1}));
    EXPECT_EQ(parse_cell("XFD1048576"), (CellPos{1048575, 16383}));
    for (const char* bad : {"B0", "B1048577", "7B", "B", "B07", "B-1", "XFE1", ""}) EXPECT_FALSE(parse_cell(bad)) << bad;
    EXPECT_EQ(cell_name(6, 1), "B7");
}

}  // namespace
}  // namespace vaxo_sheets
