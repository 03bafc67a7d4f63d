// Write layout speed: the full layout of a 300-page document, and the
// layout after one character was typed into its middle: once with the
// pages the edit did not change taken over from the last layout, and once
// paginating everything again with paragraph layouts from the cache.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/document/engine.h"
#include "engine/document/session.h"
#include "engine/pages/pager.h"
#include "vaxo_core/package/package.h"

namespace {

using vaxo_core::Bytes;

// 2,700 paragraphs of about five lines make some 13,500 lines, which at 45 lines a page gives the
// 300 pages; type_one_character edits paragraph 1,350, half of this count.
constexpr int kParagraphs = 2'700;  // about five lines each, 45 lines a page

// A missing file reads as empty bytes rather than failing, and open_long hands those empty bytes
// to add_font unchanged.
Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A plain document of body text in Liberation Serif 12 pt.
Bytes long_document() {
    // There are sixteen words, matching the `% 16` below; a longer list needs that modulus changed
    // too.
    static const char* words[] = {"layout", "page", "line", "column", "table", "paragraph", "section", "header",
                                  "footer", "note", "width", "height", "margin", "space", "text", "font"};
    // A fixed seed gives the same text, and so the same pages, on every run, so timings stay
    // comparable.
    std::mt19937 rng(7);
    std::string body;
    for (int p = 0; p < kParagraphs; ++p) {
        std::string text;
        // Seventy words a paragraph, each at least four letters, which is what puts a paragraph
        // near five lines.
        for (int w = 0; w < 70; ++w) {
            if (w) text += ' ';
            text += words[rng() % 16];
        }
        // Each paragraph is one run with one text item; type_one_character depends on this shape
        // when it reaches for inline 0 and item 0.
        body += R"(<w:p><w:r><w:t>)" + text + "</w:t></w:r></w:p>";
    }
    const std::string ns = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    // The package holds the content types, a root relationship to word/document.xml, and a
    // document relationship to styles.xml so the defaults below apply to the body.
    vaxo_core::package::Package package;
    package.set("[Content_Types].xml",
                bytes_of(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                         R"(<Default Extension="xml" ContentType="application/xml"/>)"
                         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                         R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)"));
    package.set("_rels/.rels",
                bytes_of(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"));
    package.set("word/_rels/document.xml.rels",
                bytes_of(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"));
    package.set("word/styles.xml",
                bytes_of("<w:styles" + ns +
                         R"(><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/><w:sz w:val="24"/></w:rPr></w:rPrDefault>)"
                         R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults></w:styles>)"));
    package.set("word/document.xml", bytes_of("<w:document" + ns + "><w:body>" + body + "</w:body></w:document>"));
    // A failed write yields empty bytes, which engine.open then refuses, so the benchmark is
    // skipped instead of timing an empty document.
    auto bytes = package.write();
    return bytes ? *bytes : Bytes();
}

void open_long(engine::document::Engine& engine, benchmark::State& state) {
    // Static, so the document is built once and shared by all three benchmarks in this file.
    static const Bytes bytes = long_document();
    // If the font file is absent, add_font receives empty bytes.
    engine.add_font(read_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"));
    // After SkipWithError, Google Benchmark runs no timed iterations, so the loops in the callers
    // do nothing.
    if (!engine.open(bytes, "long.docx")) state.SkipWithError("the document did not open");
    state.counters["pages"] = engine.page_count();
}

void BM_PagerFullLayout300Pages(benchmark::State& state) {
    engine::document::Engine engine;
    open_long(engine, state);
    for (auto _ : state) engine.relayout();  // caches emptied: everything laid out again
    state.counters["pages"] = engine.page_count();
}
BENCHMARK(BM_PagerFullLayout300Pages)->Unit(benchmark::kMillisecond);

// What typing does to the model: one more character in the middle
// paragraph, which takes a fresh id.
void type_one_character(engine::document::Engine& engine) {
    // The middle paragraph, so roughly half the pages come before the edit and half after it.
    auto* paragraph = engine.session().document.body[kParagraphs / 2].paragraph();
    auto& run = std::get<engine::model::Run>(paragraph->inlines.at(0).value);
    auto& text = std::get<engine::model::Text>(run.items.at(0)).text;
    // Every word is at least four letters, so offset 10 is always inside the text; each iteration
    // adds one more 'x', so the paragraph grows by a character per iteration.
    text.insert(text.begin() + 10, 'x');
    paragraph->id = engine::model::next_id();
}

void BM_PagerRelayoutAfterOneCharacter(benchmark::State& state) {
    engine::document::Engine engine;
    open_long(engine, state);
    auto& session = engine.session();
    for (auto _ : state) {
        // The edit sits inside the timed loop along with the layout that follows it.
        type_one_character(engine);
        // Layout goes through the session, which keeps the previous layout for this call to work
        // from.
        session.lay_out(engine.fonts());
    }
    // Recorded after the loop, so the count reflects every character typed during the run.
    state.counters["pages"] = engine.page_count();
}
BENCHMARK(BM_PagerRelayoutAfterOneCharacter)->Unit(benchmark::kMillisecond);

void BM_PagerRepaginateAfterOneCharacter(benchmark::State& state) {
    engine::document::Engine engine;
    open_long(engine, state);
    auto& session = engine.session();
    for (auto _ : state) {
        type_one_character(engine);
        // The fresh pagination is assigned back to session.layout, replacing what the session
        // held; only the paragraph cache carries over between iterations.
        session.layout = engine::pages::layout_document({session.document, engine.fonts(), session.cache});
    }
    state.counters["pages"] = engine.page_count();
}
BENCHMARK(BM_PagerRepaginateAfterOneCharacter)->Unit(benchmark::kMillisecond);

}  // namespace
