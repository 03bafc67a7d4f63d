/*
 * Round-trip tests for the workbook writer. Each case builds a workbook from a small package
 * (TinyBook) or from blank_workbook, and may change the model. It then saves the workbook with
 * write_xlsx and reads the bytes back twice: as a raw package and as a workbook. Part bytes are
 * compared against the source package to show that untouched parts are copied byte for byte, while
 * changed sheets, shared strings, relationships and content types are rebuilt. Other cases cover
 * how cell values are written, shared-formula expansion, target formats, and sheets or names added
 * in memory.
 */
#include "vaxo_sheets/xlsx/xlsx_write.h"

#include <gtest/gtest.h>

#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/testing/tiny_book.h"

namespace vaxo_sheets::xlsx {
namespace {

using testing::TinyBook;
using vaxo_core::package::Package;
namespace xml = vaxo_core::xml;

// Returns a part's bytes as a string, or an empty string when the part is absent, so an absent
// part and an empty one compare equal; tests use has() where absence itself matters.
std::string part(const Package& p, const std::string& name) {
    const vaxo_core::Bytes* b = p.get(name);
    return b ? std::string(b->begin(), b->end()) : std::string();
}

// Writes the book and reads the bytes back as a package and as a workbook.
struct Saved {
    // The written bytes opened only as a package, so tests can look at the exact text of each
    // part.
    Package package;
    // The same bytes read back through read_xlsx, so tests can check values in the model.
    model::Workbook book;
};
// Reads the written bytes twice, once as a package and once as a workbook, so every test can check
// both the file text and the values that come back from it.
Saved save_and_read(const model::Workbook& book) {
    auto bytes = write_xlsx(book);
    EXPECT_TRUE(bytes.ok());
    auto package = Package::read(*bytes);
    EXPECT_TRUE(package.ok());
    auto again = read_xlsx(*bytes);
    EXPECT_TRUE(again.ok()) << (again.ok() ? "" : again.message());
    return {std::move(*package), std::move(*again)};
}

// Builds the model straight from the TinyBook package through from_package, without going through
// bytes, so the original package can be compared with the saved one.
model::Workbook read(const TinyBook& tiny) {
    auto book = from_package(tiny.package());
    EXPECT_TRUE(book.ok()) << (book.ok() ? "" : book.message());
    return std::move(*book);
}

// Every part of the source package except xl/calcChain.xml must come back unchanged when nothing
// in the model was edited. The workbook relationships and the content types are rewritten to drop
// the calculation chain, so they are checked by searching their text.
TEST(XlsxWrite, UntouchedSaveKeepsEveryPartButTheCalculationChain) {
    TinyBook tiny;
    tiny.strings = {"<t>a</t>"};
    tiny.sheets = {{"One", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>1/0</f><v>1</v></c></row>"},
                   {"Two", "<row r=\"2\" spans=\"1:1\"><c r=\"A2\"><v>3</v></c></row>"}};
    // A part holding non-text bytes shows that unknown parts are copied byte for byte.
    tiny.parts["xl/vbaProject.bin"] = std::string("\xD0\xCF\x11\xE0 binary \x01\x02");
    tiny.extra_rels = {{"vbaProject", "vbaProject.bin"}};
    Package original = tiny.package();
    model::Workbook book = read(tiny);
    Saved saved = save_and_read(book);
    for (const std::string& name : original.order()) {
        if (name == "xl/calcChain.xml") {
            EXPECT_FALSE(saved.package.has(name));
            continue;
        }
        // These two parts are expected to differ because their calcChain entries are removed, so
        // they are left to the searches below.
        if (name == "xl/_rels/workbook.xml.rels" || name == "[Content_Types].xml") continue;
        EXPECT_EQ(part(saved.package, name), part(original, name)) << name;
    }
    EXPECT_EQ(part(saved.package, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(part(saved.package, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_NE(part(saved.package, "xl/_rels/workbook.xml.rels").find("vbaProject"), std::string::npos);
}

// Editing one cell must leave the other sheet and the workbook part byte-identical, and rewrite
// only the edited sheet and the shared strings.
TEST(XlsxWrite, OneChangedCellRewritesOnlyItsSheetAndTheStrings) {
    TinyBook tiny;
    tiny.strings = {"<t>a</t>"};
    tiny.sheets = {{"One", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"},
                   {"Two", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}};
    Package original = tiny.package();
    model::Workbook book = read(tiny);
    book.sheets[1].put(4, 2).value = Value::text("new text");
    Saved saved = save_and_read(book);
    EXPECT_EQ(part(saved.package, "xl/worksheets/sheet1.xml"), part(original, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(part(saved.package, "xl/workbook.xml"), part(original, "xl/workbook.xml"));
    EXPECT_NE(part(saved.package, "xl/worksheets/sheet2.xml"), part(original, "xl/worksheets/sheet2.xml"));
    // The old string keeps its number for the sheet left as it was.
    EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->value, Value::text("a"));
    EXPECT_EQ(saved.book.sheets[1].cell(0, 0)->value, Value::text("a"));
    EXPECT_EQ(saved.book.sheets[1].cell(4, 2)->value, Value::text("new text"));
    std::string sst = part(saved.package, "xl/sharedStrings.xml");
    // Three cells use shared strings (A1 on each sheet and C5 on sheet two), and two texts are
    // distinct ("a" and "new text"), which gives count 3 and uniqueCount 2.
    EXPECT_NE(sst.find("count=\"3\" uniqueCount=\"2\""), std::string::npos) << sst;
    std::string sheet = part(saved.package, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet.find("<dimension ref=\"A1:C5\"/>"), std::string::npos) << sheet;
}

// The faults mended in writing, each with the text that showed it.
TEST(XlsxWrite, Mends) {
    // Members of a shared formula are written as formulas of their own.
    {
        TinyBook tiny;
        tiny.sheets[0].second =
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>2</v></c></row>"
            "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
            "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
        model::Workbook book = read(tiny);
        // Writing to A2 forces sheet1 to be written out. The shared formula then has to be
        // expanded for each member cell.
        book.sheets[0].put(1, 0).value = Value::number(5);  // a change, so the sheet is written
        Saved saved = save_and_read(book);
        std::string sheet = part(saved.package, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(sheet.find("shared"), std::string::npos) << sheet;
        EXPECT_EQ(sheet.find("si="), std::string::npos) << sheet;
        EXPECT_NE(sheet.find("<c r=\"B1\"><f>A1*2</f>"), std::string::npos) << sheet;
        // The master formula A1*2 in B1 moves down one row per member, so B2 gets A2*2 and B3 gets
        // A3*2.
        EXPECT_NE(sheet.find("<c r=\"B2\"><f>A2*2</f>"), std::string::npos) << sheet;
        EXPECT_NE(sheet.find("<c r=\"B3\"><f>A3*2</f>"), std::string::npos) << sheet;
        // cell(2, 1) is B3. The formula it reads back is the expanded text, with no link to a
        // shared group.
        EXPECT_EQ(saved.book.formula_input(*saved.book.sheets[0].cell(2, 1)), "=A3*2");
    }
    // A literal escape-shaped text survives the trip, as text and as a result.
    {
        model::Workbook book = blank_workbook();
        book.sheets[0].put(0, 0).value = Value::text("_x0041_");
        Saved saved = save_and_read(book);
        // The leading underscore is written as the escape _x005F_, so a reader takes the text
        // literally and does not treat it as an escape for another character.
        EXPECT_NE(part(saved.package, "xl/sharedStrings.xml").find("<t>_x005F_x0041_</t>"), std::string::npos);
        EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->value, Value::text("_x0041_"));
    }
    // A 1904 workbook keeps its date system and its serial numbers.
    {
        TinyBook tiny;
        // date1904 is set in workbookPr, so serial numbers count from the 1904 base.
        tiny.workbook_pr = "date1904=\"1\"";
        tiny.sheets[0].second = "<row r=\"1\"><c r=\"A1\" s=\"0\"><v>0</v></c><c r=\"B1\"><v>43831</v></c></row>";
        model::Workbook book = read(tiny);
        // Writing C1 forces the sheet to be written. The serials 0 and 43831 must come back
        // unchanged, not shifted into the other date system.
        book.sheets[0].put(0, 2).value = Value::number(1);
        Saved saved = save_and_read(book);
        EXPECT_TRUE(saved.book.date1904);
        EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->value, Value::number(0));
        EXPECT_EQ(saved.book.sheets[0].cell(0, 1)->value, Value::number(43831));
    }
    // Style indexes above 65,535 are written as they are.
    {
        model::Workbook book = blank_workbook();
        // 70000 does not fit in 16 bits. The test checks the index is written and read back in
        // full.
        book.sheets[0].put(0, 0).style = 70000;
        Saved saved = save_and_read(book);
        EXPECT_NE(part(saved.package, "xl/worksheets/sheet1.xml").find("s=\"70000\""), std::string::npos);
        EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->style, 70000u);
    }
}

TEST(XlsxWrite, CellValuesAsWritten) {
    struct Case {
        Value value;
        bool formula;
        // Matched as a substring of the written sheet. A1 is the only cell, and blank_workbook
        // starts with no shared strings.
        const char* markup;  // how the cell must appear
    };
    const Case cases[] = {
        {Value::number(0.000001), false, "<c r=\"A1\"><v>1e-6</v></c>"},
        {Value::number(0.5), false, "<c r=\"A1\"><v>0.5</v></c>"},
        {Value::number(1e17), false, "<c r=\"A1\"><v>1e17</v></c>"},
        {Value::boolean(false), false, "<c r=\"A1\" t=\"b\"><v>0</v></c>"},
        {Value::error(ErrKind::Div0), true, "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"},
        {Value::error(ErrKind::Spill), true, "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#VALUE!</v></c>"},
        {Value::error(ErrKind::Calc), false, "<c r=\"A1\" t=\"e\"><v>#VALUE!</v></c>"},
        {Value::text("r&d\x01"), true, "<c r=\"A1\" t=\"str\"><f>1/0</f><v>r&amp;d_x0001_</v></c>"},
        {Value::text("plain"), false, "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
    };
    for (const Case& c : cases) {
        model::Workbook book = blank_workbook();
        model::Cell& cell = book.sheets[0].put(0, 0);
        cell.value = c.value;
        if (c.formula) {
            model::FormulaEntry f;
            f.text = "1/0";
            // The formula 1/0 is attached whatever the case's value is, so the cached value and
            // the formula do not have to agree.
            f.expr = *formula::parse_formula("1/0", book.parse_context());
            cell.formula = book.add_formula(std::move(f));
        }
        Saved saved = save_and_read(book);
        std::string sheet = part(saved.package, "xl/worksheets/sheet1.xml");
        EXPECT_NE(sheet.find(c.markup), std::string::npos) << c.markup << "\n" << sheet;
    }
}

// Covers two things: a hidden sheet state that survives a save and is removed again, and a spill
// size set in the model that replaces the array formula's ref.
TEST(XlsxWrite, SheetStatesAndSpillRanges) {
    TinyBook tiny;
    tiny.sheets = {{"A", "<row r=\"1\"><c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A2\">SEQUENCE(2)</f><v>1</v></c></row>"},
                   {"B", ""}};
    model::Workbook book = read(tiny);
    book.sheets[1].state = model::SheetState::Hidden;
    model::FormulaEntry* f = book.formula_of(*book.sheets[0].cell(0, 0));
    ASSERT_NE(f, nullptr);
    // A spill of 4 rows by 1 column from A1 gives the ref A1:A4, in place of the A1:A2 read from
    // the file.
    f->spill_rows = 4;
    f->spill_cols = 1;
    Saved saved = save_and_read(book);
    EXPECT_EQ(saved.book.sheets[1].state, model::SheetState::Hidden);
    std::string sheet = part(saved.package, "xl/worksheets/sheet1.xml");
    // SEQUENCE is written with the _xlfn. prefix, even though the source text had no prefix.
    EXPECT_NE(sheet.find("<c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:A4\">_xlfn.SEQUENCE(2)</f>"), std::string::npos)
        << sheet;
    // Only sheet B carried a state, so making it visible must remove every state= attribute from
    // the workbook part.
    saved.book.sheets[1].state = model::SheetState::Visible;
    Saved shown = save_and_read(saved.book);
    EXPECT_EQ(part(shown.package, "xl/workbook.xml").find("state="), std::string::npos);
}

// The target format decides the workbook's main content type and whether the macro part and its
// relationship are kept. The ".XLTX" case shows that a leading dot and upper case are accepted.
TEST(XlsxWrite, TargetFormats) {
    TinyBook tiny;
    tiny.parts["xl/vbaProject.bin"] = "macros";
    tiny.extra_rels = {{"vbaProject", "vbaProject.bin"}};
    model::Workbook book = read(tiny);
    struct Case {
        const char* format;
        const char* type;
        bool macros;
    } cases[] = {
        {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml", true},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", false},
        {".XLTX", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", false},
    };
    for (const Case& c : cases) {
        auto bytes = write_xlsx_as(book, c.format);
        ASSERT_TRUE(bytes.ok()) << c.format;
        auto package = Package::read(*bytes);
        ASSERT_TRUE(package.ok());
        EXPECT_EQ(package->content_type("xl/workbook.xml").value_or(""), c.type) << c.format;
        EXPECT_EQ(package->has("xl/vbaProject.bin"), c.macros) << c.format;
        EXPECT_EQ(part(*package, "xl/_rels/workbook.xml.rels").find("vbaProject") != std::string::npos, c.macros);
        if (c.macros) {
            EXPECT_EQ(part(*package, "xl/vbaProject.bin"), "macros");
        }
    }
    // A format outside the spreadsheet set is refused with an error rather than written.
    EXPECT_FALSE(write_xlsx_as(book, "docx").ok());
}

TEST(XlsxWrite, BlankWorkbookPackage) {
    model::Workbook book = blank_workbook();
    book.sheets[0].put(0, 0).value = Value::text(" padded ");
    Saved saved = save_and_read(book);
    // Text with leading or trailing spaces must carry xml:space="preserve" so that the spaces
    // survive reading.
    EXPECT_NE(part(saved.package, "xl/sharedStrings.xml").find("<t xml:space=\"preserve\"> padded </t>"),
              std::string::npos);
    EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->value, Value::text(" padded "));
    // The package from blank_workbook includes docProps/app.xml, and that part names the
    // application.
    EXPECT_NE(part(saved.package, "docProps/app.xml").find("<Application>Pendra Office</Application>"),
              std::string::npos);
}

TEST(XlsxWrite, WorkbookWithoutSharedStringsGetsOne) {
    TinyBook tiny;
    // Builds a package with no shared strings part by deleting it and its workbook relationship.
    Package package = tiny.package();
    package.remove("xl/sharedStrings.xml");
    std::string rels = part(package, "xl/_rels/workbook.xml.rels");
    // Erases from the start of the rIdS relationship up to the start of rIdC, which takes out
    // exactly the shared-strings entry. This depends on TinyBook writing rIdS directly before
    // rIdC.
    rels.erase(rels.find("<Relationship Id=\"rIdS\""), rels.find("<Relationship Id=\"rIdC\"") - rels.find("<Relationship Id=\"rIdS\""));
    package.set("xl/_rels/workbook.xml.rels", vaxo_core::Bytes(rels.begin(), rels.end()));
    auto book = from_package(std::move(package));
    ASSERT_TRUE(book.ok());
    // Text in a cell needs a shared strings table. The save must create the part, register its
    // content type and link it.
    book->sheets[0].put(0, 0).value = Value::text("t");
    Saved saved = save_and_read(*book);
    EXPECT_TRUE(saved.package.has("xl/sharedStrings.xml"));
    EXPECT_EQ(saved.package.content_type("xl/sharedStrings.xml").value_or(""),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
    EXPECT_EQ(saved.book.sheets[0].cell(0, 0)->value, Value::text("t"));
}

TEST(XlsxWrite, SheetNamesAndDefinedNamesFollowTheModel) {
    TinyBook tiny;
    tiny.sheets = {{"One", ""}, {"Two", ""}};
    tiny.workbook_extra = "<definedNames><definedName name=\"N\" localSheetId=\"1\" hidden=\"1\">One!$A$1</definedName>"
                          "</definedNames>";
    Package original = tiny.package();
    model::Workbook book = read(tiny);
    // Unchanged names leave the workbook part as it was.
    EXPECT_EQ(part(save_and_read(book).package, "xl/workbook.xml"), part(original, "xl/workbook.xml"));
    book.sheets[0].name = "First";
    book.names[0].formula = "First!$A$1";
    // The fields are name, scope, formula and file attributes. nullopt makes the name
    // workbook-wide, and the reread checks that it has no localSheetId.
    book.names.push_back({"Total", std::nullopt, "SUM(First!A:A)", {}});
    Saved saved = save_and_read(book);
    EXPECT_EQ(saved.book.sheets[0].name, "First");
    ASSERT_EQ(saved.book.names.size(), 2u);
    EXPECT_EQ(saved.book.names[0].formula, "First!$A$1");
    EXPECT_EQ(saved.book.names[0].scope, std::optional<std::uint32_t>(1));
    // The hidden attribute read from the file is kept in file_attrs and written again along with
    // the edited formula.
    EXPECT_EQ(saved.book.names[0].file_attrs.size(), 1u);  // hidden="1" kept
    EXPECT_EQ(saved.book.names[1].name, "Total");
    EXPECT_FALSE(saved.book.names[1].scope.has_value());
}


TEST(XlsxWrite, SheetAddedInTheProgramGetsItsPart) {
    model::Workbook book = blank_workbook();
    model::Sheet sheet;
    sheet.name = "Added";
    sheet.put(0, 0).value = Value::number(7);
    book.sheets.push_back(std::move(sheet));
    // The new sheet is added both to book.sheets and as a sheet element in the workbook XML kept
    // in the model, with sheetId 2 and no relationship id. The save must create the worksheet part
    // and its content type.
    for (xml::Node& node : book.workbook_xml.root.children)
        if (xml::Element* sheets = node.element(); sheets && sheets->local() == "sheets")
            sheets->children.emplace_back(xml::Element("sheet").with_attr("name", "Added").with_attr("sheetId", "2"));
    Saved saved = save_and_read(book);
    ASSERT_EQ(saved.book.sheets.size(), 2u);
    EXPECT_EQ(saved.book.sheets[1].name, "Added");
    ASSERT_NE(saved.book.sheets[1].cell(0, 0), nullptr);
    EXPECT_EQ(saved.book.sheets[1].cell(0, 0)->value, Value::number(7));
    EXPECT_EQ(saved.package.content_type(saved.book.sheets[1].part).value_or(""),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
