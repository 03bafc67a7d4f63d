/*
 * Tests for splitting a worksheet part and streaming its cells. A fixture sheet is split with
 * split_sheet, and its cell text goes to scan_cells. A Collect sink records every row and cell
 * callback in arrival order, so the assertions can index them. The cases cover implied positions,
 * the dropped spans attribute, large style indexes, formulas, bad references, refused inputs and
 * empty sheet data.
 */
#include "vaxo_sheets/xlsx/sheet_scan.h"

#include <gtest/gtest.h>

namespace vaxo_sheets::xlsx {
namespace {

// Copies each RawRow and RawCell as it arrives, so the vectors keep document order.
struct Collect : SheetSink {
    std::vector<RawRow> rows;
    std::vector<RawCell> cells;
    void row(const RawRow& r) override { rows.push_back(r); }
    void cell(const RawCell& c) override { cells.push_back(c); }
};

// Row 2 carries spans with ht and customHeight, the second row has no r, and the last row uses the
// sheet's last cell XFD1048576.
constexpr const char* kSheet =
    "<?xml version=\"1.0\"?>\n"
    "<worksheet xmlns=\"main\"><dimension ref=\"A1:XFD1048576\"/>"
    "<sheetData>"
    "<row r=\"2\" spans=\"1:3\" ht=\"20\" customHeight=\"1\">"
    "<c r=\"A2\" s=\"70000\"><v>1.5</v></c>"
    "<c r=\"C2\" t=\"s\"><v>3</v></c>"
    "<c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>"
    "</row>"
    "<row><c r=\"B3\"><f t=\"shared\" ref=\"B3:B5\" si=\"0\">A3&amp;\"x\"</f><v>2</v></c>"
    "<c r=\"Z3\"><v>4</v></c><c r=\"bogus\"><v>5</v></c></row>"
    "<row r=\"1048576\"><c r=\"XFD1048576\" cm=\"1\"><f t=\"array\" ref=\"XFD1048576\">SEQUENCE(1)</f></c></row>"
    "</sheetData><pageMargins left=\"0.7\"/></worksheet>";

TEST(SheetScan, SplitsTheTreeFromTheCells) {
    auto split = split_sheet(kSheet);
    ASSERT_TRUE(split.ok()) << split.message();
    // The root keeps dimension, the emptied sheetData and pageMargins, which makes three children.
    const auto& root = split->tree.root;
    ASSERT_EQ(root.children.size(), 3u);
    const auto* data = root.child("sheetData");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->children.empty());
    EXPECT_NE(root.child("pageMargins"), nullptr);
    // The cell text begins right after the <sheetData> start tag, at the first <row.
    EXPECT_EQ(split->cells.substr(0, 12), "<row r=\"2\" s");
}

TEST(SheetScan, StreamsRowsAndCells) {
    auto split = split_sheet(kSheet);
    ASSERT_TRUE(split.ok());
    Collect got;
    ASSERT_TRUE(scan_cells(split->cells, got).ok());
    ASSERT_EQ(got.rows.size(), 3u);
    // r="2" is 1-based, so it arrives as 0-based row 1.
    EXPECT_EQ(got.rows[0].row, 1u);
    ASSERT_EQ(got.rows[0].attrs.size(), 2u);  // spans is dropped: it goes stale
    EXPECT_EQ(got.rows[0].attrs[0].first, "ht");
    EXPECT_EQ(got.rows[1].row, 2u);  // a row without r follows the previous one
    // 1048576 minus one, the last 0-based row.
    EXPECT_EQ(got.rows[2].row, 1048575u);

    // Three cells in row 2, three in row 3 and one in the last row.
    ASSERT_EQ(got.cells.size(), 7u);
    EXPECT_EQ(got.cells[0].style, 70000u);  // style indexes beyond 16 bits survive
    EXPECT_EQ(got.cells[0].value, "1.5");
    EXPECT_EQ(got.cells[1].col, 2u);
    EXPECT_EQ(got.cells[1].type, "s");
    EXPECT_EQ(got.cells[2].col, 3u);  // a cell without r follows the previous one
    // The two <r> runs join to "inline"; the <rPh> text "x" is left out.
    EXPECT_EQ(got.cells[2].value, "inline");
    // The &amp; entity is resolved to a single ampersand.
    EXPECT_EQ(got.cells[3].formula, "A3&\"x\"");
    ASSERT_EQ(got.cells[3].formula_attrs.size(), 3u);
    // Formula attributes keep their written order t, ref, si, so index 2 is si.
    EXPECT_EQ(got.cells[3].formula_attrs[2].second, "0");
    // Column Z is the 26th letter, which gives 0-based 25.
    EXPECT_EQ(got.cells[4].col, 25u);
    EXPECT_FALSE(got.cells[4].bad_position);
    // "bogus" is still reported as a cell, but it is flagged.
    EXPECT_TRUE(got.cells[5].bad_position);
    EXPECT_EQ(got.cells[6].col, 16383u);
    EXPECT_EQ(got.cells[6].cell_meta, "1");
    // The cell has a formula but no <v>.
    EXPECT_FALSE(got.cells[6].has_value);
}

TEST(SheetScan, RefusesBrokenSheets) {
    // The inputs are a zero row (r is 1-based), a row past 1048576, an unclosed <c>, a truncated
    // part and plain text; each must fail at the split or at the scan.
    const char* broken[] = {
        "<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>",
        "<worksheet><sheetData><row><c><v>1</v></row></sheetData></worksheet>",
        "<worksheet><sheetData>",
        "not xml",
    };
    for (const char* text : broken) {
        auto split = split_sheet(text);
        if (!split.ok()) continue;
        Collect got;
        EXPECT_FALSE(scan_cells(split->cells, got).ok()) << text;
    }
}

TEST(SheetScan, SheetWithoutCells) {
    // The cells view is empty for a self-closed sheetData, a missing one, or an empty pair of
    // tags.
    for (const char* text : {"<worksheet><sheetData/></worksheet>", "<worksheet/>",
                             "<worksheet><sheetData></sheetData></worksheet>"}) {
        auto split = split_sheet(text);
        ASSERT_TRUE(split.ok()) << text;
        EXPECT_TRUE(split->cells.empty());
    }
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
