// The built-in new presentation opens in every look with one slide, six
// layouts and a 16:9 page, takes notes, and the layouts lend their frames.
#include "vaxo_slides/blank.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_slides/render.h"

namespace vaxo_slides {
namespace {

using json = nlohmann::json;

TEST(Blank, EveryLookOpensWithOneSlideAndSixLayouts) {
    // "no-such-look" checks the fallback to the first look.
    for (const char* look : {"clean", "dark", "paper", "bold", "no-such-look"}) {
        SCOPED_TRACE(look);
        auto deck = blank_deck(look);
        ASSERT_TRUE(deck.ok()) << deck.message();
        json info = json::parse(deck->info());
        EXPECT_EQ(info["slides"], 1);
        // 12192000 / 12700 = 960 and 6858000 / 12700 = 540 points.
        EXPECT_EQ(info["w"], 960);
        EXPECT_EQ(info["h"], 540);
        EXPECT_EQ(info["layouts"], json::array({"Title Slide", "Title and Content", "Two Content", "Section Header",
                                                "Title Only", "Blank"}));
        EXPECT_TRUE(deck->check(0).ok());
        ASSERT_TRUE(deck->set_notes(0, "Hello").ok());
        EXPECT_EQ(*deck->notes(0), "Hello");
        // Adds one slide per layout, 0 to 5, at positions 1 to 6. After a save and reopen the deck
        // holds 7 slides.
        for (int layout = 0; layout < 6; ++layout) ASSERT_TRUE(deck->add_slide(layout + 1, layout).ok());
        auto saved = deck->save();
        ASSERT_TRUE(saved.ok());
        auto again = Deck::open(*saved);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again->slides().size(), 7u);
    }
}

TEST(Blank, TitleSlideShowsPromptsInTheLayoutsFrames) {
    auto deck = blank_deck("dark");
    ASSERT_TRUE(deck.ok());
    // Slide 0 is rendered with the true flag. The title's frame, size and colour come from the
    // Title Slide layout and the master.
    json slide = json::parse(slide_json(*deck, 0, true));
    EXPECT_EQ(slide["bg"], json({{"c", "#14161a"}}));  // dark map: bg1 is dk1
    ASSERT_EQ(slide["items"].size(), 2u);
    const json& title = slide["items"][0];
    // 1524000 EMU / 12700 = 120 points. 1122363 / 12700 gives y 88.375.
    EXPECT_EQ(title["x"], 120);
    EXPECT_EQ(title["y"], 88.375);
    EXPECT_EQ(title["text"]["paras"][0]["runs"][0]["t"], "Click to add a title");
    // 54 comes from the layout's sz="5400" for its first level.
    EXPECT_EQ(title["text"]["paras"][0]["runs"][0]["sz"], 54);
    // The text colour tx1 maps to lt1 in the dark look, F4F5F7.
    EXPECT_EQ(title["text"]["paras"][0]["runs"][0]["c"], "#f4f5f7");
    EXPECT_EQ(title["text"]["anchor"], "b");
    EXPECT_EQ(slide["items"][1]["text"]["paras"][0]["runs"][0]["t"], "Click to add a subtitle");

    // Section header text comes from the layout with no bullet at 24 pt.
    auto index = deck->add_slide(1, 3);
    ASSERT_TRUE(index.ok());
    ASSERT_TRUE(deck->set_notes(*index, "x").ok());
    // The body placeholder uses the Section Header's first level: buNone and sz="2400", so there
    // is no bullet and the size is 24.
    json section = json::parse(slide_json(*deck, *index, true));
    ASSERT_EQ(section["items"].size(), 2u);
    EXPECT_TRUE(section["items"][1]["text"]["paras"][0]["bu"].is_null());
    EXPECT_EQ(section["items"][1]["text"]["paras"][0]["runs"][0]["sz"], 24);
}

}  // namespace
}  // namespace vaxo_slides
