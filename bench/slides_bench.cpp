// Opening, describing every slide and saving a 200-slide presentation.
#include <benchmark/benchmark.h>

#include "vaxo_slides/blank.h"
#include "vaxo_slides/render.h"

namespace {

// A 200-slide deck made once: the built-in presentation with slides of every layout and notes on each.
const vaxo_core::Bytes& two_hundred_slides() {
    static const vaxo_core::Bytes bytes = [] {
        auto deck = vaxo_slides::blank_deck("clean");
        for (int i = 1; i < 200; ++i) {
            (void)deck->add_slide(i, i % 6);
            (void)deck->set_notes(i, "Speaker notes for this slide");
        }
        return deck->save().value();
    }();
    return bytes;
}

void BM_SlidesOpenDescribeSave(benchmark::State& state) {
    const vaxo_core::Bytes& bytes = two_hundred_slides();
    for (auto _ : state) {
        auto deck = vaxo_slides::Deck::open(bytes);
        std::size_t size = 0;
        for (int i = 0; i < static_cast<int>(deck->slides().size()); ++i)
            size += vaxo_slides::slide_json(*deck, i, false).size();
        auto saved = deck->save();
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SlidesOpenDescribeSave)->Unit(benchmark::kMillisecond);

}  // namespace
