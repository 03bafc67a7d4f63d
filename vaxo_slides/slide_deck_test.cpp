// The interface's object: a new deck at first, replaced only by an open that
// succeeds.
#include "vaxo_slides/slide_deck.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_core/package/package.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

// The new deck reports width 960 and gains one slide. The later count of 2 shows that neither the
// OpenDocument refusal nor the three bad bytes replaced it.
TEST(SlideDeck, StartsBlankAndKeepsItsDeckWhenAnOpenFails) {
    SlideDeck deck;
    EXPECT_EQ(nlohmann::json::parse(deck.info())["w"], 960);
    ASSERT_TRUE(deck.add_slide(1, 5).ok());

    vaxo_core::package::Package odp;
    const std::string mimetype = "application/vnd.oasis.opendocument.presentation";
    odp.set("mimetype", Bytes(mimetype.begin(), mimetype.end()));
    EXPECT_EQ(deck.open(*odp.write()).message(), "Pendra Slides cannot open OpenDocument presentations yet.");
    EXPECT_EQ(deck.open(Bytes{1, 2, 3}).ok(), false);
    EXPECT_EQ(nlohmann::json::parse(deck.info())["slides"], 2);

    // A successful open replaces the whole deck: three slides, not modified, index 3 past the end
    // answers the JSON text "null", and slide 0 is 720 wide.
    ASSERT_TRUE(deck.open(testing::TinyDeck{}.bytes()).ok());
    auto info = nlohmann::json::parse(deck.info());
    EXPECT_EQ(info["slides"], 3);
    EXPECT_EQ(info["modified"], false);
    EXPECT_EQ(deck.slide(3, false), "null");
    EXPECT_EQ(nlohmann::json::parse(deck.slide(0, false))["w"], 720);
}

}  // namespace
}  // namespace vaxo_slides
