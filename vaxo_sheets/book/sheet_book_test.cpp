/*
 * Drives SheetBook through its public calls with a clock fixed at noon, then checks the results
 * through info JSON, display text, cell inputs and the workbook model. The tests cover a blank
 * book, edits with undo and redo, refused input, error explanations, typed dates and the styles
 * version, and save/open round trips. Further tests cover sheet-name rules and renames, validation
 * rules, the 1904 date system, oversized input, grid cells and layout JSON, row and column
 * formats, and sheet tabs. Several helpers build a model::Workbook or a tiny package by hand and
 * wrap it in a new SheetBook, so each test starts from an exact sheet XML.
 */
#include "vaxo_sheets/book/sheet_book.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_core/xml/xml.h"
#include "vaxo_sheets/xlsx/testing/tiny_book.h"

namespace vaxo_sheets::book {
namespace {

using nlohmann::json;

// 2024-03-05 12:00 local time as milliseconds.
constexpr double kNoonMs = (45356.5 - 25569) * 86400000.0;

// The clock always returns kNoonMs, so now_serial is (45356.5 − 25569) × 86,400,000 / 86,400,000 +
// 25569 = 45356.5.
SheetBook fixed_book() { return SheetBook([] { return kNoonMs; }); }

// The constructor's reset clears the modified flag, so a fresh book is unmodified and has nothing
// to undo or redo. Its first format entry is the default Calibri 11.
TEST(SheetBookTest, BlankWorkbook) {
    SheetBook b = fixed_book();
    const json info = json::parse(b.info());
    ASSERT_EQ(info["sheets"].size(), 1u);
    EXPECT_EQ(info["sheets"][0]["name"], "Sheet1");
    EXPECT_EQ(info["sheets"][0]["state"], "visible");
    EXPECT_EQ(info["sheets"][0]["kind"], "sheet");
    EXPECT_FALSE(info["sheets"][0].contains("tab"));
    EXPECT_EQ(info["active"], 0);
    EXPECT_EQ(info["macros"], false);
    EXPECT_EQ(info["modified"], false);
    EXPECT_EQ(info["undo"], false);
    EXPECT_EQ(info["redo"], false);
    EXPECT_DOUBLE_EQ(b.now_serial(), 45356.5);
    const json styles = json::parse(b.styles());
    ASSERT_GE(styles.size(), 1u);
    EXPECT_EQ(styles[0]["font"], "Calibri");
    EXPECT_EQ(styles[0]["size"], 11);
}

// Three successful set_cell calls make edits() equal 3. The first undo puts A1 back to 2, so B1
// shows 20 again. The second undo removes the formula, and redo restores it and recalculates.
TEST(SheetBookTest, EditsRecalculateAndUndo) {
    SheetBook b = fixed_book();
    ASSERT_TRUE(b.set_cell(0, 0, 0, "2").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 1, "=A1*10").ok());
    EXPECT_EQ(b.display(0, 0, 1), "20");
    ASSERT_TRUE(b.set_cell(0, 0, 0, "3").ok());
    EXPECT_EQ(b.display(0, 0, 1), "30");
    EXPECT_TRUE(b.modified());
    EXPECT_EQ(b.edits(), 3u);

    ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.display(0, 0, 1), "20");
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.cell_input(0, 0, 1), "");
    ASSERT_TRUE(b.redo());
    EXPECT_EQ(b.cell_input(0, 0, 1), "=A1*10");
    EXPECT_EQ(b.display(0, 0, 1), "20");
    const json info = json::parse(b.info());
    EXPECT_EQ(info["undo"], true);
    EXPECT_EQ(info["redo"], true);
}

// A formula that cannot be parsed fails inside write_input, before commit, so nothing is recorded.
// Sheet 3 does not exist in a one-sheet book, so editable refuses it.
TEST(SheetBookTest, RefusedEditRecordsNothing) {
    SheetBook b = fixed_book();
    const auto bad = b.set_cell(0, 0, 0, "=1+");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message().rfind("That formula can't be read: ", 0), 0u);
    EXPECT_FALSE(b.modified());
    EXPECT_FALSE(b.undo());
    EXPECT_EQ(b.set_cell(3, 0, 0, "1").message(), "This sheet can't be edited.");
}

// explain answers only for error values: an absent cell and an out-of-range sheet both give "".
TEST(SheetBookTest, ErrorsExplainThemselves) {
    SheetBook b = fixed_book();
    ASSERT_TRUE(b.set_cell(0, 0, 0, "=1/0").ok());
    EXPECT_EQ(b.display(0, 0, 0), "#DIV/0!");
    EXPECT_EQ(b.explain(0, 0, 0).rfind("Dividing by zero", 0), 0u);
    EXPECT_EQ(b.explain(0, 5, 5), "");
    EXPECT_EQ(b.explain(9, 0, 0), "");
}

// Typing a date adds a yyyy-mm-dd cell format, growing the format table from one entry to two.
// set_cell notices the growth and passes it to commit as a styles change.
TEST(SheetBookTest, TypedDateGetsFormatAndNewStylesVersion) {
    SheetBook b = fixed_book();
    const auto before = b.styles_version();
    ASSERT_TRUE(b.set_cell(0, 1, 1, "2024-03-05").ok());
    EXPECT_EQ(b.format_code(0, 1, 1), "yyyy-mm-dd");
    EXPECT_EQ(b.display(0, 1, 1), "2024-03-05");
    EXPECT_GT(b.styles_version(), before);
    EXPECT_EQ(json::parse(b.styles()).size(), 2u);
}

// snapshot serialises without touching the modified flag, while save clears it. The reopened book
// starts unmodified because open goes through reset, and touch() sets the flag by hand.
TEST(SheetBookTest, SaveAndOpenRoundTrip) {
    SheetBook b = fixed_book();
    ASSERT_TRUE(b.set_cell(0, 0, 0, "hello").ok());
    ASSERT_TRUE(b.set_cell(0, 1, 0, "1.5").ok());
    ASSERT_TRUE(b.set_cell(0, 2, 0, "=A2*2").ok());
    auto snap = b.snapshot();
    ASSERT_TRUE(snap.ok()) << snap.message();
    EXPECT_TRUE(b.modified());
    auto bytes = b.save();
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    EXPECT_FALSE(b.modified());

    SheetBook c = fixed_book();
    ASSERT_TRUE(c.open(*bytes).ok());
    EXPECT_EQ(c.display(0, 0, 0), "hello");
    EXPECT_EQ(c.display(0, 2, 0), "3");
    EXPECT_EQ(c.cell_input(0, 2, 0), "=A2*2");
    EXPECT_FALSE(c.modified());
    c.touch();
    EXPECT_TRUE(c.modified());
}

// The junk bytes fail in the package reader, so open returns before reset. Both the typed value
// and the modified flag from the earlier edit survive.
TEST(SheetBookTest, FailedOpenKeepsTheWorkbook) {
    SheetBook b = fixed_book();
    ASSERT_TRUE(b.set_cell(0, 0, 0, "kept").ok());
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    const auto opened = b.open(junk);
    ASSERT_FALSE(opened.ok());
    // The package reader's own sentence.
    EXPECT_NE(opened.message().find("ZIP"), std::string::npos) << opened.message();
    EXPECT_EQ(b.display(0, 0, 0), "kept");
    EXPECT_TRUE(b.modified());
}

// Each name is checked against a book holding only Sheet1, with except = 0 so that Sheet1's own
// name is no clash. Length counts UTF-8 characters, so 32 letters fail while 31 pass, and the
// five-byte été passes.
TEST(SheetNames, Rules) {
    SheetBook b = fixed_book();
    const struct {
        const char* name;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"", "A sheet needs a name."},
        {"a/b", "A sheet name can't hold any of these: : \\ / ? * [ ]"},
        {"x[1]", "A sheet name can't hold any of these: : \\ / ? * [ ]"},
        {"history", "Excel keeps the name History for itself."},
        {"'quoted", "A sheet name can't start or end with an apostrophe."},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", "A sheet name can be 31 characters at most."},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", nullptr},
        {"\xC3\xA9t\xC3\xA9", nullptr},  // été: characters, not bytes, count
        {"SHEET1", nullptr},             // its own name in another case
    };
    for (const auto& c : cases) {
        const auto r = check_sheet_name(b.workbook(), c.name, 0);
        if (c.message) {
            EXPECT_EQ(r.ok() ? std::string("ok") : r.message(), c.message) << c.name;
        } else {
            EXPECT_TRUE(r.ok()) << c.name << ": " << r.message();
        }
    }
    // With except = 5, an index no sheet has, "sheet1" clashes with Sheet1 regardless of case.
    EXPECT_EQ(check_sheet_name(b.workbook(), "sheet1", 5).message(), "Another sheet already has that name.");
}

// A name starting with a digit is quoted in formulas. Undo restores the cell input and the stored
// formula text; step_history refreshes that text because the names differ after the step. A colon
// is refused.
TEST(RenameSheet, RewritesEveryPlaceThatNamesIt) {
    SheetBook b = fixed_book();
    ASSERT_TRUE(b.set_cell(0, 0, 0, "5").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 1, "=Sheet1!A1+1").ok());
    ASSERT_TRUE(b.rename_sheet(0, "2024").ok());
    EXPECT_EQ(b.cell_input(0, 0, 1), "='2024'!A1+1");
    EXPECT_EQ(b.display(0, 0, 1), "6");
    EXPECT_EQ(json::parse(b.info())["sheets"][0]["name"], "2024");
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.workbook().sheets[0].name, "Sheet1");
    EXPECT_EQ(b.cell_input(0, 0, 1), "=Sheet1!A1+1");
    EXPECT_EQ(b.workbook().formulas.back().text, "Sheet1!A1+1");
    EXPECT_FALSE(b.rename_sheet(0, "a:b").ok());
}

// The defined name, conditional-format formula, validation formula and hyperlinks are placed by
// hand so that rename must rewrite each reference to Sheet1. Rename must also rewrite the sheet
// entry in workbook.xml, while the link to Other stays as it is.
TEST(RenameSheet, NamesRulesValidationAndLinks) {
    model::Workbook wb = fixed_book().workbook();
    wb.names.push_back({"Total", std::nullopt, "Sheet1!$A$1:$A$3", {}});
    auto tree = vaxo_core::xml::parse(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/>"
        "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\"><formula>Sheet1!A1&gt;1</formula>"
        "</cfRule></conditionalFormatting>"
        "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"B1\"><formula1>Sheet1!$A$1:$A$3"
        "</formula1></dataValidation></dataValidations>"
        "<hyperlinks><hyperlink ref=\"C1\" location=\"Sheet1!A1\"/><hyperlink ref=\"D1\" location=\"Other!A1\"/>"
        "</hyperlinks></worksheet>");
    ASSERT_TRUE(tree.ok());
    wb.sheets[0].xml = tree.value();
    SheetBook d(std::move(wb), [] { return kNoonMs; });
    ASSERT_TRUE(d.rename_sheet(0, "My Data").ok());
    const model::Workbook& out = d.workbook();
    EXPECT_EQ(out.names[0].formula, "'My Data'!$A$1:$A$3");
    const auto* cf = out.sheets[0].xml.root.find("formula");
    ASSERT_TRUE(cf);
    // The &gt; in the source XML reads back as >.
    EXPECT_EQ(cf->text(), "'My Data'!A1>1");
    const auto* f1 = out.sheets[0].xml.root.find("formula1");
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1->text(), "'My Data'!$A$1:$A$3");
    std::vector<const vaxo_core::xml::Element*> links;
    out.sheets[0].xml.root.find_all("hyperlink", links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(*links[0]->attr("location"), "'My Data'!A1");
    EXPECT_EQ(*links[1]->attr("location"), "Other!A1");
    const auto* sheet_entry = out.workbook_xml.root.find("sheet");
    ASSERT_TRUE(sheet_entry);
    EXPECT_EQ(*sheet_entry->attr("name"), "My Data");
}

}  // namespace
}  // namespace vaxo_sheets::book

namespace vaxo_sheets::book {
namespace {

// A sheet carrying the validation rules of the cases below, one per column.
SheetBook validated_book() {
    // Copies the blank workbook out of a temporary SheetBook, then replaces its sheet XML with one
    // validation rule per column, A to G.
    model::Workbook wb = SheetBook([] { return kNoonMs; }).workbook();
    auto tree = vaxo_core::xml::parse(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/>"
        "<dataValidations count=\"6\">"
        "<dataValidation type=\"list\" sqref=\"A1:A10\"><formula1>\"Red, Green ,Blue\"</formula1></dataValidation>"
        "<dataValidation type=\"whole\" operator=\"between\" sqref=\"B1\"><formula1>1</formula1>"
        "<formula2>10</formula2></dataValidation>"
        "<dataValidation type=\"decimal\" operator=\"greaterThan\" sqref=\"C1\" error=\"Positive please.\">"
        "<formula1>0</formula1></dataValidation>"
        "<dataValidation type=\"textLength\" operator=\"lessThanOrEqual\" sqref=\"D1\"><formula1>3</formula1>"
        "</dataValidation>"
        "<dataValidation type=\"whole\" errorStyle=\"warning\" sqref=\"E1\"><formula1>1</formula1>"
        "<formula2>2</formula2></dataValidation>"
        "<dataValidation type=\"date\" operator=\"greaterThanOrEqual\" sqref=\"F1\">"
        "<formula1>DATE(2024,1,1)</formula1></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"G1\"><formula1>$H$1:$H$2</formula1></dataValidation>"
        "</dataValidations></worksheet>");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(tree.ok());
    wb.sheets[0].xml = tree.value();
    return SheetBook(std::move(wb), [] { return kNoonMs; });
}

// H1 and H2 are filled first, because the G1 list rule takes its choices from $H$1:$H$2.
TEST(Validation, StopRulesRefuseTypedValues) {
    SheetBook b = validated_book();
    ASSERT_TRUE(b.set_cell(0, 0, 7, "yes").ok());
    ASSERT_TRUE(b.set_cell(0, 1, 7, "no").ok());
    const struct {
        std::uint32_t row, col;
        const char* text;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {0, 0, "green", nullptr},
        {0, 0, "Purple", "Pick one of the choices in the list: Red, Green, Blue"},
        {5, 0, "Blue", nullptr},
        {0, 0, "=\"Purple\"", nullptr},  // formulas are not checked
        {0, 0, "", nullptr},
        {0, 1, "7", nullptr},
        {0, 1, "11", "This cell only takes whole numbers in the allowed range."},
        {0, 1, "2.5", "This cell only takes whole numbers in the allowed range."},
        {0, 1, "abc", "This cell only takes whole numbers in the allowed range."},
        {0, 2, "-1", "Positive please."},
        {0, 2, "0.5", nullptr},
        {0, 3, "abcd", "This text is too long or too short for this cell."},
        {0, 3, "\xC3\xA9t\xC3\xA9", nullptr},  // three characters
        {0, 4, "99", nullptr},                 // a warning rule lets it through
        {0, 5, "2023-12-31", "This cell only takes dates or times in the allowed range."},
        {0, 5, "2024-01-01", nullptr},
        {0, 6, "YES", nullptr},
        {0, 6, "maybe", "Pick one of the choices in the list: yes, no"},
        {3, 3, "anything at all", nullptr},  // no rule here
    };
    // List matching ignores case and trims spaces around entries, as "green", "YES" and the tidy
    // message show. A6 lies inside A1:A10. Formulas, empty text, warning rules and cells outside
    // any rule are all let through, and a rule's error attribute replaces the default sentence.
    for (const auto& c : cases) {
        const auto r = b.set_cell(0, c.row, c.col, c.text);
        if (c.refusal) {
            EXPECT_EQ(r.ok() ? std::string("accepted") : r.message(), c.refusal) << c.text;
        } else {
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.message();
        }
    }
}

// In the 1904 system serials are 1462 days smaller, so 2024-03-05 is stored as 45356 − 1462 =
// 43894. Display, cell_input and TEXT still show calendar dates.
TEST(Dates1904, TypedDatesAndDisplayUseTheWorkbookSystem) {
    model::Workbook wb = SheetBook([] { return kNoonMs; }).workbook();
    wb.date1904 = true;
    SheetBook b(std::move(wb), [] { return kNoonMs; });
    ASSERT_TRUE(b.set_cell(0, 0, 0, "2024-03-05").ok());
    EXPECT_EQ(b.workbook().sheets[0].cell(0, 0)->value, Value::number(45356 - 1462));
    EXPECT_EQ(b.display(0, 0, 0), "2024-03-05");
    EXPECT_EQ(b.cell_input(0, 0, 0), "2024-03-05");
    ASSERT_TRUE(b.set_cell(0, 1, 0, "=A1+1").ok());
    ASSERT_TRUE(b.set_cell(0, 1, 1, "=TEXT(A1+1,\"yyyy-mm-dd\")").ok());
    EXPECT_EQ(b.display(0, 1, 1), "2024-03-06");
}

}  // namespace
}  // namespace vaxo_sheets::book

namespace vaxo_sheets::book {
namespace {

// 100,000 nested parentheses, a sum of 20,000 ones (2 + 2 × 19,999 = 40,000 characters) and
// positions one past the last row or column must each be refused. Each refusal must be a sentence
// ending in a full stop, and none of them may mark the book modified.
TEST(Hostile, HugeAndDeepInputIsRefusedWithASentence) {
    SheetBook b([] { return kNoonMs; });
    const std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
    std::string wide = "=1";
    while (wide.size() < 40000) wide += "+1";
    const struct {
        std::string text;
        std::uint32_t row, col;
    } cases[] = {
        {deep, 0, 0},
        {wide, 0, 0},
        {"1", kMaxRows, 0},
        {"1", 0, kMaxCols},
    };
    for (const auto& c : cases) {
        const auto r = b.set_cell(0, c.row, c.col, c.text);
        ASSERT_FALSE(r.ok()) << c.text.substr(0, 20);
        EXPECT_EQ(r.message().back(), '.') << r.message();
    }
    EXPECT_FALSE(b.modified());
    // The last cell of the sheet is fine, and costs no giant allocation
    // beyond the row index.
    ASSERT_TRUE(b.set_cell(0, kMaxRows - 1, kMaxCols - 1, "=1+1").ok());
    EXPECT_EQ(b.display(0, kMaxRows - 1, kMaxCols - 1), "2");
    ASSERT_TRUE(b.undo());
    // After undo there are no used rows, so the far-away cell leaves no stored row behind.
    EXPECT_EQ(b.workbook().sheets[0].used_rows(), 0u);
}

}  // namespace
}  // namespace vaxo_sheets::book

namespace vaxo_sheets::book {
namespace {

// The sheet XML sets a frozen pane, default sizes, a custom-width run, a hidden column, an
// autofilter with one filtered column and a merge. The typed cells are a number, a percent, text,
// an error and a boolean.
TEST(Grid, CellsAndLayout) {
    model::Workbook wb = SheetBook([] { return kNoonMs; }).workbook();
    auto tree = vaxo_core::xml::parse(
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetViews><sheetView showGridLines=\"0\" workbookViewId=\"0\">"
        "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" state=\"frozen\"/></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"18\" defaultColWidth=\"10\"/>"
        "<cols><col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/><col min=\"5\" max=\"5\" hidden=\"1\"/></cols>"
        "<sheetData/><autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"><filters><filter val=\"x\"/></filters>"
        "</filterColumn></autoFilter><mergeCells count=\"1\"><mergeCell ref=\"D4:E5\"/></mergeCells></worksheet>");
    ASSERT_TRUE(tree.ok());
    wb.sheets[0].xml = tree.value();
    wb.sheets[0].tab_color = "ff00aa11";
    SheetBook b(std::move(wb), [] { return kNoonMs; });
    ASSERT_TRUE(b.set_cell(0, 0, 0, "1.5").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 1, "50%").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 2, "text").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 3, "=1/0").ok());
    ASSERT_TRUE(b.set_cell(0, 5, 0, "TRUE").ok());

    // Each entry follows the header's eight-field layout. Here kind is 1 for the numbers, 0 for
    // text and 2 for the error. Only 1.5 has a General number; 50% does not, because typing a
    // percent gives the cell a percent format.
    const json cells = json::parse(b.cells(0, 0, 0, 10, 3));
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0], json::parse(R"([0,0,"1.5",0,1,null,1.5,null])"));
    EXPECT_EQ(cells[1][2], "50%");
    EXPECT_EQ(cells[1][4], 1);
    EXPECT_TRUE(cells[1][6].is_null());  // not General
    EXPECT_EQ(cells[2][4], 0);
    EXPECT_EQ(cells[3][2], "#DIV/0!");
    EXPECT_EQ(cells[3][4], 2);
    EXPECT_EQ(cells[4][0], 5);
    // Both range ends are inclusive, so columns 1..2 of row 0 give two cells. A sheet index past
    // the end gives an empty array.
    EXPECT_EQ(json::parse(b.cells(0, 0, 1, 0, 2)).size(), 2u);
    EXPECT_EQ(json::parse(b.cells(7, 0, 0, 5, 5)).size(), 0u);

    const json layout = json::parse(b.layout(0));
    // Column runs become zero-based inclusive [first, last, width, hidden]: XML min 2 max 3
    // becomes 1..2, and the hidden column E becomes 4..4.
    EXPECT_EQ(layout["cols"], json::parse("[[1,2,140,false],[4,4,59,true]]"));
    EXPECT_EQ(layout["defCol"], 70);
    EXPECT_EQ(layout["defRow"], 24);
    // Merges and the filter are zero-based [r0, c0, r1, c1]: D4:E5 gives [3,3,4,4] and A1:C9 gives
    // [0,0,8,2], followed by the list of filtered columns.
    EXPECT_EQ(layout["merges"], json::parse("[[3,3,4,4]]"));
    EXPECT_EQ(layout["frozenRows"], 2);
    EXPECT_EQ(layout["frozenCols"], 1);
    EXPECT_EQ(layout["grid"], false);
    // The last typed cells are at row 5 and column 3, zero-based, giving 6 used rows and 4 used
    // columns. The ARGB tab colour loses its leading alpha pair and is upper-cased.
    EXPECT_EQ(layout["usedRows"], 6);
    EXPECT_EQ(layout["usedCols"], 4);
    EXPECT_EQ(layout["tab"], "00AA11");
    EXPECT_EQ(layout["filter"], json::parse("[0,0,8,2,[1]]"));

    // Clearing row 0 leaves only B1, which keeps its percent format and so stays a record with
    // empty text. Undo brings all four cells back.
    ASSERT_TRUE(b.clear(0, 0, 0, 0, 16383).ok());
    const json after = json::parse(b.cells(0, 0, 0, 0, 16383));
    ASSERT_EQ(after.size(), 1u);  // the percent cell keeps its format
    EXPECT_EQ(after[0][2], "");
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(json::parse(b.cells(0, 0, 0, 0, 16383)).size(), 4u);
}

// A date-formatted column B, percent columns D:E, a percent row 3 and a
// row 4 whose "s" lacks customFormat (so it formats nothing). F3 and B8 are
// explicit General cells inside the percent row and the date column; G3 and
// D8 repeat their row's or column's format and so are no different from
// absent cells.
SheetBook formatted_rows_and_columns() {
    // XML rows and columns are one-based, so row r="3" is row index 2 and col min="2" is column
    // index 1 in the calls below.
    xlsx::testing::TinyBook tiny;
    tiny.extra_rels = {{"styles", "styles.xml"}};
    tiny.parts["xl/styles.xml"] =
        std::string("<styleSheet xmlns=\"") + xlsx::testing::kMain +
        "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"10\" applyNumberFormat=\"1\"/></cellXfs>"
        "</styleSheet>";
    tiny.parts["xl/worksheets/sheet1.xml"] =
        std::string("<worksheet xmlns=\"") + xlsx::testing::kMain +
        "\"><cols><col min=\"2\" max=\"2\" width=\"12\" style=\"1\" customWidth=\"1\"/>"
        "<col min=\"4\" max=\"5\" width=\"9\" style=\"2\"/></cols><sheetData>"
        "<row r=\"3\" s=\"2\" customFormat=\"1\"><c r=\"A3\"><v>1</v></c><c r=\"F3\" s=\"0\"/><c r=\"G3\" s=\"2\"/></row>"
        "<row r=\"4\" s=\"1\"/>"
        "<row r=\"8\"><c r=\"B8\" s=\"0\"/><c r=\"D8\" s=\"2\"/></row></sheetData></worksheet>";
    SheetBook b([] { return kNoonMs; });
    const auto opened = b.open(tiny.bytes());
    // EXPECT rather than ASSERT because the helper returns a value.
    EXPECT_TRUE(opened.ok()) << opened.message();
    return b;
}

// A cell in row index 2 takes that row's percent even inside the date column. Row index 3 applies
// nothing because its style lacks customFormat. An explicit General cell overrides its column, so
// 45000 shows raw there, while under m/d/yyyy it shows as 3/15/2023.
TEST(RowAndColumnFormats, EmptyCellsTakeTheirRowsElseTheirColumnsFormat) {
    SheetBook b = formatted_rows_and_columns();
    struct Typed {
        const char* where;
        std::uint32_t row, col;
        const char* text;
        const char* shown;
    };
    const Typed cases[] = {
        {"date column", 4, 1, "45000", "3/15/2023"},
        {"row beats column", 2, 1, "0.5", "50.00%"},
        {"percent row", 2, 2, "0.25", "25.00%"},
        {"second of a column run", 8, 4, "0.5", "50.00%"},
        {"row without customFormat", 3, 2, "0.5", "0.5"},
        {"explicit General cell in the date column", 7, 1, "45000", "45000"},
        {"nothing formatted", 8, 2, "45000", "45000"},
        {"formula in the date column", 5, 1, "=45000-1", "3/14/2023"},
    };
    for (const Typed& t : cases) {
        ASSERT_TRUE(b.set_cell(0, t.row, t.col, t.text).ok()) << t.where;
        EXPECT_EQ(b.display(0, t.row, t.col), t.shown) << t.where;
    }
    // Absent cells report their position's format: column B gives m/d/yyyy, H3 the percent row, F3
    // its explicit General and column C nothing.
    EXPECT_EQ(b.format_code(0, 100, 1), "m/d/yyyy");  // empty cells report their position's format
    EXPECT_EQ(b.format_code(0, 2, 7), "0.00%");
    EXPECT_EQ(b.format_code(0, 2, 5), "General");
    EXPECT_EQ(b.format_code(0, 100, 2), "General");

    // The typed cells carry the format into the file.
    auto bytes = b.save();
    // After a save and reopen each typed cell still shows the same text, so the inherited format
    // was written onto the cell itself.
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    SheetBook reopened([] { return kNoonMs; });
    ASSERT_TRUE(reopened.open(*bytes).ok());
    for (const Typed& t : cases) EXPECT_EQ(reopened.display(0, t.row, t.col), t.shown) << t.where << " reopened";
}

TEST(RowAndColumnFormats, SpillsShowTheFormatOfWhereTheyLand) {
    SheetBook b = formatted_rows_and_columns();
    // The spill fills 45000..45002 down column B from row index 9, and the spilled cells take the
    // column's date format, so 45001 shows as 3/16/2023.
    ASSERT_TRUE(b.set_cell(0, 9, 1, "=SEQUENCE(3,1,45000)").ok());
    EXPECT_EQ(b.display(0, 10, 1), "3/16/2023");
    EXPECT_EQ(b.display(0, 11, 1), "3/17/2023");
    // Shrinking the spill leaves no stray records behind.
    ASSERT_TRUE(b.set_cell(0, 9, 1, "=SEQUENCE(1,1,45000)").ok());
    // After shrinking to one value only B10 remains stored in the range. Undo restores the
    // three-cell spill.
    EXPECT_EQ(b.display(0, 10, 1), "");
    EXPECT_EQ(json::parse(b.cells(0, 9, 1, 20, 1)).size(), 1u);
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(b.display(0, 11, 1), "3/17/2023");
}

TEST(RowAndColumnFormats, GridListsCellsThatDifferAndLayoutGivesTheRest) {
    SheetBook b = formatted_rows_and_columns();
    const json cells = json::parse(b.cells(0, 0, 0, 20, 10));
    // A3 with its own (General) format, and F3 and B8, which must not show
    // their row's or column's format.
    ASSERT_EQ(cells.size(), 3u) << cells.dump();
    EXPECT_EQ(cells[0][2], "1");
    EXPECT_EQ(cells[1], json::parse(R"([2,5,"",0,0,null,null,null])"));
    EXPECT_EQ(cells[2], json::parse(R"([7,1,"",0,0,null,null,null])"));

    const json layout = json::parse(b.layout(0));
    // rowStyles holds row index 2 with format 2; row index 3 is missing because its style lacks
    // customFormat. colStyles holds B as [1,1,1] and D:E as [3,4,2].
    EXPECT_EQ(layout["rowStyles"], json::parse("[[2,2]]"));
    EXPECT_EQ(layout["colStyles"], json::parse("[[1,1,1],[3,4,2]]"));

    // Clearing a typed value keeps the position's format without a record.
    ASSERT_TRUE(b.set_cell(0, 12, 3, "0.5").ok());
    // D13 lies in percent column D, so after the clear it has no record yet format_code still
    // reports 0.00%.
    ASSERT_TRUE(b.clear(0, 12, 3, 12, 3).ok());
    EXPECT_EQ(json::parse(b.cells(0, 12, 3, 12, 3)).size(), 0u);
    EXPECT_EQ(b.format_code(0, 12, 3), "0.00%");
}

}  // namespace
}  // namespace vaxo_sheets::book

namespace vaxo_sheets::book {
namespace {

// Reads names through info(), so external sheets never appear.
std::vector<std::string> tab_names(const SheetBook& b) {
    std::vector<std::string> names;
    const json info = json::parse(b.info());
    for (const auto& s : info["sheets"]) names.push_back(s["name"]);
    return names;
}

// add_sheet returns the new index and makes it the active tab, so after two adds active is 2. The
// formula on Sheet1 gives 7 × 10 + 5 = 75 and still does after Sheet3 moves to the front, because
// references follow sheet names, not positions.
TEST(Tabs, AddMoveDeleteKeepFormulasPointingRight) {
    SheetBook b([] { return kNoonMs; });
    auto added = b.add_sheet(0);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(*added, 1u);
    ASSERT_TRUE(b.add_sheet(1).ok());
    EXPECT_EQ(tab_names(b), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(json::parse(b.info())["active"], 2);

    ASSERT_TRUE(b.set_cell(1, 0, 0, "7").ok());
    ASSERT_TRUE(b.set_cell(2, 0, 0, "5").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 0, "=Sheet2!A1*10+Sheet3!A1").ok());
    EXPECT_EQ(b.display(0, 0, 0), "75");

    // Sheet3 to the front: the formula (now on the second sheet) follows.
    ASSERT_TRUE(b.move_sheet(2, 0).ok());
    EXPECT_EQ(tab_names(b), (std::vector<std::string>{"Sheet3", "Sheet1", "Sheet2"}));
    EXPECT_EQ(b.cell_input(1, 0, 0), "=Sheet2!A1*10+Sheet3!A1");
    EXPECT_EQ(b.display(1, 0, 0), "75");

    // Deleting Sheet2 turns its reference into #REF!.
    ASSERT_TRUE(b.delete_sheet(2).ok());
    EXPECT_EQ(tab_names(b), (std::vector<std::string>{"Sheet3", "Sheet1"}));
    EXPECT_EQ(b.cell_input(1, 0, 0), "=#REF!*10+Sheet3!A1");
    EXPECT_EQ(b.display(1, 0, 0), "#REF!");

    // Undo walks back through the delete and the move.
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(tab_names(b), (std::vector<std::string>{"Sheet3", "Sheet1", "Sheet2"}));
    EXPECT_EQ(b.display(1, 0, 0), "75");
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(tab_names(b), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(b.cell_input(0, 0, 0), "=Sheet2!A1*10+Sheet3!A1");

    // What was done survives a save.
    ASSERT_TRUE(b.redo());
    auto bytes = b.save();
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    SheetBook c([] { return kNoonMs; });
    ASSERT_TRUE(c.open(*bytes).ok());
    EXPECT_EQ(tab_names(c), (std::vector<std::string>{"Sheet3", "Sheet1", "Sheet2"}));
    EXPECT_EQ(c.display(1, 0, 0), "75");
    EXPECT_EQ(c.display(2, 0, 0), "7");
}

// Saves and reopens first so each sheet has a package part. Deleting the first sheet removes its
// part, the remaining Sheet2 keeps its 3, and undo puts the part back.
TEST(Tabs, DeletingMovesNamesAndDropsThePart) {
    SheetBook b([] { return kNoonMs; });
    ASSERT_TRUE(b.add_sheet(0).ok());
    ASSERT_TRUE(b.set_cell(1, 0, 0, "3").ok());
    auto bytes = b.save();
    ASSERT_TRUE(bytes.ok());
    SheetBook c([] { return kNoonMs; });
    ASSERT_TRUE(c.open(*bytes).ok());
    const std::string part = c.workbook().sheets[0].part;
    ASSERT_FALSE(part.empty());
    ASSERT_TRUE(c.delete_sheet(0).ok());
    EXPECT_FALSE(c.workbook().package.has(part));
    EXPECT_EQ(c.display(0, 0, 0), "3");
    auto again = c.save();
    ASSERT_TRUE(again.ok()) << again.message();
    SheetBook d([] { return kNoonMs; });
    ASSERT_TRUE(d.open(*again).ok());
    EXPECT_EQ(tab_names(d), (std::vector<std::string>{"Sheet2"}));
    EXPECT_EQ(d.display(0, 0, 0), "3");
    ASSERT_TRUE(c.undo());
    EXPECT_TRUE(c.workbook().package.has(part));
}

// With one sheet, both delete and hide are refused because no visible sheet would remain, and
// index 4 does not exist. None of these refusals marks the book modified. Once the first of two
// sheets is hidden, deleting the second is refused for the same reason.
TEST(Tabs, RefusalsAndHiding) {
    SheetBook b([] { return kNoonMs; });
    EXPECT_EQ(b.delete_sheet(0).message(), "A workbook needs at least one sheet showing, so this one can't be deleted.");
    EXPECT_EQ(b.set_sheet_hidden(0, true).message(), "A workbook needs at least one sheet showing.");
    EXPECT_EQ(b.delete_sheet(4).message(), "That sheet is gone.");
    EXPECT_EQ(b.move_sheet(4, 0).message(), "That sheet is gone.");
    EXPECT_FALSE(b.modified());
    ASSERT_TRUE(b.add_sheet(0).ok());
    ASSERT_TRUE(b.set_sheet_hidden(0, true).ok());
    EXPECT_EQ(json::parse(b.info())["sheets"][0]["state"], "hidden");
    EXPECT_EQ(b.delete_sheet(1).message(),
              "A workbook needs at least one sheet showing, so this one can't be deleted.");
    ASSERT_TRUE(b.undo());
    EXPECT_EQ(json::parse(b.info())["sheets"][0]["state"], "visible");
}

TEST(Tabs, DuplicateCopiesCellsAndFormulas) {
    SheetBook b([] { return kNoonMs; });
    ASSERT_TRUE(b.set_cell(0, 0, 0, "2").ok());
    ASSERT_TRUE(b.set_cell(0, 0, 1, "=A1*3").ok());
    ASSERT_TRUE(b.rename_sheet(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345").ok());
    auto copy = b.duplicate_sheet(0);
    ASSERT_TRUE(copy.ok()) << copy.message();
    EXPECT_EQ(*copy, 1u);
    // The 31-character name plus " (2)" would be too long, so the base is cut to 27 characters: 27
    // + 4 = 31.
    EXPECT_EQ(tab_names(b)[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ1 (2)");  // 31 characters
    EXPECT_EQ(b.display(1, 0, 1), "6");
    ASSERT_TRUE(b.set_cell(1, 0, 0, "5").ok());
    // The copied =A1*3 reads the copy's own A1, so setting it to 5 gives 15 there while the
    // original still shows 6.
    EXPECT_EQ(b.display(1, 0, 1), "15");
    EXPECT_EQ(b.display(0, 0, 1), "6");  // the original keeps its own
    auto bytes = b.save();
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    SheetBook c([] { return kNoonMs; });
    ASSERT_TRUE(c.open(*bytes).ok());
    EXPECT_EQ(c.display(1, 0, 1), "15");
}

}  // namespace
}  // namespace vaxo_sheets::book
