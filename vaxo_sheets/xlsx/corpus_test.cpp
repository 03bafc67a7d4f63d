// Every workbook of the corpus reads, saves and reads again with the same
// cells; a save without changes keeps every part but the calculation chain
// byte for byte, and a save that rewrites every sheet loses no cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace vaxo_sheets::xlsx {
namespace {

namespace fs = std::filesystem;
using vaxo_core::package::Package;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    fs::path dir = fs::path(PENDRA_CORPUS_DIR) / "xlsx";
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xltx") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

vaxo_core::Bytes load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return vaxo_core::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every cell of the workbook's own sheets as "sheet!A1 input|value".
std::vector<std::string> cells_of(const model::Workbook& book) {
    std::vector<std::string> out;
    for (std::uint32_t s = 0; s < book.own_sheet_count(); ++s) {
        const model::Sheet& sheet = book.sheets[s];
        for (std::uint32_t r = 0; r < sheet.rows.size(); ++r)
            for (const auto& [c, cell] : sheet.rows[r].cells) {
                std::string value = cell.value.display();
                if (cell.value.is_number()) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.17g", cell.value.num());
                    value = buf;
                }
                out.push_back(sheet.name + "!" + cell_name(r, c) + " " + book.formula_input(cell) + "|" + value + "|" +
                              std::to_string(cell.style));
            }
    }
    return out;
}

TEST(XlsxCorpus, EveryWorkbookRoundTrips) {
    auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        vaxo_core::Bytes bytes = load(path);
        auto book = read_xlsx(bytes);
        ASSERT_TRUE(book.ok()) << book.message();
        auto original = Package::read(bytes);
        ASSERT_TRUE(original.ok());

        // Unchanged: every part but the calculation chain and what names it.
        auto saved = write_xlsx(*book);
        ASSERT_TRUE(saved.ok()) << saved.message();
        auto package = Package::read(*saved);
        ASSERT_TRUE(package.ok());
        for (const std::string& name : original->order()) {
            if (name.find("calcChain") != std::string::npos) {
                EXPECT_FALSE(package->has(name));
                continue;
            }
            if (name == "[Content_Types].xml" || name == Package::rels_name(book->workbook_part)) continue;
            ASSERT_TRUE(package->has(name)) << name;
            EXPECT_TRUE(*package->get(name) == *original->get(name)) << name;
        }

        // Every sheet written anew: the same cells come back.
        for (model::Sheet& sheet : book->sheets) sheet.file_fingerprint ^= 1;
        auto rewritten = write_xlsx(*book);
        ASSERT_TRUE(rewritten.ok()) << rewritten.message();
        auto again = read_xlsx(*rewritten);
        ASSERT_TRUE(again.ok()) << again.message();
        auto before = cells_of(*book), after = cells_of(*again);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], after[i]);
    }
}

}  // namespace
}  // namespace vaxo_sheets::xlsx
