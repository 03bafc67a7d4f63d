// Opening and saving a long Write document: about 300 pages (8,000
// paragraphs, 307 pages in LibreOffice) made at run time by repeating the
// body paragraphs of a corpus document. The document is also written to /tmp/pendra-300-pages.docx so
// other programs can be timed on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/document/document.h"
#include "engine/document/engine.h"

namespace {

namespace fs = std::filesystem;
using vaxo_core::Bytes;

constexpr std::size_t kParagraphs = 8'000;
constexpr const char* kSource = "docx4j-Docx4j_GettingStarted.docx";
constexpr const char* kCopy = "/tmp/pendra-300-pages.docx";

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The long document's bytes; empty when the corpus is missing.
const Bytes& long_document() {
    static const Bytes bytes = [] {
        auto doc = engine::document::Document::open(read_file(fs::path(PENDRA_CORPUS_DIR) / "docx" / kSource));
        if (!doc) return Bytes();
        engine::document::Blocks paragraphs;
        for (const auto& block : doc->body)
            if (const auto* p = block.paragraph()) paragraphs.push_back(engine::model::Block{p->fresh_copy()});
        if (paragraphs.empty()) return Bytes();
        engine::document::Blocks body;
        body.reserve(kParagraphs);
        while (body.size() < kParagraphs) {
            const auto& p = *paragraphs[body.size() % paragraphs.size()].paragraph();
            body.push_back(engine::model::Block{p.fresh_copy()});
        }
        doc->body = std::move(body);
        auto saved = doc->save();
        if (!saved) return Bytes();
        std::ofstream(kCopy, std::ios::binary).write(reinterpret_cast<const char*>(saved->data()),
                                                     static_cast<std::streamsize>(saved->size()));
        return *saved;
    }();
    return bytes;
}

void BM_DocxOpenAndSave300Pages(benchmark::State& state) {
    const Bytes& bytes = long_document();
    if (bytes.empty()) {
        state.SkipWithError("the corpus document is missing");
        return;
    }
    engine::document::Engine engine;
    for (auto _ : state) {
        auto opened = engine.open(bytes, "long.docx");
        if (!opened) {
            state.SkipWithError(opened.message().c_str());
            return;
        }
        auto saved = engine.save();
        benchmark::DoNotOptimize(saved);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DocxOpenAndSave300Pages)->Unit(benchmark::kMillisecond);

}  // namespace
