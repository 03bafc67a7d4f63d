// Reading, writing and parsing office packages, on the largest package of
// the shared corpus and on the largest XML part found in any of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vaxo_core/package/package.h"

namespace {

namespace fs = std::filesystem;
using vaxo_core::Bytes;
using vaxo_core::package::Package;

// The extension is lowercased first, so "REPORT.DOCX" counts as a package too.
bool is_package(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext == ".docx" || ext == ".xlsx" || ext == ".pptx";
}

// This is a suffix test on the part name; a name shorter than the suffix fails the size check
// before compare runs.
bool is_xml_part(const std::string& name) {
    auto ends = [&](std::string_view s) { return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0; };
    return ends(".xml") || ends(".rels");
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Corpus {
    fs::path largest_package;
    Bytes package_bytes;
    std::string largest_part_name;
    Bytes largest_part;

    Corpus() {
        std::error_code ec;
        std::uintmax_t best = 0;
        std::vector<fs::path> packages;
        // Passing the error code makes a missing or unreadable corpus directory end the scan
        // instead of throwing, which leaves the corpus empty.
        for (const auto& e : fs::recursive_directory_iterator(PENDRA_CORPUS_DIR, ec)) {
            if (!e.is_regular_file() || !is_package(e.path())) continue;
            packages.push_back(e.path());
            // Only a strictly larger file replaces the current one, so among files of equal size
            // the first one found is kept.
            if (e.file_size() > best) best = e.file_size(), largest_package = e.path();
        }
        // With no package found, every field stays empty and have_corpus skips each benchmark.
        if (largest_package.empty()) return;
        package_bytes = read_file(largest_package);
        for (const fs::path& path : packages) {
            // Every package is read again, the largest included; one that does not read as a
            // package is skipped.
            auto p = Package::read(read_file(path));
            if (!p) continue;
            for (const std::string& name : p->order()) {
                // The search runs across all packages, not just the largest, and again only a
                // strictly larger part replaces the current one.
                if (is_xml_part(name) && p->get(name)->size() > largest_part.size()) {
                    largest_part = *p->get(name);
                    // The label has the form "file.xlsx:xl/worksheets/sheet1.xml", naming both the
                    // package and the part.
                    largest_part_name = path.filename().string() + ":" + name;
                }
            }
        }
        // Printed once, so each run shows which files the numbers were measured on.
        std::fprintf(stderr, "largest package: %s (%zu bytes)\nlargest XML part: %s (%zu bytes)\n",
                     largest_package.c_str(), package_bytes.size(), largest_part_name.c_str(), largest_part.size());
    }
};

const Corpus& corpus() {
    // A function-local static, built on first use and then shared by every benchmark in this file.
    static const Corpus c;
    return c;
}

bool have_corpus(benchmark::State& state) {
    // Only package_bytes is checked; largest_part can still be empty if no package could be read.
    if (!corpus().package_bytes.empty()) return true;
    state.SkipWithError("no corpus packages under " PENDRA_CORPUS_DIR);
    return false;
}

void BM_ReadLargestPackage(benchmark::State& state) {
    if (!have_corpus(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(Package::read(corpus().package_bytes));
    // Throughput is the package size times the iteration count, for example 40 iterations of 5 MB
    // giving 200 MB.
    state.SetBytesProcessed(state.iterations() * corpus().package_bytes.size());
}
BENCHMARK(BM_ReadLargestPackage)->Unit(benchmark::kMillisecond);

void BM_WriteLargestPackage(benchmark::State& state) {
    if (!have_corpus(state)) return;
    // Read once, before the loop, so only write() is timed.
    Package p = *Package::read(corpus().package_bytes);
    for (auto _ : state) benchmark::DoNotOptimize(p.write());
}
BENCHMARK(BM_WriteLargestPackage)->Unit(benchmark::kMillisecond);

void BM_ParseAllXmlOfLargestPackage(benchmark::State& state) {
    if (!have_corpus(state)) return;
    Package p = *Package::read(corpus().package_bytes);
    // The total grows over every iteration, so it already equals the per-iteration XML size times
    // the iterations when it is reported.
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& name : p.order()) {
            if (!is_xml_part(name)) continue;
            benchmark::DoNotOptimize(vaxo_core::xml::parse(*p.get(name)));
            bytes += static_cast<std::int64_t>(p.get(name)->size());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ParseAllXmlOfLargestPackage)->Unit(benchmark::kMillisecond);

void BM_ParseLargestXmlPart(benchmark::State& state) {
    if (!have_corpus(state)) return;
    // The parse result is dropped each time; only parsing is measured.
    for (auto _ : state) benchmark::DoNotOptimize(vaxo_core::xml::parse(corpus().largest_part));
    state.SetBytesProcessed(state.iterations() * corpus().largest_part.size());
}
BENCHMARK(BM_ParseLargestXmlPart)->Unit(benchmark::kMillisecond);

void BM_SerializeLargestXmlPart(benchmark::State& state) {
    if (!have_corpus(state)) return;
    // Parsed once outside the loop; throughput is counted from the input part's size, not from the
    // size of the serialized output.
    auto doc = vaxo_core::xml::parse(corpus().largest_part);
    for (auto _ : state) benchmark::DoNotOptimize(vaxo_core::xml::serialize(*doc));
    state.SetBytesProcessed(state.iterations() * corpus().largest_part.size());
}
BENCHMARK(BM_SerializeLargestXmlPart)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs every benchmark registered in the program.
BENCHMARK_MAIN();
