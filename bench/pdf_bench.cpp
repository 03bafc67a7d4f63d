// Taking a password off and putting one on, on a 500-page PDF made at run
// time from corpus pages, next to qpdf doing the same to the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vaxo_pdf/pdf.h"

namespace {

namespace fs = std::filesystem;
using vaxo_core::Bytes;

// The same text is given as both the user and the owner password to qpdf, and the unlock benchmark
// supplies it back.
const char* const kPassword = "bench-password";

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The plain and the AES-256 version of the 500-page file, made once.
struct Files {
    // Named after the process id, so two benchmark runs at once do not share files.
    fs::path dir;
    fs::path plain, locked;
    Bytes plain_bytes, locked_bytes;
    // Stays false unless both qpdf commands succeed and both files read back non-empty; every
    // benchmark checks this flag.
    bool ok = false;

    Files() {
        dir = fs::temp_directory_path() / ("pendra-pdf-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        plain = dir / "plain.pdf";
        locked = dir / "locked.pdf";
        // Ten pages of a journal article, fifty times over.
        std::string source = std::string(PENDRA_CORPUS_DIR) + "/pdf/tika-testJournalParser.pdf";
        std::string pages;
        // Fifty copies of pages 1 to 10 give the 500 pages.
        for (int i = 0; i < 50; ++i) pages += " '" + source + "' 1-10";
        // qpdf starts from an empty PDF and appends the listed pages; its error output is
        // discarded.
        std::string make = "qpdf --empty --pages" + pages + " -- '" + plain.string() + "' 2>/dev/null";
        // A key length of 256 selects AES-256 encryption.
        std::string lock = "qpdf --encrypt " + std::string(kPassword) + " " + kPassword + " 256 -- '" +
                           plain.string() + "' '" + locked.string() + "' 2>/dev/null";
        // If the first command fails, the second is not run, and ok stays false.
        if (std::system(make.c_str()) != 0 || std::system(lock.c_str()) != 0) return;
        plain_bytes = read_all(plain);
        locked_bytes = read_all(locked);
        ok = !plain_bytes.empty() && !locked_bytes.empty();
    }
    // Removes the directory when the static is destroyed at exit; passing the error code means a
    // failure to remove it does not throw.
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built lazily by whichever benchmark runs first, and shared by the library and the qpdf
// benchmarks.
Files& files() {
    static Files f;
    return f;
}

void BM_PdfUnlock500Pages(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) return state.SkipWithError("qpdf or the corpus is missing");
    for (auto _ : state) {
        // Each iteration unlocks the same encrypted input from scratch.
        auto out = vaxo_pdf::pdf_unlock(f.locked_bytes, kPassword);
        if (!out) return state.SkipWithError(out.message().c_str());
        benchmark::DoNotOptimize(out->data());
    }
    // Throughput is counted from the encrypted input's size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.locked_bytes.size()));
}
BENCHMARK(BM_PdfUnlock500Pages)->Unit(benchmark::kMillisecond);

void BM_PdfProtect500Pages(benchmark::State& state) {
    Files& f = files();
    if (!f.ok) return state.SkipWithError("qpdf or the corpus is missing");
    for (auto _ : state) {
        // New randomness is drawn on every call, so each iteration encrypts with fresh random
        // data.
        auto out = vaxo_pdf::pdf_protect(f.plain_bytes, kPassword, vaxo_pdf::system_random());
        if (!out) return state.SkipWithError(out.message().c_str());
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain_bytes.size()));
}
BENCHMARK(BM_PdfProtect500Pages)->Unit(benchmark::kMillisecond);

// qpdf on the same files, as a whole process (start-up included), for scale.
void run_qpdf(benchmark::State& state, const std::string& args) {
    Files& f = files();
    if (!f.ok) return state.SkipWithError("qpdf or the corpus is missing");
    // Every qpdf run overwrites the same output file.
    std::string out = (f.dir / "qpdf-out.pdf").string();
    // The output path is appended last, after the caller's input file.
    std::string command = "qpdf " + args + " '" + out + "' 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("qpdf failed");
}

void BM_QpdfDecrypt500Pages(benchmark::State& state) {
    // The path is taken before run_qpdf checks ok; it is set in the constructor before qpdf runs,
    // so it is valid even when setup failed.
    run_qpdf(state, "--decrypt --password=" + std::string(kPassword) + " '" + files().locked.string() + "'");
}
BENCHMARK(BM_QpdfDecrypt500Pages)->Unit(benchmark::kMillisecond);

void BM_QpdfEncrypt500Pages(benchmark::State& state) {
    run_qpdf(state, "--encrypt " + std::string(kPassword) + " " + kPassword + " 256 -- '" + files().plain.string() + "'");
}
BENCHMARK(BM_QpdfEncrypt500Pages)->Unit(benchmark::kMillisecond);

}  // namespace
