// Paragraph layout: a whole document's worth of paragraphs laid out
// afresh, the same document again through the cache after one paragraph
// changed (what a key press costs), and one huge paragraph.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/layout/paragraph_layout.h"
#include "engine/model/model.h"
#include "engine/styles/numbering.h"
#include "engine/styles/stylesheet.h"
#include "vaxo_core/fonts/font_store.h"
#include "vaxo_core/xml/xml.h"

namespace {

using namespace engine;

std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

struct World {
    vaxo_core::fonts::FontStore fonts;
    styles::StyleSheet sheet;
    styles::Numbering numbering;
    std::vector<model::Paragraph> paragraphs;

    // `count` paragraphs of about `chars` characters each in Carlito 11 pt
    // (asked for as Calibri, as documents do).
    World(std::size_t count, std::size_t chars) {
        for (const char* f : {"/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
                              "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
            fonts.add(read_file(f));
        auto styles = vaxo_core::xml::parse(
            "<w:styles xmlns:w=\"w\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" "
            "w:hAnsi=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults></w:styles>");
        sheet = styles::StyleSheet::parse(&styles.value().root, nullptr);
        const std::string words =
            "Layout runs after every edit over the whole document and only paragraphs whose key changed "
            "are laid out again, so typing stays quick even in long reports with many pages. ";
        for (std::size_t i = 0; i < count; ++i) {
            std::string text;
            while (text.size() < chars) text += words;
            auto p = vaxo_core::xml::parse("<w:p xmlns:w=\"w\"><w:r><w:t>" + text +
                                           "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold end.</w:t></w:r></w:p>");
            paragraphs.push_back(model::parse_paragraph(p.value().root));
        }
    }
    layout::LayoutContext context() { return {sheet, numbering, fonts}; }
};

// About 300 pages: 3000 paragraphs of some 600 characters (5 lines each).
void BM_FullLayout300Pages(benchmark::State& state) {
    World world(3000, 600);
    auto ctx = world.context();
    for (auto _ : state) {
        layout::LayoutCache cache;
        for (const auto& p : world.paragraphs) benchmark::DoNotOptimize(cache.para(ctx, p, 451, std::nullopt, {}));
        cache.end_pass();
    }
}
BENCHMARK(BM_FullLayout300Pages)->Unit(benchmark::kMillisecond);

// One paragraph in the middle changed (a fresh id); every other one hits.
void BM_RelayoutAfterOneCharacter(benchmark::State& state) {
    World world(3000, 600);
    auto ctx = world.context();
    layout::LayoutCache cache;
    for (const auto& p : world.paragraphs) cache.para(ctx, p, 451, std::nullopt, {});
    cache.end_pass();
    model::Paragraph& middle = world.paragraphs[1500];
    for (auto _ : state) {
        state.PauseTiming();
        middle = middle.fresh_copy();
        std::get<model::Text>(std::get<model::Run>(middle.inlines[0].value).items[0]).text += "x";
        state.ResumeTiming();
        for (const auto& p : world.paragraphs) benchmark::DoNotOptimize(cache.para(ctx, p, 451, std::nullopt, {}));
        cache.end_pass();
    }
}
BENCHMARK(BM_RelayoutAfterOneCharacter)->Unit(benchmark::kMillisecond);

// A single paragraph of about a thousand pages.
void BM_ThousandPageParagraph(benchmark::State& state) {
    World world(1, 2'500'000);
    auto ctx = world.context();
    for (auto _ : state)
        benchmark::DoNotOptimize(layout::layout_paragraph(ctx, world.paragraphs[0], 451, std::nullopt, {}));
}
BENCHMARK(BM_ThousandPageParagraph)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
