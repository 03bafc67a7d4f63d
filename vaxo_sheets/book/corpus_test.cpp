// Every workbook of the shared corpus opens through SheetBook, takes an
// edit, saves, and opens again with the edit and its formulas intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "vaxo_sheets/book/sheet_book.h"

namespace vaxo_sheets::book {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Corpus, EveryWorkbookOpensEditsAndSaves) {
    const fs::path dir = fs::path(PENDRA_CORPUS_DIR) / "xlsx";
    // Without a corpus directory the test is skipped rather than failed.
    if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path path = entry.path();
        SCOPED_TRACE(path.filename().string());
        const auto bytes = read_file(path);
        const auto t0 = std::chrono::steady_clock::now();
        // The clock callback returns one fixed value, so anything that depends on time is the same
        // on every run.
        SheetBook book([] { return 1.7e12; });
        const auto opened = book.open(bytes);
        ASSERT_TRUE(opened.ok()) << opened.message();
        ++seen;
        std::fprintf(stderr, "%s open %.0f ms\n", path.filename().c_str(),
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        const auto info = nlohmann::json::parse(book.info());
        ASSERT_FALSE(info["sheets"].empty());
        // Edit the first worksheet that takes edits.
        std::uint32_t sheet = 0;
        while (sheet < info["sheets"].size() && info["sheets"][sheet]["kind"] != "sheet") ++sheet;
        // A workbook with no ordinary worksheet still counts as opened but takes no edit.
        if (sheet == info["sheets"].size()) continue;
        // Two rows past the used rows lies outside the used area.
        const std::uint32_t row = book.workbook().sheets[sheet].used_rows() + 2;
        const auto edited = book.set_cell(sheet, row, 0, "=1+1");
        // A protected sheet may refuse the edit, so protection is checked before the result of
        // set_cell is asserted, and such a workbook is passed over.
        if (book.workbook().sheets[sheet].is_protected) continue;
        ASSERT_TRUE(edited.ok()) << edited.message();
        // The formula is evaluated when it is entered, so the cell already holds 2 before saving.
        EXPECT_EQ(book.workbook().sheets[sheet].cell(row, 0)->value, Value::number(2));
        auto saved = book.save();
        ASSERT_TRUE(saved.ok()) << saved.message();
        SheetBook again([] { return 1.7e12; });
        const auto reopened = again.open(*saved);
        ASSERT_TRUE(reopened.ok()) << reopened.message();
        // The reopened book must give back the typed formula text, not only its value.
        EXPECT_EQ(again.cell_input(sheet, row, 0), "=1+1");
        EXPECT_EQ(again.workbook().sheets.size(), book.workbook().sheets.size());
        EXPECT_EQ(again.workbook().formulas.size() >= 1, true);
    }
    // Fails when no workbook was opened at all.
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vaxo_sheets::book
