// Opens arbitrary bytes as a presentation; whatever opens must describe
// itself and its slides, take the slide and text calls, save, and open again
// after saving.
#include <cstdlib>

#include "vaxo_slides/deck.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/slide_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vaxo_slides::Deck;
    auto deck = Deck::open({data, size});
    if (!deck) return 0;
    (void)deck->info();
    for (int i = 0; i < static_cast<int>(deck->slides().size()) && i < 50; ++i) {
        (void)vaxo_slides::slide_json(*deck, i, false);
        (void)vaxo_slides::slide_json(*deck, i, true);
    }
    (void)vaxo_slides::set_text(*deck, 0, 2, "fuzz\vline\nnext");
    if (auto table = vaxo_slides::add_table(*deck, 0, 2, 2, 10, 10, 100, 50))
        (void)vaxo_slides::set_cell_text(*deck, 0, *table, 1, 1, "cell");
    (void)deck->add_slide(0, 0);
    (void)deck->duplicate_slide(0);
    (void)deck->set_notes(0, "fuzz");
    (void)deck->move_slide(0, 1);
    (void)deck->delete_slide(0);
    for (int i = 0; i < 5; ++i) (void)deck->undo();
    auto saved = deck->save();
    if (!saved) return 0;
    if (!Deck::open(*saved)) std::abort();
    return 0;
}
