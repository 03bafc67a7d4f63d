/*
 * Table-driven tests of the number-format layer. Each Case row formats one number through format()
 * and compares only the text; separate tests check colour, overflow, parse() facts, step_decimals
 * and builtin_code. The General test ties every General route to the workbook's general(), and the
 * last test only requires malformed codes to return.
 */
#include "vaxo_sheets/format/number_format.h"
#include "vaxo_sheets/format/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vaxo_sheets::format {
namespace {

struct Case {
    const char* code;
    double value;
    const char* text;
};

// Compares text only; code and value go into the failure message because one call covers a whole
// table.
void expect_all(const Case* begin, const Case* end, bool date1904 = false) {
    for (const Case* c = begin; c != end; ++c)
        EXPECT_EQ(format(Value::number(c->value), c->code, date1904).text, c->text)
            << "code " << c->code << " value " << c->value;
}

// The ## before __VA_ARGS__ drops the trailing comma when no flag is given, so both
// EXPECT_CASES(cases) and EXPECT_CASES(cases, true) expand to a valid call.
#define EXPECT_CASES(table, ...) expect_all(std::begin(table), std::end(table), ##__VA_ARGS__)

// Halves round away from zero in both signs (2.5 → 3, -2.5 → -3). 2.675 must reach 2.68 although
// its double lies just below it. A value rounded to zero loses its sign, '#' shows nothing, '?'
// shows a space, and 1e23 prints with no binary noise.
TEST(NumberFormat, DigitPlaceholdersAndRounding) {
    const Case cases[] = {
        {"0", 0, "0"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", 2.675, "2.68"},
        {"0.00", -0.001, "0.00"},     // rounded away: no "-0.00"
        {"0.00", -0.006, "-0.01"},
        {"#", 0, ""},
        {"#.##", 0.5, ".5"},
        {"#.##", 5, "5."},
        {"0.0#", 1.2, "1.2"},
        {"0.0#", 1.234, "1.23"},
        {"??.??", 1.5, " 1.5 "},
        {"000", 7, "007"},
        {"00", 12345, "12345"},       // surplus digits go to the leftmost placeholder
        {".00", 0.5, ".50"},
        {".00", 3.5, "3.50"},         // no integer placeholder still shows the integer
        {"0", 1e20, "100000000000000000000"},
        {"0", 1e23, "100000000000000000000000"},
        {"0.000", 1234.56789, "1234.568"},
        {"\"abc\"", 5, "abc"},
        {"\"abc\"", -5, "abc"},  // no digit shows, so no sign either
    };
    EXPECT_CASES(cases);
}

TEST(NumberFormat, ThousandsScalingAndPercent) {
    const Case cases[] = {
        {"#,##0", 1234567.8, "1,234,568"},
        {"#,##0,", 1234567, "1,235"},
        {"#,##0,,", 1234567890, "1,235"},
        {"0.0,,", 1234567, "1.2"},
        {"#,##0", 0, "0"},
        {"#,##0", 999, "999"},
        {"#,##0", -1000, "-1,000"},
        {"#,###", 123, "123"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"0,000", 1234567, "1,234,567"},
        {"0%", 0.125, "13%"},
        {"0.00%", 0.12345, "12.35%"},
        {"0%%", 0.01, "100%%"},
        {"(0)", 5, "(5)"},
        {"0\\,0", 12, "1,2"},
    };
    EXPECT_CASES(cases);
}

// "E+" always writes the exponent's sign, "E-" only a minus. Under "##0.0E+0" the rows expect
// exponents in steps of three (12345 → 12.3E+3). Mantissa rounding carries: 9.999 becomes 10.0,
// shown as 1.00E+01.
TEST(NumberFormat, Exponent) {
    const Case cases[] = {
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0, "0.00E+00"},      // zero has exponent 0
        {"0E+00", 0, "0E+00"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 12345, "1.23E04"},
        {"0.00E-00", 0.000123, "1.23E-04"},
        {"0.00E+00", -12345, "-1.23E+04"},
        {"0.00E+00", 9.999, "1.00E+01"},  // mantissa rounding carries into the exponent
        {"##0.0E+0", 12345, "12.3E+3"},
        {"##0.0E+0", 1, "1.0E+0"},
        {"##0.0E+0", 0.001234, "1.2E-3"},
        {"##0.0E+0", 999999, "1.0E+6"},
        {"0.00e+00", 1e100, "1.00e+100"},
    };
    EXPECT_CASES(cases);
}

// Three denominator digits turn 3.14159265 into 3 16/113. A fraction that rounds to a whole leaves
// blanks as wide as the fraction part: 1.9 under "# ?/4" is "2" and four spaces. Without an
// integer placeholder the fraction is improper.
TEST(NumberFormat, Fractions) {
    const Case cases[] = {
        {"# ?/?", 1.25, "1 1/4"},
        {"# ?\?/?\?", 0.3333, "  1/3 "},
        {"# ?/4", 1.3, "1 1/4"},
        {"# ?/4", 1.9, "2    "},      // numerator rounds up to a whole
        {"# ?/?", 0, "0    "},
        {"# ?/?", 3, "3    "},
        {"# ?/?", -1.5, "-1 1/2"},
        {"?/?", 1.5, "3/2"},          // no integer part: improper fraction
        {"?/?", 0, "0/1"},
        {"# ?/?", 0.5, " 1/2"},
        {"0 ?/?", 0.5, "0 1/2"},
        {"# ??\?/?\?\?", 3.14159265, "3  16/113"},
        {"# #/#", 0.75, " 3/4"},
        {"# ?/100", 0.257, " 26/100"},
    };
    EXPECT_CASES(cases);
}

// A "*" fill adds nothing, since format() takes no width. Only the text before the dash in
// "[$€-407]" shows. A quoted ";" or "E+" stays text.
TEST(NumberFormat, LiteralsEscapesFillAndSkip) {
    const Case cases[] = {
        {"\"$\"0.00", 1.5, "$1.50"},
        {"$#,##0", -5, "-$5"},
        {"\\a0", 3, "a3"},
        {"0_)", 3, "3 "},
        {"*-0", 3, "3"},
        {"0\" units\"", 3, "3 units"},
        {"\"a;b\"0", 3, "a;b3"},      // a quoted ";" does not separate
        {"0\\;0", 12, "1;2"},
        {"[$€-407] #,##0.00", 1234.5, "€ 1,234.50"},
        {"[$-409]0", 5, "5"},
        {"[DBNum1]0", 5, "5"},        // unknown bracket items are ignored
        {"\"Total: \"General", 1.0 / 3, "Total: 0.333333333333333"},
        {"General\" kg\"", -2, "-2 kg"},
        {"0 \"E+\" 0", 15, "1 E+ 5"}, // quoted exponent marker is text
    };
    EXPECT_CASES(cases);
}

// The section is chosen from the unrounded value, so -0.001 goes to "(0.00)". A second section
// shows negatives without their sign. The rows expect the same in a "[<0]" section, but not in
// "[<5]". When no condition holds, the last section is used.
TEST(NumberFormat, SectionsAndConditions) {
    const Case cases[] = {
        {"0;-0", -5, "-5"},
        {"0;(0)", -5, "(5)"},
        {"0;(0);\"zero\"", 0, "zero"},
        {"0;(0);\"zero\"", 3, "3"},
        {"0;(0)", 0, "0"},
        {"0.00;(0.00)", -0.001, "(0.00)"},
        {"[>=100]0;0.00", 150, "150"},
        {"[>=100]0;0.00", 5, "5.00"},
        {"[<0]\"neg\";[=0]\"zero\";\"pos\"", -1, "neg"},
        {"[<0](0);0", -4, "(4)"},
        {"[<5]0;0", -4, "-4"},   // not a section for negatives only: keeps the sign
        {"[<0]\"neg\";[=0]\"zero\";\"pos\"", 0, "zero"},
        {"[<0]\"neg\";[=0]\"zero\";\"pos\"", 7, "pos"},
        {"[>10]\"big\";[>5]\"mid\"", 1, "mid"},   // none holds: the last is used
        {"[>10]0;0", -3, "3"},  // a negative reaching the second section drops its sign
    };
    EXPECT_CASES(cases);
}

// The colour comes back apart from the text, in lower case, from whichever section applied.
TEST(NumberFormat, ColoursComeSeparately) {
    Formatted f = format(Value::number(-5), "0;[Red]-0", false);
    EXPECT_EQ(f.text, "-5");
    EXPECT_EQ(f.color, "red");
    f = format(Value::number(5), "[BLUE]0;[Red]-0", false);
    EXPECT_EQ(f.text, "5");
    EXPECT_EQ(f.color, "blue");
    f = format(Value::number(0), "0;-0;[Color12]0", false);
    EXPECT_EQ(f.text, "0");
    EXPECT_EQ(f.color, "color12");
    f = format(Value::text("x"), "0;0;0;[Green]@", false);
    EXPECT_EQ(f.text, "x");
    EXPECT_EQ(f.color, "green");
    EXPECT_EQ(format(Value::number(5), "0.00", false).color, "");
}

// Serial 60 shows 29 February 1900, so serial 61 is 1 March, a Thursday. Serial 0 is day 0 of
// January. Serials below 0 or past 2958465 (31 December 9999) show "########".
TEST(NumberFormat, Dates1900) {
    const Case cases[] = {
        {"m/d/yyyy", 60, "2/29/1900"},
        {"m/d/yyyy", 61, "3/1/1900"},
        {"m/d/yyyy", 59, "2/28/1900"},
        {"m/d/yyyy", 1, "1/1/1900"},
        {"m/d/yyyy", 0, "1/0/1900"},
        {"yyyy-mm-dd", 45356, "2024-03-05"},
        {"yyyy-mm-dd", 36526, "2000-01-01"},
        {"yyyy-mm-dd", 2958465, "9999-12-31"},
        {"d-mmm-yy", 45356, "5-Mar-24"},
        {"dddd, mmmm d", 45356, "Tuesday, March 5"},
        {"ddd mmmmm", 45356, "Tue M"},
        {"DD/MM/YY", 45356, "05/03/24"},
        {"mmm-yy", 45356, "Mar-24"},
        {"m/d/yyyy h:mm", 45356.604166666664, "3/5/2024 14:30"},
        {"m/d/yyyy", -1, "########"},
        {"m/d/yyyy", 3000000, "########"},
        {"ddd", 61, "Thu"},
    };
    EXPECT_CASES(cases);
}

// In the 1904 system the same date has a serial 1462 lower, and the upper bound moves down with
// it. Elapsed "[h]" counts from zero, so it reads the same in either system.
TEST(NumberFormat, Dates1904) {
    const Case cases[] = {
        {"m/d/yyyy", 0, "1/1/1904"},
        {"m/d/yyyy", 1, "1/2/1904"},
        {"yyyy-mm-dd", 43894, "2024-03-05"},  // 45356 - 1462
        {"dddd", 43894, "Tuesday"},
        {"h:mm", 0.75, "18:00"},
        {"[h]:mm", 1.5, "36:00"},             // elapsed time ignores the date system
    };
    EXPECT_CASES(cases, true);
    EXPECT_TRUE(format(Value::number(-1), "m/d/yyyy", true).overflow);
    EXPECT_EQ(format(Value::number(2958465 - 1462), "m/d/yyyy", true).text, "12/31/9999");
    EXPECT_TRUE(format(Value::number(2958466 - 1462), "m/d/yyyy", true).overflow);
}

// Times round to the second: 0.99998 days is 86398.27 s, shown as 23:59:58. 0.9999999 days is
// 86399.99 s, which rounds into the next day. "m" alone is a month; after an hour part it is read
// as minutes.
TEST(NumberFormat, Times) {
    const Case cases[] = {
        {"h:mm AM/PM", 0.5, "12:00 PM"},
        {"h:mm AM/PM", 0, "12:00 AM"},
        {"h:mm am/pm", 0.75, "6:00 pm"},
        {"h:mm A/P", 0.25, "6:00 A"},
        {"hh:mm:ss", 0.99998, "23:59:58"},
        {"h:mm:ss", 0.9999999, "0:00:00"},    // rounds into the next day
        {"[h]:mm", 1.5, "36:00"},
        {"[h]:mm:ss", 2.0 + 1.0 / 86400, "48:00:01"},
        {"[mm]:ss", 1.0 / 24, "60:00"},
        {"[s]", 1.0 / 24, "3600"},
        {"mm:ss", 1.0 / 24 + 61.0 / 86400, "01:01"},
        {"mm:ss.0", 1.0 / 86400, "00:01.0"},
        {"mm:ss.00", 1.25 / 86400, "00:01.25"},
        {"ss.000", 0.5 / 86400, "00.500"},
        {"h:mm", 1.0 / 48, "0:30"},
        {"m", 1.0 / 48, "1"},                  // month, not minutes
        {"h \"h\" m \"min\"", 1.0 / 48, "0 h 30 min"},
    };
    EXPECT_CASES(cases);
}

// Text stays unchanged unless a section holds '@'. That '@' section is used even when it is the
// second of two, and each '@' repeats the text.
TEST(NumberFormat, NonNumbers) {
    EXPECT_EQ(format(Value::empty(), "0.00").text, "");
    EXPECT_EQ(format(Value::boolean(true), "0.00").text, "TRUE");
    EXPECT_EQ(format(Value::boolean(false), "General").text, "FALSE");
    EXPECT_EQ(format(Value::error(ErrKind::Div0), "0.00").text, "#DIV/0!");
    EXPECT_EQ(format(Value::error(ErrKind::NA), "0.00").text, "#N/A");
    // Texts: unchanged without an "@" section, else inside its literals.
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"0.00", "abc"},
        {"General", "abc"},
        {"\"<\"@\">\"", "<abc>"},
        {"0;-0;0;\"t:\"@", "t:abc"},
        {"0;-0;0;0", "abc"},          // a fourth section without "@"
        {"0;\"x\"@", "xabc"},
        {"@@", "abcabc"},
        {"_(@_)", " abc "},
    };
    for (const auto& c : cases) EXPECT_EQ(format(Value::text("abc"), c.code).text, c.text) << c.code;
}

// Every row must equal general() by all of these routes, including a negative section written as
// "-General".
TEST(NumberFormat, GeneralEverywhereIsOneRoutine) {
    // Every General display is the workbook's `general`, so a cell shows
    // exactly the text a formula or a CSV export makes of the number.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0 / 3, "0.333333333333333"},
        {123456789012.0, "123456789012"},
        {1e-10, "0.0000000001"},
        {1e-20, "1E-20"},
        {-0.5, "-0.5"},
        {0.0000123456789, "0.0000123456789"},
        {1e15, "1000000000000000"},
    };
    for (const auto& c : cases) {
        const std::string g = general(c.value);
        EXPECT_EQ(g, c.text);
        EXPECT_EQ(format(Value::number(c.value), "General").text, g);
        EXPECT_EQ(format(Value::number(c.value), "general").text, g);
        EXPECT_EQ(format(Value::number(c.value), "").text, g);
        EXPECT_EQ(format(Value::number(c.value), builtin_code(0)).text, g);
        EXPECT_EQ(format(Value::number(c.value), builtin_code(30)).text, g);
        EXPECT_EQ(format(Value::number(c.value), "@").text, g);
        EXPECT_EQ(format(Value::number(c.value), "General;-General").text, g);
    }
}

// Ids 41 and 43 show a dash for zero, and id 13 pads its two-digit fraction. Id 44 also wraps text
// in its padding, and id 6 colours a negative red.
TEST(NumberFormat, BuiltinCodes) {
    const struct {
        int id;
        double value;
        const char* text;
    } cases[] = {
        {0, 1234.5, "1234.5"},
        {1, 1234.5, "1235"},
        {2, 1234.5, "1234.50"},
        {3, 1234.5, "1,235"},
        {4, 1234.5, "1,234.50"},
        {5, -1234.5, "($1,235)"},
        {6, 1234.5, "$1,235 "},
        {7, -1234.5, "($1,234.50)"},
        {8, -1234.5, "($1,234.50)"},
        {9, 0.5, "50%"},
        {10, 0.5, "50.00%"},
        {11, 1234.5, "1.23E+03"},
        {12, 1.5, "1 1/2"},
        {13, 1.5, "1  1/2 "},
        {14, 45356, "3/5/2024"},
        {15, 45356, "5-Mar-24"},
        {16, 45356, "5-Mar"},
        {17, 45356, "Mar-24"},
        {18, 0.75, "6:00 PM"},
        {19, 0.75, "6:00:00 PM"},
        {20, 0.75, "18:00"},
        {21, 0.75, "18:00:00"},
        {22, 45356.75, "3/5/2024 18:00"},
        {30, 0.5, "0.5"},
        {37, -1234, "(1,234)"},
        {38, 1234, "1,234 "},
        {39, -1234, "(1,234.00)"},
        {40, -1234, "(1,234.00)"},
        {41, 0, " - "},
        {41, 1234, " 1,234 "},
        {42, -1234, " $(1,234)"},
        {43, 0, " -   "},
        {44, 1234.5, " $1,234.50 "},
        {45, 1.0 / 24, "00:00"},
        {46, 1.5, "36:00:00"},
        {47, 1.0 / 86400, "00:01.0"},
        {48, 12345, "12.3E+3"},
        {49, 12, "12"},
        {50, 7, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(Value::number(c.value), builtin_code(c.id)).text, c.text) << "id " << c.id;
    EXPECT_EQ(format(Value::text("x"), builtin_code(44)).text, " x ");
    EXPECT_EQ(format(Value::number(-1), builtin_code(6)).color, "red");
}

// A quoted "yy" is text, so that section is not a date. cond_ok holds for any value when a section
// has no condition.
TEST(NumberFormat, ParseReportsSectionFacts) {
    auto s = parse("[Red][>=100]#,##0.00,;0%;@");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].color, "red");
    EXPECT_EQ(s[0].cond_op, ">=");
    EXPECT_EQ(s[0].cond_value, 100);
    EXPECT_TRUE(s[0].grouping);
    EXPECT_EQ(s[0].scale_commas, 1);
    EXPECT_EQ(s[1].percent, 1);
    EXPECT_TRUE(s[2].has_text_at);
    EXPECT_TRUE(parse("mm:ss.00")[0].is_date);
    EXPECT_EQ(parse("mm:ss.00")[0].second_digits, 2);
    EXPECT_FALSE(parse("\"yy\"0")[0].is_date);
    EXPECT_TRUE(cond_ok(s[1], -1e9));
    EXPECT_FALSE(cond_ok(s[0], 99.5));
}

// General counts as "0" before stepping. Removing the last decimal also drops the point. Every
// numeric section changes.
TEST(StepDecimals, ChangesNumbersOnly) {
    const struct {
        const char* code;
        bool more;
        const char* result;
    } cases[] = {
        {"General", true, "0.0"},
        {"GENERAL", false, "0"},
        {"0", true, "0.0"},
        {"0", false, "0"},
        {"0.00", true, "0.000"},
        {"0.00", false, "0.0"},
        {"0.0", false, "0"},
        {"#,##0", true, "#,##0.0"},
        {"0%", true, "0.0%"},
        {"0.00E+00", false, "0.0E+00"},
        {"$#,##0_);($#,##0)", true, "$#,##0.0_);($#,##0.0)"},
        // Quoted text, escapes and brackets keep their points and zeros.
        {"0\" v1.0\"", true, "0.0\" v1.0\""},
        {"0.0\" pts.\"", false, "0\" pts.\""},
        {"#\\.0", false, "#\\.0"},
        {"[>=100]0", true, "[>=100]0.0"},
        // Date and time sections stay as they are.
        {"m/d/yyyy", true, "m/d/yyyy"},
        {"mm:ss.0", true, "mm:ss.0"},
        {"h:mm:ss.00", false, "h:mm:ss.00"},
        {"0.0;mm:ss.0", true, "0.00;mm:ss.0"},
        {"\"x\"", true, "\"x\""},
        {"0E+00", true, "0.0E+00"},
        {"# ?/?", true, "# ?/?"},
    };
    for (const auto& c : cases) EXPECT_EQ(step_decimals(c.code, c.more), c.result) << c.code << " " << c.more;
}

// The malformed codes only have to return. 1e308 times 100 is too large to scale, so it shows
// "#NUM!".
TEST(NumberFormat, HostileCodesStayBounded) {
    // Unterminated quotes and brackets, lone escapes and huge widths.
    const char* codes[] = {"\"abc", "[Red", "0\\", "_", "*", "[", "]", ";;;;;;", "0.0E+", "#/", "?/0",
                           "[h", "E+0", "/", "0/", "0 0/0"};
    for (const char* code : codes) {
        (void)format(Value::number(1.5), code);
        (void)format(Value::number(-1.5), code);
        (void)format(Value::text("t"), code);
    }
    // "1." plus 400 zeros gives 402 characters.
    const std::string wide = "0." + std::string(400, '0');
    EXPECT_EQ(format(Value::number(1), wide).text.size(), 402u);
    EXPECT_EQ(format(Value::number(1e308), "0.00E+00").text, "1.00E+308");
    EXPECT_EQ(format(Value::number(5e-324), "0.00E+00").text, "4.94E-324");
    EXPECT_EQ(format(Value::number(1e308), "0%").text, "#NUM!");
}

}  // namespace
}  // namespace vaxo_sheets::format
