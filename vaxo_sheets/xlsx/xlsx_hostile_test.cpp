// Broken and hostile workbooks get one clear sentence or open safely, and
// whatever opens also saves and opens again: no crash, no hang, no giant
// allocation.
#include <gtest/gtest.h>

#include "vaxo_core/package/deflate_codec.h"
#include "vaxo_core/package/package.h"
#include "vaxo_core/package/testing/zip_builder.h"
#include "vaxo_sheets/xlsx/testing/tiny_book.h"
#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace vaxo_sheets::xlsx {
namespace {

using testing::TinyBook;
namespace zt = vaxo_core::package::testing;

// A few kilobytes whose directory lists many entries sharing one run of zeros.
vaxo_core::Bytes zip_bomb() {
    // Builds a package whose central directory lists 40 entries that all point at one local entry
    // holding 10,000,000 deflated zeros, so the file claims 40 × 10,000,000 = 400,000,000 bytes
    // while staying small; the case below expects the package reader's too-large sentence rather
    // than an attempt to inflate it all.
    vaxo_core::Bytes zeros(10'000'000, 0);
    // Method 8 is deflate in the ZIP format; the CRC and the size describe the zeros before
    // compression, so every directory entry claims the full 10,000,000 bytes.
    zt::RawEntry shared{"zeros/0", {}, 8, 0, vaxo_core::package::crc32_of(zeros), zeros.size()};
    vaxo_core::package::deflate_raw_append(zeros, 9, shared.payload);
    zt::ZipBuilder b;
    // Only one local header and payload is written; its offset is reused by every directory entry.
    std::uint32_t offset = b.add_local(shared);
    for (int i = 0; i < 40; ++i) {
        // Each directory entry gets its own name, so the entries are not plain duplicates of one
        // path.
        shared.name = "zeros/" + std::to_string(i);
        b.add_central(shared, offset);
    }
    return b.finish();
}

// Replaces the cell XML of the default book's first sheet, leaving every other part as TinyBook
// builds it.
TinyBook with_sheet(std::string cells) {
    TinyBook tiny;
    tiny.sheets[0].second = std::move(cells);
    return tiny;
}

// Sets one part's text by name, replacing the default part of that name or adding a new one.
TinyBook with_part(const std::string& name, std::string text) {
    TinyBook tiny;
    tiny.parts[name] = std::move(text);
    return tiny;
}

// Wraps 1 in depth pairs of brackets, e.g. depth 3 gives "(((1)))", 2 × depth + 1 characters long.
std::string deep_formula(int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); }

// Each case either fails with a sentence that starts with the expected one, or opens, saves
// unchanged, saves again with every sheet rewritten, and opens from the rewritten bytes.
TEST(XlsxHostile, FilesGetASentenceOrOpenSafely) {
    struct Case {
        const char* name;
        vaxo_core::Bytes bytes;
        std::string message;  // empty: opens, saves and opens again
    };
    // The first case takes its expected sentence from the package reader itself, so it checks that
    // read_xlsx passes that sentence through; the cases with an empty message expect the reader to
    // drop or repair the bad data instead of failing.
    const Case cases[] = {
        {"not a ZIP file", vaxo_core::Bytes{'h', 'e', 'l', 'l', 'o'},
         vaxo_core::package::Package::read(vaxo_core::Bytes{'h', 'e', 'l', 'l', 'o'}).message()},
        {"ZIP bomb", zip_bomb(), vaxo_core::package::kTooLargeMessage},
        {"no workbook part", with_part("_rels/.rels", "<Relationships/>").bytes(), "This file has no workbook in it."},
        {"workbook part is not XML", with_part("xl/workbook.xml", "<workbook").bytes(),
         "The workbook part of this file could not be read."},
        {"workbook part is another document", with_part("xl/workbook.xml", "<w:document xmlns:w=\"x\"/>").bytes(),
         "The workbook part of this file could not be read."},
        {"worksheet is not XML", with_part("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>").bytes(),
         "A worksheet of this workbook could not be read."},
        {"row number zero", with_sheet("<row r=\"0\"><c><v>1</v></c></row>").bytes(),
         "A worksheet of this workbook could not be read."},
        {"shared strings cut short", with_part("xl/sharedStrings.xml", "<sst><si><t>a").bytes(),
         "The workbook's shared texts could not be read."},
        {"missing sheet part", with_part("xl/worksheets/sheet1.xml", "").bytes(), ""},
        {"dimension of the whole sheet with one cell",
         with_part("xl/worksheets/sheet1.xml",
                   std::string("<worksheet xmlns=\"") + testing::kMain +
                       "\"><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                       "</sheetData></worksheet>")
             .bytes(),
         ""},
        {"one cell in the last corner", with_sheet("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>").bytes(), ""},
        {"cell beyond the last column", with_sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c><c><v>2</v></c></row>").bytes(), ""},
        {"cell claiming another row", with_sheet("<row r=\"1\"><c r=\"A7\"><v>1</v></c></row>").bytes(), ""},
        {"shared formula member before its master",
         with_sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"3\"/><v>1</v></c>"
                    "<c r=\"B1\"><f t=\"shared\" si=\"3\" ref=\"A1:B1\">C1</f><v>1</v></c></row>")
             .bytes(),
         ""},
        {"shared formula moved off the sheet",
         with_sheet("<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"A1:B2\" si=\"0\">A1+XFD1048576</f><v>1</v></c></row>"
                    "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>")
             .bytes(),
         ""},
        {"shared formula with a broken ref attribute",
         with_sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"ZZZZ0:\" si=\"99999999999999\">B1</f><v>1</v></c>"
                    "<c r=\"B1\"><f t=\"shared\" si=\"99999999999999\"/></c></row>")
             .bytes(),
         ""},
        {"array formula with a broken ref",
         with_sheet("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"B9:A1\">1</f><v>1</v></c></row>").bytes(), ""},
        {"formula of 40,000 characters",
         with_sheet("<row r=\"1\"><c r=\"A1\"><f>" + std::string(40'000, '1') + "</f><v>1</v></c></row>").bytes(), ""},
        {"formula nested 100,000 deep",
         with_sheet("<row r=\"1\"><c r=\"A1\"><f>" + deep_formula(100'000) + "</f><v>1</v></c></row>").bytes(), ""},
        {"shared string number out of range", with_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>").bytes(), ""},
        {"unknown cell type and style", with_sheet("<row r=\"1\"><c r=\"A1\" t=\"zz\" s=\"-4\"><v>x</v></c></row>").bytes(), ""},
    };
    for (const Case& c : cases) {
        auto book = read_xlsx(c.bytes);
        if (!c.message.empty()) {
            ASSERT_FALSE(book.ok()) << c.name;
            // rfind at position 0 tests for a prefix: the message must begin with the expected
            // sentence, and anything after it is allowed.
            EXPECT_EQ(book.message().rfind(c.message, 0), 0u) << c.name << ": " << book.message();
            continue;
        }
        ASSERT_TRUE(book.ok()) << c.name << ": " << book.message();
        // A first save straight after reading, with no sheet marked as changed.
        auto saved = write_xlsx(*book);
        ASSERT_TRUE(saved.ok()) << c.name;
        // Force every sheet to be written, then read it again.
        for (model::Sheet& sheet : book->sheets) sheet.file_fingerprint ^= 1;
        auto rewritten = write_xlsx(*book);
        ASSERT_TRUE(rewritten.ok()) << c.name;
        // Reading the rewritten bytes checks that whatever the reader kept or repaired also writes
        // a part that reads back.
        auto again = read_xlsx(*rewritten);
        EXPECT_TRUE(again.ok()) << c.name << ": " << again.message();
    }
}

// A1, then A7 claiming another row, then XFE1 past the last column, then A1 again: the two
// misplaced cells are dropped and the second A1 replaces the first, so one row with one cell
// remains.
TEST(XlsxHostile, CellsNeverLandOnAnotherCell) {
    auto book = read_xlsx(with_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A7\"><v>2</v></c>"
                                     "<c r=\"XFE1\"><v>3</v></c><c r=\"A1\"><v>4</v></c></row>")
                              .bytes());
    ASSERT_TRUE(book.ok());
    const model::Sheet& sheet = book->sheets[0];
    ASSERT_EQ(sheet.rows.size(), 1u);
    ASSERT_EQ(sheet.rows[0].cells.size(), 1u);
    EXPECT_EQ(sheet.cell(0, 0)->value, Value::number(4));  // the later of two copies wins
}

TEST(XlsxHostile, SharedFormulaOffTheSheetWritesAReferenceError) {
    // The member A1 comes before its master B2, so no expression is known when A1 is read.
    auto book = read_xlsx(with_sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>"
                                     "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"A1:B2\" si=\"0\">A1</f><v>1</v></c></row>")
                              .bytes());
    ASSERT_TRUE(book.ok());
    // The member before the master keeps its value and loses nothing else.
    EXPECT_FALSE(book->sheets[0].cell(0, 0)->has_formula());
    // Member A3 is one row below and one column left of master B2, giving a row shift of 1 and a
    // column shift of -1 for its reference to A1.
    auto moved = read_xlsx(with_sheet("<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"A1:B2\" si=\"0\">A1</f><v>1</v></c></row>"
                                      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>")
                               .bytes());
    ASSERT_TRUE(moved.ok());
    // cell() takes a zero-based row and column, so (2, 0) is A3.
    const model::Cell* member = moved->sheets[0].cell(2, 0);
    ASSERT_TRUE(member && member->has_formula());
    // One column left of column A: no such cell.
    EXPECT_NE(moved->formula_input(*member).find("#REF!"), std::string::npos) << moved->formula_input(*member);
    // Rewriting the sheet checks that the #REF! text survives a save and reads back.
    for (model::Sheet& sheet : moved->sheets) sheet.file_fingerprint ^= 1;
    auto saved = write_xlsx(*moved);
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(read_xlsx(*saved).ok());
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
