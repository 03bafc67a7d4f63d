/*
 * Builds small workbook packages with TinyBook and reads them through from_package, checking cell
 * values and types, workbook facts such as 1904 dates, external sheets and defined names, shared
 * and array formulas, and sheet states and trees. at() lets every check name a cell by zero-based
 * sheet, row and column without null tests, and a final test checks the built-in blank workbook.
 */
#include "vaxo_sheets/xlsx/xlsx_read.h"

#include <gtest/gtest.h>

#include "vaxo_sheets/xlsx/testing/tiny_book.h"

namespace vaxo_sheets::xlsx {
namespace {

using testing::TinyBook;

// A missing cell yields a shared default Cell, so empty positions compare as empty values;
// sheets.at throws for a sheet index past the end.
const model::Cell& at(const model::Workbook& book, std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
    const model::Cell* cell = book.sheets.at(sheet).cell(row, col);
    static const model::Cell none;
    return cell ? *cell : none;
}

// String 1 is rich text whose runs join with the preserved space into "rich run"; string 2 shows
// one round of escape decoding, leaving text that still looks like an escape; D1's index 99 is
// past the three strings; J1 has no value but is kept for its style.
TEST(XlsxRead, CellTypes) {
    TinyBook tiny;
    tiny.strings = {"<t>first</t>", "<r><rPr><b/></rPr><t>rich</t></r><r><t xml:space=\"preserve\"> run</t></r>",
                    "<t>_x005F_x0041_</t>"};
    // Cells A1 to K1 are columns 0 to 10 in the checks below.
    tiny.sheets[0].second =
        "<row r=\"1\">"
        "<c r=\"A1\"><v>1.5</v></c>"
        "<c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"s\"><v>99</v></c>"
        "<c r=\"E1\" t=\"b\"><v>1</v></c>"
        "<c r=\"F1\" t=\"e\"><v>#DIV/0!</v></c>"
        "<c r=\"G1\" t=\"e\"><v>#BOGUS</v></c>"
        "<c r=\"H1\" t=\"inlineStr\"><is><t>in_x000D_line</t></is></c>"
        "<c r=\"I1\" t=\"d\"><v>2024-03-05T12:00:00</v></c>"
        "<c r=\"J1\" s=\"70000\"/>"
        "<c r=\"K1\"><v> 2e3 </v></c>"
        "</row>";
    // from_package skips the ZIP step and reads the package TinyBook builds.
    auto book = from_package(tiny.package());
    ASSERT_TRUE(book.ok()) << book.message();
    EXPECT_EQ(at(*book, 0, 0, 0).value, Value::number(1.5));
    EXPECT_EQ(at(*book, 0, 0, 1).value, Value::text("rich run"));
    EXPECT_EQ(at(*book, 0, 0, 2).value, Value::text("_x0041_"));
    EXPECT_TRUE(at(*book, 0, 0, 3).value.is_empty());  // no text of another cell
    EXPECT_EQ(at(*book, 0, 0, 4).value, Value::boolean(true));
    EXPECT_EQ(at(*book, 0, 0, 5).value, Value::error(ErrKind::Div0));
    EXPECT_EQ(at(*book, 0, 0, 6).value, Value::error(ErrKind::Value));
    EXPECT_EQ(at(*book, 0, 0, 7).value, Value::text("in\rline"));
    // Noon gives the .5 fraction of the day serial.
    EXPECT_EQ(at(*book, 0, 0, 8).value, Value::number(45356.5));
    EXPECT_EQ(at(*book, 0, 0, 9).style, 70000u);  // style indexes are 32-bit
    EXPECT_EQ(at(*book, 0, 0, 10).value, Value::number(2000));
}

TEST(XlsxRead, WorkbookFacts) {
    TinyBook tiny;
    // The formula refers to the first sheet of external book 1, which the reader must know before
    // the cells are scanned.
    tiny.sheets = {{"One", "<row r=\"1\"><c r=\"A1\"><f>[1]Data!A1*2</f><v>10</v></c></row>"}, {"Two", ""}};
    tiny.workbook_pr = "date1904=\"1\"";
    tiny.workbook_extra =
        "<externalReferences><externalReference r:id=\"rIdX1\"/></externalReferences>"
        "<definedNames><definedName name=\"Local\" localSheetId=\"1\" hidden=\"1\">Two!$A$1</definedName>"
        "<definedName name=\"Global\">One!$A$1:$B$2</definedName></definedNames>";
    // The external link names two sheets and has cached data for sheetId 0, the first, and for
    // sheetId 7, which names none.
    tiny.extra_rels = {{"externalLink", "externalLinks/externalLink1.xml"}};
    tiny.parts["xl/externalLinks/externalLink1.xml"] =
        std::string("<externalLink xmlns=\"") + testing::kMain +
        "\"><externalBook><sheetNames><sheetName val=\"Data\"/><sheetName val=\"More\"/></sheetNames>"
        "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>5</v></cell>"
        "<cell r=\"B1\" t=\"str\"><v>x_x0041_</v></cell><cell r=\"C1\" t=\"e\"><v>#N/A</v></cell></row></sheetData>"
        "<sheetData sheetId=\"7\"><row r=\"1\"><cell r=\"A1\"><v>9</v></cell></row></sheetData>"
        "</sheetDataSet></externalBook></externalLink>";
    auto book = from_package(tiny.package());
    ASSERT_TRUE(book.ok()) << book.message();
    EXPECT_TRUE(book->date1904);
    // Two own sheets plus the two external sheets, named with their book number in brackets.
    ASSERT_EQ(book->sheets.size(), 4u);
    EXPECT_EQ(book->own_sheet_count(), 2u);
    EXPECT_EQ(book->sheets[2].name, "[1]Data");
    EXPECT_EQ(book->sheets[2].kind, model::SheetKind::External);
    EXPECT_EQ(at(*book, 2, 0, 0).value, Value::number(5));
    EXPECT_EQ(at(*book, 2, 0, 1).value, Value::text("xA"));
    EXPECT_EQ(at(*book, 2, 0, 2).value, Value::error(ErrKind::NA));
    EXPECT_EQ(book->sheets[3].name, "[1]More");
    EXPECT_TRUE(book->sheets[3].rows.empty());  // an unknown sheetId is skipped
    // The formula names the external sheet.
    const model::FormulaEntry* f = book->formula_of(at(*book, 0, 0, 0));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->expr, nullptr);
    ASSERT_EQ(book->names.size(), 2u);
    EXPECT_EQ(book->names[0].scope, std::optional<std::uint32_t>(1));
    EXPECT_EQ(book->names[0].formula, "Two!$A$1");
    // hidden is the one extra attribute, since name and localSheetId are held by the model.
    ASSERT_EQ(book->names[0].file_attrs.size(), 1u);
    EXPECT_FALSE(book->names[1].scope.has_value());
}

// B1 is the master of group 0 over B1:B3 with members B2 and B3; C2 names group 5, which has no
// master; D3 is a legacy 2 × 2 array; F3 with cm is a dynamic 3 × 1 array; G3's formula does not
// parse.
TEST(XlsxRead, SharedAndArrayFormulas) {
    TinyBook tiny;
    tiny.sheets[0].second =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
        "<c r=\"C2\"><f t=\"shared\" si=\"5\"/><v>7</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
        "<c r=\"D3\"><f t=\"array\" ref=\"D3:E4\">A1:B2*1</f><v>1</v></c>"
        "<c r=\"F3\" cm=\"1\"><f t=\"array\" ref=\"F3:F5\">SEQUENCE(3)</f><v>1</v></c>"
        "<c r=\"G3\"><f>SUM(</f><v>3</v></c></row>";
    auto book = from_package(tiny.package());
    ASSERT_TRUE(book.ok()) << book.message();
    const model::FormulaEntry* master = book->formula_of(at(*book, 0, 0, 1));
    const model::FormulaEntry* member = book->formula_of(at(*book, 0, 2, 1));
    ASSERT_TRUE(master && member);
    EXPECT_EQ(master->expr, member->expr);  // one parsed expression, shared
    EXPECT_EQ(member->row_shift, 2);
    EXPECT_EQ(member->col_shift, 0);
    // The member's text is the master's A1*2 moved down two rows.
    EXPECT_EQ(book->formula_input(at(*book, 0, 2, 1)), "=A3*2");
    // A member whose group has no master keeps its value and no formula.
    EXPECT_FALSE(at(*book, 0, 1, 2).has_formula());
    EXPECT_EQ(at(*book, 0, 1, 2).value, Value::number(7));
    const model::FormulaEntry* legacy = book->formula_of(at(*book, 0, 2, 3));
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(legacy->legacy_array);
    EXPECT_EQ(legacy->spill_rows, 2u);
    EXPECT_EQ(legacy->spill_cols, 2u);
    const model::FormulaEntry* dynamic = book->formula_of(at(*book, 0, 2, 5));
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->spills);
    EXPECT_EQ(dynamic->cell_meta, "1");
    EXPECT_EQ(dynamic->spill_rows, 3u);
    EXPECT_EQ(dynamic->spill_cols, 1u);
    const model::FormulaEntry* unread = book->formula_of(at(*book, 0, 2, 6));
    ASSERT_NE(unread, nullptr);
    // An unparsed formula keeps its text and cached value but has no tree.
    EXPECT_EQ(unread->expr, nullptr);
    EXPECT_EQ(unread->text, "SUM(");
    EXPECT_EQ(at(*book, 0, 2, 6).value, Value::number(3));
}

TEST(XlsxRead, SheetKindsStatesAndTree) {
    TinyBook tiny;
    tiny.sheets = {{"Shown", ""}, {"Hid", ""}};
    // Sheet 2's part is given in full to add a tab color, two column runs, a row with only
    // attributes, and protection.
    tiny.parts["xl/worksheets/sheet2.xml"] =
        std::string("<worksheet xmlns=\"") + testing::kMain +
        "\"><sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr><cols><col min=\"2\" max=\"3\" width=\"9\" style=\"4\"/>"
        // A run that goes back over the previous one is ignored.
        "<col min=\"3\" max=\"9\" style=\"5\"/></cols>"
        "<sheetData><row r=\"4\" ht=\"30\" customHeight=\"1\" hidden=\"1\" x14ac:dyDescent=\"0.25\"/></sheetData>"
        "<sheetProtection sheet=\"1\"/></worksheet>";
    auto package = tiny.package();
    // The second sheet hidden through the workbook part.
    std::string wb(package.get("xl/workbook.xml")->begin(), package.get("xl/workbook.xml")->end());
    // 10 is the length of name="Hid"; the replacement adds the state attribute right after it.
    wb.replace(wb.find("name=\"Hid\""), 10, "name=\"Hid\" state=\"hidden\"");
    package.set("xl/workbook.xml", vaxo_core::Bytes(wb.begin(), wb.end()));
    auto book = from_package(std::move(package));
    ASSERT_TRUE(book.ok()) << book.message();
    const model::Sheet& hid = book->sheets[1];
    EXPECT_EQ(hid.state, model::SheetState::Hidden);
    EXPECT_EQ(hid.tab_color, "00FF00");
    EXPECT_TRUE(hid.is_protected);
    // Column runs are zero-based, so min=2 becomes first 1, and only the first run is kept.
    ASSERT_EQ(hid.column_styles.size(), 1u);
    EXPECT_EQ(hid.column_styles[0].first, 1u);
    EXPECT_EQ(hid.column_styles[0].style, 4u);
    ASSERT_EQ(hid.rows.size(), 4u);
    EXPECT_TRUE(hid.rows[3].hidden);
    EXPECT_FLOAT_EQ(hid.rows[3].height, 30);
    ASSERT_TRUE(hid.rows[3].file_attrs);
    // Only x14ac:dyDescent is kept as an extra attribute; the others are held by the model.
    EXPECT_EQ(hid.rows[3].file_attrs->size(), 1u);
    ASSERT_NE(hid.xml.root.child("sheetData"), nullptr);
}

// Reads the built-in blank package; the checks fix what a new workbook starts with.
TEST(XlsxRead, BlankWorkbook) {
    model::Workbook book = blank_workbook();
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, "Sheet1");
    EXPECT_EQ(book.styles.fonts.size(), 1u);
    EXPECT_EQ(book.styles.fonts[0].name, "Calibri");
    EXPECT_EQ(book.styles.xfs.size(), 1u);
    EXPECT_EQ(book.workbook_part, "xl/workbook.xml");
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
