// The template decks: their slides, texts, notes and table as listed, a
// fresh deck without history, and a clear refusal for unknown names.
#include "vaxo_slides/templates.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vaxo_slides/render.h"
#include "vaxo_slides/slide_deck.h"

namespace vaxo_slides {
namespace {

// All text of a slide's own items, in drawing order, one entry per item.
std::vector<std::string> texts(const Deck& deck, int index) {
    // Items with id 0 and items without text are skipped. Paragraphs are joined with '|', and runs
    // within a paragraph are joined with no separator.
    std::vector<std::string> out;
    auto slide = nlohmann::json::parse(slide_json(deck, index, false));
    for (const auto& item : slide["items"]) {
        if (item["id"] == 0 || !item.contains("text")) continue;
        std::string text;
        for (const auto& para : item["text"]["paras"]) {
            if (!text.empty()) text += '|';
            // With "Risks" and "[What might go wrong]" as two paragraphs, the entry becomes
            // "Risks|[What might go wrong]".
            for (const auto& run : para["runs"]) text += run["t"].get<std::string>();
        }
        out.push_back(text);
    }
    return out;
}

TEST(Templates, DecksHoldTheirSlidesInOrder) {
    struct Case {
        const char* name;
        std::size_t slides;
        const char* first_title;
        const char* last_title;
    };
    // The slide counts and titles mirror the plans in templates.cpp; the last title is the first
    // text of the last plan.
    const Case cases[] = {
        {"project", 5, "[Project name]", "Next steps"},
        {"pitch", 7, "[Your idea in five words]", "What we are asking for"},
        {"lesson", 6, "[Lesson title]", "Recap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto deck = template_deck(c.name);
        ASSERT_TRUE(deck.ok()) << deck.message();
        ASSERT_EQ(deck->slides().size(), c.slides);
        // The reopen inside template_deck is what leaves the deck unmodified and without undo
        // steps.
        EXPECT_FALSE(deck->modified());
        EXPECT_FALSE(deck->can_undo());
        EXPECT_EQ(texts(*deck, 0).at(0), c.first_title);
        EXPECT_EQ(texts(*deck, static_cast<int>(c.slides) - 1).at(0), c.last_title);
    }
}

TEST(Templates, ProjectDeckHasTheTimelineTableAndNotes) {
    auto deck = template_deck("project");
    ASSERT_TRUE(deck.ok());
    EXPECT_EQ(*deck->notes(0), "Say who you are and what this update covers.");
    // Slide 1's plan has no notes, so notes() returns an empty string rather than failing.
    EXPECT_EQ(*deck->notes(1), "");
    EXPECT_EQ(*deck->notes(2), "Change the dates and add rows with the table tools.");
    EXPECT_EQ(texts(*deck, 0), (std::vector<std::string>{"[Project name]", "Project update  \u00b7  [Date]"}));
    // Slide 3 uses kTwoContent: title, then the idx 1 content, then the idx 2 content.
    EXPECT_EQ(texts(*deck, 3),
              (std::vector<std::string>{"Risks and help needed", "Risks|[What might go wrong]|[What we are doing about it]",
                                        "Help needed|[A decision we need]|[People or budget]"}));

    auto slide = nlohmann::json::parse(slide_json(*deck, 2, false));
    const nlohmann::json* table = nullptr;
    // The table is found by its kind "tbl"; if there were more than one, the last would win.
    for (const auto& item : slide["items"])
        if (item["k"] == "tbl") table = &item;
    ASSERT_NE(table, nullptr);
    // The geometry matches kTimeline, so add_table keeps x, y, w and h as given.
    EXPECT_NEAR((*table)["x"].get<double>(), 60, 0.001);
    EXPECT_NEAR((*table)["y"].get<double>(), 150, 0.001);
    EXPECT_NEAR((*table)["w"].get<double>(), 840, 0.001);
    EXPECT_NEAR((*table)["h"].get<double>(), 200, 0.001);
    const auto& rows = (*table)["rows"];
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_EQ(rows[0]["cells"].size(), 4u);
    EXPECT_EQ(rows[0]["cells"][3]["text"]["paras"][0]["runs"][0]["t"], "Status");
    EXPECT_EQ(rows[4]["cells"][3]["text"]["paras"][0]["runs"][0]["t"], "Not started");
    EXPECT_TRUE(rows[0]["cells"][0]["head"].get<bool>());
}

TEST(Templates, LayoutsFollowTheList) {
    auto deck = template_deck("pitch");
    ASSERT_TRUE(deck.ok());
    // The layout names follow the enum indexes in templates.cpp: Title Slide 0, Title and Content
    // 1, Two Content 2, Section Header 3.
    const std::vector<std::string> expected = {"Title Slide",   "Section Header",  "Title and Content", "Section Header",
                                               "Two Content",   "Title and Content", "Title Slide"};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(deck->layouts().at(deck->slides()[i].layout).name, expected[i]) << i;
    EXPECT_EQ(texts(*deck, 4).at(2), "Why it is better|[Faster, cheaper or simpler \u2014 by how much]");
    EXPECT_EQ(*deck->notes(6), "End with the ask and how to say yes.");
}

TEST(Templates, UnknownNamesAreRefusedAndTheDeckIsKept) {
    EXPECT_EQ(template_deck("Project").message(), "No such template.");
    EXPECT_EQ(template_bytes("").message(), "No such template.");
    SlideDeck deck;
    ASSERT_TRUE(deck.add_slide(1, 0).ok());
    // A failed use_template leaves the two existing slides in place; a successful one replaces
    // them with the six lesson slides.
    EXPECT_EQ(deck.use_template("nope").message(), "No such template.");
    EXPECT_EQ(deck.deck().slides().size(), 2u);
    ASSERT_TRUE(deck.use_template("lesson").ok());
    EXPECT_EQ(deck.deck().slides().size(), 6u);
}

}  // namespace
}  // namespace vaxo_slides
