/*
 * Tests of the workbook model: reading typed text into values, formulas and refusals; writing
 * input into cells with the formats it suggests; cell lookup in rows and the cell-row-column style
 * fallback; 32-bit style indexes; undo and redo; and recognising date format codes. Each test
 * builds a fresh two-sheet workbook from small_book, so no state passes between tests. Writes pass
 * a Step that write_input fills with the cell's earlier state, and that Step is what
 * History::commit stores and undo later restores.
 */
#include "vaxo_sheets/model/workbook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vaxo_sheets::model {
namespace {

// A workbook of two sheets with one General record, as a blank file has.
Workbook small_book() {
    Workbook book;
    Sheet a;
    a.name = "Sheet1";
    Sheet b;
    b.name = "Data";
    book.sheets = {a, b};
    // One default Xf in the table, and one matching xf in the cellXfs tree below, so with_numfmt
    // has both the table and the tree to extend and their indexes stay aligned; record 0 is the
    // General record plain cells point at.
    book.styles.xfs = {Xf{}};
    auto styles = xml::parse(
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
        "</styleSheet>");
    // The parse result is taken through value() without a check, so the literal must stay
    // well-formed XML.
    book.styles.xml = styles.value();
    book.styles.part = "xl/styles.xml";
    return book;
}

TEST(ReadInput, TypedTextBecomesValues) {
    const Workbook book = small_book();
    const auto ctx = book.parse_context();
    // The cases cover the text-keeping rules (a leading zero as in 007, sixteen digits kept as
    // text while fifteen stay a number, 12E3 kept while 1E3 is read), formatted numbers with the
    // code each suggests, an impossible date such as 2/29/1900 left as text, and plain text kept
    // with its spaces.
    const struct {
        const char* text;
        Value value;
        const char* format;
    } cases[] = {
        {"007", Value::text("007"), ""},
        {"7", Value::number(7), ""},
        {"1234567890123456", Value::text("1234567890123456"), ""},
        {"123456789012345", Value::number(123456789012345.0), ""},
        {"12E3", Value::text("12E3"), ""},
        {"1E3", Value::number(1000), ""},
        {"1.5E3", Value::number(1500), ""},
        {"50%", Value::number(0.5), "0%"},
        {"12.5%", Value::number(0.125), "0.00%"},
        {"$1,234", Value::number(1234), "$#,##0"},
        {"$1,234.50", Value::number(1234.5), "$#,##0.00"},
        {"1,234", Value::number(1234), "#,##0"},
        {"(42)", Value::number(-42), ""},
        {"1 1/2", Value::number(1.5), "# ?/?"},
        {"-A1", Value::text("-A1"), ""},
        {"=", Value::text("="), ""},
        {"2024-03-05", Value::number(45356), "yyyy-mm-dd"},
        {"3/5/2024", Value::number(45356), "m/d/yyyy"},
        {"5-Mar-24", Value::number(45356), "d-mmm-yy"},
        {"14:30", Value::number(14.5 / 24), "h:mm"},
        {"2:30:15 PM", Value::number((14 * 3600 + 30 * 60 + 15) / 86400.0), "h:mm:ss AM/PM"},
        {"5 PM", Value::number(17.0 / 24), ""},
        {"2/29/1900", Value::text("2/29/1900"), ""},
        {"2/29/2024", Value::number(45351), "m/d/yyyy"},
        {"1/2/1899", Value::number(693599), "m/d/yyyy"},
        {"true", Value::boolean(true), ""},
        {"#n/a", Value::error(ErrKind::NA), ""},
        {"'=1+1", Value::text("=1+1"), ""},
        {"'  007", Value::text("  007"), ""},
        {"  hello ", Value::text("  hello "), ""},
    };
    // Every case must come back as a Value, never Clear, Formula or Refused, and must carry the
    // expected suggested format.
    for (const auto& c : cases) {
        const Input in = read_input(c.text, ctx);
        ASSERT_EQ(in.kind, Input::Kind::Value) << c.text;
        // Numbers are compared within 1e-9 because percents, fractions and times come from
        // divisions, e.g. 12.5% gives 0.125 and 14:30 gives 14.5 / 24.
        if (c.value.is_number()) {
            ASSERT_TRUE(in.value.is_number()) << c.text;
            EXPECT_NEAR(in.value.num(), c.value.num(), 1e-9) << c.text;
        } else {
            EXPECT_EQ(in.value, c.value) << c.text;
        }
        EXPECT_EQ(in.format, c.format) << c.text;
    }
}

TEST(ReadInput, DateWithTime) {
    const Workbook book = small_book();
    const Input in = read_input("3/5/24 14:30", book.parse_context());
    ASSERT_EQ(in.kind, Input::Kind::Value);
    // The two-digit year lands on the same serial 45356 as 2024-03-05; 14:30 adds 14.5 / 24, about
    // 0.6041666666, and the suggested code joins the date code and the time code.
    EXPECT_NEAR(in.value.num(), 45356 + 0.6041666666, 1e-9);
    EXPECT_EQ(in.format, "m/d/yyyy h:mm");
}

TEST(ReadInput, FormulasClearAndRefusals) {
    const Workbook book = small_book();
    const auto ctx = book.parse_context();
    // Text made only of spaces clears the cell instead of storing a value.
    EXPECT_EQ(read_input("  ", ctx).kind, Input::Kind::Clear);
    EXPECT_EQ(read_input("=1+1", ctx).kind, Input::Kind::Formula);
    EXPECT_EQ(read_input("+A1", ctx).kind, Input::Kind::Formula);
    EXPECT_EQ(read_input("+(1)", ctx).kind, Input::Kind::Formula);
    // "+" begins a formula only before a letter or "(", so "+5" stays a number.
    EXPECT_EQ(read_input("+5", ctx).kind, Input::Kind::Value);
    const Input bad = read_input("=1+(", ctx);
    ASSERT_EQ(bad.kind, Input::Kind::Refused);
    // The refusal sentence must begin with the fixed prefix (rfind at position 0 tests for a
    // prefix) and end in a full stop.
    EXPECT_EQ(bad.message.rfind("That formula can't be read: ", 0), 0u) << bad.message;
    EXPECT_EQ(bad.message.back(), '.');
}

TEST(ReadInput, DatesFollowTheWorkbookDateSystem) {
    Workbook book = small_book();
    book.date1904 = true;
    const struct {
        const char* text;
        Value value;
    } cases[] = {
        {"2024-03-05", Value::number(45356 - 1462)},
        {"5.Mar.2024", Value::number(45356 - 1462)},  // through the number reader
        {"1904-01-01", Value::number(0)},
        {"1903-12-31", Value::text("1903-12-31")},  // no serial before 1904
        {"14:30", Value::number(14.5 / 24)},        // times are the same in both systems
    };
    for (const auto& c : cases) {
        const Input in = read_input(c.text, book.parse_context(), true);
        ASSERT_EQ(in.kind, Input::Kind::Value) << c.text;
        if (c.value.is_number()) {
            ASSERT_TRUE(in.value.is_number()) << c.text;
            EXPECT_NEAR(in.value.num(), c.value.num(), 1e-9) << c.text;
        } else {
            EXPECT_EQ(in.value, c.value) << c.text;
        }
    }
    // write_input takes the date system from book.date1904, not from an argument: the stored
    // serial 43894 is 45356 - 1462, and cell_input turns it back into the same date text.
    Step step;
    ASSERT_TRUE(write_input(book, 0, 0, 0, "2024-03-05", step).ok());
    EXPECT_EQ(book.sheets[0].cell(0, 0)->value, Value::number(43894));
    EXPECT_EQ(cell_input(book, 0, 0, 0), "2024-03-05");
}

TEST(WriteInput, TextFormatKeepsInputAsTyped) {
    Workbook book = small_book();
    book.styles.num_fmts[49] = "@";  // make sure the code lookup sees it either way
    Xf text_format;
    text_format.num_fmt_id = 49;
    book.styles.xfs.push_back(text_format);
    Step step;
    // Under the "@" format, even text that looks like a sum or a padded number is stored exactly
    // as typed.
    for (const char* typed : {"1+1", "007", "  42  "}) {
        // The cell is set to record 1 before every write, so each typed text lands on the text
        // format.
        book.sheets[0].put(0, 0).style = 1;
        ASSERT_TRUE(write_input(book, 0, 0, 0, typed, step).ok());
        const Cell* c = book.sheets[0].cell(0, 0);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->value, Value::text(typed)) << typed;
    }
    // An "=" formula is still read as a formula under the text format.
    ASSERT_TRUE(write_input(book, 0, 0, 0, "=1+1", step).ok());
    EXPECT_TRUE(book.sheets[0].cell(0, 0)->has_formula());
}

TEST(WriteInput, SuggestedFormatOnlyOverGeneral) {
    Workbook book = small_book();
    Step step;
    // Over General a date gets a record carrying its suggested code, which is added to the styles
    // tree as well, hence xml_changed.
    ASSERT_TRUE(write_input(book, 0, 0, 0, "2024-03-05", step).ok());
    const Cell* a1 = book.sheets[0].cell(0, 0);
    EXPECT_EQ(book.styles.format_code(a1->style), "yyyy-mm-dd");
    EXPECT_TRUE(book.styles.xml_changed);

    // A second date reuses the record made for the first.
    ASSERT_TRUE(write_input(book, 0, 1, 0, "2024-03-06", step).ok());
    EXPECT_EQ(book.sheets[0].cell(1, 0)->style, a1->style);

    // Built-in id 2 is not General, so the date below keeps that format and is stored only as its
    // serial 45356.
    Xf two_places;
    two_places.num_fmt_id = 2;  // "0.00"
    book.styles.xfs.push_back(two_places);
    book.sheets[0].put(2, 0).style = static_cast<std::uint32_t>(book.styles.xfs.size() - 1);
    ASSERT_TRUE(write_input(book, 0, 2, 0, "2024-03-05", step).ok());
    EXPECT_EQ(book.styles.format_code(book.sheets[0].cell(2, 0)->style), "0.00");
    EXPECT_EQ(book.sheets[0].cell(2, 0)->value, Value::number(45356));
}

TEST(WriteInput, RefusalsChangeNothing) {
    Workbook book = small_book();
    Step step;
    ASSERT_TRUE(write_input(book, 0, 0, 0, "5", step).ok());
    // The step is emptied so that the checks below see only what the refused writes append.
    step.clear();
    const auto bad = write_input(book, 0, 0, 0, "=SUM(", step);
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(step.empty());
    EXPECT_EQ(book.sheets[0].cell(0, 0)->value, Value::number(5));

    // Sheet index 7 lies past both sheets and gets the same sentence as a protected sheet.
    EXPECT_EQ(write_input(book, 7, 0, 0, "1", step).message(), "This sheet can't be edited.");
    book.sheets[1].is_protected = true;
    EXPECT_EQ(write_input(book, 1, 0, 0, "1", step).message(), "This sheet can't be edited.");
    // A row at kMaxRows is out of range and fails as well; none of the refusals above appended a
    // record.
    EXPECT_FALSE(write_input(book, 0, kMaxRows, 0, "1", step).ok());
    EXPECT_TRUE(step.empty());
}

TEST(WriteInput, FormulaStoresNormalisedText) {
    Workbook book = small_book();
    Step step;
    // Lower-case names, spaces and the sheet name's case are normalised when stored, and the new
    // formula cell is marked Stale.
    ASSERT_TRUE(write_input(book, 0, 0, 0, "=sum( data!a1 , 2 )", step).ok());
    const Cell* c = book.sheets[0].cell(0, 0);
    ASSERT_TRUE(c && c->has_formula());
    EXPECT_EQ(c->calc, CalcState::Stale);
    EXPECT_EQ(cell_input(book, 0, 0, 0), "=SUM(Data!A1,2)");
}

TEST(WriteInput, ClearingKeepsStyleAndDropsSpill) {
    Workbook book = small_book();
    Step step;
    ASSERT_TRUE(write_input(book, 0, 0, 0, "=SEQUENCE(3)", step).ok());
    // As the calculation would leave it: the anchor spilled two more values.
    book.formulas.back().spill_rows = 3;
    book.formulas.back().spill_cols = 1;
    book.sheets[0].put(1, 0).value = Value::number(2);
    book.sheets[0].put(2, 0).value = Value::number(3);
    // The anchor's style is set to 0 so that nothing about it is worth keeping once it is cleared.
    book.sheets[0].cell(0, 0)->style = 0;
    step.clear();
    // Clearing the anchor also removes the two spilled values; with every row then empty the sheet
    // is left with no rows.
    ASSERT_TRUE(write_input(book, 0, 0, 0, "", step).ok());
    EXPECT_EQ(book.sheets[0].cell(1, 0), nullptr);
    EXPECT_EQ(book.sheets[0].cell(2, 0), nullptr);
    EXPECT_EQ(book.sheets[0].used_rows(), 0u);

    book.sheets[0].put(5, 5).style = 0;
    // The cell gets a "0.0" record its position would not give it, so clearing its value must keep
    // the cell to keep the format.
    book.sheets[0].cell(5, 5)->style = book.styles.with_numfmt(0, "0.0");
    ASSERT_TRUE(write_input(book, 0, 5, 5, "3", step).ok());
    ASSERT_TRUE(write_input(book, 0, 5, 5, "", step).ok());
    ASSERT_TRUE(book.sheets[0].cell(5, 5));
    EXPECT_EQ(book.styles.format_code(book.sheets[0].cell(5, 5)->style), "0.0");
}

TEST(CellInput, EditTextOfValues) {
    Workbook book = small_book();
    Step step;
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"2024-03-05", "2024-03-05"},
        {"3/5/24 14:30", "2024-03-05 14:30:00"},
        {"14:30", "14:30:00"},
        {"12.5%", "12.5%"},
        {"0.1", "0.1"},
        {"'007", "007"},  // reads back as the same text
        {"'42", "'42"},
        {"'=A1", "'=A1"},
        {"'hello", "hello"},
        {"TRUE", "TRUE"},
        {"#DIV/0!", "#DIV/0!"},
        {"$1,234.5", "1234.5"},
    };
    // Each case is written to its own row so earlier cells do not affect later ones.
    std::uint32_t row = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(write_input(book, 0, row, 0, c.typed, step).ok()) << c.typed;
        EXPECT_EQ(cell_input(book, 0, row, 0), c.shown) << c.typed;
        ++row;
    }
}

TEST(Rows, SortedCellsFoundByBisection) {
    Row r;
    // Inserted out of order, the cells must end sorted by column for find to bisect; only the odd
    // columns 1 to 9 exist.
    for (std::uint32_t col : {5u, 1u, 9u, 3u, 7u}) r.at(col).value = Value::number(col);
    ASSERT_EQ(r.cells.size(), 5u);
    for (std::size_t i = 1; i < r.cells.size(); ++i) EXPECT_LT(r.cells[i - 1].first, r.cells[i].first);
    for (std::uint32_t col = 0; col < 11; ++col) {
        const Cell* c = r.find(col);
        EXPECT_EQ(c != nullptr, col % 2 == 1) << col;
        if (c) {
            EXPECT_EQ(c->value, Value::number(col));
        }
    }
    // erase reports whether a cell was removed, so the second call on the same column is false.
    EXPECT_TRUE(r.erase(5));
    EXPECT_FALSE(r.erase(5));
    EXPECT_EQ(r.find(5), nullptr);
}

TEST(Sheets, StyleFallsBackToRowThenColumn) {
    Sheet s;
    // Columns 2 to 4 carry record 7 and column 10 record 8; row 3 has its own format 5 and cell
    // (3, 3) has format 9.
    s.column_styles = {{2, 4, 7}, {10, 10, 8}};
    s.row_at(3).has_style = true;
    s.row_at(3).style = 5;
    s.put(3, 3).style = 9;
    EXPECT_EQ(s.style_at(3, 3), 9u);
    EXPECT_EQ(s.inherited_style(3, 3), 5u);  // the row's, whatever the cell holds
    EXPECT_EQ(s.style_at(3, 0), 5u);
    EXPECT_EQ(s.style_at(0, 2), 7u);
    EXPECT_EQ(s.style_at(0, 4), 7u);
    EXPECT_EQ(s.style_at(0, 5), 0u);
    EXPECT_EQ(s.style_at(0, 10), 8u);
    // used_cols counts cells only: the one cell is in column 3, giving 4, and column formats add
    // nothing.
    EXPECT_EQ(s.used_cols(), 4u);
    s.erase(3, 3);
    EXPECT_EQ(s.used_rows(), 4u);  // the row keeps its own format
}

TEST(Styles, StyleIndexesAreThirtyTwoBit) {
    Workbook book = small_book();
    // 70,000 records are more than a 16-bit index could address.
    book.styles.xfs.resize(70000);
    book.styles.xfs[69999].num_fmt_id = 10;
    book.sheets[0].put(0, 0).style = 69999;
    EXPECT_EQ(book.sheets[0].style_at(0, 0), 69999u);
    // Built-in id 10 has the code "0.00%".
    EXPECT_EQ(book.styles.format_code(69999), "0.00%");
    // An unseen code takes the first free custom id, 164, and the new record is appended at index
    // 70000.
    const std::uint32_t next = book.styles.with_numfmt(69999, "0.000%");
    EXPECT_EQ(next, 70000u);
    EXPECT_EQ(book.styles.format_code(next), "0.000%");
    EXPECT_EQ(book.styles.num_fmts.at(164), "0.000%");
}

TEST(History, UndoRedoAndTheLimit) {
    Workbook book = small_book();
    History history;
    // 201 edits, one more than kMaxSteps, so the oldest step falls off the undo stack.
    for (int i = 0; i < 201; ++i) {
        Step step;
        ASSERT_TRUE(write_input(book, 0, 0, 0, std::to_string(i), step).ok());
        history.commit(std::move(step));
    }
    int undone = 0;
    while (history.undo(book)) ++undone;
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(book.sheets[0].cell(0, 0)->value, Value::number(0));  // the first edit stays
    EXPECT_TRUE(history.redo(book));
    EXPECT_EQ(book.sheets[0].cell(0, 0)->value, Value::number(1));

    // A new edit after an undo empties the redo stack.
    Step step;
    ASSERT_TRUE(write_input(book, 0, 0, 0, "x", step).ok());
    history.commit(std::move(step));
    EXPECT_FALSE(history.can_redo());
}

TEST(History, UndoBringsBackTheFormula) {
    Workbook book = small_book();
    History history;
    // Three steps: a formula, text over it, then clearing, which removes the cell.
    for (const char* typed : {"=1+2", "hello", ""}) {
        Step step;
        ASSERT_TRUE(write_input(book, 0, 0, 0, typed, step).ok());
        history.commit(std::move(step));
    }
    EXPECT_EQ(book.sheets[0].cell(0, 0), nullptr);
    ASSERT_TRUE(history.undo(book));
    EXPECT_EQ(cell_input(book, 0, 0, 0), "hello");
    ASSERT_TRUE(history.undo(book));
    EXPECT_EQ(cell_input(book, 0, 0, 0), "=1+2");
    // The restored formula cell is Stale, as it was when first written.
    EXPECT_EQ(book.sheets[0].cell(0, 0)->calc, CalcState::Stale);
    ASSERT_TRUE(history.undo(book));
    // The first step recorded that no cell existed, so undoing it removes the cell again.
    EXPECT_EQ(book.sheets[0].cell(0, 0), nullptr);
    EXPECT_FALSE(history.undo(book));
    ASSERT_TRUE(history.redo(book));
    ASSERT_TRUE(history.redo(book));
    EXPECT_EQ(cell_input(book, 0, 0, 0), "hello");
}

TEST(History, StructuralRecordsRoundTrip) {
    Workbook book = small_book();
    book.sheets[0].put(4, 1).value = Value::number(1);
    // Templates name what to capture: the sheet list with names, rows 3 to 5 of sheet 0, and a
    // package part that does not exist yet.
    const Step before = {SheetListSnap{}, RowsSnap{0, 3, 3, {}}, PackagePartSnap{"xl/x.bin", std::nullopt}};
    Step saved;
    for (const Snap& s : before) saved.push_back(capture(book, s));
    book.sheets.pop_back();
    book.sheets[0].rows.clear();
    book.package.set("xl/x.bin", {1, 2, 3});
    // Records are restored newest first, the reverse of capture order; the part recorded as absent
    // is removed again.
    for (std::size_t i = saved.size(); i-- > 0;) (void)restore(book, saved[i]);
    ASSERT_EQ(book.sheets.size(), 2u);
    ASSERT_TRUE(book.sheets[0].cell(4, 1));
    EXPECT_EQ(book.sheets[0].cell(4, 1)->value, Value::number(1));
    EXPECT_FALSE(book.package.has("xl/x.bin"));
}

TEST(DateCodes, RecognisesDateSections) {
    // Codes with day, month, year or hour sections count as dates; a quoted "d", "@" and the empty
    // code do not.
    for (const char* code : {"yyyy-mm-dd", "m/d/yyyy h:mm", "h:mm AM/PM", "[h]:mm:ss", "d-mmm-yy"})
        EXPECT_TRUE(is_date_code(code)) << code;
    for (const char* code : {"General", "0.00", "0%", "\"d\"0", "@", ""}) EXPECT_FALSE(is_date_code(code)) << code;
}

}  // namespace
}  // namespace vaxo_sheets::model
