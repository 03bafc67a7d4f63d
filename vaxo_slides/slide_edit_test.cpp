// Text and table editing on small decks: what the slide holds afterwards,
// what the slide JSON shows, and that refusals and undo leave no trace.
#include "vaxo_slides/slide_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "vaxo_core/xml/xml.h"
#include "vaxo_slides/render.h"
#include "vaxo_slides/testing/tiny_deck.h"

namespace vaxo_slides {
namespace {

using testing::TinyDeck;

// Opens the tiny deck, with any parts it replaces. The expectation records a failed open against
// the calling test.
Deck open_deck(const TinyDeck& tiny = TinyDeck{}) {
    auto deck = Deck::open(tiny.bytes());
    EXPECT_TRUE(deck.ok());
    return std::move(deck).value();
}

// Serialises the slide's current tree so tests can compare raw XML; the index is not checked.
std::string slide_xml(const Deck& deck, int index) {
    const auto bytes = vaxo_core::xml::serialize(*deck.slides()[static_cast<std::size_t>(index)].tree);
    return std::string(bytes.begin(), bytes.end());
}

// The input has three lines, the middle one empty, and a '\v' in the third. Expected: three
// paragraphs, each centred like the first paragraph's pPr, the first run's bold carried into each,
// err dropped, the old second paragraph gone, and '\v' written as a:br.
TEST(SlideEdit, SetTextMakesOneParagraphPerLineAndKeepsTheFirstRunsFormatting) {
    TinyDeck tiny;
    tiny.replace["ppt/slides/slide1.xml"] =
        std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + ">" +
        TinyDeck::sptree(
            "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
            "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" b=\"1\" err=\"1\"/>"
            "<a:t>old</a:t></a:r></a:p><a:p><a:r><a:rPr i=\"1\"/><a:t>second</a:t></a:r></a:p></p:txBody></p:sp>") +
        "</p:sld>";
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(set_text(deck, 0, 7, "One\n\nTwo\vbroken").ok());
    EXPECT_EQ(*shape_text(deck, 0, 7), "One\n\nTwo\vbroken");

    auto slide = nlohmann::json::parse(slide_json(deck, 0, false));
    const auto& paras = slide["items"][0]["text"]["paras"];
    ASSERT_EQ(paras.size(), 3u);
    for (const auto& para : paras) EXPECT_EQ(para["al"], "c");
    EXPECT_EQ(paras[0]["runs"][0]["t"], "One");
    EXPECT_TRUE(paras[0]["runs"][0]["b"].get<bool>());
    EXPECT_TRUE(paras[2]["runs"][0]["b"].get<bool>());
    const std::string xml = slide_xml(deck, 0);
    EXPECT_EQ(xml.find("err="), std::string::npos);
    EXPECT_EQ(xml.find("second"), std::string::npos);
    EXPECT_NE(xml.find("<a:br>"), std::string::npos);
}

// The shape has spPr and extLst but no txBody; the new body must land before extLst.
TEST(SlideEdit, SetTextGivesAShapeWithoutTextABody) {
    TinyDeck tiny;
    tiny.replace["ppt/slides/slide1.xml"] =
        std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + ">" +
        TinyDeck::sptree("<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Box\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                         "<p:spPr/><p:extLst/></p:sp>") +
        "</p:sld>";
    Deck deck = open_deck(tiny);
    ASSERT_TRUE(set_text(deck, 0, 5, "Hello").ok());
    const std::string xml = slide_xml(deck, 0);
    EXPECT_LT(xml.find("<p:txBody>"), xml.find("<p:extLst"));
    EXPECT_EQ(*shape_text(deck, 0, 5), "Hello");
}

// Slide index 1 holds only a picture. Slide index 2 uses the prefix "pr" instead of "p", which
// change_slide refuses with its own message. Shape 2 on slide 0 exists but is not a table frame.
TEST(SlideEdit, RefusedCallsLeaveNoUndoStepAndDoNotSetModified) {
    TinyDeck tiny;
    tiny.replace["ppt/slides/slide2.xml"] =
        std::string(testing::kDecl) + "<p:sld" + std::string(testing::kNs) + ">" +
        TinyDeck::sptree("<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Pic\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                         "<p:blipFill/><p:spPr/></p:pic>") +
        "</p:sld>";
    tiny.replace["ppt/slides/slide3.xml"] =
        std::string(testing::kDecl) +
        "<pr:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pr=\"http://schemas.openxmlformats.org/presentationml/2006/main\">" +
        "<pr:cSld><pr:spTree/></pr:cSld></pr:sld>";
    struct Case {
        const char* what;
        std::function<vaxo_core::Status(Deck&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"no such slide", [](Deck& d) { return set_text(d, 9, 2, "x"); }, "No such slide."},
        {"no such shape", [](Deck& d) { return set_text(d, 0, 99, "x"); }, "That shape is not on this slide."},
        {"picture", [](Deck& d) { return set_text(d, 1, 4, "x"); }, "That shape cannot hold text."},
        {"other prefixes", [](Deck& d) { return set_text(d, 2, 2, "x"); },
         "This slide is written in a way Pendra Slides can show but not change yet."},
        {"cell of a non-table", [](Deck& d) { return set_cell_text(d, 0, 2, 0, 0, "x"); }, "That is not a table."},
        {"table too large",
         [](Deck& d) {
             // 2000 rows is over kMaxTableRows, so the refusal comes before the deck is touched.
             auto r = add_table(d, 0, 2000, 2, 0, 0, 100, 100);
             return r ? vaxo_core::ok() : vaxo_core::Status(r.error());
         },
         "A table needs between 1 and 1000 rows and between 1 and 100 columns."},
        {"table without size",
         [](Deck& d) {
             // A width of 0 fails the w > 0 check.
             auto r = add_table(d, 0, 2, 2, 0, 0, 0, 100);
             return r ? vaxo_core::ok() : vaxo_core::Status(r.error());
         },
         "Bad size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh deck, so no case can leave anything behind for the next one.
        Deck deck = open_deck(tiny);
        // A refused call must leave no undo step, no modified flag and a snapshot byte-for-byte
        // equal to this one.
        const auto before = deck.snapshot();
        auto status = c.call(deck);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.message(), c.message);
        EXPECT_FALSE(deck.can_undo());
        EXPECT_FALSE(deck.modified());
        EXPECT_EQ(*deck.snapshot(), *before);
    }
}

TEST(SlideEdit, AddTableFillsItsFrameAndCellsTakeText) {
    Deck deck = open_deck();
    // A 3 by 4 table at (60, 150), 840 by 200 points: columns come out at 210 points and rows at
    // 200/3. Cell (2, 3) is the bottom-right corner and row 3 is past the end.
    auto id = add_table(deck, 0, 3, 4, 60, 150, 840, 200);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, 4);  // one more than the largest id on the slide
    ASSERT_TRUE(set_cell_text(deck, 0, *id, 2, 3, "corner").ok());
    EXPECT_EQ(*cell_text(deck, 0, *id, 2, 3), "corner");
    EXPECT_EQ(cell_text(deck, 0, *id, 3, 0).message(), "No such cell.");

    auto slide = nlohmann::json::parse(slide_json(deck, 0, false));
    const auto& item = slide["items"].back();
    ASSERT_EQ(item["k"], "tbl");
    EXPECT_EQ(item["id"], *id);
    EXPECT_EQ(item["name"], "Table 3");
    EXPECT_NEAR(item["x"].get<double>(), 60, 0.001);
    EXPECT_NEAR(item["y"].get<double>(), 150, 0.001);
    EXPECT_NEAR(item["w"].get<double>(), 840, 0.001);
    ASSERT_EQ(item["cols"].size(), 4u);
    EXPECT_NEAR(item["cols"][0].get<double>(), 210, 0.001);
    ASSERT_EQ(item["rows"].size(), 3u);
    EXPECT_NEAR(item["rows"][0]["h"].get<double>(), 200.0 / 3, 0.001);
    EXPECT_TRUE(item["rows"][0]["cells"][0]["head"].get<bool>());
    EXPECT_EQ(item["rows"][2]["cells"][3]["text"]["paras"][0]["runs"][0]["t"], "corner");

    // Two steps (table, cell) back to the slide as it was.
    ASSERT_TRUE(deck.undo());
    // After the first undo the table is still there, but the cell text is empty again.
    EXPECT_EQ(*cell_text(deck, 0, *id, 2, 3), "");
    ASSERT_TRUE(deck.undo());
    // After the second undo id 4 names nothing, and the raw XML matches a fresh open.
    EXPECT_EQ(cell_text(deck, 0, *id, 0, 0).message(), "That is not a table.");
    EXPECT_EQ(slide_xml(deck, 0), slide_xml(open_deck(), 0));
    EXPECT_FALSE(deck.can_undo());
}

TEST(SlideEdit, UndoRestoresTheTextAndRedoBringsItBack) {
    Deck deck = open_deck();
    // Keeps the tree from before the edit; the check below shows the edit left it unchanged and
    // raised the slide's revision.
    const auto original = deck.slides()[0].tree;
    const auto revision = deck.slides()[0].revision;
    ASSERT_TRUE(set_text(deck, 0, 2, "New title").ok());
    EXPECT_GT(deck.slides()[0].revision, revision);
    EXPECT_EQ(original->root, open_deck().slides()[0].tree->root);  // the old tree was not touched
    ASSERT_TRUE(deck.undo());
    // Undo brings back the tiny deck's own title text, and redo restores the edit.
    EXPECT_EQ(*shape_text(deck, 0, 2), "Slide 1 title");
    ASSERT_TRUE(deck.redo());
    EXPECT_EQ(*shape_text(deck, 0, 2), "New title");
}

}  // namespace
}  // namespace vaxo_slides
