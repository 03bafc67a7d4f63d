/*
 * Tests the formula parser end to end. Helper functions parse with a resolver over a fixed list of
 * sheet names and print with to_text, and table-driven cases compare the printed text, or 'error:
 * ' plus the message, with the expected string. Further tests cover reference shifting, file-form
 * prefixes, tree shapes from binding power, length and nesting limits, round trips, spill
 * detection, sheet-name quoting and sheet renaming.
 */
#include "vaxo_sheets/formula/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace vaxo_sheets::formula {
namespace {

// A workbook with sheets "Sheet1", "Sheet2", "My Sheet", "O'Brien", "2024",
// "Q1" and the external sheet "[1]Sheet1".
const char* const kSheets[] = {"Sheet1", "Sheet2", "My Sheet", "O'Brien", "2024", "Q1", "[1]Sheet1"};

// The resolver compares names after lower_text on both sides, so 'q1' resolves to index 5; each
// index is the name's position in kSheets.
ParseContext context() {
    ParseContext ctx;
    ctx.sheets = [](std::string_view name) -> std::optional<std::uint32_t> {
        for (std::uint32_t i = 0; i < std::size(kSheets); ++i)
            if (lower_text(kSheets[i]) == lower_text(name)) return i;
        return std::nullopt;
    };
    return ctx;
}

// The namer maps an index back to its kSheets entry, so output uses the list's spelling: 'Q1'
// rather than the typed 'q1'.
TextOptions options(std::int64_t rows = 0, std::int64_t cols = 0, bool file = false) {
    TextOptions o;
    o.row_shift = rows;
    o.col_shift = cols;
    o.file_form = file;
    o.namer = [](std::uint32_t i) { return std::string(kSheets[i]); };
    return o;
}

// Puts parse failures into the same string form as printed results, so one table can hold both.
std::string normalised(std::string_view text, const TextOptions& o = options()) {
    auto e = parse_formula(text, context());
    if (!e.ok()) return "error: " + e.message();
    return to_text(**e, o);
}

struct TextCase {
    const char* input;
    const char* expected;  // normalised text, or "error: message"
};

TEST(FormulaParser, NormalisesTextAndReportsErrors) {
    // Some cases pin edge readings. 'XFE1' and 'A1048577' lie past the grid and stay names, and
    // 'A1B' is a name because a letter follows the row. 'q1!a1' prints as 'Q1' in apostrophes
    // because that sheet name reads like a cell.
    const TextCase cases[] = {
        {"=sum( a1 : b2 )", "SUM(A1:B2)"},
        {"=a1", "A1"},
        {"=$a$1+b$2", "$A$1+B$2"},
        {"=B2:A1", "A1:B2"},
        {"=$B2:A$1", "A$1:$B2"},
        {"=Sheet2!A1:B3", "Sheet2!A1:B3"},
        {"='2024'!A1", "'2024'!A1"},
        {"=q1!a1", "'Q1'!A1"},
        {"='My Sheet'!A1", "'My Sheet'!A1"},
        {"='O''Brien'!A1", "'O''Brien'!A1"},
        {"=Nowhere!A1", "Nowhere!A1"},
        {"=A:A", "A:A"},
        {"=$a:$c", "$A:$C"},
        {"=3:3", "3:3"},
        {"=$3:$5", "$3:$5"},
        {"=SUM(A:A)", "SUM(A:A)"},
        {"=XFD1", "XFD1"},
        {"=XFE1", "XFE1"},
        {"=A1048577", "A1048577"},
        {"=LOG10(100)", "LOG10(100)"},
        {"=A1B", "A1B"},
        {"=_xlfn.CONCAT(\"a\",\"b\")", "CONCAT(\"a\",\"b\")"},
        {"=concat(\"a\",\"b\")", "CONCAT(\"a\",\"b\")"},
        {"=_xlfn._xlws.filter(A1:A3,B1:B3)", "FILTER(A1:A3,B1:B3)"},
        {"=myfunc(1)", "MYFUNC(1)"},
        {"=IF(A1,,0)", "IF(A1,,0)"},
        {"=SUM()", "SUM()"},
        {"={1,2;3,4}", "{1,2;3,4}"},
        {"={-1,\"a\"\"b\",TRUE;#N/A,0.5,false}", "{-1,\"a\"\"b\",TRUE;#N/A,0.5,FALSE}"},
        {"=@A1", "A1"},
        {"=  1 +\t2\u00A0*\u30003", "1+2*3"},
        {"=\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"=#n/a", "#N/A"},
        {"=#div/0!+1", "#DIV/0!+1"},
        {"=Sheet1!#REF!", "#REF!"},
        {"=-A1%", "-A1%"},
        {"=(1+2)*3", "(1+2)*3"},
        {"=1E3+1.5e-30+0.1", "1000+1.5e-30+0.1"},
        {"=1e21", "1e21"},
        {"=123456789012345678901", "123456789012345680000"},
        {"=true", "TRUE"},
        {"=a1<>b1", "A1<>B1"},
        {"=a1<=b1", "A1<=B1"},
        {"=INDEX(A1:B2,1,1):C5", "INDEX(A1:B2,1,1):C5"},
        {"=[1]Sheet1!A1", "[1]Sheet1!A1"},
        {"=[2]Other!A1", "[2]Other!A1"},
        {"=Sheet2!Total", "Sheet2!Total"},
        {"=my_name*2", "my_name*2"},
        {"=a : c", "A:C"},
        {"=SUM(1 : 3)", "SUM(1:3)"},
        {"=_xlfn.FUTUREFN(1)", "_xlfn.FUTUREFN(1)"},
        {"=_XLFN._XLWS.aggregate(9,4,A1:A3)", "_xlfn._xlws.AGGREGATE(9,4,A1:A3)"},
        // failures
        {"=", "error: formula ends early"},
        {"=1+", "error: formula ends early"},
        {"=1 2", "error: unexpected '2'"},
        {"=(1+2", "error: missing )"},
        {"=SUM(1,2", "error: missing ) after function arguments"},
        {"=\"abc", "error: text is missing its closing quote"},
        {"='Sheet1!A1", "error: sheet name is missing its closing quote"},
        {"='Sheet1'A1", "error: expected ! after sheet name"},
        {"=[1]Sheet1", "error: bad reference to another workbook"},
        {"=Sheet1!", "error: bad reference"},
        {"=Table1[Col]", "error: table references are not supported yet"},
        {"=#BOGUS!", "error: unknown error #BOGUS!"},
        {"=1.2.3", "error: bad number 1.2.3"},
        {"=1e999", "error: bad number 1e999"},
        {"={1,A1}", "error: only values are allowed in { }"},
        {"={1,2;3}", "error: array rows differ in length"},
        {"={1,}", "error: bad array"},
        {"={1,2", "error: bad array"},
        {"=1+*2", "error: unexpected '*'"},
        {"=a1€", "error: unexpected '€'"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.input), c.expected) << c.input;
}

// Relative parts move by the shift while parts behind '$' stay. A relative part pushed outside the
// grid prints #REF!, as with A1 shifted up one row or XFD1 shifted right one column. Whole columns
// ignore the row shift and whole rows ignore the column shift.
TEST(FormulaParser, ShiftsRelativeParts) {
    const struct {
        const char* input;
        std::int64_t rows, cols;
        const char* expected;
    } cases[] = {
        {"=A1+$B$1", 1, 1, "B2+$B$1"},
        {"=A1", -1, 0, "#REF!"},
        {"=SUM(A$1:$B2)", 2, 3, "SUM(D$1:$B4)"},
        {"=A:A", 5, 1, "B:B"},
        {"=3:3", 2, 7, "5:5"},
        {"=Sheet2!XFD1", 0, 1, "#REF!"},
        {"=A1048576", 1, 0, "#REF!"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.input, options(c.rows, c.cols)), c.expected) << c.input;
}

TEST(FormulaParser, FileFormPrefixesNewerFunctions) {
    EXPECT_EQ(normalised("=concat(1)+sum(1)", options(0, 0, true)), "_xlfn.CONCAT(1)+SUM(1)");
    EXPECT_EQ(normalised("=SORT(A1:A3)", options(0, 0, true)), "_xlfn._xlws.SORT(A1:A3)");
    EXPECT_EQ(normalised("=STDEV.S(A1:A3)", options(0, 0, true)), "_xlfn.STDEV.S(A1:A3)");
}

TEST(FormulaParser, TreeShapeFollowsBindingPower) {
    // 2^3^2 folds to the left; -2^2 negates before the power; % before +.
    auto e = parse_formula("=2^3^2", context());
    ASSERT_TRUE(e.ok());
    ASSERT_EQ((*e)->kind, Expr::Kind::Binary);
    EXPECT_EQ((*e)->args[0]->kind, Expr::Kind::Binary);
    // In -2^2 the sign's operand stops before '^', so the Negate node becomes the power's left
    // side.
    e = parse_formula("=-2^2", context());
    ASSERT_TRUE(e.ok());
    EXPECT_EQ((*e)->args[0]->kind, Expr::Kind::Negate);
    // '&' has power 20 and '+' has 30, so 1+2&3 becomes (1+2)&3 with Concat at the top.
    e = parse_formula("=1+2&3", context());
    ASSERT_TRUE(e.ok());
    EXPECT_EQ((*e)->op, BinOp::Concat);
    e = parse_formula("=A:A", context());
    ASSERT_TRUE(e.ok());
    EXPECT_TRUE((*e)->whole_cols);
    EXPECT_EQ((*e)->last.row, kMaxRows - 1);
    // The resolver knows the full text '[1]Sheet1', kSheets entry 6; '[3]Gone' is unknown and
    // stays unresolved.
    e = parse_formula("=[1]Sheet1!A1", context());
    ASSERT_TRUE(e.ok());
    EXPECT_EQ((*e)->sheet.kind, SheetPart::Kind::Index);
    EXPECT_EQ((*e)->sheet.index, 6u);
    e = parse_formula("=[3]Gone!A1", context());
    ASSERT_TRUE(e.ok());
    EXPECT_EQ((*e)->sheet.kind, SheetPart::Kind::Unresolved);
}

TEST(FormulaParser, LimitsGiveSentencesNotCrashes) {
    // Two hundred thousand one-byte characters exceed kMaxFormulaBytes, so this fails before any
    // nesting is counted.
    std::string deep(100000, '(');
    deep += "1" + std::string(100000, ')');
    EXPECT_EQ(normalised(deep), "error: formula is too long");
    EXPECT_EQ(normalised("=" + std::string(40000, '1')), "error: formula is too long");
    // 8193 characters pass the byte limit but exceed kMaxFormulaChars by one.
    EXPECT_EQ(normalised(std::string(8193, '1')), "error: formula is too long");
    std::string longest = "1";
    while (longest.size() < 8192) longest += "+1";
    longest.resize(8192);  // ends in "+" or "1"; either way not "too long"
    EXPECT_NE(normalised(longest), "error: formula is too long");
    // 201 parentheses plus the outer expression make 202 nested expr calls, more than kMaxNesting;
    // 150 stay within it and print back unchanged.
    std::string nested = std::string(201, '(') + "1" + std::string(201, ')');
    EXPECT_EQ(normalised(nested), "error: formula is nested too deeply");
    std::string ok = std::string(150, '(') + "1" + std::string(150, ')');
    EXPECT_EQ(normalised(ok), ok);
    // Each '-' recurses through expr, so 5000 signs hit the nesting limit. '@' marks are skipped
    // in a loop, so any number of them leave just A1.
    EXPECT_EQ(normalised(std::string(5000, '-') + "1"), "error: formula is nested too deeply");
    EXPECT_EQ(normalised(std::string(5000, '@') + "A1"), "A1");
}

// Each formula is printed, parsed again and printed again; the second printing must equal the
// first.
TEST(FormulaParser, RoundTripsItsOwnText) {
    const char* formulas[] = {
        "SUM(A1:B2)*-C3%+'My Sheet'!$D$4",  "IF(A1>=0,\"pos\",{1,2;3,4})",
        "(1+2)*3^2&\"x\"",                    "INDEX(A:A,2):B5",
        "Sheet2!A1:B3+'2024'!1:3",            "MYFUNC(,1,)",
    };
    for (const char* f : formulas) {
        std::string once = normalised(f);
        EXPECT_EQ(normalised(once), once) << f;
    }
}

// Expected spill results for needs_array. A plain reference, an aggregate over a range, INDEX, or
// an unknown function over a range does not spill. Arithmetic on a range, array constants,
// SEQUENCE, SORT and element-wise functions over a range do.
TEST(FormulaParser, SpillDetection) {
    const struct {
        const char* input;
        bool spills;
    } cases[] = {
        {"=A1:A3", false},        {"=A1:A3*1", true},       {"=A1*1", false},
        {"=SUM(A1:A3)", false},   {"=ABS(A1:A3)", true},    {"=ABS(A1)", false},
        {"=SEQUENCE(3)", true},   {"=-SEQUENCE(3)", true},  {"={1,2}", true},
        {"=(A1:A3)+1", true},     {"=A:A+0", true},         {"=INDEX(A1:B2,1,1)", false},
        {"=MYFUNC(A1:A3)", false}, {"=ISNUMBER(A1:A3)", true}, {"=A1&SORT(B1:B3)", true},
    };
    for (const auto& c : cases) {
        auto e = parse_formula(c.input, context());
        ASSERT_TRUE(e.ok()) << c.input;
        EXPECT_EQ(needs_array(**e), c.spills) << c.input;
    }
}

// Names that could be read some other way get apostrophes: digits only, cell-like 'Q1' or 'XFD5',
// names with spaces, '-', an apostrophe (which is doubled) or no characters. '[1]Sheet1' and
// 'Data.2' stay bare.
TEST(FormulaParser, QuotesSheetNames) {
    const struct {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"Sheet1", "Sheet1"}, {"My Sheet", "'My Sheet'"}, {"O'Brien", "'O''Brien'"},
        {"2024", "'2024'"},   {"Q1", "'Q1'"},             {"XFD5", "'XFD5'"},
        {"Data.2", "Data.2"}, {"", "''"},                 {"[1]Sheet1", "[1]Sheet1"},
        {"[1]My Sheet", "'[1]My Sheet'"}, {"a-b", "'a-b'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_sheet(c.name), c.quoted) << c.name;
}

// Matching ignores case, so 'sales' is renamed too. A reference to the old sheet in apostrophes
// comes back bare when the new name needs none, and a new name that needs quoting, such as 'Q1
// data', gets apostrophes.
TEST(FormulaParser, RenamesSheetInFormulaText) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"=Sales!A1+sales!B2", "=Totals!A1+Totals!B2"},
        {"Sales!$A$1:$A$9", "Totals!$A$1:$A$9"},
        {"'Sales'!A1", "Totals!A1"},
        {"=Other!A1 + 1", "=Other!A1 + 1"},  // not mentioned: untouched
        {"=Sales!", "=Sales!"},              // unreadable: untouched
        {"=SUM(Sales!A:A,Other!B1)", "=SUM(Totals!A:A,Other!B1)"},
        {"=Sales!MyName", "=Totals!MyName"},
    };
    for (const auto& c : cases) EXPECT_EQ(rename_sheet_in_formula(c.text, "Sales", "Totals"), c.expected) << c.text;
    EXPECT_EQ(rename_sheet_in_formula("=Sales!A1", "Sales", "Q1 data"), "='Q1 data'!A1");
}

}  // namespace
}  // namespace vaxo_sheets::formula
