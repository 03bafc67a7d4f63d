#include "vaxo_slides/slide_deck.h"

#include "vaxo_core/package/package.h"
#include "vaxo_slides/blank.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/templates.h"

namespace vaxo_slides {

namespace {

// The built-in presentation always opens (its tests say so); should it ever
// not, the deck stays empty rather than the program stopping.
Deck make_blank(std::string_view theme) {
    auto deck = blank_deck(theme);
    return deck ? std::move(deck).value() : Deck();
}

bool is_open_document(std::span<const std::uint8_t> bytes) {
    auto package = vaxo_core::package::Package::read(bytes);
    if (!package) return false;
    const Bytes* mimetype = package->get("mimetype");
    constexpr std::string_view kOdp = "application/vnd.oasis.opendocument.presentation";
    return mimetype && mimetype->size() >= kOdp.size() &&
           std::string_view(reinterpret_cast<const char*>(mimetype->data()), kOdp.size()) == kOdp;
}

}  // namespace

SlideDeck::SlideDeck(std::string_view theme) : deck_(make_blank(theme)) {}

vaxo_core::Status SlideDeck::open(std::span<const std::uint8_t> bytes) {
    auto deck = Deck::open(bytes);
    if (!deck) {
        // OpenDocument presentations have a reader of their own that is not here yet.
        if (is_open_document(bytes)) return vaxo_core::fail("Pendra Slides cannot open OpenDocument presentations yet.");
        return deck.error();
    }
    deck_ = std::move(deck).value();
    return vaxo_core::ok();
}

vaxo_core::Status SlideDeck::use_template(std::string_view name) {
    auto deck = template_deck(name);
    if (!deck) return deck.error();
    deck_ = std::move(deck).value();
    return vaxo_core::ok();
}

std::string SlideDeck::slide(int index, bool edit) const { return slide_json(deck_, index, edit); }

}  // namespace vaxo_slides
