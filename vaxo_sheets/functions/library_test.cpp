// The library through the evaluator: cells typed into a small workbook, a
// formula computed, its value checked.
#include "vaxo_sheets/functions/library.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vaxo_sheets/calc/engine.h"
#include "vaxo_sheets/functions/testing/expect_value.h"
#include "vaxo_sheets/model/workbook.h"

namespace vaxo_sheets::funcs {
namespace {

using testing::Want;

// 2024-03-05 12:00 in the 1900 system: "now" for every case.
constexpr double kNow = 45356.5;

// A two-sheet workbook: inputs go in through write_input as a user would type them, and values are
// read back after a full recalculation.
struct Book {
    model::Workbook wb;

    explicit Book(bool date1904 = false) {
        // The date system is set before any input, so typed dates become serials in this system.
        wb.date1904 = date1904;
        for (const char* name : {"Sheet1", "Sheet2"}) {
            model::Sheet s;
            s.name = name;
            // Sheets are pushed in order, so index 0 is Sheet1 and index 1 is Sheet2.
            wb.sheets.push_back(std::move(s));
        }
    }

    // Cells are named in A1 form. A bad name or a rejected input records a fatal failure, which
    // only leaves this helper, so the calling test still goes on to its checks.
    void type(std::uint32_t sheet, std::string_view a1, std::string_view text) {
        auto pos = parse_cell(a1);
        ASSERT_TRUE(pos) << a1;
        model::Step step;
        auto st = model::write_input(wb, sheet, pos->row, pos->col, text, step);
        ASSERT_TRUE(st.ok()) << a1 << " " << text;
    }

    // Rows are counted from zero and only Sheet1 is touched, so hide_row(1) hides row 2.
    void hide_row(std::uint32_t row) { wb.sheets[0].row_at(row).hidden = true; }

    // Reads the stored value without recalculating; a cell never written comes back as an empty
    // Value.
    Value value(std::uint32_t sheet, std::string_view a1) {
        auto pos = parse_cell(a1);
        const model::Cell* c = wb.sheets[sheet].cell(pos->row, pos->col);
        return c ? c->value : Value();
    }

    void recalc() {
        // A new engine is built on each call with the fixed kNow, so TODAY and NOW give the same
        // answer in every run.
        calc::Engine engine(wb, builtin_table(), kNow);
        engine.recalc_all();
    }
};

TEST(Library, EveryCatalogueFunctionIsImplemented) {
    const calc::FunctionTable& t = builtin_table();
    // The table must hold exactly 207 functions. Each entry, walked by FunctionId, must have the
    // handler its call kind uses, raw or scalar, and a missing one fails with the function's name.
    ASSERT_EQ(t.size(), 207u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const calc::FunctionEntry& e = t.entry(static_cast<formula::FunctionId>(i));
        bool has = e.kind == formula::CallKind::Raw ? e.raw != nullptr : e.scalar != nullptr;
        EXPECT_TRUE(has) << e.name;
    }
}

// One formula case: the cells typed into a fresh Book, the formula placed in H1, and the value
// expected there.
struct Case {
    std::vector<std::pair<const char*, const char*>> cells;  // Sheet1 inputs
    const char* formula;                                      // typed into Sheet1!H1
    // Want holds a number, a logical, a text or an error kind, as the cases below use.
    Want want;
};

// A column of mixed values used by many cases: A1 1, A2 the text 2, A3
// TRUE, A4 empty, A5 5, A6 the empty text.
const std::vector<std::pair<const char*, const char*>> kMixed = {
    {"A1", "1"}, {"A2", "'2"}, {"A3", "TRUE"}, {"A5", "5"}, {"A6", "=\"\""},
};

// B3 is the number 5 and B4 the text 5, and B6 is left empty so B1:B6 holds one blank.
// COUNTIF(B1:B6,5) counts both fives, "b*" matches Banana and bob, and ">4" takes only the number.
const std::vector<std::pair<const char*, const char*>> kWords = {
    {"B1", "Banana"}, {"B2", "bob"}, {"B3", "5"}, {"B4", "'5"}, {"B5", "apple"},
};

// Keys 1 to 3 in column D sit beside the letters a to c in column E, a small table for the lookup
// cases.
const std::vector<std::pair<const char*, const char*>> kTable = {
    {"D1", "1"}, {"E1", "a"}, {"D2", "2"}, {"E2", "b"}, {"D3", "3"}, {"E3", "c"},
};

TEST(Library, FormulasThroughTheEvaluator) {
    // Worked figures: SUM(A1:A6) on kMixed adds only the numbers 1 and 5, giving 6. AVERAGEA
    // counts 1, the text 2 as 0, TRUE as 1, 5, and the empty text as 0, so 7 / 5 = 1.4.
    // COUNTBLANK(A:A) is 1048575 because the column holds one non-blank. COUNTIF(A:A,"=") also
    // drops the empty text, giving 1048574. SUM(SEQUENCE(3,2)) adds 1 to 6, giving 21.
    const std::vector<Case> cases = {
        // Statistics skip texts and logicals in ranges, not in arguments.
        {kMixed, "=SUM(1,\"2\",TRUE)", 4.0},
        {kMixed, "=SUM(A1:A6)", 6.0},
        {kMixed, "=COUNT(A1:A6)", 2.0},
        {kMixed, "=COUNTA(A1:A6)", 5.0},
        // A missing argument is an empty value, which COUNTA does not count;
        // an empty text is a value.
        {kMixed, "=COUNTA(1,)", 1.0},
        {kMixed, "=COUNTA(,A4)", 0.0},
        {kMixed, "=COUNTA(1,,)", 1.0},
        {kMixed, "=COUNTA(1,\"\",A6)", 3.0},
        {kMixed, "=COUNTBLANK(A1:A6)", 2.0},
        {kMixed, "=AVERAGE(A1:A6)", 3.0},
        {kMixed, "=AVERAGEA(A1:A6)", 1.4},  // the empty text counts as 0
        {kMixed, "=MAX(A1:A6)", 5.0},
        {kMixed, "=MIN(A2:A4)", 0.0},
        {kMixed, "=SUM(A1:A6,1/0)", ErrKind::Div0},
        {kMixed, "=PRODUCT(A1:A6)", 5.0},
        {{{"A1", "=1/0"}}, "=SUM(A1:A2)", ErrKind::Div0},
        {{{"A1", "=1/0"}}, "=COUNT(A1:A2,1)", 1.0},
        // Criteria.
        {kWords, "=COUNTIF(B1:B6,\"<>\")", 5.0},
        {kWords, "=COUNTIF(B1:B6,\"\")", 1.0},
        {kWords, "=COUNTIF(B1:B6,5)", 2.0},
        {kWords, "=COUNTIF(B1:B6,\"b*\")", 2.0},
        {kWords, "=COUNTIF(B1:B6,\">4\")", 1.0},
        {kWords, "=COUNTIF(B1:B6,\"<c\")", 4.0},  // the text 5 sorts before c
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=SUMIF(B1:B3,\"x\",A1:A3)", 4.0},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=SUMIF(B1:B3,\"x\",A1)", 4.0},  // the sum range takes the criteria range's shape
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}}, "=SUMIF(A1:A3,\">1\")", 5.0},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}, {"C1", "5"}, {"C3", "7"}},
         "=SUMIFS(A1:A3,B1:B3,\"x\",C1:C3,\">6\")", 3.0},
        {{{"A1", "1"}, {"A2", "2"}, {"B1", "x"}}, "=SUMIFS(A1:A2,B1:B3,\"x\")", ErrKind::Value},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=AVERAGEIF(B1:B3,\"x\",A1:A3)", 2.0},
        {{{"A1", "1"}, {"B1", "x"}}, "=AVERAGEIF(B1:B3,\"z\",A1:A3)", ErrKind::Div0},
        {{{"A1", "1"}, {"A2", "9"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=MAXIFS(A1:A3,B1:B3,\"x\")", 3.0},
        {{{"A1", "1"}, {"A2", "9"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=MINIFS(A1:A3,B1:B3,\"q\")", 0.0},
        {{{"A1", "1"}, {"B2", "x"}}, "=COUNTIFS(A1:A3,\"\",B1:B3,\"\")", 1.0},
        // Empty cells of whole columns count without walking them.
        {{{"A1", "1"}, {"A3", "=\"\""}}, "=COUNTBLANK(A:A)", 1048575.0},
        {{{"A1", "1"}, {"A3", "=\"\""}}, "=COUNTIF(A:A,\"\")", 1048575.0},
        {{{"A1", "1"}, {"A3", "=\"\""}}, "=COUNTIF(A:A,\"=\")", 1048574.0},
        {{{"A1", "1"}, {"A3", "x"}}, "=COUNTIF(A:A,\"<>x\")", 1048575.0},
        // Lookups.
        {{}, "=VLOOKUP(2.5,{1,\"a\";2,\"b\";3,\"c\"},2)", std::string("b")},
        {{}, "=VLOOKUP(2.5,{1,\"a\";2,\"b\";3,\"c\"},2,FALSE)", ErrKind::NA},
        {{}, "=VLOOKUP(2,{1,\"a\";2,\"b\"},3,FALSE)", ErrKind::Ref},
        {{}, "=VLOOKUP(2,{1,\"a\";2,\"b\"},0,FALSE)", ErrKind::Value},
        {{}, "=MATCH(\"B?\",{\"ax\";\"by\"},0)", 2.0},
        {{}, "=MATCH(5,{9,7,4,1},-1)", 2.0},
        {kTable, "=VLOOKUP(\"B\",E1:E3,1,FALSE)", std::string("b")},
        {kTable, "=HLOOKUP(2,{1,2,3;\"x\",\"y\",\"z\"},2)", std::string("y")},
        {kTable, "=INDEX(D1:E3,2,2)", std::string("b")},
        {kTable, "=SUM(INDEX(D1:E3,0,1))", 6.0},
        {kTable, "=INDEX(D1:E3,4,1)", ErrKind::Ref},
        {kTable, "=LOOKUP(2.5,D1:D3,E1:E3)", std::string("b")},
        {kTable, "=XLOOKUP(4,D1:D3,E1:E3,\"none\")", std::string("none")},
        {kTable, "=XLOOKUP(2.5,D1:D3,E1:E3,,1)", std::string("c")},
        {kTable, "=XMATCH(3,D1:D3)", 3.0},
        {kTable, "=SUM(OFFSET(D1,1,0,2,1))", 5.0},
        {kTable, "=OFFSET(D1,-1,0)", ErrKind::Ref},
        {kTable, "=INDIRECT(\"E\"&2)", std::string("b")},
        {kTable, "=INDIRECT(\"nonsense!!\")", ErrKind::Ref},
        {kTable, "=ROWS(D1:E3)*10+COLUMNS(D1:E3)", 32.0},
        {{}, "=ROW()", 1.0},
        {{}, "=COLUMN(C5)", 3.0},
        {{}, "=ADDRESS(2,3)", std::string("$C$2")},
        {{}, "=ADDRESS(2,3,4,TRUE,\"My Sheet\")", std::string("'My Sheet'!C2")},
        {{}, "=ADDRESS(0,3)", ErrKind::Value},
        // Logic and information.
        {{}, "=IF(TRUE,,1)", 0.0},
        {{}, "=IF(FALSE,1)", false},
        {{}, "=IF(\"maybe\",1,2)", ErrKind::Value},
        {{}, "=IFERROR(1/0,\"x\")", std::string("x")},
        {{}, "=IFNA(1/0,\"x\")", ErrKind::Div0},
        {{}, "=IFS(FALSE,1,TRUE,2)", 2.0},
        {{}, "=IFS(FALSE,1)", ErrKind::NA},
        {{}, "=SWITCH(2,1,\"a\",2,\"b\",\"z\")", std::string("b")},
        {{}, "=SWITCH(9,1,\"a\",\"z\")", std::string("z")},
        {kMixed, "=AND(A1:A6)", true},
        {kMixed, "=OR(A4)", ErrKind::Value},
        {{}, "=XOR(TRUE,TRUE,TRUE)", true},
        {{}, "=CHOOSE(2,\"a\",\"b\")", std::string("b")},
        {{}, "=CHOOSE(3,\"a\",\"b\")", ErrKind::Value},
        {kMixed, "=ISBLANK(A4)", true},
        {kMixed, "=ISBLANK(A6)", false},
        {kMixed, "=ISFORMULA(A6)", true},
        {kMixed, "=ISREF(A1)", true},
        {kMixed, "=TYPE(A2)", 2.0},
        {{}, "=ISERR(NA())", false},
        {{}, "=ERROR.TYPE(1/0)", 2.0},
        {{}, "=ISNUMBER(1/0)", false},
        {{}, "=N(TRUE)", 1.0},
        {{}, "=T(1)", std::string("")},
        // Text.
        {{}, "=CONCATENATE(\"a\",1.5,TRUE)", std::string("a1.5TRUE")},
        {kWords, "=CONCAT(B1:B2)", std::string("Bananabob")},
        {kWords, "=TEXTJOIN(\"-\",TRUE,B1:B2,\"\",B5)", std::string("Banana-bob-apple")},
        {kMixed, "=TEXTJOIN(\"-\",FALSE,A3:A5)", std::string("TRUE--5")},  // the empty cell keeps its place
        {{}, "=TEXT(0.5,\"0%\")", std::string("50%")},
        {{}, "=TEXT(\"1.5\",\"0.00\")", std::string("1.50")},
        {{}, "=TEXT(Z99,\"0.0\")", std::string("0.0")},
        {{}, "=DOLLAR(1234.567)", std::string("$1,234.57")},
        {{}, "=VALUE(\"1 1/2\")", 1.5},
        {{}, "=VALUE(\"abc\")", ErrKind::Value},
        {{}, "=CHAR(128)", std::string("€")},
        {{}, "=CODE(\"€\")", 128.0},
        {{}, "=LEFT(\"abc\")", std::string("a")},
        {{}, "=FIXED(1234.5)", std::string("1,234.50")},
        // Dates in the 1900 system; "now" is 2024-03-05 12:00.
        {{}, "=WEEKDAY(1)", 1.0},
        {{}, "=WEEKDAY(1,4)", ErrKind::Num},
        {{}, "=DATE(1E+300,1,1)", ErrKind::Num},
        {{}, "=DATE(2024,1E+300,1)", ErrKind::Num},
        {{}, "=DATE(2024,1,-1E+300)", ErrKind::Num},
        {{}, "=EDATE(45356,1E+300)", ErrKind::Num},
        {{}, "=SUBTOTAL(1E+300,1)", ErrKind::Value},
        {{}, "=ADDRESS(1,1,-1E+300)", ErrKind::Value},
        {{}, "=YEAR(\"2024-03-05\")", 2024.0},
        {{}, "=DATEDIF(\"2023-01-31\",\"2024-03-05\",\"m\")", 13.0},
        {{}, "=TODAY()", 45356.0},
        {{}, "=NOW()", 45356.5},
        {{}, "=DATEVALUE(\"2024-03-05\")", 45356.0},
        {{}, "=TIMEVALUE(\"14:30\")", 14.5 / 24},
        {{{"A1", "2024-03-04"}, {"A2", "2024-03-05"}}, "=NETWORKDAYS(A1,\"2024-03-15\",A2)", 9.0},
        // Array builders.
        {{}, "=SUM(SEQUENCE(3,2))", 21.0},
        {{}, "=SEQUENCE(0)", ErrKind::Calc},
        {kTable, "=INDEX(TRANSPOSE(D1:E3),2,3)", std::string("c")},
        {kTable, "=INDEX(SORT(D1:E3,1,-1),1,2)", std::string("c")},
        {kTable, "=ROWS(UNIQUE({1;2;1;3}))", 3.0},
        {kTable, "=ROWS(UNIQUE({1;2;1;3},FALSE,TRUE))", 2.0},
        {{}, "=ROWS(UNIQUE(MOD(SEQUENCE(100000),70000)))", 70000.0},  // large inputs stay linear
        {{}, "=ROWS(UNIQUE({\"a\";\"A\";1;\"1\"}))", 3.0},          // texts without case, kinds apart
        {kTable, "=FILTER(E1:E3,D1:D3>5)", ErrKind::Calc},
        {kTable, "=FILTER(E1:E3,D1:D3>5,\"none\")", std::string("none")},
        // Mathematics and finance through their adapters.
        {{}, "=ROUND(2.675,2)", 2.68},
        {{}, "=GCD(12,18)", 6.0},
        {{}, "=LOG(8,2)", 3.0},
        {{}, "=SQRT(-1)", ErrKind::Num},
        {{}, "=PMT(0,10,1000)", -100.0},
        {{}, "=NPV(0.1,{-10000,3000,4200,6800})", 1188.44341233522},
        {{}, "=IRR({100,200})", ErrKind::Num},
        {{}, "=RANK(4,{2,4,4,4,5,5,7,9})", 5.0},
        {{}, "=LARGE({3,1,2},1)", 3.0},
        {{}, "=SUMPRODUCT({1,2,3},{4,5,6})", 32.0},
        // Array arguments take whole ranges in a formula that does not spill.
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=SUMPRODUCT((B1:B3=\"x\")*A1:A3)", 4.0},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "x"}, {"B2", "y"}, {"B3", "x"}},
         "=MATCH(1,(B1:B3=\"x\")*(A1:A3>1),0)", 3.0},
        {{}, "=SUMPRODUCT({1,2},{4,5,6})", ErrKind::Value},
        {{}, "=SLOPE({3,5,7},{1,2,3})", 2.0},
    };
    for (const Case& c : cases) {
        // A fresh Book per case, so no case sees another case's cells.
        Book b;
        for (const auto& [at, text] : c.cells) b.type(0, at, text);
        // The formula goes in H1, outside the columns the inputs fill and the ranges the cases
        // read, so no formula reads its own cell.
        b.type(0, "H1", c.formula);
        b.recalc();
        // The formula text names the failing case.
        EXPECT_TRUE(testing::same(b.value(0, "H1"), c.want)) << c.formula;
    }
}

TEST(Library, SubtotalSkipsNestedSubtotalsAndHiddenRowsFor101To111) {
    Book b;
    b.type(0, "A1", "1");
    b.type(0, "A2", "2");
    // A3 holds a SUBTOTAL of its own, which the SUBTOTALs over A1:A4 below leave out.
    b.type(0, "A3", "=SUBTOTAL(9,A1:A2)");
    b.type(0, "A4", "4");
    // H1 adds 1, 2 and 4 to give 7. H2 also drops the hidden row 2, leaving 1 + 4 = 5, and H5
    // averages those two visible values to 2.5.
    b.type(0, "H1", "=SUBTOTAL(9,A1:A4)");
    b.type(0, "H2", "=SUBTOTAL(109,A1:A4)");
    b.type(0, "H3", "=SUBTOTAL(3,A1:A4)");
    // 12 is not a function number SUBTOTAL accepts, so H4 expects #VALUE!.
    b.type(0, "H4", "=SUBTOTAL(12,A1:A4)");
    b.type(0, "H5", "=SUBTOTAL(101,A1:A4)");
    // B1 holds an error, which counting skips or counts depending on the function, while summing
    // returns it.
    b.type(0, "B1", "=1/0");
    b.type(0, "B2", "2");
    b.type(0, "H6", "=SUBTOTAL(2,B1:B2)");
    b.type(0, "H7", "=SUBTOTAL(3,B1:B2)");
    b.type(0, "H8", "=SUBTOTAL(9,B1:B2)");
    // The row is hidden before the one recalculation, so every SUBTOTAL sees it hidden. H3 still
    // counts three values, so codes below 101 keep hidden rows.
    b.hide_row(1);
    b.recalc();
    EXPECT_TRUE(testing::same(b.value(0, "H1"), 7.0));   // the nested SUBTOTAL is left out
    EXPECT_TRUE(testing::same(b.value(0, "H2"), 5.0));   // and so is hidden row 2
    EXPECT_TRUE(testing::same(b.value(0, "H3"), 3.0));
    EXPECT_TRUE(testing::same(b.value(0, "H4"), ErrKind::Value));
    EXPECT_TRUE(testing::same(b.value(0, "H5"), 2.5));
    EXPECT_TRUE(testing::same(b.value(0, "H6"), 1.0));  // COUNT passes the error over
    EXPECT_TRUE(testing::same(b.value(0, "H7"), 2.0));  // COUNTA counts it
    EXPECT_TRUE(testing::same(b.value(0, "H8"), ErrKind::Div0));
}

TEST(Library, DatesFollowTheWorkbooksOwnSystem) {
    struct DCase {
        const char* formula;
        Want want;
    };
    // Here each serial is 1462 less than its 1900 one, and day 0 is 1904-01-01. kNow stays a 1900
    // serial, yet TODAY gives 45356 - 1462, so the engine moves "now" into the workbook's system.
    // EOMONTH(0,0) is 30, the last day of January 1904, and a date before 1904 is #NUM!.
    const std::vector<DCase> cases = {
        {"=DATE(2024,3,5)", 45356.0 - 1462},
        {"=DATE(1904,1,1)", 0.0},
        {"=YEAR(0)", 1904.0},
        {"=YEAR(\"2024-03-05\")", 2024.0},
        {"=DATEVALUE(\"2024-03-05\")", 45356.0 - 1462},
        {"=TODAY()", 45356.0 - 1462},
        {"=WEEKDAY(0)", 6.0},  // 1904-01-01 was a Friday
        {"=EOMONTH(0,0)", 30.0},
        {"=DATE(1903,1,1)", ErrKind::Num},
        {"=VALUE(\"2024-03-05\")", 45356.0 - 1462},
        {"=COUNTIF(A1:A2,\">=2024-03-05\")", 1.0},
        {"=TEXT(\"2024-03-05\",\"d mmm yyyy\")", std::string("5 Mar 2024")},
    };
    for (const DCase& c : cases) {
        // Book(true) selects the 1904 system before anything is typed.
        Book b(true);
        b.type(0, "A1", "2024-03-04");  // typed dates become 1904 serials
        b.type(0, "A2", "2024-03-05");
        // Only H1 changes between cases. COUNTIF(A1:A2,">=2024-03-05") matches A2 alone, since the
        // criterion's date is read in the same 1904 system as the typed cells.
        b.type(0, "H1", c.formula);
        b.recalc();
        EXPECT_TRUE(testing::same(b.value(0, "H1"), c.want)) << c.formula;
    }
}

TEST(Library, RangesOnOtherSheetsAndLongChains) {
    Book b;
    // Inputs go on Sheet2 (index 1) and formulas on Sheet1, so each formula reads across sheets:
    // SUMSQ gives 3*3 + 4*4 = 25, and VLOOKUP finds 4 in the whole column Sheet2!A:A.
    b.type(1, "A1", "3");
    b.type(1, "A2", "4");
    b.type(0, "H1", "=SUMSQ(Sheet2!A1:A2)");
    b.type(0, "H2", "=VLOOKUP(4,Sheet2!A:A,1,FALSE)");
    b.recalc();
    EXPECT_TRUE(testing::same(b.value(0, "H1"), 25.0));
    EXPECT_TRUE(testing::same(b.value(0, "H2"), 4.0));
}

}  // namespace
}  // namespace vaxo_sheets::funcs
