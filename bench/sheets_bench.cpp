// Opening and saving a workbook of 1,000,000 numeric cells (100,000 rows of
// ten columns), through the XLSX layer alone and through SheetBook (which
// also recalculates on opening).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "vaxo_sheets/book/sheet_book.h"
#include "vaxo_sheets/xlsx/xlsx_read.h"
#include "vaxo_sheets/xlsx/xlsx_write.h"

namespace {

constexpr std::uint32_t kRows = 100'000;
constexpr std::uint32_t kCols = 10;

// Made once. Set PENDRA_BENCH_XLSX to a path to keep a copy of the file (to
// time other programs on the same workbook).
const vaxo_core::Bytes& million_cells() {
    static const vaxo_core::Bytes bytes = [] {
        auto book = vaxo_sheets::xlsx::blank_workbook();
        auto& sheet = book.sheets[0];
        for (std::uint32_t r = 0; r < kRows; ++r) {
            auto& row = sheet.row_at(r);
            row.cells.reserve(kCols);
            for (std::uint32_t c = 0; c < kCols; ++c)
                row.at(c).value = vaxo_sheets::Value::number(c % 2 ? r * 0.25 + c : double(r * kCols + c));
        }
        auto saved = vaxo_sheets::xlsx::write_xlsx(book).value();
        if (const char* path = std::getenv("PENDRA_BENCH_XLSX")) {
            if (std::FILE* f = std::fopen(path, "wb")) {
                std::fwrite(saved.data(), 1, saved.size(), f);
                std::fclose(f);
            }
        }
        return saved;
    }();
    return bytes;
}

void BM_XlsxOpenMillionCells(benchmark::State& state) {
    const auto& bytes = million_cells();
    for (auto _ : state) {
        auto book = vaxo_sheets::xlsx::read_xlsx(bytes);
        benchmark::DoNotOptimize(book);
    }
}
BENCHMARK(BM_XlsxOpenMillionCells)->Unit(benchmark::kMillisecond);

void BM_XlsxSaveMillionCells(benchmark::State& state) {
    auto book = vaxo_sheets::xlsx::read_xlsx(million_cells()).value();
    for (auto _ : state) {
        book.sheets[0].file_fingerprint ^= 1;  // the sheet is written in full each time
        auto saved = vaxo_sheets::xlsx::write_xlsx(book);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_XlsxSaveMillionCells)->Unit(benchmark::kMillisecond);

void BM_SheetBookOpenSaveMillionCells(benchmark::State& state) {
    const auto& bytes = million_cells();
    for (auto _ : state) {
        vaxo_sheets::book::SheetBook book;
        auto opened = book.open(bytes);
        book.touch();
        auto saved = book.save();
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SheetBookOpenSaveMillionCells)->Unit(benchmark::kMillisecond);

}  // namespace
